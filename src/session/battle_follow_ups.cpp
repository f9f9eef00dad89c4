/*
 * Settles a won battle and plays the story that follows it. settle_victory writes the battle's
 * results into the progress and inventory blocks. follow_story_battle picks the first row of
 * follow_up_table whose id ranges hold the story battle id, then walks that row's steps. Each step
 * has a nesting depth, and a guard that fails skips every deeper step that follows it.
 * common_follow_ups and end_session_battle handle the fixed hall, stage-24, stage-18 and courtyard
 * cases and clear the session's battle values afterwards.
 */
#include "session/battle_follow_ups.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

#include "battle/game_data.hpp"
#include "media/game_audio.hpp"
#include "menus/item_list.hpp"
#include "platform/errors.hpp"
#include "session/session.hpp"
#include "story/scene_steps.hpp"
#include "story/story_effects.hpp"
#include "story/story_scenes.hpp"
#include "story/story_steps.hpp"
#include "story/world_map.hpp"

namespace {

// Marks an unused party slot in the battle setup.
constexpr std::uint16_t empty_unit = 0xFFFF;
// Upper cap on money after a reward; settle_victory puts no floor at 0.
constexpr std::int32_t most_money = 999'999;
constexpr std::int32_t repair_kit = 852;
// Item ids indexing the inventory counts written back after a victory.
constexpr std::int32_t regeneration_kit = 858;

// The slots of a turn's unit states that hold the leader, the second member
// and the guest.
constexpr std::array<std::size_t, 3> party_units{0, 2, 3};

// Clamps to 0..65535; for example -5 gives 0 and 70000 gives 65535.
std::uint16_t saturated_u16(std::int64_t value) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 0xFFFF));
}

// The sum is taken in 64 bits, so a large reward cannot wrap. A negative reward lowers the
// experience, but not below 0.
void add_experience(std::uint16_t& exp, std::int32_t reward) {
    exp = saturated_u16(std::int64_t{exp} + reward);
}

// The session's dialogue player, over the won battle or over the field.
void dialogue(Session& session, std::int32_t file, std::int32_t first, std::int32_t last, bool over_battle) {
    // Passing null instead of the battle scene plays the dialogue over the field.
    session.story.play_dialogue(session.story, file, first, last, over_battle ? &session.battle : nullptr);
}

bool quit(const Session& session) {
    return session.quit;
}

std::int32_t stage(const Session& session) {
    return story_stage(session.events);
}

// Loads a room into the session as the key handler's reloads do; the walker
// stays where it is unless the caller moves it, and the trigger follows.
void reload_room(Session& session, std::uint32_t room, std::uint32_t marker, bool story_passed,
                 std::uint32_t points, std::uint32_t variant, std::uint32_t story_stage_word) {
    // The trigger is refreshed after the load so that it matches the new room rather than the old
    // one.
    load_story_room(session.story, room, marker, story_passed, points, variant, story_stage_word, false);
    refresh_trigger(session.story);
}

// ---- The story follow-up table ----------------------------------------------

// Story steps the table names, each with the event files and argument it
// is always called with.
enum class StoryStep : std::uint8_t {
    step_45,        // entry 17138, the battle id
    step_47_to_49,  // entry 17282
    step_47_to_52,  // entry 17189
    step_57_to_60,  // entry 17144
    step_to_75,     // entry 17282
    step_to_79,     // entry 17136
    step_129,       // entry 17137, the battle id
    step_130,       // entry 17137
    step_132,       // entry 17137
    step_134,       // entries 17191 and 17137
    stage83_win,    // entry 17147, the battle id
};

// How a reload's loader arguments are made.
enum class Passed : std::uint8_t { no, yes, by_story };  // by_story: `room_story_passed`
enum class Variant : std::uint8_t {
    none,         // 0
    battle_bits,  // the progress block's battle bits
    battle_bit,   // the room's variant bits, masked, with the battle's own bit set
};

