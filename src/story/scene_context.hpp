#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "data/dev_selection.hpp"
#include "field/field_scene.hpp"
#include "field/room.hpp"
#include "platform/clock.hpp"
#include "settings/key_mapping.hpp"

struct EventState;
struct FrameRenderer;
struct Walker;

// What a story scene works on: the session's objects, by reference, and the
// few flags and counters of the session that scenes read or advance. The
// session builds one and keeps it for the whole game.
//
// Scenes take their clock, their waits and their events only through
// `services`, and load rooms only through the three loaders, so that tests can
// drive a scene without waiting, without input and without a disc.
struct SceneContext {
    using RoomLoader =
        std::function<field::Room(const std::filesystem::path&, const std::filesystem::path&, field::Arrival,
                                  bool, std::uint32_t, std::uint32_t, std::uint32_t, bool)>;
    using OverworldLoader = std::function<field::Room(
        const std::filesystem::path&, const std::filesystem::path&, std::int32_t, std::uint32_t)>;
    using FarewellLoader =
        std::function<field::Room(const std::filesystem::path&, const std::filesystem::path&)>;

    std::filesystem::path archive;
    std::filesystem::path mods;
    field::Room& room;
    Walker& walker;
    EventState& events;
    FrameRenderer& frame;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* glyphs = nullptr;  // the bitmap text's glyph sheet
    std::string player_name;
    bool& quit;
    bool self_test = false;
    DevSelection dev{};
    bool screenshots = false;  // OSTRANE_SMOKE_SHOTS under the self-test
    bool full_intro = false;   // the self-test plays every cinema frame
    // Subtitle cues of the opening's cinemas seen so far, across every cinema
    // of the session (the self-test checks them in order).
    std::int32_t subtitle_counter = 0;
    platform::LoopServices services{.poll = poll_mapped_event};
    RoomLoader load_room = field::load_room;
    OverworldLoader load_overworld = field::load_overworld;
    FarewellLoader farewell_room = field::farewell_room;
};

// A developer tool is running.
inline bool developer_run(const SceneContext& context) {
    return context.dev.tool != 0;
}
