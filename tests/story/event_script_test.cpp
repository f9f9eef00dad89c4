/*
 * Checks the event-script interpreter: script_operand decoding, run_script running one member of
 * an event container in plain, pausable or battle mode against an EventState, the trigger and
 * stage-4 entry points, and the pattern helpers that find fixed calls inside a member. ScriptState
 * builds a state with no disc and a small message table, and runs a script as a chosen member.
 * expect_outcomes runs plain-mode cases and checks variable 1 or the error text. Scripts come from
 * ScriptWriter or hex_bytes, and failures are matched against event_error or array_error.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "story/event_script.hpp"
#include "story/event_state.hpp"
#include "story/script_patterns.hpp"
#include "story_errors.hpp"
#include "support/event_data_writer.hpp"
#include "support/expect_error.hpp"
#include "support/message_writer.hpp"
#include "support/opening_writer.hpp"
#include "support/script_writer.hpp"
#include "world/session_records.hpp"

namespace {

using test_support::Bytes;
using test_support::concat;
using test_support::event_container;
using test_support::hex_bytes;
using test_support::Operand;
using test_support::raises;
using test_support::raises_by_message;
using test_support::ScriptWriter;
using test_support::var;

using story_test::array_error;
using story_test::event_error;

// Plain clears both run_script flags, pausable sets the first and battle sets the second; run
// passes them as mode == Mode::pausable and mode == Mode::battle.
enum class Mode { plain, pausable, battle };

// A state without a disc whose event and battle messages hold a few short
// messages, so that the calls that queue messages can run.
struct ScriptState {
    ScriptState() {
        test_support::MessageTableWriter table;
        for (std::uint16_t id : {7, 120, 300})
            table.messages.push_back({id, test_support::CodedText().text("m").end()});
        // Messages 7, 120 and 300 each hold the text "m". The battle messages reuse the same
        // container, so calls that queue a message find their id in either mode.
        state.event_messages = event_container({table.bytes()});
        state.battle_messages = state.event_messages;
    }

    // Runs `script` as member `entry` of a file of its own (members before it
    // end at once).
    void run(const Bytes& script, Mode mode = Mode::plain, std::int32_t entry = 0) {
        std::vector<Bytes> members(static_cast<std::size_t>(entry), Bytes{0x7F});
        members.push_back(script);
        // The built file stays in `file`, so a later run_script call can resume in the very bytes
        // where a paused run stopped.
        file = event_container(members);
        run_script(state, entry, "Aldo", mode == Mode::pausable, mode == Mode::battle, file);
    }

    EventState state{EventState::NoDisc{}};
    Bytes file;
};

// The instruction `count` times: each completes and changes nothing.
Bytes repeated(const Bytes& instruction, int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), instruction.begin(), instruction.end());
    return out;
}

TEST(ScriptOperand, Forms) {
    struct Case {
        const char* bytes;
        std::optional<std::int32_t> value;  // none: the event-data error
        std::uint64_t length;
    };
    // Each case gives the hex bytes, the value (none for an error) and the bytes consumed. A first
    // byte below 0x80 names a variable: 05 reads 77. 0xC0–0xDF take 13 bits over two bytes: C1 2C
    // is 0x12C = 300, and DF FF is 8191. 0xE0–0xEF take 28 bits over four bytes. 0xF0–0xFF take
    // all four bytes as a signed word, so FF FF FF FF is -1. First bytes 0x80–0xBF fail, and so
    // does any form cut short.
    const std::vector<Case> cases{
        {"05", 77, 1},
        {"7F", -3, 1},
        {"C0 00", 0, 2},
        {"C1 2C", 300, 2},
        {"DF FF", 8191, 2},
        {"E5 12 34 56", 0x05123456, 4},
        {"EF FF FF FF", 0x0FFFFFFF, 4},
        {"F5 12 34 56", static_cast<std::int32_t>(0xF5123456), 4},
        {"FF FF FF FF", -1, 4},
        {"80", std::nullopt, 0},
        {"BF 00", std::nullopt, 0},
        {"C0", std::nullopt, 0},
        {"E0 00 00", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    EventState state{EventState::NoDisc{}};
    // Variables 5 and 127 give the one-byte forms 05 and 7F a value to return.
    state.vars[5] = 77;
    state.vars[127] = -3;
    for (const Case& c : cases) {
        const Bytes bytes = hex_bytes(c.bytes);
        // One byte more, so that a form that reads too far is noticed.
        Bytes padded = bytes;
        padded.push_back(0x99);
        // Error cases get the bytes unpadded, so a cut form meets the end of the data instead of
        // the 0x99.
        ScriptCursor cursor{c.value ? padded : bytes, 0};
        if (!c.value) {
            EXPECT_TRUE(raises<std::runtime_error>([&] { script_operand(cursor, state); }, event_error))
                << c.bytes;
            continue;
        }
        EXPECT_EQ(script_operand(cursor, state), *c.value) << c.bytes;
        EXPECT_EQ(cursor.position, c.length) << c.bytes;
    }
}

// Scripts run in plain mode and the variable they leave, or the error.
struct Outcome {
    const char* what;
    Bytes script;
    std::optional<std::int32_t> v1;  // variable 1 afterwards; none: the run fails
    std::string error = event_error;
};

void expect_outcomes(const std::vector<Outcome>& cases) {
    for (const Outcome& c : cases) {
        // A fresh ScriptState for each case, so no variable or queued record carries over between
        // cases.
        ScriptState s;
        if (c.v1) {
            EXPECT_NO_THROW(s.run(c.script)) << c.what;
            EXPECT_EQ(s.state.vars[1], *c.v1) << c.what;
        } else {
            EXPECT_TRUE(raises_by_message([&] { s.run(c.script); }, c.error)) << c.what;
        }
    }
}

TEST(RunScript, JumpsAndConditions) {
    // `op x y`, then a jump over `variable 1 := 1`.
    auto skips = [](std::uint8_t op, const Operand& x, const Operand& y) {
        ScriptWriter w;
        // Variable 2 is -5. A true comparison takes the jump of 4 over `variable 1 := 1`, leaving
        // it 0; a false one lets the set run, giving 1. For 0x0F, 0 > -5 is taken, so the
        // comparison is signed.
        w.set(2, -5).raw({op}).raw(x.bytes).raw(y.bytes).jump(4).set(1, 1).end();
        return w.bytes();
    };
    // After any jump the condition no longer holds, so the second jump falls through. A jump's
    // distance is checked against the member even when the jump is not taken, and a taken jump
    // that lands exactly on the end runs off the member.
    expect_outcomes({
        {"equal taken", skips(0x0B, 3, 3), 0},
        {"equal not taken", skips(0x0B, 3, 4), 1},
        {"greater is signed", skips(0x0F, 0, var(2)), 0},
        {"greater not taken", skips(0x0F, var(2), 0), 1},
        {"not equal", skips(0x11, 3, 4), 0},
        {"opcode 04 jumps too", ScriptWriter().equal(1, 1).jump(4, 0x04).set(1, 1).end(), 0},
        {"a jump clears the condition", ScriptWriter().equal(1, 1).jump(0).jump(4).set(1, 1).end(), 1},
        {"distance to the exact end runs off the member", ScriptWriter().equal(1, 1).jump(1).end(),
         std::nullopt},
        {"distance to the exact end, not taken", ScriptWriter().jump(1).end(), 0},
        {"distance one past the end fails even when not taken", ScriptWriter().jump(2).end(), std::nullopt},
        {"negative distance", ScriptWriter().jump(-1).end(), std::nullopt},
        {"condition is false at the start", ScriptWriter().jump(4).set(1, 1).end(), 1},
    });
}

TEST(RunScript, VariablesOpcodesAndEnds) {
    // Opcode 0x29 sets a variable. Its index byte is read raw, so 0x7F is variable 127, and 0x80
    // fails with array_error. Its value is an operand, where 0x80 is an event error. The first
    // case stores 9 in variable 127 and then copies it into variable 1.
    expect_outcomes({
        {"variable 127", hex_bytes("29 7F C0 09 29 01 7F 7F"), 9},
        {"variable 128", hex_bytes("29 80 C0 09 7F"), std::nullopt, array_error},
        {"operand 0x80 in a set", hex_bytes("29 01 80 7F"), std::nullopt},
        {"unknown opcode", hex_bytes("01 7F"), std::nullopt},
        {"opcode 0x24 is no call", hex_bytes("24 C0 05 7F"), std::nullopt},
        {"no end", hex_bytes("29 01 C0 02"), std::nullopt},
        {"empty member", {}, std::nullopt},
    });
}

TEST(RunScript, Budget) {
    const Bytes compare = ScriptWriter().equal(0, 0);
    // A run may take 255 instructions besides the end; the 256th fails even when the end comes
    // next. Pause bytes 0x00 that do not pause count the same way.
    expect_outcomes({
        {"255 and the end", concat({repeated(compare, 255), {0x7F}}), 0},
        {"the 256th fails although the end comes next", concat({repeated(compare, 256), {0x7F}}),
         std::nullopt},
        {"255 pauses that do not pause", concat({Bytes(255, 0x00), {0x7F}}), 0},
        {"256 pauses that do not pause", concat({Bytes(256, 0x00), {0x7F}}), std::nullopt},
    });

    // The 256th takes its effect before the run fails.
    ScriptState s;
    EXPECT_TRUE(raises<std::runtime_error>(
        [&] {
            // The set is the 256th instruction, and it still stores 5 before the run fails.
            s.run(concat({repeated(compare, 255), ScriptWriter().set(1, 5).end()}));
        },
        event_error));
    EXPECT_EQ(s.state.vars[1], 5);

    // A pause that returns is not counted, and the resumed run counts anew.
    ScriptState p;
    // A queued record makes the pause at entry 1 in pausable mode actually return.
    p.state.queue.emplace_back();
    p.run(concat({repeated(compare, 255), {0x00}, repeated(compare, 255), {0x7F}}), Mode::pausable, 1);
    // The saved position is just past the pause: 255 compares plus the one pause byte. The resumed
    // run then gets 255 instructions of its own before its end.
    EXPECT_EQ(p.state.saved_position, 255 * compare.size() + 1);
    EXPECT_NO_THROW(run_script(p.state, 1, "Aldo", true, false, p.file));
    EXPECT_EQ(p.state.saved_position, 0u);
}

TEST(RunScript, Pauses) {
    // The pause is a single byte and a paused run saves position 5, so set(1, 1) takes the first
    // four bytes.
    const Bytes script = ScriptWriter().set(1, 1).pause().set(1, 2).end();
    // Plain mode never pauses, even with messages queued.
    ScriptState plain;
    plain.state.queue.emplace_back();
    plain.run(script);
    EXPECT_EQ(plain.state.vars[1], 2);
    EXPECT_EQ(plain.state.saved_position, 0u);

    // Pausable and battle modes pause while the queue holds a record.
    for (Mode mode : {Mode::pausable, Mode::battle}) {
        ScriptState s;
        s.run(script, mode, 1);
        // With an empty queue the pause does not stop the run.
        EXPECT_EQ(s.state.vars[1], 2) << "nothing queued";
        s.state.queue.emplace_back();
        s.run(script, mode, 1);
        EXPECT_EQ(s.state.vars[1], 1);
        EXPECT_EQ(s.state.saved_position, 5u);
        // The next run resumes after the pause and clears the position.
        run_script(s.state, 1, "Aldo", mode == Mode::pausable, mode == Mode::battle, s.file);
        EXPECT_EQ(s.state.vars[1], 2);
        EXPECT_EQ(s.state.saved_position, 0u);
    }

    // A plain run starts at 0 and clears a saved position; a resumed run at or
    // past the member's end fails.
    ScriptState s;
    s.state.saved_position = 3;
    s.run(script);
    EXPECT_EQ(s.state.saved_position, 0u);
    // Both the exact end and the far position 2^40 fail, and each failed resume still resets
    // saved_position to 0.
    for (std::uint64_t start : {script.size(), std::uint64_t{1} << 40}) {
        s.state.saved_position = start;
        EXPECT_TRUE(raises<std::runtime_error>([&] { s.run(script, Mode::pausable, 1); }, event_error))
            << start;
        EXPECT_EQ(s.state.saved_position, 0u);
    }
}

TEST(RunScript, EndCases) {
    // An end at once returns in plain mode, in pausable mode outside the
    // scripted battle and in battle mode for entries other than 0.
    for (auto [mode, entry] :
         {std::pair{Mode::plain, 0}, {Mode::pausable, 1}, {Mode::battle, 1}, {Mode::battle, 2}}) {
        ScriptState s;
        EXPECT_NO_THROW(s.run({0x7F}, mode, entry));
        EXPECT_TRUE(s.state.queue.empty());
    }
    // Battle mode, entry 0: the battle request, once variable 6 is 3.
    ScriptState s;
    // Battle mode entry 0 refuses the end while variable 6 is not 3.
    EXPECT_TRUE(raises<std::runtime_error>([&] { s.run({0x7F}, Mode::battle, 0); }, event_error));
    s.state.vars[6] = 3;
    s.state.battle.setup.leader.hp = 321;
    s.run({0x7F}, Mode::battle, 0);
    ASSERT_EQ(s.state.queue.size(), 1u);
    // The record copies the leader's status and points battle_scene at the state's own battle.
    EventRecord expected;
    expected.is_battle = true;
    expected.leader_status = s.state.battle.setup.leader;
    expected.battle_scene = &s.state.battle;
    EXPECT_EQ(s.state.queue.front(), expected);

    // Both mode flags count as battle mode: the battle script, no hand-over.
    ScriptState both;
    both.state.script_battle = 898;
    both.state.battle_script = event_container({Bytes{0x7F}, ScriptWriter().set(1, 4).end()});
    // No file is given, so with both flags set run_script takes battle_script, as FileByMode shows
    // for battle mode.
    run_script(both.state, 1, "Aldo", true, true);
    EXPECT_EQ(both.state.vars[1], 4);
}

TEST(RunScript, FileByMode) {
    ScriptState s;
    auto file_setting = [](std::int32_t value) {
        return event_container({Bytes{0x7F}, ScriptWriter().set(1, value).end()});
    };
    s.state.event_script = file_setting(1);
    s.state.room_script = file_setting(2);
    s.state.battle_script = file_setting(3);
    const Bytes given = file_setting(4);
    // Each case is (pausable, battle, given file, expected variable 1). Without a file, neither
    // flag picks event_script, pausable picks room_script and battle picks battle_script; a given
    // file wins in every mode.
    const std::vector<std::tuple<bool, bool, std::optional<Bytes>, std::int32_t>> cases{
        {false, false, std::nullopt, 1}, {true, false, std::nullopt, 2}, {false, true, std::nullopt, 3},
        {false, true, given, 4},         {true, false, given, 4},        {false, false, given, 4},
    };
    for (const auto& [pausable, battle, file, expected] : cases) {
        run_script(s.state, 1, "Aldo", pausable, battle,
                   file ? std::optional<std::span<const std::uint8_t>>(*file) : std::nullopt);
        EXPECT_EQ(s.state.vars[1], expected);
    }
    // Every container here has two members, so entry 2 and entry -1 are refused.
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { run_script(s.state, 2, "Aldo", false, false); }, event_error));
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { run_script(s.state, -1, "Aldo", false, false); }, event_error));
}

TEST(RunScript, NativeEffects) {
    struct Case {
        const char* what;
        ScriptWriter call;
        // Only the listed words may differ from default_presentation; 0xFFFF is the party_mode a
        // state keeps when no call 57 sets it.
        std::vector<std::pair<std::size_t, std::int32_t>> words;  // changed presentation words
        std::int32_t next_action = 0;
        std::uint16_t party_mode = 0xFFFF;
    };
    // Examples: 13 writes its value to word 1 for selector 3 and to word 4 for selector 1, and
    // ignores selector 2. 17 with three arguments sets word 13 to 10. 32 after 31 turns word 2
    // into -1 and keeps word 3. 6 with 3 clears the word 0 that 5 set.
    const std::vector<Case> cases{
        {"5 with 3", ScriptWriter().call(5, {3, 9}), {{0, 9}}},
        {"5 with 2", ScriptWriter().call(5, {2, 9}), {}},
        {"6 with 3", ScriptWriter().call(5, {3, 9}).call(6, {3}), {{0, 0}}},
        {"6 with 1", ScriptWriter().call(5, {3, 9}).call(6, {1}), {{0, 9}}},
        {"13 with 3", ScriptWriter().call(13, {3, 700}), {{1, 700}}},
        {"13 with 1", ScriptWriter().call(13, {1, 701}), {{4, 701}}},
        {"13 with 2", ScriptWriter().call(13, {2, 702}), {}},
        {"15 with 1 and 3", ScriptWriter().call(15, {1, 11}).call(15, {3, 12}), {{5, 11}, {6, 12}}},
        {"83 with 1 and 3", ScriptWriter().call(83, {1, 13}).call(83, {3, 14}), {{7, 13}, {8, 14}}},
        {"16", ScriptWriter().call(16, {15}), {{9, 15}}},
        {"17 through 0x21", ScriptWriter().call(17, {1, 2, 3}), {{10, 1}, {11, 2}, {12, 3}, {13, 10}}},
        {"17 through 0x22", ScriptWriter().call(17, {1, 2, 3, 4}), {{10, 1}, {11, 2}, {12, 3}, {13, 4}}},
        {"31", ScriptWriter().call(31, {-7, 8}), {{2, -7}, {3, 8}}},
        {"32", ScriptWriter().call(31, {5, 8}).call(32), {{2, -1}, {3, 8}}},
        {"34 with 0 and 1", ScriptWriter().call(34, {0, 21}).call(34, {1, 22}), {{14, 21}, {15, 22}}},
        {"46", ScriptWriter().call(46, {723}), {}, 723},
        {"57", ScriptWriter().call(57, {2, 0, 0, 0, 0}), {}, 0, 2},
        {"57 with the zeros left out", ScriptWriter().call(57, {2}), {}, 0, 2},
        {"an id without effect", ScriptWriter().call(99, {1, 2, 3, 4, 5}), {}},
        {"the id from a variable", ScriptWriter().set(9, 16).raw({0x1F, 0x09, 0xC0, 0x0F}), {{9, 15}}},
        {"47 in plain mode", ScriptWriter().call(47, {898, 42}), {}},
    };
    for (const Case& c : cases) {
        ScriptState s;
        ScriptWriter script = c.call;
        s.run(script.end());
        // Start from the defaults, so that a change to any unlisted word fails the comparison.
        auto expected = default_presentation;
        for (auto [word, value] : c.words) expected[word] = value;
        EXPECT_EQ(s.state.presentation, expected) << c.what;
        EXPECT_EQ(s.state.next_action, c.next_action) << c.what;
        EXPECT_EQ(s.state.progress.party_mode, c.party_mode) << c.what;
        // None of these calls, 47 in plain mode included, sets script_battle.
        EXPECT_EQ(s.state.script_battle, 0) << c.what;
    }
}

TEST(RunScript, NativeFaults) {
    struct Case {
        const char* what;
        Mode mode;
        std::int32_t entry;
        ScriptWriter script;
        std::string error = event_error;
    };
    // Selectors of 34 outside 0 and 1 fail as array errors, not event errors; 57 refuses 3 as its
    // first argument and a non-zero last argument.
    const std::vector<Case> cases{
        {"17 through 0x20", Mode::plain, 0, ScriptWriter().call(17, {1, 2})},
        {"17 through 0x23", Mode::plain, 0, ScriptWriter().call(17, {1, 2, 3, 4, 5})},
        {"17 through 0x1F in battle mode", Mode::battle, 1, ScriptWriter().call(17, {1})},
        {"34 with 2", Mode::plain, 0, ScriptWriter().call(34, {2, 5}), array_error},
        {"34 with -1", Mode::plain, 0, ScriptWriter().call(34, {-1, 5}), array_error},
        {"57 with 3", Mode::plain, 0, ScriptWriter().call(57, {3, 0, 0, 0, 0})},
        {"57 with a last 1", Mode::plain, 0, ScriptWriter().call(57, {2, 0, 0, 0, 1})},
        {"19 in battle mode", Mode::battle, 0, ScriptWriter().call(19, {7, 1})},
        {"65 through 0x20 in battle mode", Mode::battle, 0, ScriptWriter().call(65, {7, 0})},
        {"65 in battle mode entry 1", Mode::battle, 1, ScriptWriter().call(65, {7})},
        {"24 in battle mode entry 0", Mode::battle, 0, ScriptWriter().call(24)},
        {"5 in battle mode entry 1", Mode::battle, 1, ScriptWriter().call(5, {3, 1})},
        {"a cut argument", Mode::plain, 0, ScriptWriter().raw({0x20, 0xC0, 0x05, 0xC0, 0x03})},
    };
    for (const Case& c : cases) {
        ScriptState s;
        ScriptWriter script = c.script;
        EXPECT_TRUE(raises_by_message([&] { s.run(script.end(), c.mode, c.entry); }, c.error)) << c.what;
    }

    // A refused call's effect stays.
    ScriptState s;
    // A run that fails keeps what its earlier calls did: next_action 77 from call 46, and word 1
    // set to 44 by call 13.
    EXPECT_TRUE(raises<std::runtime_error>(
        [&] { s.run(ScriptWriter().call(46, {77}).end(), Mode::battle, 1); }, event_error));
    EXPECT_EQ(s.state.next_action, 77);
    EXPECT_TRUE(raises<std::runtime_error>(
        [&] {
            s.run(ScriptWriter().call(13, {3, 44}).end(), Mode::battle, 0);
        },
        event_error));
    EXPECT_EQ(s.state.presentation[1], 44);
}

TEST(RunScript, CallsEachModeAllows) {
    // Plain and pausable: 19 queues its message with its value, 53 with 11
    // asks for the flash.
    for (Mode mode : {Mode::plain, Mode::pausable}) {
        ScriptState s;
        // 53 with 10 leaves the flash unrequested; 19 queues a non-battle record for message 7
        // with value 3.
        s.run(ScriptWriter().call(53, {10}).call(19, {7, 3}).end(), mode, 1);
        EXPECT_FALSE(s.state.flash_requested);
        ASSERT_EQ(s.state.queue.size(), 1u);
        EXPECT_EQ(s.state.queue.front().message_id, 7);
        EXPECT_EQ(s.state.queue.front().value, 3);
        EXPECT_FALSE(s.state.queue.front().is_battle);
        s.run(ScriptWriter().call(53, {11}).end(), mode, 1);
        EXPECT_TRUE(s.state.flash_requested);
    }
    // Battle mode, entry 1: 24 does nothing, 66 sets the next action.
    ScriptState closing;
    // In battle mode entry 1, 24 with an argument does nothing and 66 takes 724 as the next
    // action, with nothing queued.
    closing.run(ScriptWriter().call(24, {5}).call(66, {724, 9}).end(), Mode::battle, 1);
    EXPECT_EQ(closing.state.next_action, 724);
    EXPECT_TRUE(closing.state.queue.empty());
    // Battle mode, other entries: 65 queues its message with value 0.
    ScriptState messages;
    // In battle mode entry 2, 65 queues message 7 with value 0.
    messages.run(ScriptWriter().call(65, {7}).end(), Mode::battle, 2);
    ASSERT_EQ(messages.state.queue.size(), 1u);
    EXPECT_EQ(messages.state.queue.front().message_id, 7);
    EXPECT_EQ(messages.state.queue.front().value, 0);
}

TEST(TriggerScript, OnlyTheOpeningTriggersRun) {
    EventState state{EventState::NoDisc{}};
    test_support::install_opening(state, test_support::opening_files());
    state.flash_requested = true;
    state.next_action = 5;
    // Trigger 1000 is not one of the opening's triggers. The call clears flash_requested and runs
    // nothing, so next_action and variable 0 keep their values.
    run_trigger_script(state, 1000, "Aldo");
    EXPECT_FALSE(state.flash_requested);
    EXPECT_EQ(state.next_action, 5);
    EXPECT_EQ(state.vars[0], 0);

    // Trigger 1622 runs the trigger script, which names the stage-4 script.
    state.flash_requested = true;
    run_trigger_script(state, 1622, "Aldo");
    EXPECT_FALSE(state.flash_requested);
    // The trigger script leaves the trigger id in variable 0 and 725 as the next action, and
    // queues nothing.
    EXPECT_EQ(state.vars[0], 1622);
    EXPECT_EQ(state.next_action, 725);
    EXPECT_TRUE(state.queue.empty());

    // Next action 723 needs the opening stage with its sub-step 1.
    state.vars[6] = 1;
    state.vars[22] = 0;
    state.event_script = event_container({{0x7F}, {0x7F}, ScriptWriter().call(46, {723}).end()});
    // With variable 6 at 1 and variable 22 at 0, trigger 3523 fails and queues nothing.
    EXPECT_TRUE(raises<std::runtime_error>([&] { run_trigger_script(state, 3523, "Aldo"); }, event_error));
    EXPECT_TRUE(state.queue.empty());
}

TEST(Stage4Script, GuardsAndResult) {
    EventState state{EventState::NoDisc{}};
    test_support::install_opening(state, test_support::opening_files());
    state.progress.stage = 4;
    state.next_action = 724;
    // Next action 724 is refused at stage 4, and stage 3 is refused with 725. Neither runs the
    // script, so variable 6 stays 0.
    EXPECT_TRUE(raises<std::runtime_error>([&] { run_stage4_script(state, "Aldo"); }, event_error));
    state.next_action = 725;
    state.progress.stage = 3;
    EXPECT_TRUE(raises<std::runtime_error>([&] { run_stage4_script(state, "Aldo"); }, event_error));
    EXPECT_EQ(state.vars[6], 0) << "nothing ran";
    state.progress.stage = 4;
    // With stage 4 and next action 725, the opening's stage-4 script runs, leaving variable 6 at 6
    // and no next action.
    run_stage4_script(state, "Aldo");
    EXPECT_EQ(state.vars[6], 6);
    EXPECT_EQ(state.next_action, 0);

    // The script must leave stage 6 and no next action.
    state.stage4_script = event_container({{0x7F}, ScriptWriter().set(6, 6).end()});
    state.next_action = 725;
    EXPECT_TRUE(raises<std::runtime_error>([&] { run_stage4_script(state, "Aldo"); }, event_error));
}

// Pattern checks.

TEST(GiveScriptedItem, GrantsWhatTheScriptGrants) {
    // Three filler bytes put the call 59 (kind 0, item 900, count 5) at offset 3, the position
    // passed below.
    const Bytes member = concat({Bytes(3, 0xEE), ScriptWriter().call(59, {0, 900, 5})});
    InventoryBlock inventory;
    inventory.counts[900] = 97;
    give_scripted_item(member, inventory, 3, 900, 5);
    // 97 + 5 stops at 99; the next grant, 10 + 5, gives 15.
    EXPECT_EQ(inventory.counts[900], 99);
    inventory.counts[900] = 10;
    give_scripted_item(member, inventory, 3, 900, 5);
    EXPECT_EQ(inventory.counts[900], 15);

    struct Case {
        const char* what;
        Bytes member;
        std::uint64_t at;
        std::uint32_t item;
        std::uint32_t count;
        std::string error = event_error;
    };
    // Each case has a mismatched item, count or position, an item outside 768 to 1023, item 983
    // (an array error), a cut call, or kind 5.
    const std::vector<Case> cases{
        {"another item", member, 3, 901, 5},
        {"another count", member, 3, 900, 6},
        {"another position", member, 2, 900, 5},
        {"an item below 768", ScriptWriter().call(59, {0, 4, 1}), 0, 4, 1},
        {"an item above 1023", ScriptWriter().call(59, {0, 1024, 1}), 0, 1024, 1},
        {"item 983", ScriptWriter().call(59, {0, 983, 1}), 0, 983, 1, array_error},
        {"cut", Bytes(member.begin(), member.end() - 1), 3, 900, 5},
        {"kind 5 (money)", ScriptWriter().call(59, {5, 900, 5}), 0, 900, 5},
    };
    for (const Case& c : cases) {
        InventoryBlock untouched_inventory;
        EXPECT_TRUE(raises_by_message(
            [&] { give_scripted_item(c.member, untouched_inventory, c.at, c.item, c.count); }, c.error))
            << c.what;
        // A refused grant changes no count.
        EXPECT_EQ(untouched_inventory, InventoryBlock{}) << c.what;
    }
}

// A member of word calls (selector, word) and picture calls (slot, picture)
// at known offsets, the pictures in both forms.
struct PatternMember {
    PatternMember() {
        ScriptWriter w;
        w.at(10).call(34, {2, 41, 0});                              // 10: selector 2, word 41
        w.at(20).call(34, {1, 42, 0});                              // 20: selector 1
        w.at(30).call(13, {1, 300});                                // 30: slot 1, short form
        w.at(40).call(13, {1, test_support::long_number(0x1234)});  // 40: slot 1, long form
        w.at(50).call(13, {2, 301});                                // 50: slot 2
        w.at(60).call(34, {1, 43, 0});                              // 60: selector 1
        w.at(70).call(13, {1, 302});                                // 70: slot 1
        // The end at 80 closes the member; the calls sit at offsets 10 to 70.
        w.at(80).end();
        bytes = w.bytes();
    }
    Bytes bytes;
};

TEST(CopySelectedWords, LongAndShortForms) {
    const PatternMember m;
    const std::uint32_t words[] = {10, 20, 60};
    const std::uint32_t pictures[] = {30, 40, 50, 70};
    struct Case {
        const char* what;
        bool short_form;
        std::uint64_t limit;
        std::int32_t selector;
        std::int32_t value;
        std::int32_t w11;
        std::int32_t w1;
    };
    // Each case is short form, limit, selector, record value, then the expected words 11 and 1.
    // Calls below the limit apply in order, later ones overwriting earlier ones. With limit 50,
    // selector 1 and value 1, word 11 takes 42 from offset 20, and word 1 takes 300 from offset 30
    // and then 0x1234 from offset 40.
    const std::vector<Case> cases{
        {"long form, below 50", false, 50, 1, 1, 42, 0x1234},
        {"short form reads the long call's 13 bits", true, 50, 1, 1, 42, 0},
        {"all offsets", false, 80, 1, 1, 43, 302},
        {"selector 2 and slot 2", false, 80, 2, 2, 41, 301},
        {"limit 0 changes nothing", false, 0, 1, 1, -5, -6},
        {"nothing selected", false, 80, 3, 3, -5, -6},
    };
    for (const Case& c : cases) {
        EventRecord record;
        record.value = c.value;
        // Words 11 and 1 start at -5 and -6, so a word left untouched can be told from one set to
        // 0.
        record.presentation[11] = -5;
        record.presentation[1] = -6;
        if (c.short_form) {
            copy_selected_words_short(m.bytes, c.limit, c.selector, record, words, pictures);
        } else {
            copy_selected_words(m.bytes, c.limit, c.selector, record, words, pictures);
        }
        EXPECT_EQ(record.presentation[11], c.w11) << c.what;
        EXPECT_EQ(record.presentation[1], c.w1) << c.what;
    }
}

TEST(CopySelectedWords, Faults) {
    const PatternMember m;
    const std::uint32_t words[] = {10, 20, 60};
    const std::uint32_t pictures[] = {30, 40, 50, 70};
    const std::uint32_t beyond[] = {30, 500};
    const std::uint32_t not_a_word[] = {30};     // its selector byte is the slot 1
    const std::uint32_t not_a_picture[] = {20};  // a word call of selector 1
    struct Case {
        const char* what;
        std::span<const std::uint32_t> words;
        std::span<const std::uint32_t> pictures;
        std::uint64_t limit;
    };
    // A listed offset past the member fails while it is below the limit, and the call at each
    // listed offset must be of the matching kind.
    const std::vector<Case> cases{
        {"a listed offset beyond the member", words, beyond, 1000},
        {"a picture offset holding a word call", words, not_a_picture, 80},
        {"a word offset holding a picture call", not_a_word, pictures, 80},
    };
    for (const Case& c : cases) {
        EventRecord record;
        record.value = 1;
        EXPECT_TRUE(raises<std::runtime_error>(
            [&] { copy_selected_words(m.bytes, c.limit, 1, record, c.words, c.pictures); }, event_error))
            << c.what;
    }
    // Offsets from the limit on are not read.
    EventRecord record;
    record.value = 1;
    // With limit 100, the offset 500 lies past the limit and is not read, so the same lists pass.
    EXPECT_NO_THROW(copy_selected_words(m.bytes, 100, 1, record, words, beyond));
}

TEST(CopyChoiceWords, WordAtPThenPictures) {
    const PatternMember m;
    const std::uint32_t pictures[] = {30, 50, 70};
    EventRecord record;
    record.value = 2;
    // The word call at 60 gives word 11 the value 43; value 2 picks the slot-2 picture at 50,
    // which gives 301.
    copy_choice_words(m.bytes, record, 80, 60, pictures);
    EXPECT_EQ(record.presentation[11], 43);
    EXPECT_EQ(record.presentation[1], 301);
    // copy_value_word alone leaves word 11.
    EventRecord value_only;
    value_only.value = 1;
    // With value 1, of the slot-1 pictures at 30 and 70, only the one at 30 ends up in word 1;
    // word 11 keeps 0.
    copy_value_word(m.bytes, value_only, pictures, 60);
    EXPECT_EQ(value_only.presentation[11], 0);
    EXPECT_EQ(value_only.presentation[1], 300);
    // No word call at p.
    EXPECT_TRUE(raises<std::runtime_error>([&] { copy_choice_words(m.bytes, record, 80, 30, pictures); },
                                           event_error));
    // Offset 78 starts no call at all, so it fails as p too.
    EXPECT_TRUE(raises<std::runtime_error>([&] { copy_choice_words(m.bytes, record, 80, 78, pictures); },
                                           event_error));
}

}  // namespace
