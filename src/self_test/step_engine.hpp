#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "world/session_records.hpp"

// The walkthrough's step notation. Every table row of the script is one
// constant `StepRow`: its steps in order and the text it fails with. Drives act
// on the session through `SmokeOps`; checks read it through the same struct.

// Values a row requires or prints, read through `SmokeOps::read` with the
// step's argument (the item, chest or byte offset where the value needs one).
enum class SmokeValue : std::uint8_t {
    stage,             // story stage (u16)
    items_held,        // arg: item id
    chest_open,        // arg: chest id; 0 or 1
    money,             // int32
    progress_word,     // arg: byte offset of a u16 of the progress block
    message_shown,     // 0 or 1
    message_id,        // the last message id the story showed
    queue_empty,       // 0 or 1
    front_is_battle,   // the queue's front record takes input in the session's battle; 0 or 1
    room_id,           // the session's room
    circle_id,         // the room's single trigger circle
    trigger_circles,   // how many trigger circles the room has
    current_trigger,   // the session's current trigger
    last_answer,       // the answer the last story dialogue recorded
    save_prompt,       // a save point asked its question; 0 or 1
    battle_mode,       // the last battle set-up's mode
    menu_state,        // the camp menu's state
    page_selection,    // the camp menu's page selection
    leader_hp_at_max,  // the leader's hit points equal their maximum; 0 or 1
    shop_stock,        // the open shop's stock count
    walker_x,          // floats
    walker_z,
    guest_id,
    quit,                // the quit flag; 0 or 1
    placed_objects,      // how many placed objects the room has
    placed_object_id,    // arg: index into the room's placed objects
    guest_record,        // the third slot's character by the progress block
    slot_hp,             // arg: party slot
    slot_max_hp,         // arg: party slot
    slot_hp_at_max,      // arg: party slot; 0 or 1
    script_variable,     // arg: the variable's number
    in_guest_stage_set,  // 0 or 1
    marker_x,            // arg: the id of one of the room's arrival markers
    marker_z,            // arg: likewise
    guest_character,     // the last battle's third slot: its character (u16)
    guest_stat_word,     // arg: word 0 to 5 of its stat block (u16)
    guest_weapon_count,  // its weapon count
    weapon_list_item,    // arg: entry of the last battle's weapon list; its item (u16)
    inn_open,            // 0 or 1
    inn_stay_price,
    inn_rest_price,
    progress_matches_kept,  // arg: kept block; the progress block equals it; 0 or 1
    subtitle_count,         // subtitle pages the cinemas verified
    queue_size,             // records in the story queue
    notice_shown,           // the session's notice is up; 0 or 1
    animated_objects,       // entries of the room's animated-object list
    start_marker,           // the arrival marker the opening script sends the new game to
    progress_int,           // arg: byte offset of an int32 of the progress block
    trigger_under_walker,   // the trigger the walker stands in now
    next_party_slot,        // arg: party slot; the slot one further on
    repair_kit_usable,      // arg: party slot; item 852 usable on it; 0 or 1
    stage_81_84_or_151_up,  // 0 or 1
    room_variant,           // the room's variant key
    guest_max_hp,           // the third slot's maximum HP
    guest_weapon_item,      // arg k: the item of the third slot's k-th weapon entry
    guest_weapon_word,      // arg k: the third slot's k-th weapon word
    ravine_clue,            // stage 125 with script variable 22 at 1; 0 or 1
    // The session's battle.
    battle_phase,
    target_cursor,     // the enemy target cursor
    battle_won,        // 0 or 1
    battle_leader_hp,  // the leader's slot the next turn starts from (the battle's own set-up); settable
    setup_experience,  // the last battle set-up's rewards
    setup_credits,
    // The open shop.
    shop_stock_item,  // arg: index into the stock list
    confirm_pending,  // 0 or 1
    sell_list_index,  // arg: item id; its place in the shop's item list, -1 when absent
    item_price,       // arg: item id; the item's table price
    // Record E, kept by the encounter roll for the world battles.
    kept_record_word,      // arg: byte offset of a u16 of its progress block
    unchanged_since_kept,  // a record built now equals it; 0 or 1
    kept_record_money,     // its money (int32)
    // What the world battle's turns hit: bits by the leader's targets and by
    // the other actors.
    leader_target_bits,
    other_actor_bits,
    // The party battle's: the last set-up's second member and weapon entries
    // (arg: slot) of the leader and of the second member.
    has_second_member,    // 0 or 1
    leader_weapon_item,   // arg: slot
    member2_weapon_item,  // arg: slot
    // The running battle's own set-up: the second member's EN and TP
    // (settable) and its techniques (arg: index; -1 past the list).
    member2_en,
    member2_tp,
    member2_technique,
    // The first action of the timeline with the item (arg): its target, amount
    // and level; -1 each when no action has it.
    item_action_target,
    item_action_amount,
    item_action_level,
    // The unit slots of the finished turn (arg: 0 leader, 2 second member).
    turn_unit_hp,
    turn_unit_tp,
    turn_unit_status,
    // Kits by kind (arg: 0 Repair Kit, 1 Regeneration Kit): used in the turn,
    // left to the battle, owned by the last set-up.
    kits_used,
    kits_left,
    setup_kits,
    // The command slots (arg: 0 the pending one, 1 and 2 the stored ones):
    // actor byte and command kind.
    command_actor,
    command_kind,
    item_target,         // the pilot a chosen item goes to
    party_defeated,      // 0 or 1
    party_attack_bits,   // bit a for each actor a whose own weapon struck
    guest_hp,            // the third slot's hit points in the progress block
    room_story_flags,    // the room's copy of the story flags
    has_circle,          // arg: circle id; the room has a trigger circle with it; 0 or 1
    battle_pilot,        // the pilot choosing
    weapon_cursor,       // the weapon list's cursor
    guest_en,            // the third pilot's EN in the running battle
    first_command_item,  // the item of the turn's first command: the last chooser's, still pending
    stage31_battle,      // the stage-31 battle flag; 0 or 1
    // The camp phases: the leader, the item list, and what their rows keep.
    leader_level,            // the event state's leader level
    leader_max_hp,           // the camp menu's maximum HP of the leader
    inventory_id,            // arg: index into the camp menu's inventory id list; -1 past it
    unchanged_since_record,  // a record built now equals the one a row kept; 0 or 1
    migrated_items_held,     // arg: item id; its count in the migrated scratch inventory
    scratch_setup_max_hp,    // the scratch battle set-up's leader maximum HP
    item_under_cursor,       // the id the camp menu's item cursor is on; -1 past the list
    inventory_entries,       // how many ids the camp menu's inventory list holds
    // Progress lines only, the engine's own, never the session's: the answer
    // of the pass a two-pass row plays, and a value noted earlier (arg: its
    // slot).
    pass_answer,
    noted,
};

