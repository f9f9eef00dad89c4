// Story steps of stages 6 to 59. Each step's table sits beside it: the files
// it is given, by letter and archive entry, and the rows it compares, written
// as the event script's bytes.

#include <array>
#include <deque>
#include <utility>

#include "data/archive.hpp"
#include "story/event_state.hpp"
#include "story/messages.hpp"
#include "story/story_effects.hpp"
#include "story/story_steps.hpp"
#include "world/session_records.hpp"

namespace {

// The end of a stage as the scripts write it, 29 06 C0 t 29 16 C0 00: the new
// stage from byte +3 and variable 22 from byte +7.
struct StageEnd {
    // Taken from byte +3 of the row, the same byte set_story_stage is given.
    std::int32_t stage = 0;
    std::int32_t v22 = 0;
};

// Reads both bytes from one entry of an event file. The offset is where the stage-end row starts,
// so a table row's offset can be passed straight in. Example: a row at e1+306 gives the stage from
// byte 309 and variable 22 from byte 313. The bytes are read without checking them, so callers run
// check_rows first to make sure the row is in place.
StageEnd stage_end_at(EventBytes file, std::uint32_t entry, std::uint64_t offset) {
    return {event_byte(file, entry, offset + 3), event_byte(file, entry, offset + 7)};
}

// Writes the stage through set_story_stage and variable 22 straight into vars, both taken from the
// same row, so the two stay a matching pair. Only story_step_6 uses it; the other steps set
// variable 22 themselves.
void apply(EventState& state, StageEnd end) {
    set_story_stage(state, end.stage);
    state.vars[22] = end.v22;
}

// The queue that shows the messages before a story battle starts: the
// messages, decoded over the given battle, then that battle's request, which
// the queue must hold alone. Built apart from the state's queue (the request
// copied, not taken), so that a wrong queue or a bad message leaves the state
// as it was and the step only has to put the result in place.
std::deque<EventRecord> queue_before_battle(const EventState& state, BattleScene& battle,
                                            std::span<const std::int32_t> message_ids,
                                            std::string_view player_name) {
    // Precondition: the state's queue holds exactly one record, and that record is the given
    // battle's request. Any other queue fails here, before any message is decoded.
    require(state.queue.size() == 1 && state.queue.front().battle_scene == &battle);
    std::deque<EventRecord> queue;
    // Entry 0 of the battle message archive is fetched once and shared by every id, so each id is
    // looked up in the same table.
    const EventBytes table = mrg_entry(state.battle_messages, 0);
    for (std::int32_t id : message_ids)
        decode_message(table, battle_message_template(state, battle, id, 0), queue, player_name, {}, 0);
    // Appended after the loop, so every decoded message comes ahead of the battle request in the
    // returned queue.
    queue.push_back(state.queue.front());
    return queue;
}

// --- story_step_6 --------------------------------------------------------

constexpr auto step_6_from_6 = checks({{'A', 17174}}, {"e1+306: 29 06 C0 07 29 16 C0 00"});
constexpr auto step_6_from_7 = checks({{'A', 17174}}, {"e1+1099: 29 06 C0 08 29 16 C0 00"});
constexpr auto step_6_from_8 = checks({{'A', 17133}}, {"e1+631: 29 06 C0 0A 29 16 C0 00"});

}  // namespace

// Unlike most steps, this one reads its asset itself, from the archive and mods paths, instead of
// being handed an EventFile. Each of its three tables names a single file 'A'.
void story_step_6(EventState& state, const std::filesystem::path& archive,
                  const std::filesystem::path& mods) {
    const std::int32_t stage = story_stage(state);
    // Only stages 6, 7 and 8 come here. Any other stage fails before any file is read.
    require(stage >= 6 && stage <= 8);
    // Each start stage has its own row, because the stage-end row sits at a different offset for
    // each. Example: stage 7 picks the row at e1+1099, and stage 8 picks the row at e1+631.
    const auto& table = stage == 6 ? step_6_from_6 : stage == 7 ? step_6_from_7 : step_6_from_8;
    const Asset asset = read_asset(archive, mods, table.files[0].archive_entry);
    // The rows are checked before apply reads from them, so the bytes taken as stage and variable
    // 22 are the ones the table names.
    check_rows(table, {asset.bytes});
    // Entry 1, at the chosen row's offset. Example: from stage 8 the stage comes from byte 634 and
    // variable 22 from byte 638.
    apply(state, stage_end_at(asset.bytes, 1, table.rows[0].offset));
}

namespace {
constexpr auto step_10 = checks({{'A', 17230}}, {"e1+564: 29 06 C0 0C 29 16 C0 00 7F"});
}

void story_step_10(EventState& state, EventFile file) {
    require_stage(state, 10);
    check_rows(step_10, {file});
    // 567 is byte +3 of the row at 564. The row's extra trailing byte is checked but never read.
    set_story_stage(state, event_byte(file, 1, 567));
    // Set to 0 directly instead of being read. The checked row has 00 at byte +7, so the result is
    // the same.
    state.vars[22] = 0;
}

namespace {
constexpr auto step_12_from_12 = checks({{'A', 17231}}, {"e1+673: 29 06 C0 0D 29 16 C0 00"});
constexpr auto step_12_from_13 = checks({{'A', 17162}}, {"e1+1155: 29 06 C0 0F 29 16 C0 00"});
constexpr auto step_12_from_22 = checks({{'A', 17162}}, {"e1+1855: 29 06 C0 17 29 16 C0 00"});
}  // namespace

void story_step_12(EventState& state, EventFile file) {
    const std::int32_t stage = story_stage(state);
    // Stages 12, 13 and 22 all end here. Each has its own row, and two of the rows lie in the same
    // file at different offsets.
    require(stage == 12 || stage == 13 || stage == 22);
    const auto& table = stage == 12 ? step_12_from_12 : stage == 13 ? step_12_from_13 : step_12_from_22;
    check_rows(table, {file});
    // Only end.stage is used. Variable 22 is written as 0 below, which matches the 00 each of
    // these rows has at +7.
    const StageEnd end = stage_end_at(file, 1, table.rows[0].offset);
    set_story_stage(state, end.stage);
    state.vars[22] = 0;
}

