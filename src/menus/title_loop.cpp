/*
 * Drives the title screen. It loads the title art and starts audio, then runs either a developer
 * tool, the scripted self-test or the interactive loop. Each frame, the interactive loop turns
 * keyboard events into pad-style bits and feeds them to title_update. When the title state reaches
 * new game or load game, the loop hands control to the session callback. The session's result
 * decides whether the program ends, returns to the load screen or resets the title. The self-test
 * drives the same title_update with a fixed series of presses and checks the state after each
 * step.
 */
#include "menus/title_loop.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <stdexcept>

#include "data/archive.hpp"
#include "data/dev_catalogue.hpp"
#include "data/dev_selection.hpp"
#include "data/disc_folder.hpp"
#include "data/pictures.hpp"
#include "media/mixer.hpp"
#include "media/opening_movie.hpp"
#include "menus/hud_drawing.hpp"
#include "menus/name_entry.hpp"
#include "menus/sound_test.hpp"
#include "platform/canvas.hpp"
#include "platform/screenshot.hpp"

using platform::check_sdl;

namespace {

// Session results: quit ends the program, bad_position reopens the load screen with a message, and
// any other value, such as session_title, resets the title.
constexpr std::int32_t session_quit = 0;
constexpr std::int32_t session_title = 1;
constexpr std::int32_t session_bad_position = 2;

// The pad bits the self-test presses.
constexpr std::uint16_t pad_cancel = 0x20, pad_confirm = 0x40, pad_finish = 0x800, pad_up = 0x1000,
                        pad_down = 0x4000;

// Gives null instead of an out-of-range index when the art has fewer textures than
// title_background needs.
SDL_Texture* background(std::span<const platform::TexturePtr> textures) {
    return textures.size() > title_background ? textures[title_background].get() : nullptr;
}

// SDL_WINDOW_FULLSCREEN_DESKTOP contains the plain fullscreen bit, so the whole mask is compared.
// A window in exclusive fullscreen therefore counts as windowed here and is switched to desktop
// fullscreen.
void toggle_fullscreen(SDL_Renderer* renderer) {
    SDL_Window* window = SDL_RenderGetWindow(renderer);
    if (window == nullptr) platform::raise_sdl_error();
    const bool fullscreen =
        (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    check_sdl(SDL_SetWindowFullscreen(window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP));
}

// One frame's input. False when the title is to end.
struct TitleInput {
    // `pressed` gets only first presses, while `held` also collects key repeats. `back` is set by
    // Escape on the load screen or in name entry.
    std::uint16_t pressed = 0;
    std::uint16_t held = 0;
    bool back = false;
};

// Clears the input, then drains every pending event. It returns false on a quit event, and on
// Escape anywhere except the load screen and name entry, where Escape means back.
bool read_title_input(const TitleScreen& screen, const platform::LoopServices& services, TitleInput& input) {
    input = {};
    SDL_Event event{};
    while (services.poll(event)) {
        if (event.type == SDL_QUIT) return false;
        if (event.type != SDL_KEYDOWN) continue;
        const SDL_Keycode key = event.key.keysym.sym;
        const bool repeat = event.key.repeat != 0;
        if (key == SDLK_F11 && !repeat) toggle_fullscreen(screen.renderer);
        if (key == SDLK_ESCAPE && !repeat) {
            if (screen.state != title_load_screen && screen.state != title_name_entry) return false;
            input.back = true;
        }
        // The keycode is mapped with the name-entry flag, and an unmapped key adds 0 to both
        // masks.
        const std::uint16_t bit = title_key_bit(key, screen.state == title_name_entry);
        input.held |= bit;
        if (!repeat) input.pressed |= bit;
    }
    return true;
}

// After a session that did not end the program: back to the load screen with
// the card that was open, or the title from the start.
void after_session(TitleScreen& screen, std::int32_t result) {
    // Restarts the title music, which the session was entered with stopped.
    play_music(title_music, 127, 127, 0);
    if (result == session_bad_position) {
        // Drops the resume record and lists the card again, so that the load screen reflects what
        // the session left on storage.
        screen.loaded.reset();
        list_card_files(screen.save_screen, screen.storage);
        screen.save_screen.message = bad_position_message;
        screen.state = title_load_screen;
        return;
    }
    title_reset(screen);
}

[[noreturn]] void fail_check(const char* message) {
    throw std::runtime_error(message);
}

// The scripted presses of the self-test.
struct TitleScript {
    TitleScreen& screen;
    std::span<const platform::TexturePtr> textures;
    const platform::LoopServices& services;

    // Feeds one frame through title_update, just as the live loop does, so the script tests the
    // real state machine.
    void press(std::uint16_t pressed, std::uint16_t held = 0) {
        title_update(screen, pressed, held, false, services);
    }
    void back() { title_update(screen, 0, 0, true, services); }
    void idle() {
        // Eighteen empty frames, so that changes which take several frames finish before the next
        // check.
        for (int i = 0; i < 18; ++i) press(0);
    }
    // Fails on a wrong state or cursor, then draws the frame. For the menu, load and name-entry
    // states it names a screenshot file; for other states it names none.
    void expect(std::int32_t state, std::int32_t cursor) {
        if (screen.state != state || screen.cursor != cursor)
            fail_check("Unexpected recovered title menu state");
        const char* shot = state == title_menu          ? "menu.bmp"
                           : state == title_load_screen ? "load.bmp"
                           : state == title_name_entry  ? "name.bmp"
                                                        : nullptr;
        draw_title(screen.renderer, screen, textures, shot);
    }
};

void save_title_art(SDL_Renderer* renderer, SDL_Texture* texture) {
    // Does nothing unless OSTRANE_SMOKE_SHOTS is set in the environment and the background texture
    // exists.
    if (SDL_getenv("OSTRANE_SMOKE_SHOTS") == nullptr || texture == nullptr) return;
    // The source region starts just right of the widened art's left edge. Its 682.67 × 448 area is
    // stretched over the whole canvas.
    constexpr SDL_FRect middle{0.6666718f, 0.0f, 682.6666f, 448.0f};
    check_sdl(SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255));
    check_sdl(SDL_RenderClear(renderer));
    check_sdl(SDL_SetTextureAlphaMod(texture, 255));
    check_sdl(platform::render_texture(
        renderer, texture, &middle, SDL_FRect{0.0f, 0.0f, platform::canvas_width, platform::canvas_height}));
    platform::save_smoke_shot(renderer, "title-art.bmp");
}

}  // namespace