// How a value prints on a progress line.
enum class SmokeFormat : std::uint8_t { u16, integer, unsigned32, real };
SmokeFormat smoke_value_format(SmokeValue value);

// Which record a frame step passes to the frame.
enum class FrameRecord : std::uint8_t { none, message, front };

// Up to 16 key codes, in pressing order.
struct KeyList {
    std::array<std::int32_t, 16> codes{};
    std::size_t count = 0;

    constexpr KeyList() = default;
    constexpr KeyList(std::initializer_list<std::int32_t> keys) {
        for (const std::int32_t k : keys) codes.at(count++) = k;
    }
    constexpr std::span<const std::int32_t> list() const { return {codes.data(), count}; }
};

namespace smoke_key {
inline constexpr std::int32_t enter = 13;
inline constexpr std::int32_t escape = 27;
inline constexpr std::int32_t z = 122;
inline constexpr std::int32_t m = 109;
inline constexpr std::int32_t up = 0x40000052;
inline constexpr std::int32_t down = 0x40000051;
inline constexpr std::int32_t left = 0x40000050;
inline constexpr std::int32_t right = 0x4000004F;
inline constexpr std::int32_t tab = 9;
inline constexpr std::int32_t f5 = 0x4000003E;
}  // namespace smoke_key

// Drives.
struct GateStep {  // gate t→r
    std::int32_t trigger = 0;
    std::int32_t room = 0;
};
struct OverworldStep {  // overworld m
    std::int32_t marker = 0;
};
struct TalkStep {  // talk n (shot S, message e)
    std::int32_t resident = 0;
    std::string_view shot;
    std::int32_t message = 0;
};
struct FaceStep {  // face i
    std::int32_t object = 0;
};
struct KeysStep {  // keys [...] and key k
    KeyList keys;
};
struct ChestStep {  // chest (c, i, n)
    std::int32_t chest = 0;
    std::int32_t item = 0;
    std::int32_t count = 0;
};
struct ArenaStep {  // arena n
    std::int32_t arena = 0;
};
struct ShotStep {  // shot «N» (dt), with the message or the front
    std::string_view name;
    float dt = 0;
    FrameRecord record = FrameRecord::none;
};
struct ContactStep {  // contact, or contact with answer a
    bool with_answer = false;
    std::int32_t answer = 0;
};
struct AnswerStep {  // scripted answer a
    std::int32_t answer = 0;
};
struct RoomReloadStep {  // room reload (room, marker; a, b, c, d, e)
    std::int32_t room = 0;
    std::int32_t marker = 0;
    bool story_passed = false;
    std::uint32_t points = 0;
    std::uint32_t variant = 0;
    std::uint32_t stage = 0;
    bool last = false;
    bool into_session = true;  // false: a scratch room, read by the row's next checks
    // Not 0: the story-passed flag is whether the stage has reached this
    // when the row loads the room, as the story itself decides it.
    std::uint32_t passed_from_stage = 0;
};
struct ImportStep {  // import S (a kept progress block) or import the checkpoint
    bool checkpoint = false;
    std::int32_t kept = 0;
};
struct KeepProgressStep {  // keep the progress block as S
    std::int32_t kept = 0;
};
struct NoteValueStep {  // note a value (the money M) for a later check
    SmokeValue value = SmokeValue::money;
    std::int32_t arg = 0;
    std::int32_t slot = 0;
    std::int32_t divisor = 1;  // the value divided, rounded toward zero (a half price)
};
struct MenuCursorStep {  // the camp menu's top-menu cursor, set directly
    std::int32_t cursor = 0;
};
struct CloseMenuStep {};  // page selection and top-menu cursor back to 0
struct MarketStep {       // market scene selector v
    std::int32_t selector = 0;
};
struct StoryStep {};      // run_story_triggers where the walker stands
struct NewWalkerStep {};  // a new walker built on the session's room (after a room reload into it)
struct SetValueStep {     // a value set directly (money, a progress word, an item count)
    SmokeValue value = SmokeValue::money;
    std::int32_t arg = 0;
    std::int32_t number = 0;
    std::int32_t slot = -1;  // a noted value the number is added to; -1: the number alone
};
struct BattleStartStep {     // battle start with the encounter template, or with team t
    std::int32_t team = -1;  // -1: the template
};
struct BattleStepStep {  // step s
    float dt = 0;
};
struct PlaybackStep {  // up to `most` steps of dt while the battle plays back
    float dt = 0;
    std::int32_t most = 0;
};
struct PadStep {  // pad p
    std::uint16_t pad = 0;
};
struct RestoreProgressStep {  // a kept progress block copied back as it is (no import)
    std::int32_t kept = 0;
};
struct SyncInventoryStep {};  // the camp menu's item list rebuilt from the counts
struct CircleSceneStep {      // smoke_circle_scene (id)
    std::int32_t circle = 0;
};
struct CircleStageStep {  // smoke_circle_stage (id, stage)
    std::int32_t circle = 0;
    std::int32_t stage = 0;
};
struct RavineRoomStep {  // smoke_ravine_room (t, r): a gate, a line and a picture
    std::int32_t trigger = 0;
    std::int32_t room = 0;
};
struct PrintStep {  // a progress line: the text, then the values
    std::string_view text;
    std::array<SmokeValue, 12> values{};
    std::array<std::int32_t, 12> args{};
    std::size_t count = 0;
};