namespace {
constexpr auto step_15 = checks({{'A', 17135}}, {"e1+353: 29 06 C0 10 29 16 C0 00"});
}

void story_step_15(EventState& state, EventFile file) {
    require_stage(state, 15);
    check_rows(step_15, {file});
    // 356 is byte +3 of the row at 353.
    set_story_stage(state, event_byte(file, 1, 356));
    state.vars[22] = 0;
}

namespace {
// Checks two files. Rows without a letter, and rows with A, read the event file. Rows prefixed S
// read the battle script. The five message rows sit 6 bytes apart, and each leaves its fifth byte
// open.
constexpr auto step_16 = checks({{'A', 17233}, {'S', 17282}}, {
                                                                  "len(e1) >= 512",
                                                                  "e1+504: 29 06 C0 11 29 16 C0 00",
                                                                  "len(S e0) >= 236",
                                                                  "S e0+7: 0B 06 C0 11",
                                                                  "S e0+13: B7",
                                                                  "S e0+197: 1F C0 41 C0 ?? 00",
                                                                  "S e0+203: 1F C0 41 C0 ?? 00",
                                                                  "S e0+209: 1F C0 41 C0 ?? 00",
                                                                  "S e0+215: 1F C0 41 C0 ?? 00",
                                                                  "S e0+221: 1F C0 41 C0 ?? 00",
                                                              });
}  // namespace

void story_step_16(EventState& state, EventFile file, BattleScene& battle, std::string_view player_name) {
    require_stage(state, 16);
    // The file list follows the table's letter order, event file first and battle script second.
    // Swapping them would test each row against the wrong file.
    check_rows(step_16, {file, state.battle_script});
    std::array<std::int32_t, 5> ids{};
    // Reads the open byte of each message row. Example: i = 0 reads byte 201, and i = 4 reads byte
    // 225. All five lie below the 236 bytes the table requires.
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = event_byte(state.battle_script, 0, 197 + 6 * i + 4);
    // The queue is built before anything in the state changes. If decoding fails, the stage and
    // the queue stay as they were.
    std::deque<EventRecord> queue = queue_before_battle(state, battle, ids, player_name);
    // 507 is byte +3 of the row at 504. Variable 22 is left as it is here.
    set_story_stage(state, event_byte(file, 1, 507));
    // Moved in last, so the new queue replaces the old one only after the stage is written.
    state.queue = std::move(queue);
}

namespace {
constexpr auto step_17 = checks({{'A', 17282}}, {"e0+227: 29 06 C0 12 29 16 C0 00"});
}

void story_step_17(EventState& state) {
    require_stage(state, 17);
    check_rows(step_17, {state.battle_script});
    // Both the check and the read use entry 0 of the battle script. 230 is byte +3 of the row at
    // 227.
    set_story_stage(state, event_byte(state.battle_script, 0, 230));
    state.vars[22] = 0;
}

namespace {
constexpr auto step_18 = checks({{'A', 17214}}, {"e1+1254: 29 16 C0 03", "e1+1261: 21 C0 2E C2 E0"});
}

void story_step_18(EventState& state, EventFile file) {
    require_stage(state, 18);
    check_rows(step_18, {file});
    // Byte 1257 is +3 of the row at 1254, and byte 1265 is +4 of the row at 1261. Because the rows
    // fix these bytes, variable 22 and next_action land on the pair that stage18_cinema's first
    // branch requires.
    state.vars[22] = event_byte(file, 1, 1257);
    state.next_action = 512 + event_byte(file, 1, 1265);
}

namespace {
constexpr auto stage18_cinema_first =
    checks({{'A', 17234}, {'B', 17235}}, {
                                             "A e1+84: 1F C0 26 C0 11",
                                             "A e1+115: 3C 16 21 C0 2E C2 E1",
                                         });
constexpr auto stage18_cinema_second = checks({{'A', 17234}, {'B', 17235}}, {"B e1+5: 1F C0 26 C0 12"});
}  // namespace

// Takes two calls in order. The first requires next_action 736 and variable 22 at 3; it moves
// variable 22 to 4 and sets next_action from file A. The second requires 737 and 4 and changes
// nothing. Any other pair fails the require. Each call returns byte +4 of the row it checks.
std::int32_t stage18_cinema(EventState& state, EventFile file_17234, EventFile file_17235) {
    require_stage(state, 18);
    if (state.next_action == 736 && state.vars[22] == 3) {
        check_rows(stage18_cinema_first, {file_17234, file_17235});
        state.vars[22] = 4;
        // Byte 121 is +6 of the row at 115. Adding 512 gives the next_action value that both the
        // second branch and stage18_cards test for.
        state.next_action = 512 + event_byte(file_17234, 1, 121);
        // Byte 88 is +4 of the row at 84.
        return event_byte(file_17234, 1, 88);
    }
    require(state.next_action == 737 && state.vars[22] == 4);
    check_rows(stage18_cinema_second, {file_17234, file_17235});
    // Byte 9 is +4 of the row at e1+5 in the second file. State is left unchanged, so this branch
    // can be taken again.
    return event_byte(file_17235, 1, 9);
}

namespace {
constexpr auto stage18_cards_checks =
    checks({{'A', 17235}}, {
                               "len(e1) >= 99",
                               "e1+86: 1F C0 14 C0 C1 ?? 3C 16 21 C0 2E C0 E4",
                           });
}

std::int32_t stage18_cards(EventState& state, EventFile file) {
    // Runs after stage18_cinema's first branch, on the same pair its second branch requires.
    require(state.next_action == 737 && state.vars[22] == 4);
    check_rows(stage18_cards_checks, {file});
    state.vars[22] = 5;
    // Byte 98 is the last byte of the row at 86, and the length row makes sure it exists. No 512
    // is added here, unlike the earlier steps. Together with variable 22 at 5, this gives the pair
    // story_step_18_to_20 requires.
    state.next_action = event_byte(file, 1, 98);
    // Byte 90 is +4 of the row at 86.
    return event_byte(file, 1, 90);
}

