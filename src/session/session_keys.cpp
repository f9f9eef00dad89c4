/*
 * Routes each key press of a session to whichever part of the game holds the keyboard, checking in
 * a fixed order: the open save screen, the party-slot page opened from a battle, a confirm that
 * only finishes typing a page, the story queue's front record, an on-screen message, and finally
 * the field. Battle keys become pad bits, and a battle's end leads to settling and follow-ups, a
 * retry, or the opening's next room. The save screen opens from the inn, a save point or F5, takes
 * one button step at a time and fades back to the field when it closes. Under the self-test it is
 * driven to a save with no input.
 */
#include "session/session_keys.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numbers>
#include <stdexcept>
#include <string>

#include "battle/battle_controller.hpp"
#include "battle/setup_battle.hpp"
#include "data/inn_sites.hpp"
#include "data/room_classes.hpp"
#include "media/game_audio.hpp"
#include "menus/camp_menu.hpp"
#include "menus/hud_drawing.hpp"
#include "menus/item_list.hpp"
#include "render/draw_frame.hpp"
#include "render/message_box.hpp"
#include "session/battle_follow_ups.hpp"
#include "session/battle_start.hpp"
#include "session/interactions.hpp"
#include "session/session.hpp"
#include "settings/pad_bits.hpp"
#include "story/event_script.hpp"
#include "story/scene_steps.hpp"
#include "story/story_scenes.hpp"
#include "story/story_steps.hpp"
#include "story/world_map.hpp"
#include "world/resume_record.hpp"

