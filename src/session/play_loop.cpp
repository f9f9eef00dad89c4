/*
 * Runs one frame per pass: it drains events, measures the frame time, then picks a single mode in
 * a fixed order and continues to the next pass. Developer keys are handled before anything else
 * and may swallow key presses. The mouse and wheel reach the orbit camera only over the bare
 * field. Field play turns the mapped keys into pad bits and camera moves, steps the walker and
 * plays footsteps from the change in the gait's cycle. It then tries the prison countdown, the
 * story triggers and a world-map encounter in turn.
 */
#include "session/play_loop.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

#include "battle/battle_controller.hpp"
#include "data/room_classes.hpp"
#include "media/game_audio.hpp"
#include "menus/save_screen.hpp"
#include "platform/errors.hpp"
#include "render/camera_rig.hpp"
#include "render/draw_frame.hpp"
#include "render/frame_renderer.hpp"
#include "session/battle_start.hpp"
#include "session/session.hpp"
#include "session/session_keys.hpp"
#include "session/step_player.hpp"
#include "settings/key_mapping.hpp"
#include "settings/pad_bits.hpp"
#include "story/prison.hpp"
#include "story/story_dispatcher.hpp"
#include "world/encounter_roll.hpp"
#include "world/session_scope.hpp"
#include "world/walker.hpp"

