#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "menus/camp_menu.hpp"
#include "menus/party.hpp"
#include "menus/save_files.hpp"
#include "render/frame_renderer.hpp"
#include "render/hud_resources.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/step_engine.hpp"
#include "self_test/walk_landing.hpp"
#include "self_test/walk_mining_procedures.hpp"
#include "self_test/walkthrough.hpp"
#include "session/run_session.hpp"
#include "session/session.hpp"
#include "story/event_state.hpp"
#include "support/expect_error.hpp"
#include "support/session_harness.hpp"
#include "support/smoke_checkpoint.hpp"
#include "support/smoke_recorder.hpp"
#include "support/test_disc_suite.hpp"

namespace {

using test_support::SmokeRecorder;

const StepRow& landing_row(std::int32_t number) {
    for (const StepRow& row : smoke_landing_table().rows)
        if (row.number == number) return row;
    throw std::logic_error("no landing row " + std::to_string(number));
}

// The op log of one row played alone, every check holding.
std::vector<std::string> landing_log(std::int32_t number) {
    const StepRow& row = landing_row(number);
    SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r), true};
    test_support::plan_answers(r, std::span<const StepRow>(&row, 1));
    run_step_row(run, row);
    return r.log;
}

// Each ravine room's picture is named for the room its gate leads into.
TEST(SmokeWalkLanding, RavinePicturesNameTheirRooms) {
    std::int32_t ravines = 0;
    for (const StepRow& row : smoke_landing_table().rows) {
        const std::span<const Step> steps = row.steps.list();
        for (std::size_t i = 0; i + 2 < steps.size(); ++i) {
            const auto* line = std::get_if<PrintStep>(&steps[i + 1]);
            if (line == nullptr || line->text != "Ravine room ") continue;
            const auto& g = std::get<GateStep>(steps[i]);
            EXPECT_EQ(std::get<ShotStep>(steps[i + 2]).name, fmt::format("ravine-{}.bmp", g.room))
                << row.number;
            ++ravines;
        }
    }
    EXPECT_EQ(ravines, 12);
}

TEST(SmokeWalkLanding, RavineRoomGoesThroughPrintsAndPictures) {
    constexpr StepRow row{5, {}, ""};
    StepRow ravine = row;
    for (const Step& s : smoke_ravine_room({3667, 18003, "ravine-18003.bmp"}))
        ravine.steps.steps.at(ravine.steps.count++) = s;
    SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r), true};
    r.answers = {18003.0, 12.0};
    run_step_row(run, ravine);
    EXPECT_EQ(r.log,
              (std::vector<std::string>{"gate 3667 18003", "frame 'ravine-18003.bmp' 0.016666668 none"}));
    EXPECT_EQ(r.lines, std::vector<std::string>{"Ravine room 18003 12"});
}

// Both farewell answers from one start: answer 1, then back to R and the
// world map for answer 0.
TEST(SmokeWalkLanding, SkarnFarewellTriesTheSecondAnswerFromTheSameStart) {
    const std::vector<std::string> expected = {
        "progress", "answer 1", "run story", "import stage 1", "overworld 3502", "answer 0", "run story",
    };
    EXPECT_EQ(landing_log(16), expected);
}

TEST(SmokeWalkLanding, TheLastRowRollsBack) {
    EXPECT_EQ(landing_log(64), std::vector<std::string>{"procedure roll-back"});
    EXPECT_EQ(landing_row(64).failure, "");
}

// A save the checkpoint write takes fails the early Jorvo row.
TEST(SmokeWalkLanding, AnAcceptedEarlyJorvoSaveFails) {
    const StepRow& row = landing_row(34);
    for (const bool written : {false, true}) {
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r)};
        r.answers = {written ? 1.0 : 0.0};
        if (written)
            EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { run_step_row(run, row); },
                                                                 "Early Jorvo selection"));
        else
            EXPECT_NO_THROW(run_step_row(run, row));
        EXPECT_EQ(r.log, std::vector<std::string>{"save with guest 5"});
    }
}