// Guards: the steps nested one level deeper under a guard run only when it
// holds at the moment it is reached.
struct UnlessQuit {};
struct OnlyFor {  // this battle id, at this stage when `stage` is not 0
    std::int32_t id = 0;
    std::int32_t stage = 0;
};
struct AtStage {
    std::int32_t stage = 0;
};

// Actions.
struct Dialogue {
    std::int32_t file = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    bool over_battle = false;
};
// Messages first..last after an answer that is not 0, else only..last.
struct AnswerDialogue {
    std::int32_t file = 0;
    std::int32_t first = 0;
    std::int32_t only = 0;
    std::int32_t last = 0;
};
struct ForgetAnswer {};
struct Reload {
    // reload resolves 0 to the session's current room id.
    std::uint32_t room = 0;  // 0: the current room
    std::uint32_t marker = 0;
    Passed passed = Passed::no;
    Variant variant = Variant::none;
    // Low bits of the room's variant kept; 32 keeps them all.
    std::uint32_t mask_bits = 32;
    // The battle id minus this value is the index of the bit that is set.
    std::int32_t bit_base = 0;
    bool with_stage = false;  // the story stage, else 0
};
struct LisselReturn {};  // the walker stands at marker 4757
struct Music {
    std::int32_t track = 0;
};
struct Step {
    StoryStep step{};
};
struct Overworld {
    std::int32_t marker = 0;
};

using Action = std::variant<UnlessQuit, OnlyFor, AtStage, Dialogue, AnswerDialogue, ForgetAnswer, Reload,
                            LisselReturn, Music, Step, Overworld>;

// A guard at depth d governs the steps after it whose depth is greater than d. Its reach ends at
// the next step of depth d or less.
struct FollowUpStep {
    std::uint8_t depth = 0;
    Action action;
};

// The default range (1..0) holds no id, so a row's unused second range never matches.
struct IdRange {
    std::int32_t first = 1;
    std::int32_t last = 0;  // an empty range by default

    constexpr bool holds(std::int32_t id) const { return id >= first && id <= last; }
};

// A row with `any_id` set matches every id and serves as the catch-all.
struct FollowUpRow {
    std::array<IdRange, 2> ids{};
    bool any_id = false;
    std::span<const FollowUpStep> steps;
};

constexpr std::uint32_t current_room = 0;
constexpr std::uint32_t lissel_marker = 4757;

// Worked trace: if the first guard fails, skipping starts at depth 0, so every later step is
// skipped, Music included. If the game quits only during 607..630, just the depth-2 answer is
// skipped, the third guard is still tested, and Music{0} at depth 1 still plays.
constexpr std::array battle_1462{
    FollowUpStep{0, Dialogue{25469, 603, 606, true}},
    FollowUpStep{0, UnlessQuit{}},
    FollowUpStep{1, Reload{.room = 18183, .marker = 3067, .passed = Passed::yes}},
    FollowUpStep{1, LisselReturn{}},
    FollowUpStep{1, ForgetAnswer{}},
    FollowUpStep{1, Dialogue{25511, 607, 630}},
    FollowUpStep{1, UnlessQuit{}},
    FollowUpStep{2, AnswerDialogue{25511, 631, 633, 633}},
    FollowUpStep{1, UnlessQuit{}},
    FollowUpStep{2, Step{StoryStep::step_57_to_60}},
    FollowUpStep{1, Music{0}},
};

// AtStage reads the stage after the step and the reload have run, so the dialogue plays only when
// they leave the story at stage 84.
constexpr std::array battles_1525_1538{
    FollowUpStep{0, Step{StoryStep::stage83_win}},
    FollowUpStep{0, Reload{.room = current_room,
                           .passed = Passed::yes,
                           .variant = Variant::battle_bits,
                           .with_stage = true}},
    FollowUpStep{0, AtStage{84}},
    FollowUpStep{1, Dialogue{25523, 891, 895}},
};

