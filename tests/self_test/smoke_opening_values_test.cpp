/*
 * Opens a self-test session of a new game on the test disc and checks the values the opening's
 * step rows read from it through the smoke context's read operation. Each check sets one part of
 * the session and expects read to return it. The notice value is 1 only for a toast that has text
 * and whose expiry lies ahead of SDL's tick count.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <utility>

#include "self_test/smoke_context.hpp"
#include "self_test/step_engine.hpp"
#include "session/session.hpp"
#include "story/event_state.hpp"
#include "support/session_disc.hpp"
#include "support/session_fixture.hpp"
#include "support/test_disc_suite.hpp"

namespace {

class SmokeOpeningValues : public test_support::OnTestDisc<> {
  protected:
    test_support::SessionFixture fixture;
};

// The values the opening's rows read from the session.
TEST_F(SmokeOpeningValues, ValuesOfTheOpeningRows) {
    SessionStart start = fixture.start(disc_archive());
    start.self_test = true;
    Session& s = fixture.open(std::move(start), test_support::session_floor_room());
    s.events.queue.clear();
    SmokeContext context(s);
    // Reads go through the context's operations, as the rows' own reads do, with 0 as read's
    // second argument.
    const auto read = [&](SmokeValue v) { return context.run.ops.read(v, 0); };

    s.scene.subtitle_counter = 20;
    EXPECT_EQ(read(SmokeValue::subtitle_count), 20);

    EXPECT_EQ(read(SmokeValue::queue_size), 0);
    s.events.queue.resize(3);
    EXPECT_EQ(read(SmokeValue::queue_size), 3);

    EXPECT_EQ(read(SmokeValue::animated_objects), 0);
    s.room.models.resize(6);
    EXPECT_EQ(read(SmokeValue::animated_objects), 6);

    // The opening script of the test disc sends a new game to marker 5.
    EXPECT_EQ(read(SmokeValue::start_marker), test_support::opening_arrival_marker);

    struct NoticeCase {
        const char* text;
        bool lasting;  // expires a minute from now, else already expired
        double shown;
    };
    const NoticeCase notices[] = {
        {"Save on the world map", true, 1},
        {"Save on the world map", false, 0},
        {"", true, 0},
    };
    for (const NoticeCase& n : notices) {
        SCOPED_TRACE(n.text);
        // Expiry is in SDL milliseconds: 60'000 ahead lasts a minute and 0 is already past. An
        // empty text reads 0 even when it lasts.
        s.values.toast = {n.text, n.lasting ? SDL_GetTicks64() + 60'000 : 0};
        EXPECT_EQ(read(SmokeValue::notice_shown), n.shown);
    }
}

}  // namespace