TEST(SmokeWalkLanding, ChestIdsAreTwoThousandTo2689) {
    struct Case {
        std::uint32_t id;
        bool chest;
    };
    constexpr Case cases[] = {{0, false},    {1999, false}, {2000, true},        {2689, true},
                              {2690, false}, {2706, false}, {0xFFFFFFFFu, false}};
    for (const Case& c : cases) EXPECT_EQ(is_chest_id(c.id), c.chest) << c.id;
}

class SmokeRollBack : public test_support::OnTestDisc<> {
  protected:
    void SetUp() override {
        harness = std::make_unique<test_support::SessionHarness>(disc_archive());
        // A checkpoint of the test disc's first room, with the camera a save
        // takes.
        ResumeRecord start = test_support::load_run_checkpoint(1, 1, 1);
        start.camera_pitch = -0.5f;
        start.camera_distance = 30;
        start.camera_follow = 1;
        session = open_session(harness->start(start, true, {}, start.name), harness->storage);
        ASSERT_TRUE(session);
        context = std::make_unique<SmokeContext>(*session);
        context->run.ops.return_to_overworld = [this](std::int32_t marker) {
            overworld_markers.push_back(marker);
            stage_at_overworld = session->events.progress.stage;
        };
    }

    std::unique_ptr<test_support::SessionHarness> harness;
    std::unique_ptr<Session> session;
    std::unique_ptr<SmokeContext> context;
    std::vector<std::int32_t> overworld_markers;
    std::uint16_t stage_at_overworld = 0;
};

// What the Veloria return and Fort Vessin set aside comes back exactly, over
// whatever the rest of the walkthrough left.
TEST_F(SmokeRollBack, PutsBackWhatTheWalkthroughKept) {
    SmokeContext& c = *context;
    ResumeRecord kept = fresh_record(c);
    kept.progress.stage = 15;
    kept.progress.money = 4321;
    kept.progress.member2 = {77, 120, 2};
    kept.progress.guest_f.level = 3;
    kept.inventory.counts[932] = 1;
    kept.inventory.counts[477] = 2;
    ASSERT_TRUE(open_chest(kept.inventory, 2155, 477, 1));
    c.veloria_record = kept;
    // The kept list in an order of its own, 932 among it.
    std::vector<std::uint32_t> owned;
    for (std::uint32_t item = 982; item > 0; --item)
        if (kept.inventory.counts[item] != 0) owned.push_back(item);
    c.veloria_inventory_ids = owned;
    c.vessin_leader_level = 3;
    c.vessin_animation_clock = 1234.5;
    c.vessin_field_hud = std::make_unique<HudResources>();
    c.vessin_field_hud->overlay_phase = 2;
    const HudResources* kept_hud = c.vessin_field_hud.get();

    // Where the landing leaves the session.
    session->events.progress.stage = 156;
    session->events.progress.money = 99;
    session->events.vars[6] = 156;
    session->events.leader_level = 8;
    session->frame.animation_clock = 50;
    session->frame.object_anim_id = 2310;
    session->frame.field_hud = std::make_unique<HudResources>();
    session->frame.inventory.counts[510] = 1;
    session->frame.inventory.counts[932] = 1;
    c.camp.items = {510, 852};

    smoke_roll_back(c);

    EXPECT_EQ(overworld_markers, std::vector<std::int32_t>{3534});
    // The world map is entered first, before anything is put back.
    EXPECT_EQ(stage_at_overworld, 156);
    ProgressBlock progress = kept.progress;
    progress.stage = 6;
    EXPECT_EQ(progress_bytes(session->events.progress), progress_bytes(progress));
    EXPECT_EQ(session->events.vars[6], 6);
    InventoryBlock inventory = kept.inventory;
    inventory.counts[932] = 0;
    EXPECT_EQ(session->frame.inventory, inventory);
    std::vector<std::uint32_t> listed = owned;
    std::erase(listed, 932u);
    EXPECT_EQ(c.camp.items, listed);
    EXPECT_EQ(session->events.leader_level, 3);
    EXPECT_EQ(session->frame.animation_clock, 1234.5);
    EXPECT_EQ(session->frame.field_hud.get(), kept_hud);
    EXPECT_FALSE(c.vessin_field_hud);
    EXPECT_EQ(session->frame.object_anim_id, 0);
}