namespace {
constexpr auto step_18_to_20 = checks({{'A', 17174}}, {"e1+1459: 29 06 C0 14 29 16 C0 00"});
}

void story_step_18_to_20(EventState& state, EventFile file) {
    // Requires exactly the state stage18_cards leaves behind, so the stage 18 calls must have run
    // in their order.
    require(story_stage(state) == 18 && state.next_action == 228 && state.vars[22] == 5);
    check_rows(step_18_to_20, {file});
    // 1462 is byte +3 of the row at 1459.
    set_story_stage(state, event_byte(file, 1, 1462));
    state.vars[22] = 0;
}

namespace {
constexpr auto step_20 = checks({{'A', 17174}, {'B', 17236}}, {
                                                                  "A e2+324: 1F C0 24 CB 7B 21 C0 2E C2 E2",
                                                                  "B e1+5: 1F C0 26 C0 13",
                                                                  "B e1+48: 3C 16 21 C0 2E C0 E5",
                                                              });
}

std::int32_t story_step_20(EventState& state, EventFile file_17174, EventFile file_17236) {
    require_stage(state, 20);
    // File A is only checked. Every value comes from file B.
    check_rows(step_20, {file_17174, file_17236});
    // Byte 54 is the last byte of the row at 48. It becomes the next_action that
    // story_step_20_to_22 requires, with variable 22 at 1.
    state.next_action = event_byte(file_17236, 1, 54);
    state.vars[22] = 1;
    // Byte 9 is +4 of the row at e1+5.
    return event_byte(file_17236, 1, 9);
}

namespace {
constexpr auto step_20_to_22 = checks({{'A', 17174}}, {"e1+2418: 29 06 C0 16 29 16 C0 00"});
}

void story_step_20_to_22(EventState& state, EventFile file) {
    // Requires the state story_step_20 leaves behind.
    require(story_stage(state) == 20 && state.next_action == 229 && state.vars[22] == 1);
    check_rows(step_20_to_22, {file});
    // 2421 is byte +3 of the row at 2418.
    set_story_stage(state, event_byte(file, 1, 2421));
    state.vars[22] = 0;
}

namespace {
constexpr auto stage22_choice_checks = checks({{'A', 17162}}, {
                                                                  "len(e1) >= 1631",
                                                                  "e1+1547: 0B 07 C0 01 03 C0 ??",
                                                              });
}

std::int32_t stage22_choice(EventState& state, EventFile file, std::int32_t answer) {
    require_stage(state, 22);
    // Any answer other than 0 or 1 fails before the file is checked.
    require(answer == 0 || answer == 1);
    check_rows(stage22_choice_checks, {file});
    // The answer the script tests jumps d bytes past the other reply; the
    // reply's first message call follows.
    std::uint64_t d = 0;
    // Byte 1550 is the value the script compares the answer with. Only a matching answer reads the
    // jump distance from byte 1553, the row's open byte. A non-matching answer keeps d = 0.
    if (answer == event_byte(file, 1, 1550)) {
        d = event_byte(file, 1, 1553);
        require(d == 0 || d == 52);
    }
    // Start of the message call. Example: d = 0 gives 1554 + 0 + 7 = 1561, and d = 52 gives 1554 +
    // 52 + 20 = 1626. With d = 52, the reply byte s + 4 is 1630, the last byte the 1631-byte
    // length row covers.
    const std::uint64_t s = 1554 + d + (d == 0 ? 7 : 20);
    constexpr std::uint8_t message_call[] = {0x20, 0xC0, 0x13, 0xC0};
    // Checks the four call bytes one at a time. A jump that lands anywhere else fails before the
    // reply is read.
    for (std::uint64_t i = 0; i < 4; ++i) require(event_byte(file, 1, s + i) == message_call[i]);
    const std::int32_t reply = event_byte(file, 1, s + 4);
    // The answer is stored only after every check passes, so a failed call leaves variable 7
    // unchanged.
    state.vars[7] = answer;
    return reply;
}

namespace {
constexpr auto step_23 = checks({{'A', 17143}}, {
                                                    "e2+351: 1F C0 34 C5 AC",
                                                    "e2+429: 20 C0 13 C0 F4 ?? 03",
                                                    "e2+481: 29 06 C0 18 29 16 C0 00",
                                                });
}

void story_step_23(EventState& state, EventFile file) {
    require_stage(state, 23);
    check_rows(step_23, {file});
    // Reads entry 2, the entry its rows name. 484 is byte +3 of the row at 481.
    set_story_stage(state, event_byte(file, 2, 484));
    state.vars[22] = 0;
}

namespace {
// One table per point, trigger 1439 + i; the variable set is that point's.
constexpr auto stage24_point_0 =
    checks({{'A', 17143}}, {
                               "len(e2) >= 165",
                               "e2+151: 29 24 C0 01 3C 18 20 C0 49 00 FF FF FF FF",
                           });
// Each point's row starts 30 bytes after the previous one's. Each length row reaches 14 bytes past
// its row's offset, which covers the 14-byte row.
constexpr auto stage24_point_1 =
    checks({{'A', 17143}}, {
                               "len(e2) >= 195",
                               "e2+181: 29 32 C0 01 3C 18 20 C0 49 00 FF FF FF FF",
                           });
constexpr auto stage24_point_2 =
    checks({{'A', 17143}}, {
                               "len(e2) >= 225",
                               "e2+211: 29 25 C0 01 3C 18 20 C0 49 00 FF FF FF FF",
                           });
constexpr auto stage24_point_3 =
    checks({{'A', 17143}}, {
                               "len(e2) >= 255",
                               "e2+241: 29 21 C0 01 3C 18 20 C0 49 00 FF FF FF FF",
                           });
constexpr auto stage24_point_4 =
    checks({{'A', 17143}}, {
                               "len(e2) >= 285",
                               "e2+271: 29 28 C0 01 3C 18 20 C0 49 00 FF FF FF FF",
                           });
constexpr std::array stage24_points{stage24_point_0, stage24_point_1, stage24_point_2, stage24_point_3,
                                    stage24_point_4};
}  // namespace

