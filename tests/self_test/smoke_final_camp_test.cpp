#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "field/room.hpp"
#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "menus/party.hpp"
#include "menus/save_files.hpp"
#include "render/frame_renderer.hpp"
#include "self_test/final_camp.hpp"
#include "self_test/final_phases.hpp"
#include "self_test/session_steps.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/step_engine.hpp"
#include "session/session.hpp"
#include "story/event_state.hpp"
#include "support/expect_error.hpp"
#include "support/glbdata_writer.hpp"
#include "support/room_builder.hpp"
#include "support/session_disc.hpp"
#include "support/session_fixture.hpp"
#include "support/smoke_checkpoint.hpp"
#include "support/smoke_recorder.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"
#include "world/walker.hpp"

namespace {

using test_support::SmokeRecorder;

const StepRow& final_camp_row(const SmokeTable& table, std::int32_t number) {
    for (const StepRow& row : table.rows)
        if (row.number == number) return row;
    throw std::logic_error("no such row");
}

// Each table has the Part's rows in order, with the Part's failure texts.
TEST(SmokeFinalCamp, TablesHoldTheirRowsInOrder) {
    struct Case {
        SmokeTable table;
        std::vector<std::string_view> failures;
    };
    const std::vector<Case> cases = {
        {smoke_field_kit_table(), {"Canceled regeneration", "Regeneration Kit", "Drusk field repair", ""}},
        {smoke_seam_table(),
         {"World seam has no floor", "Missing east grid change", "Missing return grid change",
          "Khoros return failed", "Lost chest flags on room change"}},
        {smoke_camp_menu_table(),
         {"Legacy inventory migration", "Repair cancellation", "Sort by amount", "Kit unavailable",
          "Kit cancellation", "Battle HP differs from camp", "HP upgrade", "Camp exit", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table.name);
        std::vector<std::string_view> failures;
        for (std::size_t i = 0; i < c.table.rows.size(); ++i) {
            EXPECT_EQ(c.table.rows[i].number, static_cast<std::int32_t>(i + 1));
            failures.push_back(c.table.rows[i].failure);
        }
        EXPECT_EQ(failures, c.failures);
    }
}

// I3: Down moves the repair to the second member only when the target page
// opened on the leader; the repaired HP and the kit left are then checked.
TEST(SmokeFinalCamp, FieldRepairTurnsToTheSecondMemberWhenNeeded) {
    struct Case {
        double selection;
        double kits_left;
        bool down;
        std::string error;
    };
    const Case cases[] = {
        {0, 4, true, ""},
        {1, 4, false, ""},
        {0, 5, true, "Drusk field repair"},
    };
    const StepRow& repair = final_camp_row(smoke_field_kit_table(), 3);
    for (const Case& c : cases) {
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r)};
        run.noted = {1, 5, 0, 0};  // K's Regeneration and Repair Kits
        r.answers = {c.selection, 300.0, 300.0, c.kits_left};
        if (c.error.empty())
            EXPECT_NO_THROW(run_step_row(run, repair));
        else
            EXPECT_TRUE(
                test_support::raises<std::runtime_error>([&] { run_step_row(run, repair); }, c.error));
        std::vector<std::string> expected = {"procedure pick repair kit", "key 13"};
        if (c.down) expected.push_back("key 1073741905");
        expected.insert(expected.end(), {"frame '' 0 none", "key 13", "key 109"});
        EXPECT_EQ(r.log, expected) << c.selection;
    }
}

