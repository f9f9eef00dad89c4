#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "battle/battle_scene.hpp"
#include "field/room.hpp"
#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "menus/party.hpp"
#include "self_test/self_test.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/step_engine.hpp"
#include "self_test/walk_iluin_steps.hpp"
#include "self_test/walk_mining_steps.hpp"
#include "self_test/walkthrough.hpp"
#include "session/battle_start.hpp"
#include "session/session.hpp"
#include "story/story_steps.hpp"
#include "support/battle_hud_fixture.hpp"
#include "support/battle_scene_fixture.hpp"
#include "support/expect_error.hpp"
#include "support/room_builder.hpp"
#include "support/session_fixture.hpp"
#include "support/smoke_recorder.hpp"
#include "support/story_file_builder.hpp"

namespace {

// Rows `first` to `last` of a table played alone with every check holding:
// what they drove, then their lines.
std::vector<std::string> iluin_rows_log(const SmokeTable& table, std::int32_t first, std::int32_t last) {
    const auto begin = static_cast<std::size_t>(first - 1);
    const std::span<const StepRow> rows =
        table.rows.subspan(begin, static_cast<std::size_t>(last - first + 1));
    test_support::SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r), false};
    test_support::plan_answers(r, rows);
    run_step_rows(run, rows);
    std::vector<std::string> log = r.log;
    for (const std::string& line : r.lines) log.push_back("line " + line);
    return log;
}