TEST_F(SmokeRollBack, NeedsTheKeptRecord) {
    EXPECT_THROW(smoke_roll_back(*context), std::logic_error);
    EXPECT_TRUE(overworld_markers.empty());
}

// The values the landing's rows read and set, on a live session.
TEST_F(SmokeRollBack, LandingValuesReadAndSetTheLiveSession) {
    const SmokeOps& ops = context->run.ops;
    field::Room& room = session->room;
    room.placements.resize(2);
    room.placements[0].id = 2713;
    room.arrival_markers = {{4760, 12.5f, 0, -3.25f, 0}, {4760, 1, 0, 1, 0}};
    EXPECT_EQ(ops.read(SmokeValue::placed_objects, 0), 2);
    EXPECT_EQ(ops.read(SmokeValue::placed_object_id, 0), 2713);
    EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { ops.read(SmokeValue::placed_object_id, 2); },
                                                        "invalid vector subscript"));
    EXPECT_EQ(ops.read(SmokeValue::marker_x, 4760), 12.5);
    EXPECT_EQ(ops.read(SmokeValue::marker_z, 4760), -3.25);
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { ops.read(SmokeValue::marker_x, 4756); },
                                                         "Missing Scripttf marker 4756"));

    ops.write(SmokeValue::progress_word, 84, 8);
    EXPECT_EQ(session->events.progress.guest_f.level, 8);
    ops.write(SmokeValue::money, 0, 9);
    EXPECT_EQ(ops.read(SmokeValue::money, 0), 9);
    session->events.vars[32] = 2;
    EXPECT_EQ(ops.read(SmokeValue::script_variable, 32), 2);

    session->battle_setup.guest.id = 6;
    session->battle_setup.guest_parts = {3, 198, 224, 126, 130, 42};
    session->battle_setup.weapons[14].item = 614;
    EXPECT_EQ(ops.read(SmokeValue::guest_character, 0), 6);
    EXPECT_EQ(ops.read(SmokeValue::guest_stat_word, 5), 42);
    EXPECT_EQ(ops.read(SmokeValue::weapon_list_item, 14), 614);
    EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { ops.read(SmokeValue::guest_stat_word, 6); },
                                                        "invalid array<T, N> subscript"));

    context->run.kept[1] = session->events.progress;
    EXPECT_EQ(ops.read(SmokeValue::progress_matches_kept, 1), 1);
    session->events.progress.money = 10;
    EXPECT_EQ(ops.read(SmokeValue::progress_matches_kept, 1), 0);
}

// A record the checkpoint write refuses leaves the stored one as it was.
TEST_F(SmokeRollBack, AnEarlyGuestFiveIsNotSaved) {
    const SmokeOps& ops = context->run.ops;
    ASSERT_TRUE(ops.save_with_guest(0));
    std::string why;
    const std::optional<ResumeRecord> before = read_checkpoint(harness->storage, why);
    ASSERT_TRUE(before) << why;
    EXPECT_FALSE(ops.save_with_guest(5));
    const std::optional<ResumeRecord> after = read_checkpoint(harness->storage, why);
    ASSERT_TRUE(after) << why;
    EXPECT_TRUE(resume_equal(*before, *after));
}

// Row 57 stands one unit outside the circle; row 37 holds Jorvo's HP to
// what was stored for him.
TEST_F(SmokeRollBack, ContactRangeAndRejoinedHp) {
    session->room.event_circle = {10, 2, -4, 5, 1600};
    session->walker.x = session->walker.z = 0;
    context->current_trigger = 3506;
    smoke_stand_outside_circle(*context);
    EXPECT_EQ(session->walker.x, 4);
    EXPECT_EQ(session->walker.y, 2);
    EXPECT_EQ(session->walker.z, -4);
    EXPECT_EQ(context->current_trigger, 0);

    ProgressBlock& p = session->events.progress;
    p.guest_id = 5;
    p.guest_a.hp = 1;
    EXPECT_NO_THROW(smoke_check_rejoined_hp(*context));
    // A stored HP above his maximum shows as the maximum, and passes.
    p.guest_a.hp = 60000;
    ASSERT_LT(slot_max_hp(context->camp, 2), 60000);
    EXPECT_NO_THROW(smoke_check_rejoined_hp(*context));
    p.guest_a.hp = 1;
    p.guest_id = 3;
    p.guest_e = {2, 0, 1};
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { smoke_check_rejoined_hp(*context); },
                                                         "Jorvo roster save"));
}