namespace {

constexpr std::int32_t sound_back = 254;
constexpr std::int32_t sound_saved = 259;
constexpr std::int32_t sound_battle = 261;
constexpr std::int32_t sound_page = 316;

constexpr std::int32_t formation_page = 8;
constexpr std::int32_t formation_command = 6;
constexpr std::int32_t turn_over_phase = 4;
constexpr std::int32_t battle_simulator = 2;

constexpr std::uint32_t first_battle_room = 3;
constexpr std::uint32_t first_battle_marker = 4757;
constexpr std::int32_t first_battle_cinema = 5;
constexpr std::int32_t opening_music = 22;
constexpr std::int32_t departure_cinema = 7;
constexpr std::int32_t departure_marker = 3523;
constexpr std::uint32_t briefing_room = 17611;
constexpr std::uint16_t briefing_stage = 142;

constexpr std::uint64_t field_frame_ms = 16;

// Only default keycodes are tested here, because bound keys are rewritten to their action's
// default key before they arrive.
bool confirm_key(std::int32_t k) {
    return k == SDLK_RETURN || k == SDLK_SPACE || k == SDLK_x;
}
bool up_key(std::int32_t k) {
    return k == SDLK_UP || k == SDLK_w;
}
bool down_key(std::int32_t k) {
    return k == SDLK_DOWN || k == SDLK_s;
}
bool left_key(std::int32_t k) {
    return k == SDLK_LEFT || k == SDLK_a;
}
bool right_key(std::int32_t k) {
    return k == SDLK_RIGHT || k == SDLK_d;
}

// The save screen steps its cursor with two directions only.
std::uint32_t save_screen_bits(std::int32_t k) {
    // Escape is a cancel here, so it never ends the session while the save screen is open; left
    // and right fold onto up and down.
    if (k == SDLK_z || k == SDLK_ESCAPE) return pad::cancel;
    if (confirm_key(k)) return pad::confirm;
    if (up_key(k) || left_key(k)) return pad::up;
    if (down_key(k) || right_key(k)) return pad::down;
    return 0;
}

// Tab, q and e are the command menu's shortcuts only where the session's own
// battle asks for a command.
std::uint16_t battle_bits(std::int32_t k, bool shortcuts) {
    // Only the session's own battle in phase 0 gets these bits; elsewhere Tab, q and e match no
    // later test and give 0.
    if (shortcuts) {
        if (k == SDLK_TAB) return 0x80;
        if (k == SDLK_q) return 4;
        if (k == SDLK_e) return 8;
    }
    if (confirm_key(k)) return pad::confirm;
    // z cancels but Escape does not, so Escape gives 0 and reaches battle_key's session-ending
    // test.
    if (k == SDLK_z) return pad::cancel;
    if (up_key(k)) return pad::up;
    if (down_key(k)) return pad::down;
    if (left_key(k)) return pad::left;
    if (right_key(k)) return pad::right;
    return 0;
}

// A sub_state of 0 is the closed screen; any other value sends keys to the save screen.
bool save_screen_open(const Session& s) {
    return s.save_screen.sub_state != 0;
}

// The party-slot page over a battle closed: the battle goes on with the party
// it now has.
void close_battle_formation(Session& s, std::uint16_t solo, std::uint16_t guest) {
    CampMenu& menu = camp_menu(s);
    s.formation_from_battle = false;
    menu.state = 0;
    const ProgressBlock& progress = s.events.progress;
    // An unchanged party only sends the battle back to its command menu.
    if (progress.formation == solo && progress.guest_id == guest) {
        reset_command_menu(s.battle);
        return;
    }
    // A changed party gets a fresh setup from the last formation; the running leader HP, money and
    // both kit counts are copied over so the rebuild does not refill them.
    field::BattleSetup next = setup_battle(s.events.glbdata, {}, s.last_formation, s.events.leader_level,
                                           s.battle_setup.mode, &s.events.progress);
    next.leader.hp = s.battle_setup.leader.hp;
    next.money = s.battle_setup.money;
    next.repair_kits = s.battle_setup.repair_kits;
    next.regen_kits = s.battle_setup.regen_kits;
    s.battle_setup = std::move(next);
    start_battle_scene(s);
    replace_room(s.frame.arena_room, nullptr);
}

// Prints the key name, the front's message id, and the battle phase and list cursor, or -1 for
// both when the front has no battle; flushed so each line shows at once.
void trace_input(const Session& s, std::int32_t k) {
    const EventRecord& front = s.events.queue.front();
    const BattleScene* battle = front.battle_scene;
    std::cout << "INPUT " << SDL_GetKeyName(k) << ' ' << front.message_id << ' '
              << (battle != nullptr ? battle->phase : -1) << ' '
              << (battle != nullptr ? battle->list_cursor : -1) << '\n'
              << std::flush;
}

// The scripted first battle of the opening ended: won, the opening goes on in
// its last room; lost, the story fights it again.
void end_first_battle(Session& s, const BattleScene& battle) {
    // A loss only advances the queue and nothing below runs.
    if (!battle_won(battle)) {
        advance_event_queue(s.events, s.player_name);
        return;
    }
    // Order matters: settle and sync the menu's item list, stop music, play the cinema, finish the
    // story step, then load the room and rebuild the walker and trigger in it.
    settle_first_battle(s.events, s.player_name, s.frame.inventory);
    sync_inventory_list(camp_menu(s));
    play_music(0);
    s.story.play_cinema(s.story, first_battle_cinema);
    finish_first_battle(s.events, s.player_name);
    load_story_room(s.story, first_battle_room, first_battle_marker, true, 0, 0, 0, false);
    rebuild_walker(s.story);
    refresh_trigger(s.story);
    // The frame's distance is taken from the rebuilt walker so the new room is drawn with that
    // camera.
    s.frame.camera_distance = s.walker.camera_distance;
    clear_toast(s.story);
    play_music(opening_music);
}

// result_music is cleared so the next end of this battle treats battle_music as the playing track.
void retry_battle(Session& s) {
    start_battle_scene(s);
    s.result_music = 0;
    play_music(s.battle_music);
}

void end_session_battle_input(Session& s, std::int32_t k) {
    // The result track if one was set, else the battle track, is swapped for field music only
    // while it is still the current one, so music changed elsewhere is left playing.
    const std::int32_t playing = s.result_music != 0 ? s.result_music : s.battle_music;
    if (current_music_id() == playing) play_music(s.field_music);
    if (battle_won(s.battle)) {
        settle_victory(s);
        follow_story_battle(s);
        common_follow_ups(s);
        end_session_battle(s);
        return;
    }
    // Lost story battles are always retried; another lost battle is retried only on a confirm key
    // in phase 4. Example: z in phase 4 of a free battle ends it.
    const bool story_battle = s.values.story_battle != 0 || s.values.courtyard_battle || s.values.hall_battle;
    if (story_battle || (s.battle.phase == turn_over_phase && confirm_key(k))) {
        retry_battle(s);
    } else {
        end_session_battle(s);
    }
}

// Phase 0, menu result 1 and cell 6 mean the formation command was picked.
bool formation_chosen(const BattleScene& battle) {
    return battle.phase == 0 && battle.menu.result == 1 && battle.menu.selected_cell == formation_command;
}

// formation_from_battle makes handle_session_key send every key to the camp menu until this page
// closes.
void open_battle_formation(Session& s) {
    CampMenu& menu = camp_menu(s);
    load_camp_textures(menu, s.archive, s.mods);
    menu.state = formation_page;
    menu.slot_cursor = s.events.progress.formation;
    menu.message.clear();
    s.formation_from_battle = true;
}

bool battle_key(Session& s, BattleScene& battle, std::int32_t k) {
    // Compared by address: the session's own battle versus one carried by the story queue.
    const bool own = &battle == &s.battle;
    const std::uint16_t bits = battle_bits(k, own && battle.phase == 0);
    // A true from battle_input leads to the end handling below.
    if (bits != 0 && battle_input(battle, bits)) {
        // In the battle simulator an ended battle returns true, which ends the session.
        if (s.dev.tool == battle_simulator) return true;
        if (own) {
            end_session_battle_input(s, k);
        } else {
            // Any battle other than the session's own is ended as the opening's first battle.
            end_first_battle(s, battle);
        }
        return false;
    }
    // Tested after the key, so the command menu has already taken the choice.
    if (own && formation_chosen(battle)) open_battle_formation(s);
    return k == SDLK_ESCAPE;
}

bool page_key(Session& s, std::int32_t k) {
    // Only confirm advances a page; Escape ends the session and other keys do nothing.
    if (!confirm_key(k)) return k == SDLK_ESCAPE;
    // Read before advancing, because advancing changes the front record.
    const bool was_battle = s.events.queue.front().is_battle;
    const BattleScene* host = s.events.queue.front().host_battle;
    advance_event_queue(s.events, s.player_name);
    const EventRecord* next = s.events.queue.empty() ? nullptr : &s.events.queue.front();
    // When a page of the session's own battle hands back to that same battle, a story step runs:
    // 25 in the courtyard battle, 17 otherwise.
    if (host == &s.battle && next != nullptr && next->battle_scene == &s.battle) {
        if (s.values.courtyard_battle) {
            story_step_25(s.events);
        } else {
            story_step_17(s.events);
        }
    }
    // The battle sound plays only when a page leads into a battle; an emptied queue gets the page
    // sound.
    play_sound(!was_battle && next != nullptr && next->is_battle ? sound_battle : sound_page);
    if (s.overworld_return_pending && s.events.queue.empty()) {
        s.overworld_return_pending = false;
        s.story.play_cinema(s.story, departure_cinema);
        // A window closed during the cinema sets quit, and then the overworld is not entered.
        if (!s.quit) return_to_overworld(s.story, departure_marker);
    }
    return false;
}

bool queue_key(Session& s, std::int32_t k) {
    // The caller only comes here with a non-empty queue.
    BattleScene* battle = s.events.queue.front().battle_scene;
    if (battle != nullptr) return battle_key(s, *battle, k);
    return page_key(s, k);
}

void town_message_key(Session& s, std::int32_t k) {
    const bool confirm = confirm_key(k);
    // Taken before the inn handles the key, which may change the session.
    const std::uint32_t room = s.room.room_id;
    if (s.shop.inn) {
        if (confirm && inn_option_code(s.shop, s.message->selected) == inn_save) {
            // Shop state and message are cleared before the save screen opens over the field.
            s.shop = ShopState{};
            clear_message(s.message);
            open_save_screen(s);
            return;
        }
        inn_key(s.shop, k, confirm, camp_menu(s), s.events, s.message);
        // Once the inn's message has closed in the briefing room at stage 142 with vars[32] at 2,
        // the morning briefing plays.
        if (!s.message && room == briefing_room && s.events.progress.stage == briefing_stage &&
            s.events.vars[32] == 2) {
            play_morning_briefing(s.story);
        }
        return;
    }
    // A greeting that leads into an inn opens it on a confirm once no greeting pages remain; the
    // inn row comes from the room id.
    if (confirm && s.shop.inn_after_greeting && s.shop.greeting.empty()) {
        open_inn(s.shop, s.archive, s.message, inn_row_for_map(static_cast<int>(room)));
    } else {
        shop_key(s.shop, k, confirm, camp_menu(s), s.message);
    }
}

void message_key(Session& s, std::int32_t k) {
    // Towns route every key to the shop or inn.
    if (is_town_room(s.room.room_id)) {
        town_message_key(s, k);
        return;
    }
    // z and Escape close the message and drop any save-point prompt, so Escape never ends the
    // session here.
    if (k == SDLK_z || k == SDLK_ESCAPE) {
        play_sound(sound_back);
        clear_message(s.message);
        s.save_point_prompt = false;
    } else if (confirm_key(k)) {
        // A confirm on the save-point prompt opens the save screen instead of closing the page.
        if (s.save_point_prompt) {
            s.save_point_prompt = false;
            open_save_screen(s);
        } else {
            play_sound(sound_page);
            clear_message(s.message);
        }
    }
}

// Switches between windowed (flags 0) and desktop fullscreen; check_sdl takes SDL's result.
void toggle_fullscreen(SDL_Renderer* renderer) {
    SDL_Window* window = SDL_RenderGetWindow(renderer);
    const bool fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    platform::check_sdl(SDL_SetWindowFullscreen(
        window, fullscreen ? 0u : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP)));
}