// Checks.
// `within` and `outside` take the range expected..upper, both ends included.
enum class Relation : std::uint8_t { equal, not_equal, at_least, within, outside, below };
struct RequireStep {  // a value compared with a constant
    SmokeValue value = SmokeValue::stage;
    std::int32_t arg = 0;
    Relation relation = Relation::equal;
    double expected = 0;
    double upper = 0;  // the range's end for `within` and `outside`
};
struct RequireNotedStep {  // a value equal to a noted one plus an offset
    SmokeValue value = SmokeValue::money;
    std::int32_t arg = 0;
    std::int32_t slot = 0;
    double offset = 0;
    // Further noted values added this many times each (money M - 2P + P/2).
    std::array<std::int8_t, 4> times{};
};
struct StoryRunsStep {  // the last dispatch ran a scene (or, `runs` false, ran none)
    bool runs = true;
};
struct SlotNameStep {  // `slot_name` of the slot is the text
    std::int32_t slot = 0;
    std::string_view name;
};
struct RefusedSaveStep {  // a record of now with the guest id is refused by the checkpoint write
    std::int32_t guest_id = 0;
};
// Two values read now must be equal.
struct RequireSameStep {
    SmokeValue value = SmokeValue::stage;
    std::int32_t arg = 0;
    SmokeValue other = SmokeValue::stage;
    std::int32_t other_arg = 0;
};
// A u16 of the progress block equal to the same word of a kept block.
struct RequireKeptStep {
    std::int32_t offset = 0;
    std::int32_t kept = 0;
};
// The prison countdown advanced by `seconds` fires its event (or not).
struct AdvancePrisonStep {
    double seconds = 0;
    bool fires = false;
};
// Circle test: the walker on the centre of the room's single trigger circle,
// the current trigger 0; the zero move there must succeed.
struct CircleTestStep {};
struct RoundTripStep {};    // save-and-compare
struct SavedCheckStep {};   // checkpoint comparison
struct PartySlotPageStep {  // party-slot page with page selection s
    std::int32_t selection = 0;
};
struct StatusPageStep {  // status page for the named guest
    std::string_view guest;
};
struct ProcedureStep {  // a row played by its own procedure
    std::string_view name;
};

