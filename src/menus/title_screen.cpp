/*
 * Runs the title as a per-frame state machine over one TitleScreen. title_reset starts the music,
 * fade-in and prompt; title_update advances the fade, the pulse and the state each frame;
 * draw_title renders from the same struct. A press at the prompt opens a two-item menu. Confirming
 * fades it out, then opens the load screen (cursor 0) or the name entry (cursor 1), whose results
 * lead to the new-game or load-game state or back to the menu. Idling at the prompt fades to black
 * and resets the title.
 */
#include "menus/title_screen.hpp"

#include <algorithm>
#include <utility>

#include "media/game_audio.hpp"
#include "platform/canvas.hpp"
#include "platform/screenshot.hpp"
#include "render/canvas_drawing.hpp"
#include "settings/pad_bits.hpp"

using platform::check_sdl;

namespace {

// Any of these pad bits pressed at the prompt opens the menu.
constexpr std::uint16_t prompt_buttons = 0x9FF;
constexpr std::int32_t menu_sound_move = 252;
constexpr std::int32_t menu_sound_accept = 253;

// The sprites whose alpha follows the pulse.
constexpr std::array<std::size_t, 5> pulsing_sprites{5, 7, 8, 11, 12};
// The menu's rows: the first item lit, or the second.
constexpr std::array<std::size_t, 4> first_item_sprites{6, 7, 8, 13};
constexpr std::array<std::size_t, 4> second_item_sprites{9, 10, 11, 12};

// Target of the background and of the fade overlay.
constexpr SDL_FRect whole_canvas{0.0f, 0.0f, platform::canvas_width, platform::canvas_height};
// The widened 684-column background shows its middle 682.67 columns, which
// keeps the console picture's 4:3 pixels on the 16:9 canvas.
constexpr SDL_FRect background_middle{0.6666718f, 0.0f, 682.6666f, 448.0f};
constexpr SDL_FRect replacement_background{0.0f, 0.0f, 1920.0f, 1080.0f};
// A background texture exactly this wide is drawn whole from replacement_background; any other
// width gets the cropped background_middle.
constexpr int replacement_width = 1920;

void show(TitleScreen& screen, std::span<const std::size_t> sprites, bool visible) {
    for (const std::size_t sprite : sprites) screen.sprites[sprite].visible = visible;
}

// Rebuilding the table hides every sprite and restores full alpha before the background and the
// prompt sprites are shown.
void show_prompt(TitleScreen& screen) {
    screen.sprites = title_sprite_table();
    show(screen, std::array<std::size_t, 3>{3, 4, 5}, true);
}

// title_update zeroes fade_step once fade_alpha reaches 0 or 255, so a zero step means the fade
// has ended.
bool fade_done(const TitleScreen& screen) {
    return screen.fade_step == 0;
}

// With a step of 15, fading from 255 to 0 (or 0 to 255) takes 17 frames, since 255 / 15 = 17.
void start_fade(TitleScreen& screen, std::int32_t alpha, std::int32_t step) {
    screen.fade_alpha = alpha;
    screen.fade_step = step;
}

void fill_black(SDL_Renderer* renderer, std::int32_t alpha) {
    fill_canvas_rect(renderer, whole_canvas, SDL_Color{0, 0, 0, static_cast<std::uint8_t>(alpha)});
}

void ensure_name_entry(TitleScreen& screen) {
    if (!screen.name_entry) {
        screen.name_entry = build_name_entry(screen.renderer, screen.archive_path, screen.mods_path);
    }
}

// raw moves 4 per frame but runs past the shown limits to 320 and 64 before turning. The shown
// alpha therefore holds at 255 while raw goes 255→320→255, and at 96 while raw goes 96→64→96.
void step_pulse(TitleScreen& screen) {
    TitlePulse& pulse = screen.pulse;
    pulse.raw += 4 * pulse.direction;
    std::int32_t shown = pulse.raw;
    if (pulse.raw >= 255) {
        shown = 255;
        if (pulse.raw >= 320) pulse.direction = -1;
    } else if (pulse.raw <= 96) {
        shown = 96;
        if (pulse.raw <= 64) pulse.direction = 1;
    }
    for (const std::size_t sprite : pulsing_sprites) {
        screen.sprites[sprite].alpha = static_cast<std::uint8_t>(shown);
    }
}

void menu_step(TitleScreen& screen) {
    const std::uint16_t pressed = screen.pressed;
    const std::uint16_t held = screen.held;
    // A held direction keeps moving the cursor to the other item, but it only
    // wraps past the end on a fresh press.
    if ((held & pad::up) != 0) {
        // Example: cursor 1 with up held moves to 0 on every such frame; cursor 0 with up only
        // held stays, and needs a fresh up to wrap to 1.
        if (screen.cursor == 1 || (pressed & pad::up) != 0) {
            screen.cursor = 1 - screen.cursor;
            play_sound(menu_sound_move);
        }
    } else if ((held & pad::down) != 0) {
        if (screen.cursor == 0 || (pressed & pad::down) != 0) {
            screen.cursor = 1 - screen.cursor;
            play_sound(menu_sound_move);
        }
    }
    // The highlighted row is recomputed every frame from the cursor.
    show(screen, first_item_sprites, screen.cursor == 0);
    show(screen, second_item_sprites, screen.cursor == 1);
    // Confirming starts a fade to black; leave_menu runs only after that fade ends.
    if ((pressed & pad::confirm) != 0) {
        play_sound(menu_sound_accept);
        start_fade(screen, 0, 15);
        screen.state = title_menu_fade;
    }
}

// Clearing pressed and held keeps menu_step from acting on input left over from before the menu
// was left. The background is shown again because leave_menu hid it.
void return_to_menu(TitleScreen& screen) {
    screen.state = title_menu;
    screen.sprites[title_background].visible = true;
    start_fade(screen, 255, -15);
    screen.pressed = 0;
    screen.held = 0;
    menu_step(screen);
}

// Hides sprites 3 to 13, the background through both menu rows, so only the sub-screen draws.
void leave_menu(TitleScreen& screen, const platform::LoopServices& services) {
    for (std::size_t sprite = 3; sprite <= 13; ++sprite) screen.sprites[sprite].visible = false;
    if (screen.cursor == 1) {
        if (screen.name_entry) {
            // An existing name entry is reset rather than rebuilt, keeping its loaded glyph sheet.
            reset_name_entry(*screen.name_entry);
        } else {
            ensure_name_entry(screen);
        }
        screen.state = title_name_entry;
        return;
    }
    // A stale record from an earlier load is dropped before the save screen starts.
    screen.loaded.reset();
    begin_save_screen(screen.save_screen, screen.renderer, screen.archive_path, screen.mods_path,
                      std::nullopt);
    // The load screen writes with the name entry's glyph sheet.
    ensure_name_entry(screen);
    // Blocks until the fade completes, pacing itself through services.
    fade_save_screen(screen.save_screen, screen.renderer, title_glyphs(screen), false, services);
    screen.state = title_load_screen;
}

}  // namespace

