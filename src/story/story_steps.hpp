#pragma once

// The story steps: each compares the disc's event-script bytes with the
// instructions it stands for and only then moves the story. A step either
// applies its whole effect or raises "Unsupported Khoros 01 event data" and
// leaves the state as it was. Files are the bytes of the named archive
// entries, passed in the order listed; what the caller plays or starts is the
// result.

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