// Two passes: the `rows` rows after this one are played once per answer, in
// order, each pass with its answer (the scripted answer and what the rows
// require of the last answer).
struct PassesStep {
    std::int32_t rows = 0;
    std::array<std::int32_t, 2> answers{0, 1};
};
// The next `steps` steps of the row prepare a later pass: the first pass
// skips them.
struct LaterPassStep {
    std::int32_t steps = 0;
};
// "twice: ...": the next `steps` steps of the row are played `times` times.
struct RepeatStep {
    std::int32_t steps = 0;
    std::int32_t times = 2;
};
struct PassAnswerStep {};  // scripted answer: the pass's answer
struct RequirePassStep {   // a value equal to the pass's answer
    SmokeValue value = SmokeValue::last_answer;
};
struct KeepRecordStep {};  // a record of now kept for a later "unchanged" check
// "when the page selection is 0, key Down": `key` pressed once when `value`
// equals `expected`.
struct KeyWhenStep {
    std::int32_t key = 0;
    SmokeValue value = SmokeValue::page_selection;
    std::int32_t arg = 0;
    double expected = 0;
};
// A collision-checked walker move that must succeed; (0, 0) tests the floor
// underfoot.
struct MoveWalkerStep {
    float dx = 0;
    float dz = 0;
};
struct ItemCursorStep {  // the camp menu's item cursor, set directly
    std::int32_t cursor = 0;
};
struct ItemCursorOnStep {  // the item cursor on `item` of the inventory id list; a check
    std::int32_t item = 0;
};
// Presses `key` while `value` is not `expected`, at most `most` times, or
// once per entry of the inventory id list with `smoke_per_inventory_entry`.
inline constexpr std::int32_t smoke_per_inventory_entry = -1;
struct KeyUntilStep {
    std::int32_t key = 0;
    SmokeValue value = SmokeValue::page_selection;
    std::int32_t arg = 0;
    double expected = 0;
    std::int32_t most = 0;
};

using Step =
    std::variant<GateStep, OverworldStep, TalkStep, FaceStep, KeysStep, ChestStep, ArenaStep, ShotStep,
                 ContactStep, AnswerStep, RoomReloadStep, ImportStep, KeepProgressStep, NoteValueStep,
                 MenuCursorStep, CloseMenuStep, MarketStep, StoryStep, NewWalkerStep, SetValueStep, PrintStep,
                 RequireStep, RequireNotedStep, StoryRunsStep, SlotNameStep, RefusedSaveStep, RoundTripStep,
                 SavedCheckStep, PartySlotPageStep, StatusPageStep, ProcedureStep, RestoreProgressStep,
                 SyncInventoryStep, CircleSceneStep, CircleStageStep, RavineRoomStep, RequireSameStep,
                 RequireKeptStep, AdvancePrisonStep, BattleStartStep, BattleStepStep, PlaybackStep, PadStep,
                 PassesStep, LaterPassStep, RepeatStep, PassAnswerStep, RequirePassStep, CircleTestStep,
                 KeepRecordStep, KeyWhenStep, MoveWalkerStep, ItemCursorStep, ItemCursorOnStep, KeyUntilStep>;