// Records one of five stage 24 points as a bit in progress.stage24_points. Once all five are set,
// the mask is 31, which stage24_cinema and story_step_24 both require.
void mark_stage24_point(EventState& state, EventFile file, std::int32_t trigger) {
    require_stage(state, 24);
    require(trigger >= 1439 && trigger <= 1443);
    // Maps the trigger to a bit. Example: trigger 1441 gives point 2 and bit value 4.
    const auto point = static_cast<std::uint32_t>(trigger - 1439);
    // Each point can be marked only once. Marking it again fails here, before the file is checked.
    require((state.progress.stage24_points & (1u << point)) == 0);
    check_rows(stage24_points[point], {file});
    // The OR is done in unsigned int and narrowed back to 16 bits. With five points the mask stays
    // within 0 to 31.
    state.progress.stage24_points = static_cast<std::uint16_t>(state.progress.stage24_points | (1u << point));
    // Runs after the bit is stored, so the derived flags see the new point.
    derive_stage24_flags(state);
}

namespace {
constexpr auto stage24_cinema_20 = checks({{'A', 17237}}, {
                                                              "len(e1) >= 155",
                                                              "e1+68: 1F C0 26 C0 14",
                                                              "e1+146: 29 16 ?? 03",
                                                              "e1+150: 21 C0 2E C1 5B",
                                                          });
constexpr auto stage24_cinema_21 = checks({{'A', 17238}}, {
                                                              "len(e1) >= 190",
                                                              "e1+98: 1F C0 26 C0 15",
                                                              "e1+181: 29 16 ?? 05",
                                                              "e1+185: 21 C0 2E C1 5B",
                                                          });
}  // namespace

std::int32_t stage24_cinema(EventState& state, EventFile file, std::int32_t trigger) {
    // Requires all five points and variable 24 at 5. This file never writes variable 24, so the
    // flags derived from the points must have set it.
    require(story_stage(state) == 24 && state.progress.stage24_points == 31 && state.vars[24] == 5);
    require(trigger == 20 || trigger == 21);
    // Each trigger has its own event file and its own row offsets.
    const auto& table = trigger == 20 ? stage24_cinema_20 : stage24_cinema_21;
    check_rows(table, {file});
    // rows[0] is the length row, so the call and the sub-step rows sit at indices 1 and 2.
    // Reordering a table's rows would point these at the wrong bytes.
    const CheckRow& cinema_call = table.rows[1];
    const CheckRow& sub_step = table.rows[2];
    // The fourth byte of the sub-step row, pinned in the table, becomes variable 22. story_step_24
    // later requires that value to be 5.
    state.vars[22] = event_byte(file, 1, sub_step.offset + 3);
    // Set to the same fixed value story_step_26 uses.
    state.next_action = 347;
    // Byte +4 of the cinema call row: byte 72 for trigger 20 and byte 102 for trigger 21.
    return event_byte(file, 1, cinema_call.offset + 4);
}

namespace {
constexpr auto step_24 =
    checks({{'A', 17143}, {'B', 18176}}, {
                                             "len(A e1) >= 1150",
                                             "A e1+1108: 23 C0 39 C0 08 C0 00 C0 01 C0 01 C0 01 00",
                                             "A e1+1122: 29 06 C0 19 29 16 C0 00",
                                             "A e1+1143: 20 C0 2F C3 ?? C0 ??",
                                         });
}

StoryBattle story_step_24(EventState& state, EventFile file_17143, EventFile file_18176) {
    // Requires all five points plus variable 22 at 5, which a stage24_cinema call can leave
    // behind.
    require(story_stage(state) == 24 && state.progress.stage24_points == 31 && state.vars[22] == 5);
    check_rows(step_24, {file_17143, file_18176});
    StoryBattle battle;
    // The encounter index is 768 plus the first open byte of the row at 1143, which is byte 1147.
    // The second file has no rows of its own and is only read from here.
    battle.enemies = read_encounter(file_18176, 768 + event_byte(file_17143, 1, 1147));
    // Byte 1149 is the row's second open byte. The 1150-byte length row makes sure it exists.
    battle.arena = event_byte(file_17143, 1, 1149);
    // 1125 is byte +3 of the row at 1122.
    set_story_stage(state, event_byte(file_17143, 1, 1125));
    state.vars[22] = 0;
    return battle;
}

namespace {
constexpr auto courtyard_message = checks({{'A', 17282}}, {
                                                              "len(e0) > 250",
                                                              "e0+14: 0B 06 C0 19 ?? ?? D7",
                                                              "e0+236: 1F C0 41 C1 ?? 00",
                                                          });
}

// Uses the same queue builder as story_step_16 but with a single message, and it leaves the stage
// unchanged.
void courtyard_battle_message(EventState& state, BattleScene& battle, std::string_view player_name) {
    require_stage(state, 25);
    check_rows(courtyard_message, {state.battle_script});
    // 256 plus the open byte at 240 of the row at 236. Example: a byte of 5 gives message id 261.
    const std::int32_t ids[] = {256 + event_byte(state.battle_script, 0, 240)};
    // If building fails, the old queue stays in place.
    state.queue = queue_before_battle(state, battle, ids, player_name);
}

namespace {
constexpr auto step_25 = checks({{'A', 17282}}, {"e0+242: 29 06 C0 1A 29 16 C0 00"});
}

void story_step_25(EventState& state) {
    require_stage(state, 25);
    check_rows(step_25, {state.battle_script});
    // 245 is byte +3 of the row at 242.
    set_story_stage(state, event_byte(state.battle_script, 0, 245));
    state.vars[22] = 0;
}

namespace {
constexpr auto step_26 =
    checks({{'A', 17195}, {'S', 17282}}, {
                                             "len(S e1) >= 254",
                                             "S e1+21: 0B 06 C0 1A ?? ?? D6",
                                             "S e1+242: 21 C0 42 C2 AB FF FF FF FE C0 04",
                                             "len(e1) >= 1993",
                                             "e1+1941: 22 C0 3A C0 08 C0 00 C0 00 C0 00",
                                             "e1+1957: 29 06 C0 1C 29 16 C0 00",
                                             "e1+1981: 21 C0 2E C1 5B FF FF FF FF C0 00",
                                         });
}

