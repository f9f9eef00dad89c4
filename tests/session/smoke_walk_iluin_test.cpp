/*
 * Tests for the Iluin walk's self-test steps. The step tables are checked for rows numbered from 1
 * and for their totals of gate steps. A fixture builds a world-map room at stage 29 with an event
 * file and a dialogue hook, then runs the leash test over different floor sizes and leash radii.
 * The circle steps are run against a room whose event circle carries a chosen id, and each must
 * fail with a given message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "field/room.hpp"
#include "session/self_test/smoke_context.hpp"
#include "session/self_test/walk_iluin_steps.hpp"
#include "session/self_test/walk_mining_steps.hpp"
#include "session/self_test/walkthrough.hpp"
#include "session/session.hpp"
#include "story/story_steps.hpp"
#include "support/expect_error.hpp"
#include "support/room_builder.hpp"
#include "support/session_fixture.hpp"
#include "support/story_file_builder.hpp"

namespace {

// Gate steps as the table lists them (a repeated one once).
std::int32_t iluin_table_gates(std::span<const StepRow> rows) {
    // Adds up, row by row, the steps held as the GateStep alternative; other step kinds add
    // nothing, so an empty span gives 0.
    std::int32_t gates = 0;
    for (const StepRow& row : rows)
        gates += static_cast<std::int32_t>(std::ranges::count_if(
            row.steps.list(), [](const Step& s) { return std::holds_alternative<GateStep>(s); }));
    return gates;
}

TEST(WalkIluin, TablesHaveOneRowPerStepInOrderAndTheirGates) {
    struct Case {
        SmokeTable table;
        std::int32_t rows;
        std::int32_t gates;
    };
    // Each case pairs a table with its expected row count and gate total: the Iluin table has 60
    // rows numbered 1 to 60 and 71 gates.
    for (const Case& c : {Case{smoke_iluin_table(), 60, 71}, Case{smoke_khoros02_table(), 32, 23}}) {
        SCOPED_TRACE(std::string(c.table.name));
        // ASSERT ends the case here, so the loop below never indexes past a shorter table.
        ASSERT_EQ(static_cast<std::int32_t>(c.table.rows.size()), c.rows);
        for (std::int32_t i = 0; i < c.rows; ++i)
            EXPECT_EQ(c.table.rows[static_cast<std::size_t>(i)].number, i + 1);
        EXPECT_EQ(iluin_table_gates(c.table.rows), c.gates);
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

    // The floor is a square of half-width floor_half centred on (10, 5), the arrival point, so
    // half-width 150 spans -140 to 160 on x.
    Session& open(float floor_half, std::uint8_t radius) {
        test_support::WalkRoomBuilder builder;
        builder.room_id(4)
            .arrival({10, 0, 5})
            .square_floor(10 - floor_half, 5 - floor_half, 10 + floor_half, 5 + floor_half, 0, 7);
        field::Room room = builder.room();
        room.landmark = {10, 3, 5};
        Session& s = fixture.open(fixture.start(disc_archive()), std::move(room));
        // Stage 29 goes into both the progress record and var 6, so both hold the same stage.
        s.events.progress.stage = 29;
        s.events.vars[6] = 29;
        // Only the event-constant and stage-29 check tables are kept for the event file builder.
        std::vector<CheckTable> wanted;
        for (const CheckTable& table : story_check_tables_6_59())
            if (table.step == "read_event_constant" || table.step == "story_step_29") wanted.push_back(table);
        test_support::StoryFileBuilder event_file(wanted);
        // The radius written into event file 17133 matches s.leash_radius set below.
        event_file.set(17133, 1, 646, radius);
        event_file.set(17133, 2, 4395, 30);
        s.dialogue.event_data = event_file.file(17133);
        s.leash_radius = radius;
        // Only dialogue calls whose first message is 295 are counted as scenes.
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
    // A radius of 120 still plays the scene once before failing, while a floor of half-width 2
    // fails before any scene.
    for (const Case c : {Case{150, 60, nullptr, 1}, Case{150, 120, "World limit rollback", 1},
                         Case{2, 60, "Iluin recruitment", 0}}) {
        SCOPED_TRACE(testing::Message() << "floor " << c.floor_half << " radius " << int{c.radius});
        // The counter is a fixture member, so it is cleared before each case.
        scenes = 0;
        Session& s = open(c.floor_half, c.radius);
        SmokeContext context(s);
        if (c.error == nullptr) {
            smoke_leash_test(context);
            EXPECT_EQ(s.events.progress.stage, 30);
            EXPECT_EQ(s.walker.moved, 0);
            // The distance is measured on x and z only, from the point (10, 5).
            EXPECT_LE(std::hypot(s.walker.x - 10, s.walker.z - 5), 60.0f);
        } else {
            EXPECT_TRUE(
                test_support::raises<std::runtime_error>([&] { smoke_leash_test(context); }, c.error));
        }
        EXPECT_EQ(scenes, c.scenes);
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
        // The room's event circle takes the case's id, so it matches the requested circle or
        // differs by one.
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
        // When the ids match, the walker must end at the circle's point (30, 40) even though the
        // step fails.
        if (c.circle == 1923 || c.circle == 1767) {
            EXPECT_EQ(s.walker.x, 30);
            EXPECT_EQ(s.walker.z, 40);
        }
    }
}

}  // namespace
