#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "self_test/opening_corridor.hpp"
#include "self_test/opening_rows.hpp"
#include "self_test/smoke_context.hpp"
#include "session/session.hpp"
#include "story/event_state.hpp"
#include "support/room_builder.hpp"
#include "support/session_fixture.hpp"
#include "support/test_disc_suite.hpp"
#include "world/walker.hpp"

namespace {

constexpr std::uint32_t corridor_contact = 1622;

// The opening room's corridor: a floor 10 wide from z = 10 down to `end`,
// the walker facing down it, with the contact trigger across it from z = -40
// to -50 when `contact`.
field::Room corridor_room(float end, bool contact = true) {
    test_support::WalkRoomBuilder b;
    b.room_id(3).arrival({0, 0, 0}, 3.1415927f).square_floor(-5, end, 5, 10, 0);
    if (contact) {
        b.trigger_triangle({-5, 0, -40}, {5, 0, -40}, {5, 0, -50}, corridor_contact);
        b.trigger_triangle({-5, 0, -40}, {-5, 0, -50}, {5, 0, -50}, corridor_contact);
    }
    return b.room();
}

// How the contacts go in a case.
enum class CorridorContact : std::uint8_t {
    played,     // the battle is played and the trigger stays seen
    rearmed,    // the battle is played but the trigger is armed again
    no_battle,  // the dispatcher runs nothing
};

class SmokeOpeningCorridor : public test_support::OnTestDisc<> {
  protected:
    // A self-test session in `room` whose dispatcher queues the battle's
    // first page on entering the contact trigger (unless `how` says not).
    SmokeContext& open(field::Room room, CorridorContact how) {
        context.reset();
        SessionStart start = fixture.start(disc_archive());
        start.self_test = true;
        Session& s = fixture.open(std::move(start), std::move(room));
        s.events.queue.clear();
        context = std::make_unique<SmokeContext>(s);
        SmokeContext& c = *context;
        c.run.ops.run_story_triggers = [&c, how] {
            const std::int32_t under = find_trigger(c.walker, c.room);
            if (under == c.current_trigger) return false;
            c.current_trigger = under;
            if (under != static_cast<std::int32_t>(corridor_contact) || how == CorridorContact::no_battle)
                return false;
            c.events.queue.emplace_back();
            return true;
        };
        c.run.ops.write_line = [this](std::string_view text) { lines.emplace_back(text); };
        contacts = 0;
        rearm = how == CorridorContact::rearmed;
        return c;
    }

    std::string walk(SmokeContext& c) {
        try {
            // A contact played: counted, and the queue emptied.
            smoke_corridor(c, [this](SmokeContext& played) {
                ++contacts;
                played.events.queue.clear();
                if (rearm) played.current_trigger = 0;
            });
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    }

    test_support::SessionFixture fixture;
    std::unique_ptr<SmokeContext> context;
    std::vector<std::string> lines;
    std::int32_t contacts = 0;
    bool rearm = false;
};

TEST_F(SmokeOpeningCorridor, OneContactAndTheWholeCorridor) {
    struct Case {
        const char* name;
        float end;
        bool trigger;
        CorridorContact how;
        std::int32_t contacts;
        std::string error;
    };
    const Case cases[] = {
        {"the corridor to its end", -135, true, CorridorContact::played, 1, ""},
        {"a contact that fires again", -135, true, CorridorContact::rearmed, 1, "Duplicate contact event"},
        {"no contact trigger", -135, false, CorridorContact::played, 0, "Corridor encounter was skipped"},
        {"a trigger that queues nothing", -135, true, CorridorContact::no_battle, 0,
         "Corridor encounter was skipped"},
        {"a corridor too short", -60, true, CorridorContact::played, 1,
         "The starting room corridor is not traversable"},
        {"a corridor past its end", -200, true, CorridorContact::played, 1,
         "The starting room corridor is not traversable"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SmokeContext& c = open(corridor_room(k.end, k.trigger), k.how);
        lines.clear();
        EXPECT_EQ(walk(c), k.error);
        EXPECT_EQ(contacts, k.contacts);
        if (!k.error.empty()) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(std::regex_match(lines[0], std::regex("Khoros 01: Tavrin entered at 0, 0 and moved to "
                                                          "\\S+, -13[0-5](\\.\\d+)?")))
            << lines[0];
    }
}

// The 88th step takes the diamond's two pictures, with the follow camera and
// the pulse's clock, and gives both back; without pictures only the closing
// frame is drawn.
TEST_F(SmokeOpeningCorridor, DiamondPicturesAtThe88thStep) {
    for (const bool shots : {false, true}) {
        SCOPED_TRACE(shots);
        SmokeContext& c = open(corridor_room(-135), CorridorContact::played);
        c.run.shots = shots;
        c.frame.animation_clock = 12;
        c.frame.camera_follow = 0;  // as the camera reset left it
        std::vector<std::string> frames;
        std::int32_t steps = 0;
        const auto walk_step = c.run.ops.walk_step;
        c.run.ops.walk_step = [&](std::uint32_t pad, float dt) {
            ++steps;
            walk_step(pad, dt);
        };
        c.run.ops.frame_step = [&](std::string_view shot, float dt, FrameRecord) {
            frames.push_back(fmt::format("{} after step {}: dt {}, clock {}, follow {}", shot, steps, dt,
                                         c.frame.animation_clock, c.frame.camera_follow));
        };
        EXPECT_EQ(walk(c), "");
        std::vector<std::string> expected;
        if (shots) {
            expected = {"diamond.bmp after step 88: dt 0.016666668, clock 12, follow 1",
                        "diamond-pulse.bmp after step 88: dt 0, clock 30, follow 1"};
        }
        expected.push_back(" after step 360: dt 0.016666668, clock 12, follow 0");
        EXPECT_EQ(frames, expected);
    }
}

}  // namespace