void story_step_26(EventState& state, EventFile file) {
    require_stage(state, 26);
    // Checks rows in both the event file and the battle script. Only the event file is read
    // afterwards.
    check_rows(step_26, {file, state.battle_script});
    // 1960 is byte +3 of the row at 1957.
    set_story_stage(state, event_byte(file, 1, 1960));
    state.vars[22] = 0;
    state.next_action = 347;
}

namespace {
constexpr auto step_28 = checks({{'A', 17162}}, {
                                                    "len(e0) >= 396",
                                                    "e0+21: 0B 06 C0 1C",
                                                    "e0+294: 0B 13 C0 0C",
                                                    "e0+392: 29 16 C0 01",
                                                    "len(e1) >= 2610",
                                                    "e1+21: 0B 06 C0 1C",
                                                    "e1+1879: 0B 16 C0 01",
                                                    "e1+2220: 20 C0 13 C1 1D",
                                                    "e1+2248: 21 C0 3B C0 05 C3 ?? C0 01",
                                                    "e1+2602: 29 06 C0 1D 29 16 C0 00",
                                                });
}

void story_step_28(EventState& state, EventFile file) {
    require_stage(state, 28);
    check_rows(step_28, {file});
    // Widened to 64 bits before adding 768. The byte at 2254 is the open byte of the row at 2248.
    // Example: a byte of 16 grants 784.
    grant_money(state.progress, 768 + std::uint64_t{event_byte(file, 1, 2254)});
    // 2605 is byte +3 of the row at 2602.
    set_story_stage(state, event_byte(file, 1, 2605));
    state.vars[22] = 0;
}

namespace {
constexpr auto step_29 = checks({{'A', 17133}}, {
                                                    "len(e2) >= 4400",
                                                    "e2+275: 0B 00 D2 87",
                                                    "e2+1736: 0B 06 C0 1D",
                                                    "e2+3024: 1E C0 40",
                                                    "e2+4303: 23 C0 39 C0 01 C0 00 C0 00 C0 00 C0 00",
                                                    "e2+4392: 29 06 C0 1E 29 16 C0 00",
                                                });
}

void story_step_29(EventState& state, EventFile file) {
    require_stage(state, 29);
    check_rows(step_29, {file});
    // Computed before the stage changes, so base_hp sees stage 29.
    const std::uint16_t hp = base_hp(state, 1);
    state.progress.guest_b.hp = hp;
    // 4395 is byte +3 of the row at 4392, in entry 2.
    set_story_stage(state, event_byte(file, 2, 4395));
    state.vars[22] = 0;
}

namespace {
constexpr auto step_30 = checks({{'A', 17133}}, {
                                                    "len(e2) >= 4601",
                                                    "e2+885: 0B 06 C0 1E",
                                                    "e2+892: 0B 06 C0 1F",
                                                    "e2+4575: 21 C0 2E C1 66 CD BE C0 01",
                                                    "e2+991: 21 C0 2E C1 66 CD BE C0 01",
                                                });
constexpr auto step_30_at_30 = checks({{'A', 17133}}, {
                                                          "e2+4482: 00 0B 07 C0 01",
                                                          "e2+4520: 29 06 C0 1F",
                                                          "e2+4598: 1E C0",
                                                      });
constexpr auto step_30_at_79 = checks({{'A', 17133}}, {
                                                          "len(e2) >= 6535",
                                                          "e2+6510: 29 06 C0 50 29 16 C0 00",
                                                          "e2+6526: 21 C0 2E C1 66 CD BE C0 01",
                                                      });
}  // namespace

void story_step_30(EventState& state, EventFile file, std::int32_t answer) {
    // The shared rows are checked at every stage, before the stage is looked at.
    check_rows(step_30, {file});
    const std::int32_t stage = story_stage(state);
    if (stage == 30) {
        require(answer == 0 || answer == 1);
        check_rows(step_30_at_30, {file});
        // Only answer 0 moves the stage, to byte 4523 (+3 of the row at 4520). Answer 1 passes
        // every check and leaves the state unchanged. Variable 22 is not reset on this path.
        if (answer == 0) set_story_stage(state, event_byte(file, 2, 4523));
    } else if (stage == 79) {
        check_rows(step_30_at_79, {file});
        // Stage 80 is written as a constant. The checked row is not read here.
        set_story_stage(state, 80);
        state.vars[22] = 0;
        state.vars[31] = 1;
    }
}

namespace {
constexpr auto step_31 = checks({{'A', 17147}}, {
                                                    "e2+961: 20 C0 49 C5 F2",
                                                    "e2+1048: 3C 06",
                                                    "e2+1055: 1F C0 34 C5 F2",
                                                });
constexpr auto step_31_selector_1 = checks({{'A', 17147}}, {"e1+445: 29 06 C0 21"});
}  // namespace

void story_step_31(EventState& state, EventFile file, std::int32_t selector) {
    require(selector == 0 || selector == 1);
    // Selector 0 applies at stage 31 and selector 1 at stage 32. The two calls have to be made in
    // that order.
    require_stage(state, selector == 0 ? 31 : 32);
    check_rows(step_31, {file});
    if (selector == 0) {
        // Written as a constant, so no row is read on this path.
        set_story_stage(state, 32);
        return;
    }
    check_rows(step_31_selector_1, {file});
    // 448 is byte +3 of the row at 445.
    set_story_stage(state, event_byte(file, 1, 448));
}

namespace {
constexpr auto step_33 =
    checks({{'A', 17147}}, {
                               "len(e2) >= 1761",
                               "e2+1741: 29 06 C0 22",
                               "e2+1745: 1F C0 34 C5 F3 21 C0 2E C0 2C FF FF FF FE C0 01",
                           });
}

void story_step_33(EventState& state, EventFile file) {
    require_stage(state, 33);
    check_rows(step_33, {file});
    // 1744 is byte +3 of the four-byte row at 1741. Byte +7 is not part of that row, and variable
    // 22 is left as it is.
    set_story_stage(state, event_byte(file, 2, 1744));
}