namespace {

constexpr double longest_step = 0.1;
constexpr std::uint64_t save_screen_wait_ns = 8'000'000;
constexpr std::int32_t world_map = 4;
constexpr std::int32_t looping_step = 269;

// A keyboard state of SDL's full size: a shorter state from the services
// reads as released past its end.
KeyboardState full_keyboard(std::span<const std::uint8_t> state) {
    KeyboardState keys{};
    // Copies at most the full size; keys past a shorter state stay zero.
    std::copy_n(state.begin(), std::min(state.size(), keys.size()), keys.begin());
    return keys;
}

float held(const KeyboardState& keys, SDL_Scancode code) {
    // 1 or 0, so the difference of two keys gives -1, 0 or 1.
    return keys[static_cast<std::size_t>(code)] != 0 ? 1.0f : 0.0f;
}

bool is_key_press(const SDL_Event& event) {
    // Auto-repeat presses are ignored, so a held key counts once.
    return event.type == SDL_KEYDOWN && event.key.repeat == 0;
}

bool is_right_button(const SDL_Event& event, std::uint32_t type) {
    return event.type == type && event.button.button == SDL_BUTTON_RIGHT;
}

const EventRecord* queue_front(const Session& session) {
    return session.events.queue.empty() ? nullptr : &session.events.queue.front();
}

void draw(Session& session, float dt, const char* notice, const EventRecord* event) {
    draw_frame(session.frame, session.renderer, session.room, session.walker, session.player_name, dt, notice,
               event, 0, nullptr, 0);
}

// What a developer key does before anything else sees it: true when the
// event is used up.
enum class DevKey { none, used, quit };

DevKey developer_key(Session& session, RelativeMouse& mouse, const SDL_Event& event) {
    // Only key presses reach the switch; mouse and window events pass through even while the free
    // camera is on.
    if (session.dev.tool == 0 || !is_key_press(event)) return DevKey::none;
    FrameRenderer& frame = session.frame;
    switch (event.key.keysym.scancode) {
        case SDL_SCANCODE_F12:
            return DevKey::quit;
        case SDL_SCANCODE_F6:
            // F6 toggles the overlay only in tools 1 and 6; in other tools it falls through to the
            // check below.
            if (session.dev.tool == 1 || session.dev.tool == 6) {
                frame.dev_overlay = frame.dev_overlay == 0 ? 1 : 0;
                return DevKey::used;
            }
            break;
        case SDL_SCANCODE_F7:
            frame.free_camera_on = frame.free_camera_on == 0 ? 1 : 0;
            // Relative mouse mode is released on both toggles.
            set_relative_mouse(mouse, false);
            return DevKey::used;
        default:
            break;
    }
    // While the free camera flies, every other key press is swallowed before the session's key
    // handler sees it.
    return frame.free_camera_on != 0 ? DevKey::used : DevKey::none;
}

// The mouse turns and zooms the camera only over the bare field.
bool camera_free(Session& session) {
    return session.save_screen.sub_state == 0 && !session.message && camp_menu(session).state == 0 &&
           session.events.queue.empty();
}

void camera_input(Session& session, RelativeMouse& mouse, const SDL_Event& event) {
    const bool right_press = is_right_button(event, SDL_MOUSEBUTTONDOWN);
    if (event.type == SDL_MOUSEWHEEL || right_press) {
        // The wheel or a right press ends camera following; only the right press takes the mouse
        // into relative mode.
        session.frame.camera_follow = 0;
        if (right_press) set_relative_mouse(mouse, true);
    } else if (event.type == SDL_MOUSEBUTTONDOWN) {
        return;
    }
    // Motion orbits only in relative mode, at 0.004 per pixel, with vertical motion inverted.
    if (event.type == SDL_MOUSEMOTION && mouse.on) {
        orbit_camera(session.walker, static_cast<float>(event.motion.xrel) * 0.004f,
                     -static_cast<float>(event.motion.yrel) * 0.004f, 0);
    }
    if (event.type == SDL_MOUSEWHEEL) {
        // One notch of preciseY 1 zooms by -2, or by +2 when the wheel reports the flipped
        // direction.
        const float d = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? 2.0f : -2.0f;
        orbit_camera(session.walker, 0, 0, d * event.wheel.preciseY);
    }
}

// The developer's free camera flies on the physical keys, bindings aside.
void fly_free_camera(Session& session, const KeyboardState& keys, float dt) {
    FieldCamera& camera = session.frame.free_camera;
    // Turn and tilt run at 1.6 per second; pitch is held within ±1.54, just short of straight up
    // or down.
    camera.yaw += (held(keys, SDL_SCANCODE_RIGHT) - held(keys, SDL_SCANCODE_LEFT)) * dt * 1.6f;
    camera.pitch =
        std::clamp(camera.pitch + (held(keys, SDL_SCANCODE_UP) - held(keys, SDL_SCANCODE_DOWN)) * dt * 1.6f,
                   -1.54f, 1.54f);
    // 3 units a second in towns and 22 elsewhere, four times as fast with left Shift: a 0.1 s
    // frame outside a town with Shift moves 8.8.
    const float speed = dt *
                        (is_town_room(static_cast<std::uint32_t>(session.walker.room_id)) ? 3.0f : 22.0f) *
                        (held(keys, SDL_SCANCODE_LSHIFT) != 0 ? 4.0f : 1.0f);
    const float forward = (held(keys, SDL_SCANCODE_W) - held(keys, SDL_SCANCODE_S)) * speed;
    const float side = (held(keys, SDL_SCANCODE_D) - held(keys, SDL_SCANCODE_A)) * speed;
    // Forward runs along (sin yaw, -cos yaw) in x and z and sideways along (cos yaw, sin yaw); E
    // and Q move straight up and down.
    camera.eye.x += std::cos(camera.yaw) * side + std::sin(camera.yaw) * forward;
    camera.eye.z += std::sin(camera.yaw) * side - std::cos(camera.yaw) * forward;
    camera.eye.y += (held(keys, SDL_SCANCODE_E) - held(keys, SDL_SCANCODE_Q)) * speed;
}

// Once a battle at the queue's front is decided, its music gives way to the
// victory or defeat track, unless something else already replaced it.
void play_result_music(Session& session) {
    const EventRecord* front = queue_front(session);
    // Runs only while the session's own battle is at the front and no result track has yet been
    // chosen, so the track is chosen at most once.
    if (front == nullptr || front->battle_scene != &session.battle || session.result_music != 0) return;
    const BattleScene& battle = session.battle;
    if (battle.phase != 4) return;
    const bool lost = party_defeated(battle);
    if (!lost && !battle_won(battle)) return;
    // If the music is no longer the battle's track, whatever replaced it keeps playing.
    if (current_music_id() != session.battle_music) return;
    // Defeat gives 39; a win gives 37 after battle music 29 and 38 after any other.
    const std::int32_t track = lost ? 39 : session.battle_music == 29 ? 37 : 38;
    session.result_music = track;
    play_music(track, 127, 127, 0);
}

std::uint16_t pad_bits(const KeyboardState& keys) {
    // WASD and the arrows give the same directions and either Shift runs; the keys read here are
    // the mapped ones.
    const auto either = [&](SDL_Scancode a, SDL_Scancode b) {
        return held(keys, a) != 0 || held(keys, b) != 0;
    };
    std::uint16_t pad = 0;
    if (either(SDL_SCANCODE_W, SDL_SCANCODE_UP)) pad |= pad::up;
    if (either(SDL_SCANCODE_S, SDL_SCANCODE_DOWN)) pad |= pad::down;
    if (either(SDL_SCANCODE_A, SDL_SCANCODE_LEFT)) pad |= pad::left;
    if (either(SDL_SCANCODE_D, SDL_SCANCODE_RIGHT)) pad |= pad::right;
    if (either(SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT)) pad |= pad::run;
    return pad;
}

// E and Q turn, I and K tilt, minus and equals zoom; touching any of them
// hands the camera to the player for good.
void camera_keys(Session& session, const KeyboardState& keys, float dt) {
    const float turn = held(keys, SDL_SCANCODE_E) - held(keys, SDL_SCANCODE_Q);
    const float tilt = held(keys, SDL_SCANCODE_I) - held(keys, SDL_SCANCODE_K);
    const float zoom = held(keys, SDL_SCANCODE_MINUS) - held(keys, SDL_SCANCODE_EQUALS);
    const bool any = held(keys, SDL_SCANCODE_E) != 0 || held(keys, SDL_SCANCODE_Q) != 0 ||
                     held(keys, SDL_SCANCODE_I) != 0 || held(keys, SDL_SCANCODE_K) != 0 ||
                     held(keys, SDL_SCANCODE_MINUS) != 0 || held(keys, SDL_SCANCODE_EQUALS) != 0;
    Walker& walker = session.walker;
    if (any) {
        // Nothing here sets following back on once a camera key has been touched.
        session.frame.camera_follow = 0;
    } else if (session.frame.camera_follow != 0) {
        // While following, the yaw is the room's camera yaw at the walker's position plus half a
        // turn.
        walker.camera_yaw =
            camera_yaw_for(session.room, {walker.x, walker.y, walker.z}) + std::numbers::pi_v<float>;
    }
    // Orbit runs every frame, with all three amounts zero when no key is held: 1.9 per second to
    // turn, 1.1 to tilt, 18 to zoom.
    orbit_camera(walker, turn * dt * 1.9f, tilt * dt * 1.1f, zoom * dt * 18.0f);
}

void footsteps(Session& session, std::int32_t gait_before, float cycle_before) {
    const Walker& walker = session.walker;
    // The previous cycle counts only within the same gait; after a gait change it reads as 0.
    const float previous = walker.gait == gait_before ? cycle_before : 0.0f;
    const auto& clips = session.room.room_clips;
    // The gait indexes the room's clips, whose duration footstep_sound needs; out of range raises
    // the subscript error.
    if (walker.gait < 0 || static_cast<std::size_t>(walker.gait) >= clips.size())
        platform::throw_array_subscript();
    const std::int32_t leader_part = camp_menu(session).stats[0].parts[5];
    const std::int32_t sound =
        footstep_sound(is_town_room(static_cast<std::uint32_t>(walker.room_id)), walker.gait, leader_part,
                       previous, walker.cycle, clips[static_cast<std::size_t>(walker.gait)].duration);
    // The loop sound is on exactly while the looping step is chosen; any other nonzero sound plays
    // once.
    set_loop_sound(sound == looping_step);
    if (sound != 0 && sound != looping_step) play_sound(sound);
}

}  // namespace

