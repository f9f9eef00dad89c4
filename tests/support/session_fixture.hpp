#pragma once

// A game session for tests: the record built as the session builds it, on a
// disc folder written from the test disc, drawing on a software target (the
// CPU backend) with a scripted clock and event source, saving into a test
// storage. Header only: the test kit's library does not link the game's.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "field/room.hpp"
#include "menus/save_files.hpp"
#include "platform/canvas.hpp"
#include "self_test/self_test.hpp"
#include "session/session.hpp"
#include "story/story_steps.hpp"
#include "support/frame_fixture.hpp"
#include "support/room_builder.hpp"
#include "support/sdl_target.hpp"
#include "support/session_disc.hpp"
#include "support/story_file_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"
#include "support/test_disc_suite.hpp"
#include "world/walker.hpp"

namespace test_support {

// The world-map leash radius of the test disc's event file 17133.
inline constexpr std::uint8_t session_leash_radius = test_leash_radius;

// Event file 17133 as the stage-29 leash scene reads it: the leash radius
// and the stage-29 step's rows, which move the story on to stage 30.
inline std::vector<std::uint8_t> leash_scene_event_file() {
    std::vector<CheckTable> wanted;
    for (const CheckTable& table : story_check_tables_6_59()) {
        if (table.step == "read_event_constant" || table.step == "story_step_29") wanted.push_back(table);
    }
    StoryFileBuilder builder(wanted);
    builder.set(17133, 1, 646, session_leash_radius);
    builder.set(17133, 2, 4395, 30);
    return builder.file(17133);
}

// A floor 400 units square around the origin, arrival at its centre, in the
// given room.
inline field::Room session_floor_room(std::uint32_t room_id = 17515) {
    WalkRoomBuilder builder;
    builder.room_id(room_id).arrival({0, 0, 0}).square_floor(-200, -200, 200, 200, 0, 7);
    return builder.room();
}

// The disc sessions play on: the test disc itself, which fields battles.
inline DiscWriter session_disc() {
    return test_disc();
}

// Sessions play on the test disc itself, written once per suite.
class OnSessionDisc : public OnTestDisc<> {};

struct SessionFixture {
    ScopedRenderHeight height;
    SoftwareTarget target;
    platform::TexturePtr glyphs;
    std::unique_ptr<ScriptedLoop> loop = std::make_unique<ScriptedLoop>();
    SaveStorage storage{true};
    std::unique_ptr<Session> session;

    // A raster of `render_height` lines on a target of the given size.
    explicit SessionFixture(std::int32_t render_height = 54, int width = 854, int height_pixels = 480)
        : height(render_height), target(make_software_target(width, height_pixels)) {
        platform::set_canvas_presentation(target.renderer.get());
        glyphs = white_glyph_sheet(target.renderer.get());
    }
    SessionFixture(const SessionFixture&) = delete;
    SessionFixture& operator=(const SessionFixture&) = delete;

    SDL_Renderer* sdl() const { return target.renderer.get(); }

    // A new game's start on the archive: no record, no developer run, the
    // scripted loop's services, the CPU field on the caller's thread alone
    // and, for a test that makes it a self-test's, the program's self-test.
    SessionStart start(const std::filesystem::path& archive) const {
        return SessionStart{.renderer = sdl(),
                            .archive = archive,
                            .mods = {},
                            .player_name = "Tavrin",
                            .glyphs = glyphs.get(),
                            .self_test = false,
                            .self_test_hooks = self_test_hooks(),
                            .record = std::nullopt,
                            .dev = {},
                            .stage = 0,
                            .services = loop->services(),
                            .raster_threads = 1};
    }

    // Builds the session in `room` with a walker at its arrival point; a
    // session built before is torn down first.
    Session& open(SessionStart start, field::Room room) {
        session.reset();
        Walker walker(room);
        session = std::make_unique<Session>(std::move(start), storage, std::move(room), std::move(walker));
        return *session;
    }
};

}  // namespace test_support