namespace {
constexpr auto step_34 = checks({{'A', 17164}}, {"e1+415: 29 06 C0 23 29 16 C0 00"});
}

void story_step_34(EventState& state, EventFile file) {
    require_stage(state, 34);
    check_rows(step_34, {file});
    // 418 is byte +3 of the row at 415.
    set_story_stage(state, event_byte(file, 1, 418));
    state.vars[22] = 0;
}

namespace {
constexpr auto step_35 = checks({{'A', 17164}}, {
                                                    "e0+176: 0B 13 C0 3F",
                                                    "e0+224: 29 16 C0 01",
                                                    "e1+435: 0B 16 C0 01",
                                                    "e1+677: 1F C0 14 C1 66",
                                                    "e1+1239: 29 06 C0 26 29 16 C0 00",
                                                });
}

void story_step_35(EventState& state, EventFile file) {
    require_stage(state, 35);
    check_rows(step_35, {file});
    // 1242 is byte +3 of the row at 1239. The other rows are only checked.
    set_story_stage(state, event_byte(file, 1, 1242));
    state.vars[22] = 0;
}

namespace {
constexpr auto step_38 = checks({{'A', 17133}}, {"e1+1171: 29 06 C0 27"});
}

std::int32_t story_step_38(EventState& state, EventFile file) {
    require_stage(state, 38);
    check_rows(step_38, {file});
    set_story_stage(state, event_byte(file, 1, 1174));
    // Returns the stage as story_stage reads it back after the write, not the raw byte at 1174.
    return story_stage(state);
}

namespace {
constexpr auto step_39 = checks({{'A', 17133}}, {
                                                    "e2+4801: 0B 07 C0 01",
                                                    "e2+5078: 29 06 C0 28 29 16 C0 00",
                                                    "e2+5094: 1E C0 2D",
                                                });
}

void story_step_39(EventState& state, EventFile file, std::int32_t answer) {
    require_stage(state, 39);
    require(answer == 0 || answer == 1);
    check_rows(step_39, {file});
    // The answer is range-checked but does not change the result. 5081 is byte +3 of the row at
    // 5078.
    set_story_stage(state, event_byte(file, 2, 5081));
    state.vars[22] = 0;
}

namespace {
constexpr auto step_40 = checks({{'A', 17163}}, {
                                                    "len(e1) >= 432",
                                                    "e1+414: 3C 06",
                                                    "e1+421: 21 C0 2E C0 19 FF FF FF FE C0 00",
                                                });
}

void story_step_40(EventState& state, EventFile file) {
    require_stage(state, 40);
    check_rows(step_40, {file});
    // The stage is a constant. The file is checked but not read.
    set_story_stage(state, 41);
}

namespace {
constexpr auto step_41 = checks({{'A', 17163}}, {
                                                    "e2+289: 0B 07 C0 01",
                                                    "e2+412: 29 06 C0 2C",
                                                    "e2+434: 20 C0 13 C1 A9",
                                                });
}

void story_step_41(EventState& state, EventFile file, std::int32_t answer) {
    require_stage(state, 41);
    require(answer == 0 || answer == 1);
    check_rows(step_41, {file});
    // Only answer 0 moves the stage, to byte 415 (+3 of the row at 412). Answer 1 leaves it.
    if (answer == 0) set_story_stage(state, event_byte(file, 2, 415));
}

namespace {
constexpr auto story_flag_38 = checks({{'A', 17163}}, {
                                                          "len(e2) >= 1365",
                                                          "e2+636: 0B 26 C0 01",
                                                          "e2+1334: 29 26 C0 01",
                                                          "e2+1338: 29 00 CD E7",
                                                          "e2+1349: 21 C0 2E C0 1B D2 96 C0 00",
                                                      });
}

void mark_story_flag_38(EventState& state, EventFile file) {
    const std::int32_t stage = story_stage(state);
    // Valid at stage 41 or 44, and only while the progress copy is still 0. That makes the flag a
    // one-time mark.
    require((stage == 41 || stage == 44) && state.progress.story_var38 == 0);
    check_rows(story_flag_38, {file});
    // Byte 1337 is +3 of the row at 1334.
    const std::int32_t flag = event_byte(file, 2, 1337);
    state.vars[38] = flag;
    // Written to both the live variable and the progress record, so the two agree afterwards.
    state.progress.story_var38 = flag;
    state.vars[0] = 3559;
    // As the step is written, although the call it checks passes 27 to
    // native 46 (the next-action code); nothing reads variable 19.
    state.vars[19] = 27;
}

namespace {
constexpr auto step_44 = checks({{'A', 17133}}, {
                                                    "e2+5543: 29 06 C0 2D 29 16 C0 00",
                                                    "e2+5559: 1E C0 2D",
                                                });
}

void story_step_44(EventState& state, EventFile file) {
    require_stage(state, 44);
    check_rows(step_44, {file});
    set_story_stage(state, event_byte(file, 2, 5546));
    state.vars[22] = 0;
}

namespace {
constexpr auto step_45_other = checks({{'A', 17138}}, {
                                                          "e2+50: 20 C0 49 00 FF FF FF FF",
                                                          "e2+69: 1F C0 34 00",
                                                      });
constexpr auto step_45_1356 = checks({{'A', 17138}}, {
                                                         "e2+86: 20 C0 49 00 FF FF FF FF",
                                                         "e2+105: 1F C0 34 00",
                                                         "e2+82: 29 16 C0 01",
                                                         "e1+599: 29 06 C0 2E 29 16 C0 00",
                                                     });
}  // namespace

void story_step_45(EventState& state, EventFile file, std::int32_t battle_id) {
    // Every won battle reaches this step; only 1356 moves the story.
    if (battle_id != 1356) {
        check_rows(step_45_other, {file});
        return;
    }
    require_stage(state, 45);
    check_rows(step_45_1356, {file});
    // 602 is byte +3 of the row at 599.
    set_story_stage(state, event_byte(file, 1, 602));
    state.vars[22] = 0;
}