std::int32_t run_play_loop(Session& session) {
    const platform::LoopServices& services = session.services;
    // Used only when the session was given no mouse; the scope guard releases whichever mouse is
    // in use on every exit.
    RelativeMouse own{SDL_RenderGetWindow(session.renderer), false};
    RelativeMouse& mouse = session.mouse != nullptr ? *session.mouse : own;
    const SessionScopeGuard scope(mouse);
    std::uint64_t last = services.now();

    while (true) {
        SDL_Event event;
        while (services.poll(event)) {
            // A window close returns 0 at once, leaving the rest of the queued events unread.
            if (event.type == SDL_QUIT) return 0;
            const DevKey dev = developer_key(session, mouse, event);
            if (dev == DevKey::quit) return 0;
            if (dev == DevKey::used) continue;
            const bool focus_lost =
                event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST;
            // Losing focus or releasing the right button leaves relative mode.
            if ((focus_lost || is_right_button(event, SDL_MOUSEBUTTONUP)) && mouse.on)
                set_relative_mouse(mouse, false);
            if (camera_free(session)) camera_input(session, mouse, event);
            // A key handler that returns true sends the session back to the title with 1.
            if (is_key_press(event) && handle_session_key(session, event.key.keysym.sym)) return 1;
        }
        if (session.quit) return 0;

        const std::uint64_t now = services.now();
        const std::uint64_t elapsed = now - last;
        last = now;

        // The save screen runs alone: it uses no frame time and releases the mouse every pass.
        if (session.save_screen.sub_state != 0) {
            set_relative_mouse(mouse, false);
            draw_save_screen(session.save_screen, session.renderer, session.glyphs);
            SDL_RenderPresent(session.renderer);
            services.delay(save_screen_wait_ns);
            continue;
        }

        // A clock that went backwards reads as a stall.
        const float dt = static_cast<float>(std::min(static_cast<double>(elapsed) * 1e-9, longest_step));

        if (session.frame.free_camera_on != 0) {
            fly_free_camera(session, full_keyboard(services.keyboard()), dt);
            // Drawn with a zero step, so the field stands still while the camera flies.
            draw(session, 0, nullptr, queue_front(session));
            continue;
        }
        // Queued story records come before the camp menu and the message; the result music is
        // checked after the draw.
        if (!session.events.queue.empty()) {
            draw(session, dt, nullptr, queue_front(session));
            play_result_music(session);
            continue;
        }
        if (camp_menu(session).state != 0) {
            set_relative_mouse(mouse, false);
            draw(session, dt, nullptr, nullptr);
            continue;
        }
        if (session.message) {
            draw(session, dt, nullptr, &*session.message);
            continue;
        }

        KeyboardState mapped{};
        mapped_keyboard_state(full_keyboard(services.keyboard()), mapped);
        const std::uint16_t pad = pad_bits(mapped);
        camera_keys(session, mapped, dt);

        const std::int32_t gait_before = session.walker.gait;
        const float cycle_before = session.walker.cycle;
        // A true step means a scene ran: the clock restarts after it, so the scene's time does not
        // count as one frame's step.
        if (step_player(session, pad, dt)) {
            if (session.quit) return 0;
            last = services.now();
            continue;
        }
        footsteps(session, gait_before, cycle_before);

        // At most one of the countdown, the triggers and the encounter runs in a pass, in this
        // order; encounters are rolled only on the world map with an empty queue.
        if (advance_prison_countdown(session.story, dt)) {
            last = services.now();
        } else if (run_story_triggers(session.story)) {
            last = services.now();
        } else if (session.walker.room_id == world_map && session.events.queue.empty() &&
                   roll_random_encounter(session.values.encounter_roll, session.room, session.walker,
                                         session.walker.moved)) {
            // Copied before start_field_battle, which receives the whole session.
            const EncounterRoll roll = session.values.encounter_roll;
            start_field_battle(session, roll, static_cast<std::uint32_t>(session.walker.floor_id), false);
            last = services.now();
            continue;
        }
        if (session.quit) return 0;

        const Toast& toast = session.values.toast;
        // The toast shows until its expiry in SDL ticks.
        const char* notice = SDL_GetTicks64() < toast.expiry ? toast.text.c_str() : nullptr;
        draw(session, dt, notice, nullptr);
    }
}