// Rows whose keys, pictures and order the camp menu depends on, as the
// recorder sees them played with pictures on: every check holds, no
// conditional key is pressed.
TEST(SmokeFinalCamp, RowsDriveTheirKeysAndPicturesInOrder) {
    struct Case {
        SmokeTable table;
        std::int32_t row;
        std::vector<std::string> log;
    };
    const std::string down = "key 1073741905";
    const Case cases[] = {
        {smoke_field_kit_table(),
         1,
         {"procedure field kits from record Q", "sync inventory", "set word 10 0", "menu cursor 0", "key 109",
          "key 13", "procedure pick regeneration kit", "keep record", "key 13", "key 122"}},
        {smoke_field_kit_table(), 2, {"key 13", "key 13", "key 13"}},
        {smoke_seam_table(), 4, {"procedure walk to Khoros 01", "run story"}},
        {smoke_camp_menu_table(), 1, {"procedure camp orbit", "keep record", "procedure legacy inventory"}},
        {smoke_camp_menu_table(),
         2,
         {"key 109", "frame 'party.bmp' 0.016666668 none", "key 13", "frame 'inventory.bmp' 0.016666668 none",
          "key 13"}},
        {smoke_camp_menu_table(),
         3,
         {"key 9", "frame 'sort.bmp' 0.016666668 none", "key 1073741906", "key 13"}},
        {smoke_camp_menu_table(), 5, {"key 13", "frame 'kit.bmp' 0.016666668 none", "key 122"}},
        {smoke_camp_menu_table(), 6, {"key 13", "key 13", "procedure scratch battle set-up"}},
        {smoke_camp_menu_table(),
         8,
         {"key 13", "key 122", down, down, down, "key 13", "frame 'pilot-status.bmp' 0.016666668 none",
          "key 1073741903", "frame 'vf-status.bmp' 0.016666668 none", "key 27", "key 27"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table.name) + " row " + std::to_string(c.row));
        const StepRow& row = final_camp_row(c.table, c.row);
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r), true};
        test_support::plan_answers(r, std::span<const StepRow>(&row, 1));
        EXPECT_NO_THROW(run_step_row(run, row));
        EXPECT_EQ(r.log, c.log);
        EXPECT_TRUE(r.answers.empty());
    }
}

// The step engine's part: a key pressed only while its value holds, and a
// move that must find a floor.
TEST(SmokeFinalCamp, KeyWhenAndMoveWalkerSteps) {
    constexpr StepRow row{
        1, {KeyWhenStep{smoke_key::z, SmokeValue::menu_state, 0, 4}, MoveWalkerStep{0, 0}}, "No floor"};
    for (const double state : {4.0, 2.0}) {
        for (const bool floor : {true, false}) {
            SmokeRecorder r;
            SmokeRun run{test_support::recorder_ops(r)};
            r.answers = {state, floor ? 1.0 : 0.0};
            if (floor)
                EXPECT_NO_THROW(run_step_row(run, row));
            else
                EXPECT_TRUE(
                    test_support::raises<std::runtime_error>([&] { run_step_row(run, row); }, "No floor"));
            std::vector<std::string> expected;
            if (state == 4) expected.push_back("key 122");
            expected.push_back("move 0 0");
            EXPECT_EQ(r.log, expected);
        }
    }
}