namespace {
constexpr auto step_46 = checks({{'A', 17138}}, {
                                                    "e2+118: 1F C0 34 00",
                                                    "e2+908: 29 06 C0 2F 29 16 C0 00",
                                                });
}

void story_step_46(EventState& state, EventFile file) {
    require_stage(state, 46);
    check_rows(step_46, {file});
    // 911 is byte +3 of the row at 908, in entry 2.
    set_story_stage(state, event_byte(file, 2, 911));
    state.vars[22] = 0;
}

namespace {
constexpr auto step_47_to_48 = checks({{'A', 17138}}, {
                                                          "e1+1233: 29 06 C0 30 29 16 C0 00",
                                                          "e1+1241: 20 C0 2F C3 86 C0 0E",
                                                      });
constexpr auto step_47_to_49 = checks({{'A', 17282}}, {
                                                          "e0+281: 29 06 C0 31 29 16 C0 00",
                                                          "e0+251: 1F C0 41 C1 F0",
                                                          "e0+257: 1F C0 41 C1 F1",
                                                          "e0+263: 1F C0 41 C1 F2",
                                                          "e0+269: 1F C0 41 C1 F3",
                                                          "e0+275: 1F C0 41 C1 F4",
                                                      });
constexpr auto step_47_to_52 = checks({{'A', 17189}}, {
                                                          "e1+1523: 29 06 C0 34 29 16 C0 00",
                                                          "e1+1531: 21 C0 2E C1 16",
                                                      });
}  // namespace

void story_step_47(EventState& state, EventFile file, std::int32_t target) {
    // Each target requires the stage before it: 48 from 47, 49 from 48, and 52 from 49. Any other
    // target fails the last require.
    if (target == 48) {
        require_stage(state, 47);
        check_rows(step_47_to_48, {file});
    } else if (target == 49) {
        require_stage(state, 48);
        check_rows(step_47_to_49, {file});
    } else {
        require(target == 52);
        require_stage(state, 49);
        check_rows(step_47_to_52, {file});
    }
    // The target becomes the stage directly. Each branch's stage-end row is checked but not read.
    set_story_stage(state, target);
    state.vars[22] = 0;
}

namespace {
constexpr auto event_credits = checks({{'A', 17163}}, {
                                                          "e2+585: 21 C0 3B C0 05 C7 D0 C0 01",
                                                          "e2+594: 29 27 C0 01",
                                                      });
}

void grant_event_credits(EventState& state, EventFile file) {
    const std::int32_t stage = story_stage(state);
    // Valid from stage 52 through 89, and only while the progress copy of variable 39 is 0, so the
    // credits are granted once.
    require(stage >= 52 && stage <= 89 && state.progress.story_var39 == 0);
    check_rows(event_credits, {file});
    // Joins the low five bits of byte 590 with byte 591 into a 13-bit amount. Example: bytes 0x25
    // and 0x10 give (0x05 << 8) | 0x10 = 1296.
    const std::uint64_t amount = ((event_byte(file, 2, 590) & 0x1Fu) << 8) | event_byte(file, 2, 591);
    const std::int32_t flag = event_byte(file, 2, 597);
    // The money is granted before the flag is stored, and both follow the check.
    grant_money(state.progress, amount);
    state.vars[39] = flag;
    // Kept equal to the live variable, like the copy mark_story_flag_38 keeps.
    state.progress.story_var39 = flag;
}

namespace {
constexpr auto step_52 = checks({{'A', 17164}}, {
                                                    "len(e0) >= 233",
                                                    "e0+229: 0B 13 C0 3F",
                                                    "e0+297: 29 16 C0 01",
                                                    "e1+1961: 29 06 C0 35 29 16 C0 00",
                                                    "e1+1721: 21 C0 3B C0 00 C3 86 C0 32",
                                                    "e1+1730: 21 C0 3B C0 00 C3 7C C0 01",
                                                    "e1+1762: 21 C0 3B C0 00 C3 A8 C0 01",
                                                });
}

void story_step_52(EventState& state, EventFile file, InventoryBlock& inventory) {
    require_stage(state, 52);
    check_rows(step_52, {file});
    // Each grant row is 9 bytes. The item is 768 plus byte +6, and grant_item's second argument is
    // byte +8. Example: for the row at 1721 these are bytes 1727 and 1729.
    for (std::uint64_t grant : {1721, 1730, 1762})
        grant_item(inventory, 768u + event_byte(file, 1, grant + 6), event_byte(file, 1, grant + 8));
    // 1964 is byte +3 of the row at 1961.
    set_story_stage(state, event_byte(file, 1, 1964));
    state.vars[22] = 0;
}

namespace {
constexpr auto step_53_to_54 = checks({{'A', 17157}}, {"e2+611: 29 06 C0 36 29 16 C0 00"});
constexpr auto step_53_to_55 = checks({{'A', 17157}}, {"e1+514: 29 06 C0 37 29 16 C0 00"});
constexpr auto step_53_to_57 =
    checks({{'A', 17157}}, {"e2+2433: 29 06 C0 39 29 16 C0 00 29 4D C0 01 29 35 C0 01"});
}  // namespace

void story_step_53(EventState& state, EventFile file, std::int32_t target) {
    // Each target requires the stage before it: 54 from 53, 55 from 54, and 57 from 55. The stage
    // comes from byte +3 of each branch's own row, in entry 2, 1 and 2.
    if (target == 54) {
        require_stage(state, 53);
        check_rows(step_53_to_54, {file});
        set_story_stage(state, event_byte(file, 2, 614));
    } else if (target == 55) {
        require_stage(state, 54);
        check_rows(step_53_to_55, {file});
        set_story_stage(state, event_byte(file, 1, 517));
    } else {
        require(target == 57);
        require_stage(state, 55);
        check_rows(step_53_to_57, {file});
        set_story_stage(state, event_byte(file, 2, 2436));
        // These two variables are set as constants. The row that ends at them is checked but not
        // read.
        state.vars[53] = 1;
        state.vars[77] = 1;
    }
    // Reset on all three paths, after the branch.
    state.vars[22] = 0;
}