// Sprites 6 to 9 sit on the row at y 267. Sprites 10 to 13 repeat images 6 to 9 from the lower
// half of their textures (source y 32) on the row at y 312. Each item set takes three sprites from
// one row and one from the other, so each image appears once per cursor position.
std::array<TitleSprite, title_sprite_count> title_sprite_table() {
    auto sprite = [](std::int32_t image, std::int32_t layer, SDL_Rect source, SDL_FPoint position,
                     std::uint8_t alpha = 255) {
        return TitleSprite{false, layer, title_texture_base + image, source, position, alpha};
    };
    return {
        sprite(0, 10, {0, 0, 512, 512}, {0, 0}),
        sprite(1, 10, {0, 0, 512, 512}, {0, 0}),
        sprite(2, 10, {0, 0, 512, 512}, {0, 0}),
        sprite(3, 5, {0, 0, 512, 448}, {0, 0}),  // drawn over the whole canvas instead
        sprite(4, 6, {0, 0, 256, 32}, {128, 280}),
        sprite(5, 7, {0, 0, 256, 32}, {128, 280}),
        sprite(6, 15, {0, 0, 128, 32}, {192, 267}),
        sprite(7, 20, {0, 0, 127, 32}, {184, 267}),
        sprite(8, 20, {1, 0, 31, 32}, {311, 267}),
        sprite(9, 15, {0, 0, 128, 32}, {192, 267}),
        sprite(6, 15, {0, 32, 128, 32}, {189, 312}),
        sprite(7, 20, {0, 32, 127, 32}, {181, 312}),
        sprite(8, 20, {1, 32, 31, 32}, {308, 312}),
        sprite(9, 15, {0, 32, 128, 32}, {189, 312}),
    };
}