bool field_key(Session& s, std::int32_t k) {
    CampMenu& menu = camp_menu(s);
    // m or an open camp menu takes the key; the looping sound stops and the textures load before
    // the menu sees it.
    if (k == SDLK_m || menu.state != 0) {
        set_loop_sound(false);
        load_camp_textures(menu, s.archive, s.mods);
        camp_menu_key(menu, k);
        return false;
    }
    if (confirm_key(k)) {
        const field::InteractionPoint* point = nearest_interaction(s.walker, s.room);
        // A confirm with no interaction point in reach does nothing.
        if (point == nullptr) return false;
        set_loop_sound(false);
        handle_interaction(s, *point);
        return false;
    }
    switch (k) {
        case SDLK_F11:
            toggle_fullscreen(s.renderer);
            return false;
        case SDLK_c:
            // Flips camera_follow between 0 and 1.
            s.frame.camera_follow = s.frame.camera_follow != 0 ? 0 : 1;
            return false;
        case SDLK_r:
            // Free camera behind the walker: yaw opposite the heading, and pitch -0.34 and
            // distance 25.5, both inside orbit_camera's ranges.
            s.frame.camera_follow = 0;
            s.walker.camera_yaw = -s.walker.heading;
            s.walker.camera_pitch = -0.34f;
            s.walker.camera_distance = 25.5f;
            return false;
        case SDLK_F5:
            // Saving from the field is allowed only in rooms below 5 and dungeon rooms.
            if (s.room.room_id < 5 || is_dungeon_room(s.room.room_id)) {
                open_save_screen(s);
            } else {
                show_toast(s.story, "Save on the world map");
            }
            return false;
        default:
            // Escape is the only other key that ends the session.
            return k == SDLK_ESCAPE;
    }
}