// Leaving the inn puts S back as it was, without an import: an inn that
// marked the stay paid (script variable 32 at 2) must still fail the row,
// where an import at stage 142 would have set the variable to 1.
TEST_F(SmokeRollBack, DurnhelmCancelSeesWhatTheInnLeft) {
    ProgressBlock kept = session->events.progress;
    kept.stage = 142;
    kept.money = 77;
    context->run.kept[1] = kept;
    const StepRow& row = landing_row(28);
    StepRow after_leaving{row.number, {}, row.failure};
    for (const Step& s : row.steps.list().subspan(1))
        after_leaving.steps.steps.at(after_leaving.steps.count++) = s;
    for (const std::int32_t paid : {2, 1}) {
        session->events.vars[32] = paid;
        if (paid == 2)
            EXPECT_TRUE(test_support::raises<std::runtime_error>(
                [&] { run_step_row(context->run, after_leaving); }, "Durnhelm cancel"));
        else
            EXPECT_NO_THROW(run_step_row(context->run, after_leaving));
        EXPECT_EQ(progress_bytes(session->events.progress), progress_bytes(kept));
        EXPECT_EQ(session->events.vars[32], paid);
    }
}

// The visit of room 5 plays the seven tables in the story's order, with
// their rows numbered in order and their gates, each as it plays alone, and
// ends with the landing's roll-back.
TEST(SmokeWalkthrough, PlaysTheSevenTablesInOrderThenRollsBack) {
    struct Expected {
        std::string_view name;
        std::size_t rows;
        std::int32_t gates;
    };
    // Mining row 57's two gates, taken in each pass, are its procedure's.
    constexpr auto mining_suit_gates = static_cast<std::int32_t>(std::size(smoke_suit_gates));
    constexpr Expected order[] = {
        {"quellspire", 40, 57},
        {"vessin", 24, 14},
        {"iluin", 60, 71},
        {"khoros02", 32, 23},
        {"mining", 61, 102 - mining_suit_gates},
        {"market", 56, 93},
        {"landing", 64, 79},
    };
    const std::span<const SmokeTable> tables = smoke_walkthrough_tables();
    ASSERT_EQ(tables.size(), std::size(order));
    for (std::size_t i = 0; i < tables.size(); ++i) {
        EXPECT_EQ(tables[i].name, order[i].name);
        ASSERT_EQ(tables[i].rows.size(), order[i].rows) << order[i].name;
        for (std::size_t n = 0; n < order[i].rows; ++n)
            EXPECT_EQ(tables[i].rows[n].number, static_cast<std::int32_t>(n + 1)) << order[i].name;
        EXPECT_EQ(test_support::gate_steps(tables[i].rows), order[i].gates) << order[i].name;
    }

    SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r)};
    // One plan over the seven tables as they follow each other: a noted value
    // a recorded procedure would have set stays as the earlier tables left it.
    std::vector<std::string> expected;
    std::vector<StepRow> all;
    for (const SmokeTable& t : tables) {
        SmokeRecorder alone;
        SmokeRun solo{test_support::recorder_ops(alone)};
        test_support::plan_answers(alone, t.rows);
        run_step_rows(solo, t.rows);
        expected.insert(expected.end(), alone.log.begin(), alone.log.end());
        all.insert(all.end(), t.rows.begin(), t.rows.end());
    }
    test_support::plan_answers(r, all);
    smoke_play_walkthrough(run);
    EXPECT_EQ(r.log, expected);
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.back(), "procedure roll-back");
}

}  // namespace