// Game data whose starting items are `kits` Repair Kits and three of item
// 877, over the test disc's characters.
std::vector<std::uint8_t> camp_start_glbdata(std::uint16_t kits) {
    test_support::GlbdataWriter g = test_support::test_glbdata();
    test_support::Bytes items;
    for (const std::uint16_t word : {std::uint16_t{852}, kits, std::uint16_t{877}, std::uint16_t{3},
                                     std::uint16_t{0xFFFF}, std::uint16_t{0}}) {
        items.push_back(static_cast<std::uint8_t>(word));
        items.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    g.other_members[11] = items;
    return g.bytes();
}

// A world section of 1200 by 1200 units at height 0, region 7, from the
// origin; its variant is the section asked for.
field::Room camp_world_section(std::int32_t section) {
    test_support::WalkRoomBuilder builder;
    builder.room_id(4).arrival({598, 0, 720}).square_floor(0, 0, 1200, 1200, 0, 7);
    field::Room room = builder.room();
    room.variant = section;
    return room;
}

class SmokeFinalCampSession : public test_support::OnSessionDisc {
  protected:
    Session& open(field::Room room) {
        context.reset();
        SessionStart start = fixture.start(disc_archive());
        start.self_test = true;
        Session& s = fixture.open(std::move(start), std::move(room));
        context = std::make_unique<SmokeContext>(s);
        return s;
    }

    // The session's item counts, listed in the order given.
    void own(const std::vector<std::pair<std::uint32_t, std::uint8_t>>& counts) {
        CampMenu& camp = context->camp;
        camp.items.clear();
        context->frame.inventory.counts.fill(0);
        for (const auto& [item, count] : counts) {
            context->frame.inventory.counts[item] = count;
            camp.items.push_back(item);
        }
        sync_inventory_list(camp);
    }

    // The state of the checkpoint the new game saves, which the save rules
    // take.
    void saveable(Session& s) {
        const ResumeRecord r = test_support::load_run_checkpoint(4, 0, 0);
        s.events.progress = r.progress;
        s.events.vars[6] = r.progress.stage;
        s.events.leader_level = r.leader_level;
        s.frame.inventory = r.inventory;
    }

    std::optional<ResumeRecord> stored() const {
        std::string why;
        return read_checkpoint(fixture.storage, why);
    }

    test_support::SessionFixture fixture;
    std::unique_ptr<SmokeContext> context;
};

TEST_F(SmokeFinalCampSession, CampValuesReadTheLiveSession) {
    open(test_support::session_floor_room(4));
    SmokeContext& c = *context;
    const SmokeOps& ops = c.run.ops;
    c.events.leader_level = 3;
    EXPECT_EQ(ops.read(SmokeValue::leader_level, 0), 3);
    EXPECT_EQ(ops.read(SmokeValue::leader_max_hp, 0), leader_max_hp(c.camp));

    own({{858, 1}, {852, 2}});
    EXPECT_EQ(ops.read(SmokeValue::inventory_id, 1), 852);
    EXPECT_EQ(ops.read(SmokeValue::inventory_id, 2), -1);
    EXPECT_EQ(ops.read(SmokeValue::inventory_id, -1), -1);
    c.camp.item_cursor = 1;
    EXPECT_EQ(ops.read(SmokeValue::item_under_cursor, 0), 852);

    // Values of what a row keeps need the row to have kept it.
    for (const SmokeValue v : {SmokeValue::unchanged_since_record, SmokeValue::migrated_items_held,
                               SmokeValue::scratch_setup_max_hp})
        EXPECT_THROW(ops.read(v, 852), std::logic_error);
    ops.keep_record();
    EXPECT_EQ(ops.read(SmokeValue::unchanged_since_record, 0), 1);
    c.frame.inventory.counts[852] = 1;
    EXPECT_EQ(ops.read(SmokeValue::unchanged_since_record, 0), 0);
}

// I1 to I3 on the session's camp menu: the Regeneration Kit chosen and
// cancelled changes nothing, used it brings the downed second member back
// to 50 HP, and a Repair Kit then fills its HP; each use takes one kit.
TEST_F(SmokeFinalCampSession, FieldKitsReviveAndRepairTheSecondMember) {
    Session& s = open(test_support::session_floor_room(4));
    saveable(s);
    SmokeContext& c = *context;
    s.events.progress.member2 = MemberTriple{.hp = 150, .exp = 0, .level = 1};
    c.party_record = fresh_record(c);
    // The party phases leave the counts and the menu elsewhere.
    c.frame.inventory.counts[852] = 1;
    c.camp.state = 0;
    c.camp.top_cursor = 3;

    const std::span<const StepRow> rows = smoke_field_kit_table().rows;
    ASSERT_NO_THROW(run_step_rows(c.run, rows.first(3)));
    EXPECT_EQ(s.events.progress.member2.hp, slot_max_hp(c.camp, 1));
    EXPECT_GT(s.events.progress.member2.hp, 50);
    EXPECT_EQ(s.frame.inventory.counts[858], 0);
    EXPECT_EQ(s.frame.inventory.counts[852], 7);
    EXPECT_EQ(c.camp.state, 0);
}

// I4: the progress, the inventory and the item list go back to what the
// party phases began with, the menu's cursors to 0, and the animation clock
// to the one the encounter roll kept, whatever the sections between left.
TEST_F(SmokeFinalCampSession, FieldKitsPutBackWhatThePartyPhasesKept) {
    Session& s = open(test_support::session_floor_room(4));
    saveable(s);
    SmokeContext& c = *context;
    s.events.progress.member2 = MemberTriple{.hp = 150, .exp = 0, .level = 3};
    own({{858, 1}, {852, 8}, {550, 1}, {478, 1}});
    c.party_record = fresh_record(c);
    c.party_inventory_ids = {550, 858, 478, 852};
    c.encounter_clock = 1234.5;
    c.vessin_animation_clock = 77;

    s.events.progress.member2.hp = 0;
    s.events.progress.leader_hp = 0;
    s.events.progress.money = 5;
    s.events.progress.formation = 1;
    s.frame.inventory.counts[858] = 0;
    s.frame.inventory.counts[852] = 2;
    s.frame.inventory.counts[877] = 3;
    c.camp.items = {877, 852};
    c.camp.slot_cursor = 1;
    c.camp.item_cursor = 1;
    c.camp.top_cursor = 2;
    s.frame.animation_clock = 9;

    ASSERT_NO_THROW(run_step_row(c.run, final_camp_row(smoke_field_kit_table(), 4)));
    const ResumeRecord& q = *c.party_record;
    EXPECT_EQ(progress_bytes(s.events.progress), progress_bytes(q.progress));
    EXPECT_EQ(s.frame.inventory, q.inventory);
    EXPECT_EQ(c.camp.items, c.party_inventory_ids);
    EXPECT_EQ(c.camp.slot_cursor, 0);
    EXPECT_EQ(c.camp.item_cursor, 0);
    EXPECT_EQ(c.camp.top_cursor, 0);
    EXPECT_EQ(s.frame.animation_clock, 1234.5);
    EXPECT_TRUE(resume_equal(fresh_record(c), q));
}

TEST_F(SmokeFinalCampSession, PickKitPutsTheCursorOnTheKit) {
    open(test_support::session_floor_room(4));
    own({{852, 8}, {858, 1}});
    smoke_pick_kit(*context, 858);
    EXPECT_EQ(context->camp.item_cursor, 1);
    EXPECT_TRUE(
        test_support::raises<std::runtime_error>([&] { smoke_pick_kit(*context, 877); }, "No test kit"));
    EXPECT_EQ(context->camp.item_cursor, 1);
}

// The cursor is moved with the menu's own keys: Right to the other column,
// then Down a row when that missed.
TEST_F(SmokeFinalCampSession, KitCursorFindsTheUpgradeOrGivesUp) {
    open(test_support::session_floor_room(4));
    CampMenu& camp = context->camp;
    own({{852, 8}, {858, 1}, {877, 3}, {100, 1}, {888, 1}});
    camp.state = 2;
    smoke_kit_cursor_to(*context, 888);
    EXPECT_EQ(camp.item_cursor, 4);
    EXPECT_EQ(context->run.ops.read(SmokeValue::item_under_cursor, 0), 888);

    own({{852, 8}, {858, 1}, {877, 3}});
    camp.item_cursor = 0;
    smoke_kit_cursor_to(*context, 888);  // three passes and no more
    EXPECT_EQ(camp.state, 2);
    EXPECT_NE(context->run.ops.read(SmokeValue::item_under_cursor, 0), 888);
}

// K1: the chest's three kits and the starting items the second menu adds to
// a block that never had them.
TEST_F(SmokeFinalCampSession, LegacyInventoryGetsTheStartingItems) {
    open(test_support::session_floor_room(4));
    SmokeContext& c = *context;
    const std::span<const std::uint8_t> disc_glbdata = c.camp.glbdata;
    const std::vector<std::uint8_t> glbdata = camp_start_glbdata(5);
    c.camp.glbdata = glbdata;
    const float yaw = c.walker.camera_yaw;
    EXPECT_NO_THROW(run_step_row(c.run, final_camp_row(smoke_camp_menu_table(), 1)));
    ASSERT_TRUE(c.legacy_inventory);
    EXPECT_EQ(c.legacy_inventory->counts[852], 8);
    EXPECT_EQ(c.legacy_inventory->counts[877], 3);
    EXPECT_TRUE(has_flag(*c.legacy_inventory, 2416));
    ASSERT_TRUE(c.legacy_menu);
    EXPECT_EQ(c.legacy_menu->inventory, c.legacy_inventory.get());
    // The session's own inventory is not touched; the camera turned first.
    EXPECT_EQ(c.frame.inventory.counts[852], 0);
    EXPECT_FLOAT_EQ(c.walker.camera_yaw, yaw + 0.5f);
    EXPECT_EQ(c.run.ops.read(SmokeValue::unchanged_since_record, 0), 1);

    // A fresh block each time: four starting kits make seven, not eight.
    const std::vector<std::uint8_t> fewer = camp_start_glbdata(4);
    c.camp.glbdata = fewer;
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { run_step_row(c.run, final_camp_row(smoke_camp_menu_table(), 1)); },
        "Legacy inventory migration"));
    EXPECT_EQ(c.legacy_inventory->counts[852], 7);
    c.camp.glbdata = disc_glbdata;
}

