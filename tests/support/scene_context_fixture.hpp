#pragma once

#include <string>
#include <utility>

#include "field/room.hpp"
#include "story/event_state.hpp"
#include "story/scene_context.hpp"
#include "support/frame_fixture.hpp"
#include "world/walker.hpp"

namespace test_support {

// A story scene's context over a frame fixture's software target, its glyph
// sheet and its scripted loop, with no disc behind it.
inline SceneContext fixture_scene_context(FrameFixture& fixture, field::Room& room, Walker& walker,
                                          EventState& events, bool& quit, std::string player_name) {
    return SceneContext{.archive = {},
                        .mods = {},
                        .room = room,
                        .walker = walker,
                        .events = events,
                        .frame = *fixture.renderer,
                        .renderer = fixture.sdl(),
                        .glyphs = fixture.glyphs.get(),
                        .player_name = std::move(player_name),
                        .quit = quit,
                        .services = fixture.loop->services()};
}

}  // namespace test_support