TitleArt load_title_art(SDL_Renderer* renderer, const std::filesystem::path& archive,
                        const std::filesystem::path& mods) {
    const Asset asset = read_asset(archive, mods, title_entry);
    std::vector<Atlas> images = title_images(asset);
    // The background is widened from 512 to 684 before upload. Textures are pushed in image order,
    // so the title_background index stays valid for the texture list.
    images[title_background] = widen_512_to_684(images[title_background], true);
    TitleArt art;
    art.from_mod = asset.from_mod;
    for (const Atlas& image : images) {
        platform::TexturePtr texture = make_texture(renderer, image);
        check_sdl(SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeLinear));
        art.textures.push_back(std::move(texture));
    }
    return art;
}

std::int32_t run_title(SDL_Renderer* renderer, const std::filesystem::path& disc,
                       const std::filesystem::path& mods, bool self_test,
                       const platform::LoopServices& services, const SessionFunction& session) {
    const std::filesystem::path archive = disc_archive_path(disc);
    const TitleArt art = load_title_art(renderer, archive, mods);
    fmt::print("Title textures: {} ({})\n", art.textures.size(), art.from_mod ? "mod" : "disc");
    std::fflush(stdout);
    check_sdl(platform::set_canvas_presentation(renderer));
    // Audio is created before the developer branch, so developer tools also have sound. The handle
    // lives until run_title returns.
    const GameAudioHandle audio = create_game_audio(archive, mods, self_test);

    // A nonzero developer tool in the global selection skips the title entirely.
    if (g_dev_selection.tool != 0) return title_developer_run(renderer, archive, mods, services, session);

    // The self-test passes true here, as the developer run does, so its saves stay apart from the
    // player's.
    TitleScreen screen(renderer, archive, mods, SaveStorage(self_test));
    title_reset(screen);
    if (self_test) return title_self_test(screen, art.textures, audio, services, session);
    return title_main_loop(screen, art.textures, services, session);
}