// K3 on the session's menu: Tab, Up and Enter sort by amount, most
// numerous first.
TEST_F(SmokeFinalCampSession, SortingByAmountPutsTheMostNumerousFirst) {
    open(test_support::session_floor_room(4));
    SmokeContext& c = *context;
    own({{858, 1}, {877, 3}, {888, 1}, {852, 8}});
    c.camp.state = 2;
    EXPECT_NO_THROW(run_step_row(c.run, final_camp_row(smoke_camp_menu_table(), 3)));
    EXPECT_EQ(c.camp.items, (std::vector<std::uint32_t>{852, 877, 858, 888}));
}

// K2 to K6 and K8 on the session's camp menu: a kit chosen and cancelled,
// the sort by amount, the upgrade found with the menu's own keys, chosen and
// cancelled, then used on the leader, and the status pages left with Esc.
// (K7's 137 HP belongs to the game's own tables, not the test disc's.)
TEST_F(SmokeFinalCampSession, CampMenuRowsSortUseTheUpgradeAndLeave) {
    Session& s = open(test_support::session_floor_room(4));
    saveable(s);
    SmokeContext& c = *context;
    s.events.leader_level = 0;
    s.events.progress.member2 = MemberTriple{.hp = 150, .exp = 0, .level = 1};
    own({{858, 1}, {478, 1}, {888, 1}, {877, 3}, {550, 1}, {852, 8}});
    c.scripted_enemy_ids = {0xFFFF, 0xFFFF, test_support::world_encounter_foe, 0xFFFF, 0xFFFF};
    c.run.ops.keep_record();  // L

    const std::span<const StepRow> rows = smoke_camp_menu_table().rows;
    ASSERT_NO_THROW(run_step_rows(c.run, rows.subspan(1, 2)));
    EXPECT_EQ(c.camp.items, (std::vector<std::uint32_t>{852, 877, 858, 478, 888, 550}));
    ASSERT_NO_THROW(run_step_rows(c.run, rows.subspan(3, 3)));
    EXPECT_EQ(s.frame.inventory.counts[888], 0);
    EXPECT_EQ(s.events.leader_level, 1);
    EXPECT_EQ(c.camp.state, 6);
    EXPECT_EQ(c.scratch_setup->leader_max_hp, leader_max_hp(c.camp));
    ASSERT_NO_THROW(run_step_row(c.run, rows[7]));
    EXPECT_EQ(c.camp.state, 0);
}