// Each depth-0 guard tests for a quit again, so a quit during one dialogue skips every later
// block.
constexpr std::array battle_1335{
    FollowUpStep{0, Dialogue{25469, 794, 797, true}},
    FollowUpStep{0, UnlessQuit{}},
    FollowUpStep{1, Step{StoryStep::step_to_75}},
    FollowUpStep{1, Music{61}},
    FollowUpStep{1, Dialogue{25479, 798, 804}},
    FollowUpStep{0, UnlessQuit{}},
    FollowUpStep{1, Dialogue{25479, 805, 810}},
    FollowUpStep{0, UnlessQuit{}},
    FollowUpStep{1, Step{StoryStep::step_to_79}},
    FollowUpStep{1, Reload{.room = 17999, .passed = Passed::yes, .with_stage = true}},
};

constexpr std::array battle_1337{
    FollowUpStep{0, UnlessQuit{}},
    FollowUpStep{1, Dialogue{25483, 1603, 1610}},
    FollowUpStep{0, UnlessQuit{}},
    FollowUpStep{1, Dialogue{25483, 1611, 1629}},
    FollowUpStep{0, UnlessQuit{}},
    FollowUpStep{1, Step{StoryStep::step_134}},
    FollowUpStep{1, Dialogue{25483, 1630, 1634}},
    FollowUpStep{0, UnlessQuit{}},
    FollowUpStep{1, Overworld{3502}},
};

// step_129 runs for every id in 1338..1347; only 1347 gets the dialogues and step_130. The stage
// test for 1341 comes after step_129 has run. The reload is unguarded at depth 0, so it runs even
// after a quit. For id 1341 the variant is cut to 10 bits with bit 3 set.
constexpr std::array battles_1338_1347{
    FollowUpStep{0, Step{StoryStep::step_129}},
    FollowUpStep{0, OnlyFor{1347}},
    FollowUpStep{1, Dialogue{25469, 1528, 1532, true}},
    FollowUpStep{1, UnlessQuit{}},
    FollowUpStep{2, Dialogue{25483, 1533, 1561}},
    FollowUpStep{1, UnlessQuit{}},
    FollowUpStep{2, Step{StoryStep::step_130}},
    FollowUpStep{0, OnlyFor{1341, 132}},
    FollowUpStep{1, Dialogue{25483, 1562, 1572}},
    FollowUpStep{1, UnlessQuit{}},
    FollowUpStep{2, Step{StoryStep::step_132}},
    FollowUpStep{0, Reload{.room = current_room,
                           .passed = Passed::no,
                           .variant = Variant::battle_bit,
                           .mask_bits = 10,
                           .bit_base = 1338,
                           .with_stage = true}},
};

// Bit id - 1764 is set, so 1768 sets bit 4; a mask of 32 keeps every existing variant bit.
constexpr std::array battles_1764_1768{
    FollowUpStep{0, Reload{.room = 18653,
                           .passed = Passed::no,
                           .variant = Variant::battle_bit,
                           .mask_bits = 32,
                           .bit_base = 1764,
                           .with_stage = true}},
};

// Id 1330 lies in neither range, so it falls through to the catch-all row.
constexpr std::array battles_1321_1334{
    FollowUpStep{0, Reload{.room = current_room,
                           .passed = Passed::by_story,
                           .variant = Variant::battle_bit,
                           .mask_bits = 14,
                           .bit_base = 1321}},
};

constexpr std::array battles_1503_1508{
    FollowUpStep{0, Reload{.room = 18193,
                           .passed = Passed::yes,
                           .variant = Variant::battle_bit,
                           .mask_bits = 6,
                           .bit_base = 1503,
                           .with_stage = true}},
};

constexpr std::array battles_1463_1467{
    FollowUpStep{0, Reload{.room = current_room,
                           .passed = Passed::by_story,
                           .variant = Variant::battle_bit,
                           .mask_bits = 5,
                           .bit_base = 1463}},
};

