#pragma once

// The story steps: each compares the disc's event-script bytes with the
// instructions it stands for and only then moves the story. A step either
// applies its whole effect or raises "Unsupported Khoros 01 event data" and
// leaves the state as it was. Files are the bytes of the named archive
// entries, passed in the order listed; what the caller plays or starts is the
// result.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "story/check_rows.hpp"
#include "story/encounters.hpp"

struct EventState;
struct InventoryBlock;
struct BattleScene;

using EventFile = std::span<const std::uint8_t>;

// A story battle the step names: its enemies and arena.
struct StoryBattle {
    EncounterIds enemies{};
    std::int32_t arena = 0;
};

// Stages 6 to 59.
void story_step_6(EventState& state, const std::filesystem::path& archive, const std::filesystem::path& mods);
void story_step_10(EventState& state, EventFile file_17230);
void story_step_12(EventState& state, EventFile file_17231_or_17162);
void story_step_15(EventState& state, EventFile file_17135);
void story_step_16(EventState& state, EventFile file_17233, BattleScene& battle,
                   std::string_view player_name);
void story_step_17(EventState& state);
void story_step_18(EventState& state, EventFile file_17214);
std::int32_t stage18_cinema(EventState& state, EventFile file_17234, EventFile file_17235);
std::int32_t stage18_cards(EventState& state, EventFile file_17235);
void story_step_18_to_20(EventState& state, EventFile file_17174);
std::int32_t story_step_20(EventState& state, EventFile file_17174, EventFile file_17236);
void story_step_20_to_22(EventState& state, EventFile file_17174);
std::int32_t stage22_choice(EventState& state, EventFile file_17162, std::int32_t answer);
void story_step_23(EventState& state, EventFile file_17143);
void mark_stage24_point(EventState& state, EventFile file_17143, std::int32_t trigger);
std::int32_t stage24_cinema(EventState& state, EventFile file_17237_or_17238, std::int32_t trigger);
StoryBattle story_step_24(EventState& state, EventFile file_17143, EventFile file_18176);
void courtyard_battle_message(EventState& state, BattleScene& battle, std::string_view player_name);
void story_step_25(EventState& state);
void story_step_26(EventState& state, EventFile file_17195);
void story_step_28(EventState& state, EventFile file_17162);
void story_step_29(EventState& state, EventFile file_17133);
void story_step_30(EventState& state, EventFile file_17133, std::int32_t answer);
void story_step_31(EventState& state, EventFile file_17147, std::int32_t selector);
void story_step_33(EventState& state, EventFile file_17147);
void story_step_34(EventState& state, EventFile file_17164);
void story_step_35(EventState& state, EventFile file_17164);
std::int32_t story_step_38(EventState& state, EventFile file_17133);
void story_step_39(EventState& state, EventFile file_17133, std::int32_t answer);
void story_step_40(EventState& state, EventFile file_17163);
void story_step_41(EventState& state, EventFile file_17163, std::int32_t answer);
void mark_story_flag_38(EventState& state, EventFile file_17163);
void story_step_44(EventState& state, EventFile file_17133);
void story_step_45(EventState& state, EventFile file_17138, std::int32_t battle_id);
void story_step_46(EventState& state, EventFile file_17138);
// The file is 17138 for target 48, 17282 (read with read_asset) for 49 and
// 17189 for 52.
void story_step_47(EventState& state, EventFile file, std::int32_t target);
void grant_event_credits(EventState& state, EventFile file_17163);
void story_step_52(EventState& state, EventFile file_17164, InventoryBlock& inventory);
void story_step_53(EventState& state, EventFile file_17157, std::int32_t target);
void story_step_57(EventState& state, EventFile file_17144, std::int32_t target);

// The radius of the world-map walk-away trigger.
std::uint8_t read_event_constant(EventFile file_17133);
// The prison countdown in ticks of `rate` per second; -1 when the rate is not
// positive.
std::int32_t prison_countdown_ticks(EventFile file_17167, std::int32_t rate);

// Every check table of the steps above, named by step and case, for tools
// and tests that build or audit event files.
std::span<const CheckTable> story_check_tables_6_59();

// Stages 60 to 156.

// A world position the script passes to native 91: two 13-bit operands.
struct ScriptPosition {
    std::int32_t x = 0;
    std::int32_t z = 0;
};

// Where a market lift's floor leads: the room's archive entry and its arrival
// marker.
struct LiftRoute {
    std::int32_t room = 0;
    std::int32_t marker = 0;
};