TitleScreen::TitleScreen(SDL_Renderer* renderer_in, std::filesystem::path archive, std::filesystem::path mods,
                         SaveStorage storage_in)
    : renderer(renderer_in),
      archive_path(std::move(archive)),
      mods_path(std::move(mods)),
      storage(std::move(storage_in)) {}

SDL_Texture* title_glyphs(const TitleScreen& screen) {
    return screen.name_entry ? screen.name_entry->glyphs.get() : nullptr;
}

void title_reset(TitleScreen& screen) {
    play_music(title_music, 127, 127, 0);
    screen.state = title_fading_in;
    screen.idle_frames = 0;
    screen.cursor = 0;
    show_prompt(screen);
    start_fade(screen, 255, -15);
}

void title_update(TitleScreen& screen, std::uint16_t pressed, std::uint16_t held, bool back,
                  const platform::LoopServices& services) {
    // The fade advances before the state is handled. From 255 with step -15, it reads 240 on the
    // first frame and 0 on the seventeenth.
    screen.fade_alpha = std::clamp(screen.fade_alpha + screen.fade_step, 0, 255);
    if (screen.fade_alpha == 0 || screen.fade_alpha == 255) screen.fade_step = 0;
    step_pulse(screen);

    switch (screen.state) {
        // Once the idle fade to black ends, the whole title starts over.
        case title_idle_fade:
            if (fade_done(screen)) title_reset(screen);
            return;
        case title_name_entry: {
            // Escape arrives as the cancel bit, added to the fresh presses.
            const std::uint32_t buttons = pressed | (back ? pad::cancel : 0u);
            const std::int32_t result = name_entry_input(*screen.name_entry, buttons, held);
            // A result of 1 ends in title_new_game and 2 goes back to the menu; any other value
            // keeps the name entry open.
            if (result == 1) {
                screen.state = title_new_game;
            } else if (result == 2) {
                return_to_menu(screen);
            }
            // These sub-screens return early, so screen.pressed and held keep their last menu
            // values until return_to_menu clears them.
            return;
        }
        case title_load_screen: {
            // Escape replaces all other input with cancel alone; otherwise held directions are
            // added so that a held direction keeps stepping the cursor.
            const std::uint32_t buttons = back ? pad::cancel : pressed | (held & pad::directions);
            const std::int32_t result = save_screen_input(screen.save_screen, screen.storage, buttons);
            if (result == 0) return;
            // Every non-zero result fades the load screen out first; only 2 carries the chosen
            // record on to title_load_game.
            fade_save_screen(screen.save_screen, screen.renderer, title_glyphs(screen), true, services);
            if (result == 2) {
                screen.loaded = screen.save_screen.record;
                screen.state = title_load_game;
            } else {
                return_to_menu(screen);
            }
            return;
        }
        default:
            break;
    }

    // Stored for menu_step, which reads the input from the screen.
    screen.pressed = pressed;
    screen.held = held;
    if (screen.state == title_fading_in && fade_done(screen)) screen.state = title_prompt;
    if (screen.state == title_prompt) {
        if ((pressed & prompt_buttons) != 0) {
            play_sound(menu_sound_accept);
            show(screen, std::array<std::size_t, 2>{4, 5}, false);
            show(screen, first_item_sprites, true);
            screen.state = title_menu;
        } else if (++screen.idle_frames >= title_idle_limit) {
            start_fade(screen, 0, 15);
            screen.state = title_idle_fade;
        }
    } else if (screen.state == title_menu) {
        menu_step(screen);
    } else if (screen.state == title_menu_fade && fade_done(screen)) {
        leave_menu(screen, services);
    }
}