// K6: the battle set-up the disc gives the leader has the camp menu's HP.
TEST_F(SmokeFinalCampSession, ScratchBattleSetUpMatchesTheCampMenu) {
    open(test_support::session_floor_room(4));
    SmokeContext& c = *context;
    // A single foe stands in the middle slot.
    c.scripted_enemy_ids = {0xFFFF, 0xFFFF, test_support::world_encounter_foe, 0xFFFF, 0xFFFF};
    for (const std::uint8_t level : {0, 2}) {
        c.events.leader_level = level;
        c.run.ops.procedure("scratch battle set-up");
        ASSERT_TRUE(c.scratch_setup);
        EXPECT_EQ(c.run.ops.read(SmokeValue::scratch_setup_max_hp, 0), leader_max_hp(c.camp)) << int{level};
    }
}

// K9 names its values between texts and ends its line without a flush.
TEST_F(SmokeFinalCampSession, CampLinePrintsHpKitsAndDurability) {
    open(test_support::session_floor_room(4));
    SmokeContext& c = *context;
    c.frame.inventory.counts[852] = 8;
    c.frame.inventory.counts[877] = 3;
    c.events.leader_level = 1;
    ::testing::internal::CaptureStdout();
    c.run.ops.procedure("camp line");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Camp HP " + std::to_string(leader_max_hp(c.camp)) + " Repair 8 Med 3 Durability 1\n");
}