// The file is 17144 for target 61, 17133 for 62 and 63, 17165 for 64, 65 and 67.
void story_step_60(EventState& state, EventFile file, std::int32_t target);
void mark_story_flag_54(EventState& state, EventFile file_17165);
// The file is 17133 for target 69, 17282 (read with read_asset) for 75 and
// 17136 for 70, 71, 73, 74 and 79.
void story_step_to(EventState& state, EventFile file, std::int32_t target);
void story_step_80(EventState& state, EventFile file_17147, std::int32_t target);
void story_step_83(EventState& state, EventFile file_17147, EventFile file_17195);
void record_stage83_win(EventState& state, EventFile file_17147, std::int32_t battle_id);
void story_step_84(EventState& state, EventFile file_17195);
void story_step_85(EventState& state, EventFile file_17164);
void story_step_86(EventState& state, EventFile file_17164);
void story_step_87(EventState& state, EventFile file_17164, InventoryBlock& inventory, std::int32_t answer);
// The file is 17133 at stage 94 and 17174 at 95 and 96; returns the new stage.
std::int32_t story_step_94(EventState& state, EventFile file, InventoryBlock& inventory);
// The file is 17133 at stage 97 and 17167 at 98 and 99.
void story_step_97(EventState& state, EventFile file);
void story_step_100(EventState& state, EventFile file_17167);
void story_step_104(EventState& state, EventFile file_17167);
void story_step_105(EventState& state, EventFile file_17167, EventFile file_17245, EventFile file_17246);
void story_step_105_to_108(EventState& state, EventFile file_17133);
ScriptPosition read_return_position(EventFile file_17133);
void story_step_108(EventState& state, EventFile file_17158);
void story_step_109(EventState& state, EventFile file_17158, EventFile file_17248);
// The second file is 17249 for trigger 1767 and 17250 for 1769.
void story_step_110(EventState& state, EventFile file_17158, EventFile file_17249_or_17250,
                    std::int32_t trigger);
void story_step_112(EventState& state, EventFile file_17158, EventFile file_17251, EventFile file_17252,
                    EventFile file_17253);
// The file is 17133 for target 114 and 17167 for 115 and 117.
void story_step_113(EventState& state, EventFile file, std::int32_t target);
void story_step_117(EventState& state, EventFile file_17167, InventoryBlock& inventory);
ScriptPosition story_step_118(EventState& state, EventFile file_17167, EventFile file_17254,
                              EventFile file_17133);
void story_step_119(EventState& state, EventFile file_17133);
void story_step_122(EventState& state, EventFile file_17166, EventFile file_17255);
void story_step_123(EventState& state, EventFile file_17166);
void story_step_124(EventState& state, EventFile file_17166);
void story_step_125(EventState& state, EventFile file_17166, std::int32_t selector);
std::int32_t story_step_126(EventState& state, EventFile file_17133, std::int32_t target);
void story_step_129(EventState& state, EventFile file_17137, std::int32_t battle_id);
void story_step_130(EventState& state, EventFile file_17137);
void story_step_132(EventState& state, EventFile file_17137);
EncounterIds story_step_133(EventState& state, EventFile file_17137, EventFile file_17256,
                            EventFile file_18024);
void story_step_134(EventState& state, EventFile file_17191, EventFile file_17137);
void story_step_135(EventState& state, EventFile file_17133);
void story_step_136(EventState& state, EventFile file_17167, std::int32_t answer);
void story_step_142(EventState& state, EventFile file_17164, std::int32_t kind, std::int32_t answer);
void story_step_144(EventState& state, EventFile file_17164);
void story_step_146(EventState& state, EventFile file_17133);
void story_step_147(EventState& state, EventFile file_17133);
void mark_progress_flag_86(EventState& state, EventFile file_17146);
// The file is 17133 for selector 0 and 17168 for selector 1.
void story_step_148(EventState& state, EventFile file, std::int32_t selector);
void story_step_150(EventState& state, EventFile file_17168);
void story_step_151(EventState& state, EventFile file_17133);
void story_step_153(EventState& state, EventFile file_17133);
void story_step_154(EventState& state, EventFile file_17133, EventFile file_17257);
void story_step_155(EventState& state, EventFile file_17140);

// One of the trigger battles 1503 to 1508 starts.
void count_trigger_battle(EventState& state, EventFile file_17146, std::int32_t trigger);
// The floors of market lift 3400 to 3403, -9999 for the floor it stands at.
std::array<std::int32_t, 5> lift_floor_table(EventFile entry2, EventFile file_17167, std::int32_t lift);
// The room and marker a floor code leads to, from the lift room's MAP file.
LiftRoute find_lift_route(EventFile map_file, std::int32_t floor_code);

std::span<const CheckTable> story_check_tables_60_156();