namespace {
constexpr auto step_57_to_59 = checks({{'A', 17144}}, {
                                                          "e2+434: 20 C0 2F C3 87 C0 15",
                                                          "e2+540: 29 06 C0 3B 29 16 C0 00",
                                                      });
constexpr auto step_57_to_60 = checks({{'A', 17144}}, {
                                                          "e1+1128: 0B 07 C0 00",
                                                          "e1+1396: 29 06 C0 3C 29 16 C0 00",
                                                      });
}  // namespace

void story_step_57(EventState& state, EventFile file, std::int32_t target) {
    // 59 requires stage 57, and 60 requires stage 59. Anything else fails the require.
    if (target == 59) {
        require_stage(state, 57);
        check_rows(step_57_to_59, {file});
    } else {
        require(target == 60);
        require_stage(state, 59);
        check_rows(step_57_to_60, {file});
        // Set before the stage changes, so base_hp sees stage 59.
        state.progress.guest_c.hp = base_hp(state, 3);
    }
    // The target is written directly. The checked rows are not read here.
    set_story_stage(state, target);
    state.vars[22] = 0;
}

namespace {
constexpr auto event_constant = checks({{'A', 17133}}, {
                                                           "e1+7: 0B 06 C0 1D",
                                                           "e1+640: 20 C0 3F CD CE C0 ??",
                                                       });
}

// Needs no state. It checks the file and returns one byte from it.
std::uint8_t read_event_constant(EventFile file) {
    check_rows(event_constant, {file});
    // Byte 646 is the open last byte of the row at 640.
    const std::uint8_t radius = event_byte(file, 1, 646);
    // A zero byte fails the require instead of being returned.
    require(radius != 0);
    return radius;
}

namespace {
constexpr auto prison_countdown = checks({{'A', 17167}}, {
                                                             "e2+607: 1F C0 5E C0 ??",
                                                             "e2+612: 29 06 C0 66",
                                                             "e2+1857: 0B 00 D2 8D",
                                                             "e2+3526: 29 06 C0 68",
                                                             "e2+3539: 1E C0 5F 21 C0 2E C0 99 D2 97 C0",
                                                         });
}

std::int32_t prison_countdown_ticks(EventFile file, std::int32_t rate) {
    // The check runs even when rate is not positive, so a wrong file still fails.
    check_rows(prison_countdown, {file});
    // A rate of zero or less returns -1 without reading. That also keeps the division below from
    // using zero or a negative divisor.
    if (rate <= 0) return -1;
    const std::uint32_t seconds = event_byte(file, 2, 611);
    // Scales the byte at 611, the row's open byte, by 60 and divides by rate with truncation.
    // Example: 45 and rate 3 give 900, while 45 and rate 7 give 2700 / 7 = 385.
    return static_cast<std::int32_t>(seconds * 60u / static_cast<std::uint32_t>(rate));
}

namespace {
// Names every table in this file for story_check_tables_6_59. A table added to this file is
// returned only once it is listed here.
constexpr CheckTable tables_6_59[] = {
    step_6_from_6.view("story_step_6 from 6"),
    step_6_from_7.view("story_step_6 from 7"),
    step_6_from_8.view("story_step_6 from 8"),
    step_10.view("story_step_10"),
    step_12_from_12.view("story_step_12 from 12"),
    step_12_from_13.view("story_step_12 from 13"),
    step_12_from_22.view("story_step_12 from 22"),
    step_15.view("story_step_15"),
    step_16.view("story_step_16"),
    step_17.view("story_step_17"),
    step_18.view("story_step_18"),
    stage18_cinema_first.view("stage18_cinema first"),
    stage18_cinema_second.view("stage18_cinema second"),
    stage18_cards_checks.view("stage18_cards"),
    step_18_to_20.view("story_step_18_to_20"),
    step_20.view("story_step_20"),
    step_20_to_22.view("story_step_20_to_22"),
    stage22_choice_checks.view("stage22_choice"),
    step_23.view("story_step_23"),
    stage24_point_0.view("mark_stage24_point 1439"),
    stage24_point_1.view("mark_stage24_point 1440"),
    stage24_point_2.view("mark_stage24_point 1441"),
    stage24_point_3.view("mark_stage24_point 1442"),
    stage24_point_4.view("mark_stage24_point 1443"),
    stage24_cinema_20.view("stage24_cinema 20"),
    stage24_cinema_21.view("stage24_cinema 21"),
    step_24.view("story_step_24"),
    courtyard_message.view("courtyard_battle_message"),
    step_25.view("story_step_25"),
    step_26.view("story_step_26"),
    step_28.view("story_step_28"),
    step_29.view("story_step_29"),
    step_30.view("story_step_30"),
    step_30_at_30.view("story_step_30 at 30"),
    step_30_at_79.view("story_step_30 at 79"),
    step_31.view("story_step_31"),
    step_31_selector_1.view("story_step_31 selector 1"),
    step_33.view("story_step_33"),
    step_34.view("story_step_34"),
    step_35.view("story_step_35"),
    step_38.view("story_step_38"),
    step_39.view("story_step_39"),
    step_40.view("story_step_40"),
    step_41.view("story_step_41"),
    story_flag_38.view("mark_story_flag_38"),
    step_44.view("story_step_44"),
    step_45_other.view("story_step_45 other"),
    step_45_1356.view("story_step_45 1356"),
    step_46.view("story_step_46"),
    step_47_to_48.view("story_step_47 to 48"),
    step_47_to_49.view("story_step_47 to 49"),
    step_47_to_52.view("story_step_47 to 52"),
    event_credits.view("grant_event_credits"),
    step_52.view("story_step_52"),
    step_53_to_54.view("story_step_53 to 54"),
    step_53_to_55.view("story_step_53 to 55"),
    step_53_to_57.view("story_step_53 to 57"),
    step_57_to_59.view("story_step_57 to 59"),
    step_57_to_60.view("story_step_57 to 60"),
    event_constant.view("read_event_constant"),
    prison_countdown.view("prison_countdown_ticks"),
};
}  // namespace

// The span points at a namespace-scope array, so it stays valid for the whole program.
std::span<const CheckTable> story_check_tables_6_59() {
    return tables_6_59;
}