// J1 to J3: the section follows the walker over x = 600 and back, and the
// chests opened stay open.
TEST_F(SmokeFinalCampSession, TheWorldSectionChangesAtTheSeamAndBack) {
    Session& s = open(camp_world_section(14));
    SmokeContext& c = *context;
    std::vector<std::int32_t> sections;
    s.scene.load_overworld = [&sections](const std::filesystem::path&, const std::filesystem::path&,
                                         std::int32_t section, std::uint32_t) {
        sections.push_back(section);
        return camp_world_section(section);
    };
    s.events.progress.stage = 6;
    s.events.vars[6] = 6;
    for (const std::uint32_t chest : {2415u, 2416u, 2417u}) set_flag(c.frame.inventory, chest);
    c.walker.x = 100;
    c.walker.z = 100;
    const Walker before = c.walker;

    const std::span<const StepRow> rows = smoke_seam_table().rows;
    EXPECT_NO_THROW(run_step_rows(c.run, rows.first(3)));
    EXPECT_EQ(sections, (std::vector<std::int32_t>{15, 14}));
    EXPECT_EQ(s.room.variant, 14);
    ASSERT_TRUE(c.seam_walker);
    EXPECT_EQ(c.seam_walker->x, before.x);
    for (const std::uint32_t chest : {2415u, 2416u, 2417u}) EXPECT_TRUE(has_flag(c.frame.inventory, chest));

    // Off the floor the seam's first row fails.
    test_support::WalkRoomBuilder small;
    small.room_id(4).arrival({10, 0, 10}).square_floor(0, 0, 20, 20, 0, 7);
    open(small.room());
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { run_step_rows(context->run, rows.first(1)); },
                                                         "World seam has no floor"));
}

// J4: from the walker kept before the seam to trigger 3523, whose door
// leads into Khoros 01 (room 1); the chests opened stay open through it.
TEST_F(SmokeFinalCampSession, TheWalkBackIntoKhorosKeepsTheChests) {
    field::Room world = camp_world_section(14);
    test_support::WalkRoomBuilder door;
    door.trigger_triangle({280, 0, 1140}, {300, 0, 1140}, {290, 0, 1160}, 3523);
    world.trigger_triangles = door.room().trigger_triangles;
    world.exits = {{3523, 1, 5}};
    Session& s = open(world);
    SmokeContext& c = *context;
    std::vector<std::uint32_t> rooms;
    s.scene.load_room = [&rooms](const std::filesystem::path&, const std::filesystem::path&,
                                 field::Arrival arrival, bool, std::uint32_t, std::uint32_t, std::uint32_t,
                                 bool) {
        rooms.push_back(arrival.room);
        return test_support::session_floor_room(arrival.room);
    };
    s.scene.load_overworld = [](const std::filesystem::path&, const std::filesystem::path&,
                                std::int32_t section, std::uint32_t) { return camp_world_section(section); };
    s.events.progress.stage = 6;
    s.events.vars[6] = 6;
    for (const std::uint32_t chest : {2415u, 2416u, 2417u}) set_flag(c.frame.inventory, chest);
    c.walker.x = 290;
    c.walker.z = 1050;
    ASSERT_TRUE(move_walker(c.walker, 0, 0));
    c.seam_walker = c.walker;
    c.walker.x = 598;  // where the seam left it

    EXPECT_NO_THROW(run_step_row(c.run, final_camp_row(smoke_seam_table(), 4)));
    EXPECT_EQ(rooms, std::vector<std::uint32_t>{1});
    EXPECT_EQ(s.room.room_id, 1u);
    for (const std::uint32_t chest : {2415u, 2416u, 2417u}) EXPECT_TRUE(has_flag(c.frame.inventory, chest));

    // Without the kept walker the row cannot start.
    c.seam_walker.reset();
    EXPECT_THROW(run_step_row(c.run, final_camp_row(smoke_seam_table(), 4)), std::logic_error);
}