constexpr std::array battle_1352{
    FollowUpStep{0, Dialogue{25469, 496, 500, true}},
    FollowUpStep{0, UnlessQuit{}},
    FollowUpStep{1, Step{StoryStep::step_47_to_49}},
    FollowUpStep{1, Dialogue{25487, 501, 515}},
    FollowUpStep{1, UnlessQuit{}},
    FollowUpStep{2, Step{StoryStep::step_47_to_52}},
};

// Every other battle id: the field battles whose win the story counts.
constexpr FollowUpStep other_battle_guard{0, UnlessQuit{}};
constexpr FollowUpStep other_battle_step{1, Step{StoryStep::step_45}};
// Ids 1353..1384 set bit id - 1353. Any other id keeps only the low 5 variant bits and sets none.
constexpr FollowUpStep other_battle_reload{1, Reload{.room = current_room,
                                                     .passed = Passed::by_story,
                                                     .variant = Variant::battle_bit,
                                                     .mask_bits = 5,
                                                     .bit_base = 1353}};

constexpr std::array other_battles{other_battle_guard, other_battle_step, other_battle_reload};

// The catch-all's steps with one dialogue played first.
constexpr std::array battle_1356{
    FollowUpStep{0, Dialogue{25487, 454, 462}},
    other_battle_guard,
    other_battle_step,
    other_battle_reload,
};

constexpr IdRange only(std::int32_t id) {
    return {id, id};
}

// The first row whose ids hold the battle id applies.
constexpr std::array<FollowUpRow, 13> follow_up_table{{
    {{only(1462)}, false, battle_1462},
    {{IdRange{1525, 1538}}, false, battles_1525_1538},
    {{only(1335)}, false, battle_1335},
    {{only(1337)}, false, battle_1337},
    {{IdRange{1338, 1347}}, false, battles_1338_1347},
    {{IdRange{1764, 1766}, only(1768)}, false, battles_1764_1768},
    {{IdRange{1321, 1329}, IdRange{1331, 1334}}, false, battles_1321_1334},
    {{IdRange{1503, 1508}}, false, battles_1503_1508},
    {{IdRange{1463, 1467}}, false, battles_1463_1467},
    {{only(1352)}, false, battle_1352},
    {{only(0)}, false, {}},
    {{only(1356)}, false, battle_1356},
    {{}, true, other_battles},
}};

// A linear scan in which row order decides. The only(0) row, with no steps, comes before the
// catch-all, so random battles run nothing. The last row matches any id, so with this table the
// throw is never reached.
const FollowUpRow& follow_up_row(std::int32_t id) {
    for (const FollowUpRow& row : follow_up_table) {
        if (row.any_id || row.ids[0].holds(id) || row.ids[1].holds(id)) return row;
    }
    throw std::logic_error("the follow-up table has no row for every battle");
}

// The entry is loaded afresh on each call; step_134 loads two.
std::vector<std::uint8_t> event_file(Session& session, std::int32_t entry) {
    return step_file(session.story, entry);
}

// Only step_45, step_129 and stage83_win receive the battle id; the rest take fixed arguments.
void run_story_step(Session& session, StoryStep step, std::int32_t id) {
    EventState& state = session.events;
    switch (step) {
        case StoryStep::step_45:
            story_step_45(state, event_file(session, 17138), id);
            return;
        case StoryStep::step_47_to_49:
            story_step_47(state, event_file(session, 17282), 49);
            return;
        case StoryStep::step_47_to_52:
            story_step_47(state, event_file(session, 17189), 52);
            return;
        case StoryStep::step_57_to_60:
            story_step_57(state, event_file(session, 17144), 60);
            return;
        case StoryStep::step_to_75:
            story_step_to(state, event_file(session, 17282), 75);
            return;
        case StoryStep::step_to_79:
            story_step_to(state, event_file(session, 17136), 79);
            return;
        case StoryStep::step_129:
            story_step_129(state, event_file(session, 17137), id);
            return;
        case StoryStep::step_130:
            story_step_130(state, event_file(session, 17137));
            return;
        case StoryStep::step_132:
            story_step_132(state, event_file(session, 17137));
            return;
        case StoryStep::step_134:
            story_step_134(state, event_file(session, 17191), event_file(session, 17137));
            return;
        case StoryStep::stage83_win:
            record_stage83_win(state, event_file(session, 17147), id);
            return;
    }
}

