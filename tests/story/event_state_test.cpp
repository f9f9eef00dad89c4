/*
 * Tests the event-loading layer. mrg_entry splits a container built by event_container into its
 * members and rejects malformed headers and indexes. event_word reads 32-bit words with bounds
 * checks. EventState loads every file from an archive that a test disc writes into a temporary
 * directory, either resuming or running the init script. Later tests cover the no-disc defaults
 * and how import_progress and derive_stage24_flags turn a progress block into story variables.
 * Failures are matched by message through raises, mostly against event_error.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "battle/game_data.hpp"
#include "data/archive.hpp"
#include "story/event_state.hpp"
#include "story_errors.hpp"
#include "support/byte_writer.hpp"
#include "support/event_data_writer.hpp"
#include "support/expect_error.hpp"
#include "support/opening_writer.hpp"
#include "support/script_writer.hpp"
#include "support/session_disc.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"
#include "support/world_writer.hpp"

namespace {

using test_support::Bytes;
using test_support::ByteWriter;
using test_support::event_container;
using test_support::raises;

using story_test::event_error;

// Three members of 4, 0 and 8 bytes.
Bytes three_members() {
    return event_container({{1, 2, 3, 4}, {}, {5, 6, 7, 8, 9, 10, 11, 12}});
}

// The empty middle member checks that a zero-length member between two others still indexes
// correctly.
TEST(MrgEntry, Members) {
    const Bytes container = three_members();
    EXPECT_EQ(Bytes(mrg_entry(container, 0).begin(), mrg_entry(container, 0).end()), (Bytes{1, 2, 3, 4}));
    EXPECT_TRUE(mrg_entry(container, 1).empty());
    EXPECT_EQ(mrg_entry(container, 2).size(), 8u);
    // The returned view points into the container itself: the last member's data is the
    // container's final eight bytes.
    EXPECT_EQ(mrg_entry(container, 2).data(), container.data() + container.size() - 8);
    // Index 3 is one past the three members, so it must throw rather than read beyond the table.
    EXPECT_TRUE(raises<std::runtime_error>([&] { mrg_entry(container, 3); }, event_error));

    const Bytes two = event_container({{1, 2, 3, 4}});
    EXPECT_EQ(mrg_entry(two, 0).size(), 4u);
    // With a single member, index 1 is already past the count.
    EXPECT_TRUE(raises<std::runtime_error>([&] { mrg_entry(two, 1); }, event_error));
}

// Members of any length come back exactly as written: no padding after a
// member lets a word read past its end pass.
TEST(MrgEntry, OddLengthMembersAreExact) {
    const Bytes container = event_container({{1, 2, 3}, {4}, {5, 6, 7, 8, 9}});
    const auto first = mrg_entry(container, 0);
    EXPECT_EQ(Bytes(first.begin(), first.end()), (Bytes{1, 2, 3}));
    const auto second = mrg_entry(container, 1);
    EXPECT_EQ(Bytes(second.begin(), second.end()), (Bytes{4}));
    const auto third = mrg_entry(container, 2);
    EXPECT_EQ(Bytes(third.begin(), third.end()), (Bytes{5, 6, 7, 8, 9}));
    // A word at offset 2 of the 5-byte member needs bytes 2 to 5, and 2 + 4 = 6 exceeds 5, so the
    // read throws.
    EXPECT_TRUE(raises<std::runtime_error>([&] { event_word(third, 2); }, event_error));
}

TEST(MrgEntry, Faults) {
    const Bytes good = three_members();
    // Copies the good container and overwrites the 32-bit word at byte offset at. The cases below
    // treat offset 4 as the total length, offset 8 as the member count and offset 16 as an
    // offset-table entry.
    auto with_word = [&](std::size_t at, std::uint32_t value) {
        ByteWriter w;
        w.bytes(good).patch_u32(at, value);
        return w.take();
    };
    struct Case {
        const char* what;
        Bytes container;
        std::uint32_t index;
    };
    const std::vector<Case> cases{
        {"empty", {}, 0},
        {"magic",
         [&] {
             Bytes b = good;
             // Corrupts the third magic byte, the 'G' of the "MRG" header seen in the
             // truncated-header case.
             b[2] = 'X';
             return b;
         }(),
         0},
        {"length + 1", with_word(4, static_cast<std::uint32_t>(good.size() + 1)), 0},
        {"length - 1", with_word(4, static_cast<std::uint32_t>(good.size() - 1)), 0},
        {"header cut after the length", Bytes{'M', 'R', 'G', 0, 8, 0, 0, 0}, 0},
        {"count 1", with_word(8, 1), 0},
        {"count 0", with_word(8, 0), 0},
        {"index past the table", with_word(8, 100), 20},
        {"offsets decreasing", with_word(16, 12), 0},
        {"end past the length", with_word(16, static_cast<std::uint32_t>(good.size() + 4)), 0},
        {"top index", good, 0xFFFFFFFF},
    };
    // Each case's label is streamed into the failure message, so a failing case can be told apart.
    for (const Case& c : cases) {
        EXPECT_TRUE(raises<std::runtime_error>([&] { mrg_entry(c.container, c.index); }, event_error))
            << c.what;
    }
}

TEST(EventWord, Bounds) {
    // Nine bytes: two words, 1 and 2, followed by one extra byte 3.
    const Bytes bytes{1, 0, 0, 0, 2, 0, 0, 0, 3};
    // Offset 4 reads bytes 4 to 7, giving 2, so the low byte comes first.
    EXPECT_EQ(event_word(bytes, 4), 2u);
    // Offset 5 reads bytes 0, 0, 0, 3, giving 0x03000000, so the offset need not be a multiple of
    // four.
    EXPECT_EQ(event_word(bytes, bytes.size() - 4), 0x03000000u);
    // Offset 6 would need bytes 6 to 9, one past the end.
    EXPECT_TRUE(raises<std::runtime_error>([&] { event_word(bytes, bytes.size() - 3); }, event_error));
    // Adding 4 to this offset would overflow a 64-bit size, yet the call must still throw.
    EXPECT_TRUE(raises<std::runtime_error>([&] { event_word(bytes, 0xFFFFFFFFFFFFFFFE); }, event_error));
    // require(false) throws the same event error that a failed bounds check throws.
    EXPECT_TRUE(raises<std::runtime_error>([] { require(false); }, event_error));
    EXPECT_NO_THROW(require(true));
}

class EventStateDisc : public ::testing::Test {
  protected:
    // Writes the disc's archive as AFSLIST0.AFS inside the fixture's directory and returns that
    // path for EventState to open.
    std::filesystem::path write(const test_support::DiscWriter& disc) {
        const std::filesystem::path archive = dir_ / "AFSLIST0.AFS";
        disc.archive.write(archive);
        return archive;
    }

    // Holds the written archive for the duration of each test.
    test_support::TempDir dir_;
};

TEST_F(EventStateDisc, ResumeReadsEveryFile) {
    const auto archive = write(test_support::test_disc());
    // The last argument true resumes: files are loaded but the init script is not run. Compare the
    // false case below.
    const EventState state(archive, {}, "Aldo", true);
    // Even on resume, variable 6 is 1 and variable 22 is 0, the same values the new-game test
    // checks.
    EXPECT_EQ(state.vars[6], 1);
    EXPECT_EQ(state.vars[22], 0);
    EXPECT_EQ(state.glbdata, test_support::test_glbdata().bytes());
    const test_support::OpeningFiles opening = test_support::opening_files();
    EXPECT_EQ(state.event_script, opening.event_script);
    EXPECT_EQ(state.room_script, opening.room_script);
    EXPECT_EQ(state.battle_script, opening.battle_script);
    EXPECT_EQ(state.after_battle_script, opening.after_battle_script);
    EXPECT_EQ(state.stage4_script, opening.stage4_script);
    EXPECT_EQ(state.event_messages, opening.event_messages);
    EXPECT_EQ(state.battle_messages, opening.battle_messages);
    EXPECT_EQ(state.first_battle_map, opening.first_battle_map);
    EXPECT_EQ(state.item_messages, test_support::opening_item_messages());
    EXPECT_EQ(state.battle_camera_data, test_support::test_battle_module().bytes());
    EXPECT_EQ(state.presentation, default_presentation);
    EXPECT_TRUE(state.queue.empty());
    EXPECT_EQ(state.battle.seed, battle_start_seed);
    // Serialising the loaded progress block must give the same bytes as the default progress.
    const auto bytes = progress_bytes(state.progress);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), test_support::hex_bytes(test_support::default_progress_hex));
}

TEST_F(EventStateDisc, NewGameRunsTheInitScript) {
    const auto archive = write(test_support::test_disc());
    // false runs the disc's init script. It must leave the queue empty and the saved position at
    // zero.
    const EventState state(archive, {}, "Aldo", false);
    EXPECT_EQ(state.vars[6], 1);
    EXPECT_EQ(state.vars[22], 0);
    EXPECT_TRUE(state.queue.empty());
    EXPECT_EQ(state.saved_position, 0u);
}

TEST_F(EventStateDisc, InitScriptMustCompleteTheOpeningStage) {
    using test_support::ScriptWriter;
    // Each script leaves out exactly one step of a complete init script: setting 6 to 1, setting
    // 22 to 0, or the end.
    const std::vector<std::pair<const char*, Bytes>> scripts{
        {"stage left at 0", ScriptWriter().set(22, 0).end()},
        {"sub-step left at 1", ScriptWriter().set(6, 1).end()},
        {"no end", ScriptWriter().set(6, 1).set(22, 0)},
    };
    for (const auto& [what, script] : scripts) {
        test_support::DiscWriter disc = test_support::test_disc();
        // Replaces entry 17152 with an empty script followed by the faulty script as the second
        // member.
        disc.archive.sd0_entry(17152, event_container({ScriptWriter().end(), script}));
        const auto archive = write(disc);
        EXPECT_TRUE(raises<std::runtime_error>([&] { EventState(archive, {}, "Aldo", false); }, event_error))
            << what;
        // Resuming does not run the init script, so the same disc still loads.
        EXPECT_NO_THROW(EventState(archive, {}, "Aldo", true)) << what;
    }
}

TEST_F(EventStateDisc, ReleaseCheckComesBeforeTheBattleMap) {
    struct Case {
        const char* what;
        Bytes map;
    };
    // The cases cover a map built with 1691, a map one byte short (165 bytes), a changed magic
    // byte, and a bare three-byte "MAP".
    const std::vector<Case> cases{
        {"1691", test_support::release_check_map(1691)},
        {"165 bytes",
         [] {
             Bytes b = test_support::release_check_map();
             b.pop_back();
             return b;
         }()},
        {"magic",
         [] {
             Bytes b = test_support::release_check_map();
             b[3] = ' ';
             return b;
         }()},
        {"three bytes", Bytes{'M', 'A', 'P'}},
    };
    for (const Case& c : cases) {
        test_support::DiscWriter disc = test_support::test_disc();
        disc.archive.sd0_entry(18930, c.map);
        // Because the empty entry would fail as an archive error, getting event_error shows that
        // the map at 18930 is checked before 19047 is read.
        disc.archive.entry(19047, {});  // would fail to decode if it were read
        const auto archive = write(disc);
        EXPECT_TRUE(raises<std::runtime_error>([&] { EventState(archive, {}, "Aldo", true); }, event_error))
            << c.what;
    }
}

TEST_F(EventStateDisc, MissingEntryPassesTheArchiveError) {
    // Emptying any of these four entries must make EventState fail with exactly the message
    // read_asset gives, so archive errors pass through unchanged.
    for (std::int32_t entry : {17152, 19047, 14, 25469}) {
        test_support::DiscWriter disc = test_support::test_disc();
        disc.archive.entry(static_cast<std::uint32_t>(entry), {});
        const auto archive = write(disc);
        std::string expected;
        try {
            // Calls read_asset directly to capture the expected message; the assert below makes
            // sure it really threw.
            read_asset(archive, {}, entry);
        } catch (const std::runtime_error& e) {
            expected = e.what();
        }
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(raises<std::runtime_error>([&] { EventState(archive, {}, "Aldo", true); }, expected))
            << entry;
    }
}

TEST(EventState, WithoutDiscHoldsTheDefaults) {
    // The NoDisc constructor reads nothing, so every field keeps its default: zeroed variables and
    // enemy ids, empty buffers, and the default progress.
    const EventState state{EventState::NoDisc{}};
    EXPECT_EQ(state.presentation, default_presentation);
    EXPECT_TRUE(state.glbdata.empty() && state.event_script.empty());
    EXPECT_EQ(state.vars, (std::array<std::int32_t, 128>{}));
    EXPECT_EQ(state.saved_position, 0u);
    EXPECT_EQ(state.script_battle, 0);
    EXPECT_EQ(state.enemy_ids, (std::array<std::uint32_t, 5>{}));
    EXPECT_FALSE(state.flash_requested);
    const auto bytes = progress_bytes(state.progress);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), test_support::hex_bytes(test_support::default_progress_hex));
}

// The variables each stage derives, against a block whose unset HPs are
// filled from the test disc's game data (base HP 410 + 40 k of guest character k).
TEST(ImportProgress, Stages) {
    struct Case {
        std::uint16_t stage;
        std::vector<std::pair<int, std::int32_t>> vars;
        std::uint16_t hp52, hp64, hp80;  // after the fills
    };
    const std::vector<Case> cases{
        {24,
         {{6, 24}, {32, 0}, {66, 0}, {78, 0}, {91, 0}, {53, 0}, {77, 0}, {31, 0}, {12, -7}, {22, 0}},
         0xFFFF,
         0xFFFF,
         0xFFFF},
        {30, {{6, 30}, {32, 0}, {12, -7}, {22, -7}}, 0xFFFF, 0xFFFF, 0xFFFF},
        {60, {{53, 1}, {77, 1}, {32, 0}}, 530, 0xFFFF, 0xFFFF},
        {71, {{53, 1}, {77, 1}}, 530, 570, 0xFFFF},
        {83, {{31, 1}, {77, 0}, {22, 1}, {24, 0}}, 530, 570, 0xFFFF},
        {108, {{91, 1}, {32, 0}, {66, 0}}, 530, 570, 0xFFFF},
        {118, {{32, 2}, {66, 1}, {78, 0}, {91, 0}, {12, -7}, {22, -7}}, 530, 570, 0xFFFF},
        {124, {{32, 2}, {66, 1}, {78, 1}, {12, 1}, {22, 1}}, 530, 570, 0xFFFF},
        {132, {{32, 2}, {66, 1}, {78, 1}, {12, 1}, {22, 0}}, 530, 570, 650},
        {142, {{32, 1}, {66, 1}, {78, 0}, {12, 1}, {22, 0}}, 530, 570, 0xFFFF},
    };
    // Built once and copied into each state, so that unset HPs can be filled from the game data.
    const Bytes glbdata = test_support::test_glbdata().bytes();
    for (const Case& c : cases) {
        EventState state{EventState::NoDisc{}};
        state.glbdata = glbdata;
        state.vars[12] = -7;  // below stage 124 variables 12 and 22 keep their values
        state.vars[22] = -7;
        ProgressBlock p;
        p.stage = c.stage;
        // Variables 38, 39 and 54 are copied from the block at every stage tested.
        p.story_var38 = 1;
        p.story_var39 = -2;
        p.story_var54 = 3;
        import_progress(state, p);
        EXPECT_EQ(state.vars[38], 1) << c.stage;
        EXPECT_EQ(state.vars[39], -2) << c.stage;
        EXPECT_EQ(state.vars[54], 3) << c.stage;
        // Only the variables listed for a stage are checked; all others are left unconstrained.
        for (auto [var, value] : c.vars)
            EXPECT_EQ(state.vars[var], value) << "stage " << c.stage << " var " << var;
        // import_progress writes the fills back into p: 530, 570 and 650 are 410 + 40 k for k = 3,
        // 4 and 6, and 0xFFFF means no fill at that stage.
        EXPECT_EQ(p.guest_c.hp, c.hp52) << c.stage;
        EXPECT_EQ(p.guest_d.hp, c.hp64) << c.stage;
        EXPECT_EQ(p.guest_f.hp, c.hp80) << c.stage;
        // The state keeps the filled block, so it must equal p after the call.
        EXPECT_TRUE(progress_equal(state.progress, p)) << c.stage;
    }
}

TEST(ImportProgress, SetHpIsKept) {
    EventState state{EventState::NoDisc{}};  // no game data: nothing may be looked up
    ProgressBlock p;
    p.stage = 133;
    p.guest_c.hp = 0;
    p.guest_d.hp = 12;
    p.guest_f.hp = 999;
    // 0, 12 and 999 are all set values, not 0xFFFF, so they are kept, including 0. No game data is
    // needed.
    import_progress(state, p);
    EXPECT_EQ(state.progress.guest_c.hp, 0);
    EXPECT_EQ(state.progress.guest_d.hp, 12);
    EXPECT_EQ(state.progress.guest_f.hp, 999);
}

TEST(ImportProgress, Stage83BattleSeries) {
    EventState state{EventState::NoDisc{}};
    state.glbdata = test_support::test_glbdata().bytes();
    ProgressBlock p;
    p.stage = 83;
    // 0x4080 sets bits 7 and 14, which gives 22 = 4 and 24 = 1.
    p.battle_bits = 0x4080;
    import_progress(state, p);
    EXPECT_EQ(state.vars[22], 4);
    EXPECT_EQ(state.vars[24], 1);

    p.battle_bits = 0x3FFF;  // bits 7 to 13 set, no series flag
    import_progress(state, p);
    // Without bit 14, variable 22 is 1 and variable 24 counts bits 7 to 13: seven of them.
    EXPECT_EQ(state.vars[22], 1);
    EXPECT_EQ(state.vars[24], 7);
}

TEST(DeriveStage24Flags, Points) {
    EventState state{EventState::NoDisc{}};
    state.progress.stage = 24;
    // 0x1F sets bits 0 to 4, five points, so 22 and 24 both become 5.
    state.progress.stage24_points = 0x1F;
    derive_stage24_flags(state);
    EXPECT_EQ(state.vars[22], 5);
    EXPECT_EQ(state.vars[24], 5);

    state.progress.stage24_points = 0x0A;  // bits 1 and 3
    derive_stage24_flags(state);
    EXPECT_EQ(state.vars[22], 0);
    EXPECT_EQ(state.vars[24], 2);
    // With only two points, variable 22 drops to 0. Variables 50 and 33 are set while 36, 37 and
    // 40 stay 0.
    EXPECT_EQ(state.vars[50], 1);
    EXPECT_EQ(state.vars[33], 1);
    EXPECT_EQ(state.vars[36] + state.vars[37] + state.vars[40], 0);

    // At stage 25, variable 22 keeps its earlier value 9, while 24 is still counted from the
    // points.
    state.progress.stage = 25;
    state.vars[22] = 9;
    state.progress.stage24_points = 0x1F;
    derive_stage24_flags(state);
    EXPECT_EQ(state.vars[22], 9);
    EXPECT_EQ(state.vars[24], 5);
}

}  // namespace