std::int32_t title_developer_run(SDL_Renderer* renderer, const std::filesystem::path& archive,
                                 const std::filesystem::path& mods, const platform::LoopServices& services,
                                 const SessionFunction& session) {
    const DevSelection dev = g_dev_selection;
    // A developer run never touches the player's saves.
    const SaveStorage storage(true);
    // The name entry is built only for its glyph sheet, which both the sound test and the session
    // draw with.
    const NameEntry name_entry = build_name_entry(renderer, archive, mods);
    SDL_Texture* glyphs = name_entry.glyphs.get();
    fmt::print("Developer test {} target {}\n", dev.tool, dev.target);
    std::fflush(stdout);

    if (dev.tool == music_test_tool || dev.tool == effect_test_tool) {
        const std::vector<TestTarget> list = build_test_catalogue(dev.tool, archive);
        return run_sound_test(renderer, glyphs, dev.tool, list, dev.target, dev.probe, services,
                              sound_test_play);
    }
    // Any other tool runs one session with a fixed name and no resume record. Only a bad spawn
    // position counts as a failure; every other result returns 0.
    if (session(renderer, archive, mods, "Tavrin", glyphs, false, storage, std::nullopt) ==
        session_bad_position) {
        throw std::runtime_error("Test map has no valid spawn");
    }
    return 0;
}

std::int32_t title_main_loop(TitleScreen& screen, std::span<const platform::TexturePtr> textures,
                             const platform::LoopServices& services, const SessionFunction& session) {
    SDL_Renderer* renderer = screen.renderer;
    std::uint64_t due = services.now();
    TitleInput input;
    while (read_title_input(screen, services, input)) {
        title_update(screen, input.pressed, input.held, input.back, services);

        std::optional<std::int32_t> result;
        if (screen.state == title_new_game) {
            play_music(0);
            OpeningOptions options;
            options.services = services;
            // An opening that reports false ends the whole program with 0, and no session starts.
            if (!play_opening(renderer, screen.archive_path, screen.mods_path, false, background(textures),
                              options)) {
                return 0;
            }
            result = session(renderer, screen.archive_path, screen.mods_path, screen.name_entry->name,
                             title_glyphs(screen), false, screen.storage, std::nullopt);
        } else if (screen.state == title_load_game) {
            play_music(0);
            // With no loaded record, the session gets an empty name.
            const std::string name = screen.loaded ? screen.loaded->name : std::string();
            result = session(renderer, screen.archive_path, screen.mods_path, name, title_glyphs(screen),
                             false, screen.storage, screen.loaded);
        }
        // `result` is only set when a session actually ran this frame.
        if (result) {
            if (*result == session_quit) return 0;
            after_session(screen, *result);
            // The session's time is not the title's: no frames to catch up.
            due = services.now();
        }

        draw_title(renderer, screen, textures, nullptr);

        // The deadline advances one frame per pass. If it is still ahead, the loop sleeps the
        // difference. If the loop is more than one frame late, the backlog is dropped: being 2.5
        // frames late resets `due` to now, while being 0.5 frames late keeps it, so the next wait
        // is shorter.
        due += title_frame_ns;
        const std::uint64_t now = services.now();
        if (now < due) {
            services.delay(due - now);
        } else if (now - due > title_frame_ns) {
            due = now;
        }
    }
    return 0;
}