// The closing save screen fades to black, then the field fades back in.
void fade_back_to_field(Session& s) {
    fade_save_screen(s.save_screen, s.renderer, s.glyphs, true, s.services);
    // Six frames from 255 down to 15 in steps of 48, each followed by a 16 ms wait, given as 16 ×
    // 1,000,000 nanoseconds.
    for (const std::uint8_t fade : {255, 207, 159, 111, 63, 15}) {
        draw_frame(s.frame, s.renderer, s.room, s.walker, s.player_name, 0.0f, nullptr, nullptr, fade,
                   nullptr, 0);
        s.services.delay(field_frame_ms * 1'000'000);
    }
}

}  // namespace

bool handle_session_key(Session& s, std::int32_t k) {
    if (save_screen_open(s)) {
        save_screen_button(s, save_screen_bits(k));
        return false;
    }
    // Captured before the menu handles the key, so close_battle_formation can tell whether the
    // party changed.
    if (s.formation_from_battle) {
        const std::uint16_t solo = s.events.progress.formation;
        const std::uint16_t guest = s.events.progress.guest_id;
        camp_menu_key(camp_menu(s), k);
        if (camp_menu(s).state != formation_page) close_battle_formation(s, solo, guest);
        return false;
    }
    // The queue front is tried before the message; either one that takes the confirm swallows the
    // key.
    if (confirm_key(k) &&
        ((!s.events.queue.empty() && consume_message_confirm(s.frame, s.events.queue.front())) ||
         (s.message && consume_message_confirm(s.frame, *s.message)))) {
        return false;
    }
    // Traced only while the front is not the session's own battle.
    if (s.self_test && !s.events.queue.empty() && s.events.queue.front().battle_scene != &s.battle) {
        trace_input(s, k);
    }
    if (!s.events.queue.empty()) return queue_key(s, k);
    if (s.message) {
        message_key(s, k);
        return false;
    }
    return field_key(s, k);
}

