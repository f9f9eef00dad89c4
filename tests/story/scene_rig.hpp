#pragma once

// A story scene's context over a frame renderer on a software target: a room
// and walker built in memory, an event state without a disc, and a scripted
// clock and event source (`loop()`).

#include <string>

#include "field/room.hpp"
#include "story/event_state.hpp"
#include "story/scene_context.hpp"
#include "support/frame_fixture.hpp"
#include "support/scene_context_fixture.hpp"
#include "world/walker.hpp"

namespace story_test {

inline constexpr const char* rig_player = "Rook";

struct SceneRig {
    test_support::FrameFixture fixture;
    field::Room room;
    Walker walker;
    EventState events{EventState::NoDisc{}};
    bool quit = false;
    SceneContext context =
        test_support::fixture_scene_context(fixture, room, walker, events, quit, rig_player);

    test_support::ScriptedLoop& loop() { return *fixture.loop; }
};

}  // namespace story_test
