/*
 * Runs the two developer battle tools. `start_developer_battle` builds an encounter roll from the
 * room's encounter table and passes `keep` as true, so the option's arena number reaches the
 * battle unmapped. `run_camera_viewer` loads the camera module straight from the disc and, under
 * the probe, first cross-checks its records. It then loops: each pass turns SDL key events into
 * viewer keys, converts wall time into a capped step, advances the viewer clock and draws a frame
 * over the front of the story queue. The clock helpers it calls live in the developer tools.
 */
#include "session/dev_battle.hpp"

#include <SDL.h>

#include "data/archive.hpp"
#include "data/dev_catalogue.hpp"
#include "field/field_scene.hpp"
#include "media/game_audio.hpp"
#include "render/draw_frame.hpp"
#include "session/battle_start.hpp"
#include "session/dev_tools.hpp"
#include "session/run_session.hpp"
#include "session/session.hpp"
#include "world/encounter_roll.hpp"

namespace {

constexpr std::int32_t battle_simulator = 2;
constexpr std::int32_t camera_viewer = 7;
constexpr std::int32_t simulator_music = 1;
constexpr std::int32_t camera_module_entry = 9;
constexpr std::int32_t battle_module_entry = 4;
constexpr double ns_per_second = 1e9;

const EventRecord* queue_front(const Session& session) {
    return session.events.queue.empty() ? nullptr : &session.events.queue.front();
}

}  // namespace

void start_developer_battle(Session& session) {
    const DevSelection& dev = session.dev;
    EncounterRoll roll;
    // The camera viewer ignores the target here and always fights team 0, since its own target
    // names the shot instead.
    roll.team = dev.tool == camera_viewer ? 0 : dev.target;
    roll.enemies = read_formation(session.room.encounter_data, static_cast<std::uint32_t>(roll.team)).slots;
    start_field_battle(session, roll, static_cast<std::uint32_t>(dev.option), true);
    // This must follow `start_field_battle`, which has already started the battle kind's own
    // track; track 1 replaces it.
    if (dev.tool == battle_simulator) play_music(simulator_music, 127, 127, 0);
}

std::int32_t run_camera_viewer(Session& session, std::ostream& out) {
    const bool probe = session.dev.probe;
    // The viewer shows the disc's own shots, whatever the mods change.
    const Asset camera_module = read_asset(session.archive, {}, camera_module_entry);
    if (probe) {
        const Asset battle_module = read_asset(session.archive, {}, battle_module_entry);
        // The catalogue lists every viewer shot, not only the target, so one probe run checks them
        // all before any frame is drawn.
        verify_camera_records(session.archive, build_test_catalogue(camera_viewer, session.archive),
                              camera_module.bytes, battle_module.bytes, out);
    }

    const auto shot = static_cast<std::uint32_t>(session.dev.target);
    FrameRenderer& frame = session.frame;
    frame.camera_test_shot = field::test_camera(session.archive, camera_module.bytes, shot);
    frame.camera_test_ranged = camera_shot_ranged(camera_module.bytes, shot) ? 1 : 0;
    // The shot's duration bounds every clock change below: the step keys clamp to it and playback
    // wraps at it.
    const float duration = frame.camera_test_shot->duration;

    const platform::LoopServices& services = session.services;
    ViewerClock clock;
    // `last` is taken before the loop so that the first step measures only the time since entering
    // it.
    std::uint64_t last = services.now();
    while (true) {
        // Keys are read where they sit on the keyboard: the bindings of play
        // mean nothing here.
        SDL_Event event;
        // All pending events are drained before the frame is drawn, so several presses in one
        // frame all apply in order.
        while (services.poll(event)) {
            if (event.type == SDL_QUIT) return session_quit;
            if (event.type != SDL_KEYDOWN) continue;
            const ViewerKey key = viewer_key(event.key.keysym.scancode);
            if (key == ViewerKey::quit) return session_quit;
            press_viewer_key(clock, key, duration);
        }
        const std::uint64_t now = services.now();
        // A clock that went backwards reads as a stall, which the step caps.
        const auto elapsed = static_cast<float>(static_cast<double>(now - last) / ns_per_second);
        last = now;

        // A paused clock yields a zero step, and that same step is passed to the frame's
        // animation.
        const float step = viewer_time_step(clock, elapsed);
        advance_viewer_clock(clock, step, duration, probe);
        frame.camera_test_time = clock.time;
        draw_frame(frame, session.renderer, session.room, session.walker, session.player_name, step, nullptr,
                   queue_front(session), 0, nullptr, 0);
        // Under the probe the clock has just been pinned to the middle of the shot, so exactly one
        // frame is drawn before leaving.
        if (probe) return session_quit;
    }
}