// A row's steps, up to 32, in the order the row lists them.
struct StepList {
    std::array<Step, 32> steps{};
    std::size_t count = 0;

    constexpr StepList() = default;
    constexpr StepList(std::initializer_list<Step> list) {
        for (const Step& s : list) steps.at(count++) = s;
    }
    constexpr std::span<const Step> list() const { return {steps.data(), count}; }
};

struct StepRow {
    std::int32_t number = 0;
    StepList steps;
    std::string_view failure;  // empty for rows that only drive and print
};

// Steps for tables.
constexpr Step gate(std::int32_t trigger, std::int32_t room) {
    return GateStep{trigger, room};
}
constexpr Step key(std::int32_t code) {
    return KeysStep{KeyList{code}};
}
constexpr Step require(SmokeValue value, double expected) {
    return RequireStep{value, 0, Relation::equal, expected};
}
constexpr Step require(SmokeValue value, std::int32_t arg, double expected) {
    return RequireStep{value, arg, Relation::equal, expected};
}
constexpr Step require(SmokeValue value, std::int32_t arg, Relation relation, double expected,
                       double upper = 0) {
    return RequireStep{value, arg, relation, expected, upper};
}
constexpr Step set(SmokeValue value, std::int32_t arg, std::int32_t number) {
    return SetValueStep{value, arg, number};
}
constexpr Step overworld(std::int32_t marker) {
    return OverworldStep{marker};
}
constexpr Step face(std::int32_t object) {
    return FaceStep{object};
}
constexpr Step chest(std::int32_t chest_id, std::int32_t item, std::int32_t count) {
    return ChestStep{chest_id, item, count};
}
constexpr Step arena(std::int32_t battle) {
    return ArenaStep{battle};
}
constexpr Step shot(std::string_view name, float dt, FrameRecord record = FrameRecord::none) {
    return ShotStep{name, dt, record};
}
constexpr Step procedure(std::string_view name) {
    return ProcedureStep{name};
}
constexpr Step contact() {
    return ContactStep{};
}
constexpr Step contact_with(std::int32_t answer) {
    return ContactStep{true, answer};
}
constexpr Step answer(std::int32_t a) {
    return AnswerStep{a};
}
constexpr Step require_not(SmokeValue value, std::int32_t arg, double expected) {
    return RequireStep{value, arg, Relation::not_equal, expected};
}
constexpr Step print(std::string_view text,
                     std::initializer_list<std::pair<SmokeValue, std::int32_t>> values) {
    PrintStep p{text, {}, {}, 0};
    for (const auto& [v, a] : values) {
        p.values.at(p.count) = v;
        p.args.at(p.count++) = a;
    }
    return p;
}

// A gate step through the trigger the visit loop came in by.
inline constexpr std::int32_t smoke_visit_gate = -1;

// One gate of a room: walking into the trigger leads to the room.
struct SmokeGate {
    std::int32_t trigger = 0;
    std::int32_t room = 0;
};