void draw_title(SDL_Renderer* renderer, const TitleScreen& screen,
                std::span<const platform::TexturePtr> textures, const char* shot) {
    // SDL2 forgets the canvas scale when the window changes size (F11 does),
    // and a session may leave its own presentation behind.
    check_sdl(platform::set_canvas_presentation(renderer));
    check_sdl(SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255));
    check_sdl(SDL_RenderClear(renderer));
    // The name entry and the load screen replace the title sprites and the fade overlay entirely.
    if (screen.state == title_name_entry && screen.name_entry) {
        draw_name_entry(*screen.name_entry);
    } else if (screen.state == title_load_screen) {
        draw_save_screen(screen.save_screen, renderer, title_glyphs(screen));
    } else {
        // The outer loop runs over layers and the inner over sprites, so within one layer a lower
        // sprite index is drawn first.
        for (const std::int32_t layer : title_layers) {
            for (std::size_t i = 0; i < screen.sprites.size(); ++i) {
                const TitleSprite& sprite = screen.sprites[i];
                if (!sprite.visible || sprite.layer != layer) continue;
                // Subtracting the base gives the index into textures; an index out of range or a
                // null texture skips the sprite instead of failing.
                const std::size_t image = static_cast<std::size_t>(sprite.texture - title_texture_base);
                if (image >= textures.size() || !textures[image]) continue;
                SDL_Texture* texture = textures[image].get();
                check_sdl(SDL_SetTextureAlphaMod(texture, sprite.alpha));
                // The background ignores its table source and position and is stretched over the
                // whole canvas.
                if (i == title_background) {
                    int width = 0;
                    check_sdl(SDL_QueryTexture(texture, nullptr, nullptr, &width, nullptr));
                    const SDL_FRect& source =
                        width == replacement_width ? replacement_background : background_middle;
                    check_sdl(platform::render_texture(renderer, texture, &source, whole_canvas));
                    continue;
                }
                const SDL_FRect source{
                    static_cast<float>(sprite.source.x), static_cast<float>(sprite.source.y),
                    static_cast<float>(sprite.source.w), static_cast<float>(sprite.source.h)};
                // The position and size are in console coordinates and are mapped onto the canvas.
                const SDL_FRect target = platform::console_rect(
                    SDL_FRect{sprite.position.x, sprite.position.y, source.w, source.h});
                check_sdl(platform::render_texture(renderer, texture, &source, target));
            }
        }
        // The fade overlay is drawn last, covering every layer.
        if (screen.fade_alpha != 0) fill_black(renderer, screen.fade_alpha);
    }
    // The shot is taken before presenting, while the back buffer still holds the frame.
    platform::save_smoke_shot(renderer, shot);
    SDL_RenderPresent(renderer);
}

// Several keys return a bit only inside the name entry. Tab returns different bits inside and
// outside it, and Backspace there doubles as the run bit.
std::uint16_t title_key_bit(SDL_Keycode key, bool name_entry) {
    switch (key) {
        case SDLK_TAB:
            return name_entry ? 2 : 0x100;
        case SDLK_RETURN:
        case SDLK_SPACE:
        case SDLK_x:
            return pad::confirm;
        case SDLK_c:
            return pad::cancel;
        case SDLK_s:
        case SDLK_DOWN:
            return pad::down;
        case SDLK_w:
        case SDLK_UP:
            return pad::up;
        case SDLK_z:
            return pad::run;
        case SDLK_BACKSPACE:
            return name_entry ? pad::run : 0;
        case SDLK_LEFTBRACKET:
            return name_entry ? 4 : 0;
        case SDLK_RIGHTBRACKET:
            return name_entry ? 8 : 0;
        case SDLK_F2:
            return name_entry ? 0x800 : 0;
        case SDLK_RIGHT:
            return name_entry ? pad::right : 0;
        case SDLK_LEFT:
            return name_entry ? pad::left : 0;
        default:
            return 0;
    }
}