// Rows whose order the passes, repeats and procedures shape, against what
// their drives say.
TEST(WalkIluin, HandPickedRowsDriveInTheirOrder) {
    using Log = std::vector<std::string>;
    const std::string frame = "frame '' 0.016666668 none";
    const std::string up = "key 1073741906";
    const std::string down = "key 1073741905";
    const Log halloway_pass[2] = {
        {"import stage 1", "overworld 3535", "answer 0", "gate 3535 17531", frame, "gate 3535 4",
         "round trip", "gate 3535 17531"},
        {"import stage 1", "overworld 3535", "answer 1", "gate 3535 17531", frame, "gate 3535 4",
         "round trip", "gate 3535 17531"},
    };
    Log halloway = {"progress"};
    for (const Log& pass : halloway_pass) halloway.insert(halloway.end(), pass.begin(), pass.end());
    halloway.insert(halloway.end(), {"line Port Halloway gate 0 0", "line Port Halloway gate 1 0"});

    const Log supply_visit = {"gate 2843 17607", "procedure Jorvo supplies check", "gate 2843 17615"};
    Log supplies = {"overworld 3536",  "gate 3536 17569", "gate 3565 17571",
                    "gate 2829 17611", "gate 2840 17615", "procedure Jorvo supplies expected"};
    for (int visit = 0; visit < 2; ++visit)
        supplies.insert(supplies.end(), supply_visit.begin(), supply_visit.end());

    const Log turn_keys = {"procedure battle frame 0.2 s", "key 13", "key 13", "key 13"};
    Log iluin_turn = turn_keys;
    iluin_turn.insert(iluin_turn.end(), turn_keys.begin(), turn_keys.end());
    iluin_turn.push_back("procedure battle frame 0.2 s");

    Log lissel = {"gate 3066 18179",          "gate 3512 4", "overworld 3513", "gate 3513 18183",
                  "procedure Lissel start",   "answer 0",    "arena 1462",     "round trip",
                  "procedure Lissel restart", "answer 1",    "arena 1462",     "round trip"};
    Log dn10;
    for (const int battle : {1463, 1464, 1465, 1466, 1467})
        dn10.insert(dn10.end(), {"procedure DN10 kits", "arena " + std::to_string(battle)});

    struct Case {
        SmokeTable table;
        std::int32_t first;
        std::int32_t last;
        Log expected;
    };
    const Case cases[] = {
        {smoke_iluin_table(),
         3,
         4,
         {"key 109", "frame '' 0 none", "menu cursor 3", "key 13", up, "frame '' 0 none", "key 109",
          "close menu", "procedure Iluin battle start"}},
        {smoke_iluin_table(), 5, 5, iluin_turn},
        {smoke_iluin_table(),
         11,
         12,
         {"overworld 3536", "answer 1", "gate 3536 4", "answer 0", "gate 3536 18197"}},
        {smoke_iluin_table(), 30, 32, halloway},
        {smoke_iluin_table(),
         46,
         46,
         {frame, "procedure Pirate preparation", "gate 3678 18027", "arena 1353", "gate 3678 18025",
          "gate 3679 18029", "gate 3680 18031", "arena 1354", "face 2709"}},
        {smoke_iluin_table(), 58, 58, supplies},
        {smoke_khoros02_table(), 19, 19, dn10},
        {smoke_khoros02_table(), 21, 22, lissel},
        {smoke_khoros02_table(),
         24,
         27,
         {"menu cursor 4", "key 109", "key 13", up, "frame '' 0 none", "key 13", "round trip",
          "import checkpoint", "frame '' 0 none", "menu cursor 3", "key 13", up, "frame '' 0 none", "key 109",
          "close menu", "gate 3067 18181"}},
        {smoke_khoros02_table(),
         30,
         31,
         {"menu cursor 4", "key 109", "key 13", down, down, "key 13", "key 109", "close menu",
          "gate 3067 18183", "gate 3513 4", "round trip"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.table.name << " rows " << c.first << " to " << c.last);
        EXPECT_EQ(iluin_rows_log(c.table, c.first, c.last), c.expected);
    }
}

// The leash test on the world map at stage 29: a walker on a floor all
// round reaches the leash on its first heading and the scene moves the story
// on; a leash wider than 100 lets it stop too far from the reference point;
// a floor too small to leave fails the recruitment.
class WalkIluinLeash : public test_support::OnSessionDisc {
  protected:
    test_support::SessionFixture fixture;
    std::int32_t scenes = 0;

    // A square floor round the start; `west_lane` adds a lane 4 wide from it
    // to 80 along -x, the only way out.
    Session& open(float floor_half, std::uint8_t radius, bool west_lane = false) {
        test_support::WalkRoomBuilder builder;
        builder.room_id(4)
            .arrival({10, 0, 5})
            .square_floor(10 - floor_half, 5 - floor_half, 10 + floor_half, 5 + floor_half, 0, 7);
        if (west_lane) builder.square_floor(-70, 3, 10, 7, 0, 7);
        field::Room room = builder.room();
        room.landmark = {10, 3, 5};
        Session& s = fixture.open(fixture.start(disc_archive()), std::move(room));
        s.events.progress.stage = 29;
        s.events.vars[6] = 29;
        std::vector<CheckTable> wanted;
        for (const CheckTable& table : story_check_tables_6_59())
            if (table.step == "read_event_constant" || table.step == "story_step_29") wanted.push_back(table);
        test_support::StoryFileBuilder event_file(wanted);
        event_file.set(17133, 1, 646, radius);
        event_file.set(17133, 2, 4395, 30);
        s.dialogue.event_data = event_file.file(17133);
        s.leash_radius = radius;
        s.story.play_dialogue = [this](StoryContext&, std::int32_t, std::int32_t first, std::int32_t,
                                       BattleScene*) { scenes += first == 295 ? 1 : 0; };
        return s;
    }
};

TEST_F(WalkIluinLeash, TheFirstHeadingThatReachesTheLeashEndsTheTest) {
    struct Case {
        float floor_half;
        std::uint8_t radius;
        const char* error;  // none: the test passes
        std::int32_t scenes;
    };
    for (const Case c : {Case{150, 60, nullptr, 1}, Case{150, 120, "World limit rollback", 1},
                         Case{2, 60, "Iluin recruitment", 0}}) {
        SCOPED_TRACE(testing::Message() << "floor " << c.floor_half << " radius " << int{c.radius});
        scenes = 0;
        Session& s = open(c.floor_half, c.radius);
        SmokeContext context(s);
        if (c.error == nullptr) {
            smoke_leash_test(context);
            EXPECT_EQ(s.events.progress.stage, 30);
            EXPECT_EQ(s.walker.moved, 0);
            EXPECT_LE(std::hypot(s.walker.x - 10, s.walker.z - 5), 60.0f);
        } else {
            EXPECT_TRUE(
                test_support::raises<std::runtime_error>([&] { smoke_leash_test(context); }, c.error));
        }
        EXPECT_EQ(scenes, c.scenes);
    }
}

// The Iluin table's procedures on a live session: rooms built in memory,
// rooms loaded through the scene's loader replaced by in-memory ones.
class WalkIluinProcedures : public test_support::OnSessionDisc {
  protected:
    test_support::SessionFixture fixture;

    // A floor from x = -10 to `floor_end` (z -10 to 10), the arrival at the
    // origin, and trigger `trigger` over x 5 to 10 when it is not 0.
    Session& open(float floor_end, std::uint32_t trigger, std::uint32_t room_id = 18199) {
        test_support::WalkRoomBuilder builder;
        builder.room_id(room_id).arrival({0, 0, 0}).square_floor(-10, -10, floor_end, 10, 0);
        if (trigger != 0) {
            builder.trigger_triangle({5, 0, -10}, {10, 0, -10}, {10, 0, 10}, trigger)
                .trigger_triangle({5, 0, -10}, {10, 0, 10}, {5, 0, 10}, trigger);
        }
        return fixture.open(fixture.start(disc_archive()), builder.room());
    }
};

// Moves while the walker is not in the trigger and the move succeeds, at
// most the limit: the count is of moves made.
TEST_F(WalkIluinProcedures, WalkToTriggerCountsTheMovesItMade) {
    struct Case {
        const char* name;
        float start_x;
        std::uint32_t trigger;
        std::int32_t limit;
        std::int32_t moves;
        float end_x;
    };
    const Case cases[] = {
        {"reaches the trigger", 0, 1523, 600, 20, 5},
        {"stops at the limit", 0, 1523, 12, 12, 3},
        {"stops at the floor's end", 0, 9999, 600, 40, 10},
        {"already inside", 6, 1523, 600, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(10, 1523);
        SmokeContext context(s);
        s.walker.x = c.start_x;
        EXPECT_EQ(smoke_walk_to_trigger(context, 0.25f, 0, c.trigger, c.limit), c.moves);
        EXPECT_EQ(s.walker.x, c.end_x);
    }
}

// A walk into a scene that ends short of its trigger fails with its row's
// text and the moves it made, which its line prints; the guardians' walk
// starts from the room's arrival.
TEST_F(WalkIluinProcedures, AWalkThatEndsShortNamesItsMoves) {
    struct Case {
        std::string_view procedure;
        std::int32_t slot;
        std::int32_t moves;
        const char* error;
    };
    const Case cases[] = {
        {jorvo_transfer_procedure, transfer_moves_slot, 40, "Jorvo transfer 40"},
        {guardian_contact_procedure, guardian_moves_slot, 20, "Guardian contact 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Session& s = open(5, 0);
        SmokeContext context(s);
        s.walker.x = -5;
        EXPECT_TRUE(test_support::raises<std::runtime_error>(
            [&] { run_smoke_procedure(context, c.procedure); }, c.error));
        EXPECT_EQ(context.run.noted.at(static_cast<std::size_t>(c.slot)), c.moves);
    }
}

// The DN13 audit loads each of the 31 rooms at marker 0 and, for each gate
// into another DN13 room, that room at the gate's marker; gates out of the
// area are neither loaded nor counted.
TEST_F(WalkIluinProcedures, DN13AuditCountsOnlyLinksInsideTheArea) {
    Session& s = open(10, 0);
    std::vector<std::string> loads;
    s.scene.load_room = [&loads](const std::filesystem::path&, const std::filesystem::path&,
                                 field::Arrival at, bool passed, std::uint32_t, std::uint32_t, std::uint32_t,
                                 bool) {
        loads.push_back(std::to_string(at.room) + "@" + std::to_string(at.marker) +
                        (passed ? "" : " not passed"));
        test_support::WalkRoomBuilder builder;
        builder.room_id(at.room).arrival({0, 0, 0}).square_floor(-10, -10, 10, 10, 0);
        field::Room room = builder.room();
        if (at.room == 18197) room.exits = {{3072, 18199, 7}, {3078, 17569, 2}, {3518, 4, 3}};
        if (at.room == 18257) room.exits = {{1, 18255, 9}};
        return room;
    };
    SmokeContext context(s);
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { run_smoke_procedure(context, dn13_audit_procedure); }, "DN13 dnLinks 2"));
    EXPECT_EQ(context.run.noted.at(dn13_links_slot), 2);

    std::vector<std::string> expected = {"18197@0", "18199@7"};
    for (std::uint32_t q = 18199; q <= 18257; q += 2) expected.push_back(std::to_string(q) + "@0");
    expected.push_back("18255@9");
    EXPECT_EQ(loads, expected);
}

// Jorvo's supplies: 50 of item 902 and one each of 892 and 936, none past
// 99; the check holds only on exactly those counts.
TEST_F(WalkIluinProcedures, JorvoSuppliesExpectTheirGiftCappedAt99) {
    Session& s = open(10, 0, 17615);
    SmokeContext context(s);
    auto& counts = context.frame.inventory.counts;
    counts[902] = 60;
    counts[892] = 99;
    counts[936] = 0;
    counts[852] = 7;
    run_smoke_procedure(context, jorvo_supplies_expected_procedure);
    auto given = counts;
    given[902] = 99;
    given[936] = 1;
    EXPECT_EQ(context.supply_counts, given);

    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { run_smoke_procedure(context, jorvo_supplies_check_procedure); }, "Jorvo supplies"));
    counts = given;
    EXPECT_NO_THROW(run_smoke_procedure(context, jorvo_supplies_check_procedure));
}