// The operations the steps drive and read. Only tests replace them (with a
// recorder); the session binds the real ones. An operation nobody bound raises
// std::logic_error naming it.
struct SmokeOps {
    std::function<void(std::int32_t trigger, std::int32_t room)> take_gate;
    std::function<void(std::int32_t marker)> return_to_overworld;
    // `failure` is the row's text, raised when the talk does not end.
    std::function<void(std::int32_t resident, std::string_view shot, std::int32_t message,
                       std::string_view failure)>
        talk_resident;
    std::function<void(std::int32_t object)> face_object;
    std::function<void(std::int32_t keycode)> press_key;
    std::function<void(std::int32_t chest, std::int32_t item, std::int32_t count)> open_chest;
    std::function<void(std::int32_t arena)> arena_battles;
    // One frame step; `shot` is empty unless pictures are taken.
    std::function<void(std::string_view shot, float dt, FrameRecord record)> frame_step;
    // The walker to the centre of the room's single trigger circle, the current
    // trigger to 0.
    std::function<void()> stand_on_circle;
    // A collision-checked walker move; (0, 0) tests the floor underfoot.
    std::function<bool(float dx, float dz)> move_walker;
    std::function<void(std::int32_t answer)> set_answer;
    std::function<bool()> run_story_triggers;
    std::function<void(const RoomReloadStep& reload)> reload_room;
    std::function<void()> new_walker;
    std::function<ProgressBlock()> progress;
    std::function<void(const ProgressBlock& progress)> import_progress;
    std::function<void()> import_checkpoint;
    // Save-and-compare and checkpoint comparison: true when they held.
    std::function<bool()> save_and_compare;
    std::function<bool()> checkpoint_matches;
    std::function<void(std::int32_t cursor)> set_menu_cursor;
    std::function<void(std::int32_t cursor)> set_item_cursor;
    // The item cursor to `item`'s place in the inventory id list; false
    // (the cursor unmoved) when the list lacks it.
    std::function<bool(std::int32_t item)> item_cursor_on;
    std::function<void()> close_menu;
    std::function<void(std::int32_t selector)> set_market_selector;
    std::function<std::string(std::int32_t slot)> slot_name;
    std::function<double(SmokeValue value, std::int32_t arg)> read;
    std::function<void(SmokeValue value, std::int32_t arg, std::int32_t number)> write;
    // Builds a record of now with the guest id and writes it as the
    // checkpoint: true when the write went through.
    std::function<bool(std::int32_t guest_id)> save_with_guest;
    std::function<void(const ProgressBlock& progress)> set_progress;
    std::function<void()> sync_inventory;
    std::function<void(std::int32_t circle)> circle_scene;
    std::function<void(std::int32_t circle, std::int32_t stage)> circle_stage;
    // True when the countdown's event fired.
    std::function<bool(double seconds)> advance_prison;
    std::function<void(std::string_view name)> procedure;
    // A copy of the current room's gate list.
    std::function<std::vector<SmokeGate>()> gate_list;
    // One walking step with the pad bits, `dt` seconds long.
    std::function<void(std::uint32_t pad, float dt)> walk_step;
    // Battle start with the encounter template (team -1) or a team of the
    // world encounter data; the walker copy's terrain is the arena.
    std::function<void(std::int32_t team)> battle_start;
    std::function<void(float dt)> battle_step;
    // Battle steps of `dt` while the phase is 3 (playback), at most `most`.
    std::function<void(float dt, std::int32_t most)> playback;
    std::function<void(std::uint16_t pad)> battle_pad;
    // Keeps a record of now for `SmokeValue::unchanged_since_record`.
    std::function<void()> keep_record;
    // Progress lines; by default to standard output, flushed.
    std::function<void(std::string_view line)> write_line;

    SmokeOps();
};

// Presses the keys in order through the script's key operation.
inline void smoke_press(const SmokeOps& ops, std::initializer_list<std::int32_t> keys) {
    for (const std::int32_t k : keys) ops.press_key(k);
}

// What a run keeps between steps and rows.
struct SmokeRun {
    SmokeOps ops;
    bool shots = false;
    std::array<ProgressBlock, 4> kept{};
    std::array<double, 4> noted{};
    bool story_ran = false;
    std::int32_t visit_gate = 0;  // the trigger the visit loop last came in by
    // The pass a two-pass row plays (0 outside one) and its answer.
    std::int32_t pass = 0;
    std::int32_t pass_answer = 0;
};

// What a noted-value check expects: the noted value of its slot, its offset
// and the further noted values it adds.
double smoke_noted_sum(const std::array<double, 4>& noted, const RequireNotedStep& step);

// One row as a table plays it: rows inside two passes come twice.
struct PlayedRow {
    const StepRow* row = nullptr;
    std::int32_t pass = 0;
    std::int32_t answer = 0;
};
// The order `rows` are played in. A pass group reaching past the table is a
// fault of the table: std::logic_error.
std::vector<PlayedRow> smoke_play_order(std::span<const StepRow> rows);
// The steps a row plays in `pass`, in order: a later pass's preparation left
// out of the first, repeated steps as often as they repeat. A repeat reaching
// past the row is a fault of the table: std::logic_error.
std::vector<const Step*> smoke_row_steps(const StepRow& row, std::int32_t pass);

// Plays one row: its steps in order, each check at once, so a failed
// condition ends the row before a later save. Two passes are played by
// `run_step_rows`; this plays the row in the run's current pass.
void run_step_row(SmokeRun& run, const StepRow& row);
void run_step_rows(SmokeRun& run, std::span<const StepRow> rows);

// Runs `pass` while `going` holds, at most `smoke_open_loop_cap` times; a loop
// still going after that fails with `failure`, or "Dialogue loop did not end"
// when the row has no text.
void smoke_open_loop(const std::function<bool()>& going, const std::function<void()>& pass,
                     std::string_view failure);