std::int32_t save_screen_button(Session& s, std::uint32_t buttons) {
    const std::int32_t result = save_screen_input(s.save_screen, s.storage, buttons);
    // The self-test skips the fade, so it runs without drawing delays.
    if (!s.self_test && result != 0) fade_back_to_field(s);
    if (result == 2) {
        play_sound(sound_saved);
        if (s.message) {
            // The shown message, the save point's page, is replaced by one page.
            s.message->pages = {"Game saved."};
        } else {
            show_toast(s.story, "Game saved.");
        }
    } else if (result == 1) {
        // Closing without saving also removes the message that opened the screen.
        clear_message(s.message);
    }
    return result;
}

void open_save_screen(Session& s) {
    // The resume record is built from the session as it stands when the screen opens.
    begin_save_screen(
        s.save_screen, s.renderer, s.archive, s.mods,
        build_resume_record(s.walker, s.player_name, s.frame.camera_follow, s.frame.inventory, s.events));
    if (!s.self_test) {
        fade_save_screen(s.save_screen, s.renderer, s.glyphs, false, s.services);
        return;
    }
    // Two confirms, then an up and a confirm when the screen sits in sub_state 3.
    save_screen_button(s, pad::confirm);
    save_screen_button(s, pad::confirm);
    if (s.save_screen.sub_state == 3) {
        save_screen_button(s, pad::up);
        save_screen_button(s, pad::confirm);
    }
    if (save_screen_open(s)) throw std::runtime_error("Save file selection failed");
}

void orbit_camera(Walker& walker, float dyaw, float dpitch, float ddistance) {
    // fmod keeps the sign: yaw -0.5 turned by -6.0 gives -6.5, which wraps to about -0.217.
    walker.camera_yaw = std::fmod(walker.camera_yaw + dyaw, 2.0f * std::numbers::pi_v<float>);
    // Example: pitch -1.1 moved by -0.1 would reach -1.2 and stays at -1.15.
    walker.camera_pitch = std::clamp(walker.camera_pitch + dpitch, -1.15f, 0.08f);
    walker.camera_distance = std::clamp(walker.camera_distance + ddistance, 15.0f, 44.0f);
}