// The pirate base is fought at level 8 all round with 80 Repair Kits, which
// the item list shows.
TEST_F(WalkIluinProcedures, PiratePreparationSetsLevelsAndKits) {
    Session& s = open(10, 0, 18025);
    SmokeContext context(s);
    run_smoke_procedure(context, pirate_preparation_procedure);
    EXPECT_EQ(context.events.leader_level, 8);
    EXPECT_EQ(context.events.progress.guest_b.level, 8);
    EXPECT_EQ(context.events.progress.member2.level, 8);
    EXPECT_EQ(context.events.progress.guest_a.level, 0);
    EXPECT_EQ(context.frame.inventory.counts[852], 80);
    EXPECT_NE(std::ranges::find(context.camp.items, 852u), context.camp.items.end());
}

// The Durnhelm kit repair uses one Repair Kit on each member below its
// maximum through the item menu, and touches nothing for a member at full.
TEST_F(WalkIluinProcedures, DurnhelmKitRepairMendsOnlyTheHurt) {
    struct Case {
        const char* name;
        std::int32_t leader_short;
        std::int32_t drusk_short;
        std::uint8_t kits;
        const char* error;
    };
    const Case cases[] = {
        {"leader hurt", 40, 0, 3, nullptr},
        {"Drusk hurt", 0, 40, 3, nullptr},
        {"both at full, no kits", 0, 0, 0, nullptr},
        {"Drusk hurt, no kits", 0, 40, 0, "Durnhelm kit shortage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(10, 0, 18197);
        SmokeContext context(s);
        ProgressBlock& p = context.events.progress;
        p.stage = 31;
        p.party_mode = 2;
        p.member2.level = 5;
        context.events.leader_level = 5;
        context.frame.inventory.counts[852] = c.kits;
        context.frame.inventory.counts[858] = 2;
        sync_inventory_list(context.camp);
        const std::int32_t leader_max = slot_max_hp(context.camp, 0);
        const std::int32_t drusk_max = slot_max_hp(context.camp, 1);
        ASSERT_GT(leader_max, c.leader_short);
        ASSERT_GT(drusk_max, c.drusk_short);
        p.leader_hp = static_cast<std::uint16_t>(leader_max - c.leader_short);
        p.member2.hp = static_cast<std::uint16_t>(drusk_max - c.drusk_short);
        const auto play = [&] { run_smoke_procedure(context, durnhelm_kit_repair_procedure); };
        if (c.error != nullptr) {
            EXPECT_TRUE(test_support::raises<std::runtime_error>(play, c.error));
            continue;
        }
        play();
        const bool used = c.leader_short + c.drusk_short > 0;
        EXPECT_EQ(context.frame.inventory.counts[852], used ? c.kits - 1 : c.kits);
        EXPECT_EQ(context.frame.inventory.counts[858], 2);
        EXPECT_GT(slot_hp(context.camp, 0), leader_max - c.leader_short - (c.leader_short > 0 ? 0 : 1));
        EXPECT_GT(slot_hp(context.camp, 1), drusk_max - c.drusk_short - (c.drusk_short > 0 ? 0 : 1));
        EXPECT_EQ(context.camp.state, 0);
    }
}

// Rows 5 to 7 on a live three-pilot battle: the leader and the second
// member order their first weapons, the guest's cannon is refused for want
// of EN and its second weapon is ordered instead. The guest chose last, so
// its order is the turn's first command; the leader's stays stored and has
// no say in row 7.
class WalkIluinBattle : public test_support::OnSessionDisc {
  protected:
    test_support::SessionFixture fixture;
};

TEST_F(WalkIluinBattle, TheMachineGunOrderIsTheGuests) {
    struct Case {
        const char* name;
        std::uint16_t leader_item;
        std::uint16_t guest_second_item;
        const char* error;  // none: the rows pass
    };
    for (const Case c : {Case{"the guest orders 478", 609, 478, nullptr},
                         Case{"only the leader orders 478", 478, 480, "Iluin machine gun order"}}) {
        SCOPED_TRACE(c.name);
        SessionStart start = fixture.start(disc_archive());
        start.self_test = true;
        Session& s = fixture.open(std::move(start), test_support::session_floor_room(4));
        s.events.queue.clear();
        SmokeContext context(s);
        s.frame.battle_hud =
            std::make_unique<BattleHudTextures>(test_support::battle_hud_fixture(fixture.sdl()));

        field::BattleSetup setup = test_support::party_setup();
        setup.weapons[static_cast<std::size_t>(setup.weapon_lists[0][0])].item = c.leader_item;
        constexpr std::size_t guest_first = 14;
        const std::array<std::uint16_t, 3> guest_items{609, c.guest_second_item, 457};
        for (std::size_t i = 0; i < guest_items.size(); ++i) {
            setup.weapons[guest_first + i] = setup.weapons[guest_first];
            setup.weapons[guest_first + i].item = guest_items[i];
            setup.weapons[guest_first + i].en_cost = 0;
        }
        setup.weapons[guest_first + 2].en_cost = 3;
        setup.weapon_counts[2] = 3;
        setup.guest.en = 2;
        s.battle_setup = setup;
        start_battle_scene(s);
        EventRecord request;
        request.is_battle = true;
        request.battle_scene = &s.battle;
        s.events.queue.push_back(request);

        const std::span<const StepRow> rows = smoke_iluin_table().rows.subspan(4, 3);
        std::string error;
        try {
            run_step_rows(context.run, rows);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error == nullptr ? "" : c.error);
        // Both ways the turn was chosen in full: the leader's order stored
        // first, the guest's the one still pending.
        EXPECT_EQ(s.battle.phase, 3);
        EXPECT_EQ(s.battle.stored[0].item, c.leader_item);
        EXPECT_EQ(s.battle.pending_command.actor, 2);
        EXPECT_EQ(s.battle.pending_command.item, c.guest_second_item);
    }
}

// Headings are tried in order from 0 (+z): heading 0 meets the square's
// edge head on and goes nowhere; heading 1 leans west, slides along the
// square's north edge into the lane and keeps to its north side up to the
// leash. Taken the other way round, the first heading out would be 7, along
// the lane's south side.
TEST_F(WalkIluinLeash, HeadingsAreTriedFromZeroUpward) {
    Session& s = open(1, 60, true);
    SmokeContext context(s);
    smoke_leash_test(context);
    EXPECT_EQ(scenes, 1);
    EXPECT_EQ(s.events.progress.stage, 30);
    EXPECT_LT(s.walker.x, -40);
    EXPECT_GT(s.walker.z, 6);
}

// The release reads the checkpoint back into the session and takes one
// running step from where it stood: at stage 30 the step walks on, and the
// row's checks get Jorvo's experience and Iluin's hit points of that
// checkpoint; a checkpoint still at stage 29 on the leash's edge runs the
// leash's scene instead, and no checkpoint at all fails too.
TEST_F(WalkIluinLeash, TheReleaseWalksOnFromTheCheckpoint) {
    Session& s = open(150, 60);
    SmokeContext context(s);
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { run_smoke_procedure(context, iluin_release_procedure); }, "Iluin release"));

    struct Case {
        std::uint16_t stage;
        const char* error;
    };
    for (const Case c : {Case{30, nullptr}, Case{29, "Iluin release"}}) {
        SCOPED_TRACE(c.stage);
        scenes = 0;
        ProgressBlock& p = s.events.progress;
        p = ProgressBlock{};
        p.stage = c.stage;
        s.events.vars[6] = c.stage;
        s.events.leader_level = 1;
        p.party_mode = 2;
        p.leader_hp = 100;
        p.stage24_points = 31;
        p.guest_a = {100, 77, 1};
        // Iluin's words are kept from stage 30 on.
        if (c.stage >= 30) p.guest_b = {55, 0, 1};
        s.walker.x = 10 - 59.9f;
        s.walker.camera_yaw = 1.5707964f;  // running along -x, out of the leash
        ASSERT_TRUE(write_checkpoint(fixture.storage, fresh_record(context)));
        p = ProgressBlock{};
        s.walker.x = 10;
        s.walker.camera_yaw = 0;
        const auto release = [&] { run_smoke_procedure(context, iluin_release_procedure); };
        if (c.error != nullptr) {
            EXPECT_TRUE(test_support::raises<std::runtime_error>(release, c.error));
            EXPECT_EQ(scenes, 1);
            continue;
        }
        release();
        EXPECT_EQ(p.stage, 30);
        EXPECT_LT(s.walker.x, 10 - 59.9f);
        EXPECT_EQ(context.run.noted.at(jorvo_exp_slot), 77);
        EXPECT_EQ(context.run.noted.at(iluin_hp_slot), 55);
    }
}