void reload(Session& session, const Reload& r, std::int32_t id) {
    const std::uint32_t room = r.room == current_room ? session.room.room_id : r.room;
    // The stage is read once, before the reload, and that value feeds both the by_story test and
    // the stage argument.
    const auto story = static_cast<std::uint32_t>(stage(session));
    bool passed = r.passed == Passed::yes;
    if (r.passed == Passed::by_story) passed = room_story_passed(room, story);
    std::uint32_t variant = 0;
    if (r.variant == Variant::battle_bits) variant = session.events.progress.battle_bits;
    if (r.variant == Variant::battle_bit)
        variant = variant_with_battle_bit(session.room.variant, r.mask_bits, id, r.bit_base);
    // The points argument is always 0 here; only the stage-24 reload passes points.
    reload_room(session, room, r.marker, passed, 0, variant, r.with_stage ? story : 0);
}

// After battle 1462 the walker stands at the room's marker 4757 (the last
// with that id, as scenes find markers), facing as it does. The marker's
// height is taken from the floor when it lies on one; a marker off every
// floor keeps the walker where the marker puts it.
void lissel_return(Session& session) {
    // last_marker gives null when the room has no such marker, and that case raises.
    const field::ArrivalMarker* marker = last_marker(session.room, lissel_marker);
    if (marker == nullptr) throw std::runtime_error("Missing Lissel return marker");
    Walker walker(session.room);
    walker.x = marker->x;
    walker.y = marker->y;
    walker.z = marker->z;
    walker.heading = marker->yaw;
    move_walker(walker, 0, 0);  // a failed move leaves the walker as placed
    // The session's walker is replaced only after placement, and the trigger is refreshed
    // afterwards so that it sees the new position.
    session.walker = std::move(walker);
    refresh_trigger(session.story);
}

// True when the guard holds.
bool guard_holds(const Session& session, const Action& action, std::int32_t id) {
    // Only valid for guard alternatives: std::get throws bad_variant_access for any other. Callers
    // test is_guard first.
    if (std::holds_alternative<UnlessQuit>(action)) return !quit(session);
    if (const auto* only_for = std::get_if<OnlyFor>(&action))
        return id == only_for->id && (only_for->stage == 0 || stage(session) == only_for->stage);
    return stage(session) == std::get<AtStage>(action).stage;
}

bool is_guard(const Action& action) {
    return std::holds_alternative<UnlessQuit>(action) || std::holds_alternative<OnlyFor>(action) ||
           std::holds_alternative<AtStage>(action);
}

// Guards have no branch here; run_follow_up evaluates them and never passes them in.
void run_action(Session& session, const Action& action, std::int32_t id) {
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, Dialogue>) {
                dialogue(session, a.file, a.first, a.last, a.over_battle);
            } else if constexpr (std::is_same_v<A, AnswerDialogue>) {
                // A -1 left by ForgetAnswer counts as yes.
                const bool yes = session.dialogue.choice_answer != 0;
                dialogue(session, a.file, yes ? a.first : a.only, a.last, false);
            } else if constexpr (std::is_same_v<A, ForgetAnswer>) {
                session.dialogue.choice_answer = -1;
            } else if constexpr (std::is_same_v<A, Reload>) {
                reload(session, a, id);
            } else if constexpr (std::is_same_v<A, LisselReturn>) {
                lissel_return(session);
            } else if constexpr (std::is_same_v<A, Music>) {
                story_music(a.track);
            } else if constexpr (std::is_same_v<A, Step>) {
                run_story_step(session, a.step, id);
            } else if constexpr (std::is_same_v<A, Overworld>) {
                return_to_overworld(session.story, a.marker);
            }
        },
        action);
}