// L: the off-floor record is written, refused by a walker and replaced by
// the save key's; the last frame shows the notice.
TEST_F(SmokeFinalCampSession, TheEndTestsTheFloorAndTheSaveKey) {
    struct Case {
        const char* name;
        field::Room room;
        bool message;
        std::string error;
    };
    test_support::WalkRoomBuilder wide;
    wide.room_id(4).arrival({0, 0, 0}).square_floor(-2000, -2000, 2000, 2000, 0, 7);
    const std::vector<Case> cases = {
        {"world map", test_support::session_floor_room(4), false, ""},
        {"floor under the shifted record", wide.room(), false, "Checkpoint floor test failed"},
        {"a page holds the keys", test_support::session_floor_room(4), true,
         "F5 did not display checkpoint status"},
        {"an inn's town, where F5 does not save", test_support::session_floor_room(17501), false,
         "Checkpoint state changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(c.room);
        saveable(s);
        std::filesystem::remove(fixture.storage.path);
        if (c.message) {
            EventRecord page;
            page.pages = {"A page."};
            s.message = page;
        }
        const ResumeRecord v = fresh_record(*context);
        if (c.error.empty()) {
            EXPECT_NO_THROW(smoke_camp_end(*context));
            const std::optional<ResumeRecord> saved = stored();
            ASSERT_TRUE(saved);
            EXPECT_TRUE(resume_equal(*saved, v));
            EXPECT_EQ(s.values.toast.text, "Game saved.");
            EXPECT_GT(s.values.toast.expiry, SDL_GetTicks64());
            EXPECT_TRUE(s.frame.pending_screenshot.empty());
        } else {
            EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { smoke_camp_end(*context); }, c.error));
        }
        if (c.error == "Checkpoint floor test failed") {
            EXPECT_FALSE(stored());
        } else if (!c.error.empty()) {
            // The shifted record was written and stays where F5 did not save.
            const std::optional<ResumeRecord> saved = stored();
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->x, v.x + 1000);
        }
    }
}

// Pictures are written to the working folder: a scratch one for the test.
struct CampPictureFolder {
    test_support::TempDir folder;
    std::filesystem::path previous = std::filesystem::current_path();
    CampPictureFolder() { std::filesystem::current_path(folder.path()); }
    ~CampPictureFolder() { std::filesystem::current_path(previous); }
    CampPictureFolder(const CampPictureFolder&) = delete;
    CampPictureFolder& operator=(const CampPictureFolder&) = delete;
};

// With pictures on, the last frame is saved as "orbit.bmp".
TEST_F(SmokeFinalCampSession, TheLastFrameIsTheOrbitPicture) {
    const CampPictureFolder pictures;
    saveable(open(test_support::session_floor_room(4)));
    context->run.shots = true;
    EXPECT_NO_THROW(smoke_camp_end(*context));
    EXPECT_TRUE(std::filesystem::exists(pictures.folder / "orbit.bmp"));
    EXPECT_TRUE(context->frame.pending_screenshot.empty());
}

// L5: the last frame is drawn with the save key's notice: its picture is
// the frame with the notice and not the same frame without it.
TEST_F(SmokeFinalCampSession, TheLastFrameShowsTheSaveKeysNotice) {
    const CampPictureFolder pictures;
    Session& s = open(test_support::session_floor_room(4));
    saveable(s);
    s.scene.screenshots = true;
    context->run.shots = true;
    ASSERT_NO_THROW(smoke_camp_end(*context));
    // Drawn again with no time passing, each way; the notice held up however
    // slowly the test runs.
    s.values.toast.expiry = std::numeric_limits<std::uint64_t>::max();
    smoke_frame_step(s, "notice.bmp", 0.0f, FrameRecord::none, true);
    smoke_frame_step(s, "plain.bmp", 0.0f, FrameRecord::none, false);
    const auto bytes = [&](const char* name) {
        return test_support::read_file(pictures.folder.path() / name);
    };
    EXPECT_TRUE(bytes("orbit.bmp") == bytes("notice.bmp"));
    EXPECT_FALSE(bytes("orbit.bmp") == bytes("plain.bmp"));
}

}  // namespace