// The circle steps name the circle they wanted; on a room whose circle runs
// no scene they fail with the contact's text and the id.
class WalkCircleSteps : public test_support::OnSessionDisc {
  protected:
    test_support::SessionFixture fixture;
};

TEST_F(WalkCircleSteps, AWrongCircleOrNoSceneFailsWithTheId) {
    struct Case {
        bool stage_step;
        std::int32_t circle;
        const char* error;
    };
    for (const Case c :
         {Case{false, 1924, "Missing palace contact 1923"}, Case{false, 1923, "Palace contact 1923"},
          Case{true, 1766, "DN24 missing trigger"}, Case{true, 1767, "DN24 scene return 1767"}}) {
        SCOPED_TRACE(c.error);
        field::Room room = test_support::session_floor_room(17515);
        room.event_circle = {30, 0, 40, 5, static_cast<std::uint32_t>(c.circle)};
        Session& s = fixture.open(fixture.start(disc_archive()), std::move(room));
        SmokeContext context(s);
        const auto step = [&] {
            if (c.stage_step)
                smoke_circle_stage(context, c.circle == 1766 ? 1767 : c.circle, 111);
            else
                smoke_circle_scene(context, 1923);
        };
        EXPECT_TRUE(test_support::raises<std::runtime_error>(step, c.error));
        if (c.circle == 1923 || c.circle == 1767) {
            EXPECT_EQ(s.walker.x, 30);
            EXPECT_EQ(s.walker.z, 40);
        }
    }
}

}  // namespace