std::int32_t title_self_test(TitleScreen& screen, std::span<const platform::TexturePtr> textures,
                             const GameAudioHandle& audio, const platform::LoopServices& services,
                             const SessionFunction& session) {
    SDL_Renderer* renderer = screen.renderer;
    TitleScript script{screen, textures, services};

    // The art screenshot and the storage check run before any title frame.
    save_title_art(renderer, background(textures));
    storage_self_test(screen.storage);

    script.idle();
    script.expect(title_prompt, 0);
    script.press(pad_confirm);
    script.expect(title_menu, 0);
    script.press(pad_confirm);
    script.idle();
    script.expect(title_load_screen, 0);

    // These four presses on the load screen must leave its cursor fields at the exact values
    // checked below, with no record chosen.
    for (const std::uint16_t buttons : {pad_down, pad_confirm, pad_up, pad_confirm}) script.press(buttons);
    const SaveScreen& load = screen.save_screen;
    if (load.card_cursor != 1 || load.file != 15 || load.top != 11 || load.sub_state != 2 || load.record) {
        fail_check("Expected empty Load Game slot");
    }

    // Two backs leave the load screen and return to the menu.
    script.back();
    script.back();
    script.idle();
    script.expect(title_menu, 0);
    // Up is sent as both pressed and held, and it moves the menu cursor to 1.
    script.press(pad_up, pad_up);
    script.expect(title_menu, 1);

    script.press(pad_confirm);
    script.idle();
    script.expect(title_name_entry, 1);
    // Backing out of name entry and entering it again must keep cursor 1.
    script.back();
    script.idle();
    script.expect(title_menu, 1);
    script.press(pad_confirm);
    script.idle();
    script.expect(title_name_entry, 1);

    // The edit sequence must end in the new-game state with the name "Aavrin".
    for (const std::uint16_t buttons : {pad_confirm, pad_finish, pad_cancel, pad_finish, pad_confirm}) {
        script.press(buttons);
    }
    script.idle();
    if (screen.state != title_new_game || !screen.name_entry || screen.name_entry->name != "Aavrin") {
        fail_check("Name confirmation did not preserve edited name");
    }

    play_music(0);
    OpeningOptions options;
    options.services = services;
    // In self-test mode the opening and the session run for effect only, and their results are
    // ignored.
    play_opening(renderer, screen.archive_path, screen.mods_path, true, background(textures), options);
    session(renderer, screen.archive_path, screen.mods_path, screen.name_entry->name, title_glyphs(screen),
            true, screen.storage, std::nullopt);

    // Clears the name entry and resets the title for the second pass, which goes through loading.
    screen.name_entry.reset();
    title_reset(screen);
    script.idle();
    script.press(pad_confirm);
    script.idle();
    script.expect(title_menu, 0);

    script.press(pad_confirm);
    script.idle();
    script.expect(title_load_screen, 0);
    script.back();
    script.idle();
    script.expect(title_menu, 0);
    script.press(pad_confirm);
    script.idle();
    script.expect(title_load_screen, 0);

    // Two confirms must reach load sub-state 3, and the third confirm must set title_load_game
    // with a record.
    script.press(pad_confirm);
    script.press(pad_confirm);
    if (screen.save_screen.sub_state != 3) fail_check("Load confirmation");

    script.press(pad_confirm);
    if (screen.state != title_load_game || !screen.loaded) fail_check("Load Game did not resume checkpoint");
    const std::optional<ResumeRecord> record = screen.loaded;
    // The resumed session must come back with session_title, the path that returns to the title.
    if (session(renderer, screen.archive_path, screen.mods_path, record->name, title_glyphs(screen), true,
                screen.storage, record) != session_title) {
        fail_check("Load Game did not resume checkpoint");
    }

    // The audio check runs last, after every title and session step.
    audio_self_test(audio);
    fmt::print("Presented title prompt, both selections and both return paths\n");
    std::fflush(stdout);
    return 0;
}