void run_follow_up(Session& session, std::span<const FollowUpStep> steps, std::int32_t id) {
    // Depth of the guard that failed; steps nested deeper are skipped.
    std::optional<std::uint8_t> skipping;
    for (const FollowUpStep& step : steps) {
        if (skipping) {
            // A step deeper than the failed guard is skipped. One at the same depth or shallower
            // ends the skipping and is handled normally, even if it is another guard.
            if (step.depth > *skipping) continue;
            skipping.reset();
        }
        if (is_guard(step.action)) {
            // A guard inside a skipped region is never evaluated, because the `continue` above
            // catches it first.
            if (!guard_holds(session, step.action, id)) skipping = step.depth;
            continue;
        }
        run_action(session, step.action, id);
    }
}

// ---- Common follow-ups ------------------------------------------------------

constexpr std::uint16_t all_stage24_points = 31;

// The first step_31 call takes 0. The second, with 1, runs only if the dialogue was not quit.
void hall_battle_follow_up(Session& session) {
    story_step_31(session.events, event_file(session, 17147), 0);
    reload_room(session, 18197, 3518, true, 0, 0, 0);
    dialogue(session, 25523, 330, 333, false);
    if (!quit(session)) story_step_31(session.events, event_file(session, 17147), 1);
}

// The noted point is marked and then cleared before the reload, which receives the points bitmask
// as its points argument. Only when all five bits are set does the dialogue and cinema chain play,
// stopping at the first quit.
void stage24_point_follow_up(Session& session) {
    std::int32_t& point = session.values.stage24_point;
    mark_stage24_point(session.events, event_file(session, 17143), point);
    point = 0;
    reload_room(session, 18175, 3064, true, session.events.progress.stage24_points, 0, 0);
    if (session.events.progress.stage24_points != all_stage24_points) return;

    dialogue(session, 25507, 245, 247, true);
    if (quit(session)) return;
    session.story.play_cinema(session.story, stage24_cinema(session.events, event_file(session, 17237), 20));
    if (quit(session)) return;
    dialogue(session, 25507, 249, 251, true);
    if (quit(session)) return;
    session.story.play_cinema(session.story, stage24_cinema(session.events, event_file(session, 17238), 21));
    if (quit(session)) return;
    dialogue(session, 25507, 255, 260, true);
}

}  // namespace

// Example: variant 0x400, mask_bits 10, id 1341, base 1338. The mask gives 0, and bit 3 then gives
// 0x8. The 64-bit difference cannot overflow, and the two range tests keep every shift below 32.
std::uint32_t variant_with_battle_bit(std::int32_t variant, std::uint32_t mask_bits, std::int32_t id,
                                      std::int32_t base) {
    std::uint32_t bits = static_cast<std::uint32_t>(variant);
    if (mask_bits < 32) bits &= (std::uint32_t{1} << mask_bits) - 1;
    const std::int64_t shift = std::int64_t{id} - base;
    if (shift >= 0 && shift < 32) bits |= std::uint32_t{1} << shift;
    return bits;
}

void settle_victory(Session& session) {
    const BattleScene& battle = session.battle;
    const field::BattleSetup& setup = session.battle_setup;
    const auto& after = battle.turn_result.units;
    ProgressBlock& progress = session.events.progress;
    // Setup slot i corresponds to turn-result unit party_units[i]: leader 0, second member 2,
    // guest 3.
    const std::array<const field::UnitStatus*, 3> slots{&setup.leader, &setup.member2, &setup.guest};

    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        const field::UnitStatus& unit = *slots[slot];
        if (unit.id == empty_unit) continue;
        const std::uint16_t tp_after = after[party_units[slot]].tp;
        // Wear grows only when TP fell: 40 before and 25 after add 15.
        if (tp_after >= unit.tp) continue;
        if (unit.id >= progress.wear.size()) platform::throw_array_subscript();
        std::uint16_t& wear = progress.wear[unit.id];
        wear = saturated_u16(std::int64_t{wear} + (unit.tp - tp_after));
    }

    // Written for the leader without the empty-slot test the other two members get.
    progress.leader_hp = saturated_u16(after[0].hp);

    InventoryBlock& inventory = session.frame.inventory;
    const auto kit_count = [](std::int32_t kits) {
        // The battle's remaining kit counts replace the inventory's, clamped to 0..max_item_count.
        return static_cast<std::uint8_t>(std::clamp<std::int32_t>(kits, 0, max_item_count));
    };
    inventory.counts[repair_kit] = kit_count(battle.setup.repair_kits);
    inventory.counts[regeneration_kit] = kit_count(battle.setup.regen_kits);

    // Every survivor receives the whole reward; nothing is split.
    const std::int32_t experience = battle.setup.exp_reward;
    const bool second_member = setup.member2.id != empty_unit;
    const bool guest = setup.guest.id != empty_unit;
    if (second_member) {
        progress.member2.hp = saturated_u16(after[2].hp);
        // Experience goes only to members whose hit points are not 0. The revival to 1 below comes
        // later, so a fallen member returns with 1 hit point but gains nothing.
        if (progress.member2.hp != 0) add_experience(progress.member2.exp, experience);
    }
    if (guest) {
        MemberTriple& triple = guest_triple(progress);
        triple.hp = saturated_u16(after[3].hp);
        if (triple.hp != 0) add_experience(triple.exp, experience);
    }
    if (progress.leader_hp != 0) add_experience(progress.leader_exp, experience);

    // The sum is taken in 64 bits, then capped at 999,999; a negative reward can leave the money
    // below 0.
    const std::int64_t money = std::int64_t{progress.money} + battle.setup.credits_reward;
    progress.money = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(money, std::numeric_limits<std::int32_t>::min(), most_money));

    if (progress.leader_hp == 0) progress.leader_hp = 1;
    if (second_member && progress.member2.hp == 0) progress.member2.hp = 1;
    if (guest && guest_triple(progress).hp == 0) guest_triple(progress).hp = 1;

    // The courtyard's story step runs only when its dialogue was not quit.
    if (session.values.courtyard_battle) {
        dialogue(session, 25507, 262, 279, true);
        if (!quit(session)) story_step_26(session.events, event_file(session, 17195));
    }
}

void follow_story_battle(Session& session) {
    // end_session_battle clears this id later, so the follow-up must run first.
    const std::int32_t id = session.values.story_battle;
    run_follow_up(session, follow_up_row(id).steps, id);
}

void common_follow_ups(Session& session) {
    if (session.values.hall_battle) hall_battle_follow_up(session);
    if (session.values.stage24_point != 0) stage24_point_follow_up(session);
    // The stage-18 scene needs room 17973, stage 18 and battle mode 41 all at once.
    if (session.room.room_id == 17973 && stage(session) == 18 && session.battle_setup.mode == 41) {
        dialogue(session, 25631, 176, 182, true);
        if (!quit(session)) play_stage18_scene(session.story);
    }
    // Runs on every call, after the other follow-ups.
    sync_inventory_list(camp_menu(session));
}

void end_session_battle(Session& session) {
    StoryValues& values = session.values;
    // The values are cleared and the request popped before the quit test, so a quitting session is
    // cleared too. An empty queue is left alone.
    values.stage24_point = 0;
    values.story_battle = 0;
    if (!session.events.queue.empty()) session.events.queue.pop_front();
    session.frame.arena_room.reset();
    values.courtyard_battle = false;
    values.hall_battle = false;
    if (quit(session)) return;
    // The last stage-24 point's battle leads straight into the courtyard's.
    if (session.room.room_id == 18175 && stage(session) == 24 &&
        session.events.progress.stage24_points == all_stage24_points)
        start_courtyard_battle(session.story);
}
