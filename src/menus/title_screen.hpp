#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "menus/name_entry.hpp"
#include "menus/save_files.hpp"
#include "menus/save_screen.hpp"
#include "platform/clock.hpp"
#include "platform/sdl_handles.hpp"
#include "world/session_records.hpp"

// One picture piece of the title screen, cut from one of the ten title
// pictures and placed on the console screen.
struct TitleSprite {
    bool visible = false;
    std::int32_t layer = 0;
    std::int32_t texture = 0;  // 165 + the title picture's index
    SDL_Rect source{};
    SDL_FPoint position{};
    std::uint8_t alpha = 255;
};

inline constexpr std::size_t title_sprite_count = 14;
inline constexpr std::int32_t title_texture_base = 165;
inline constexpr std::size_t title_picture_count = 10;
inline constexpr std::size_t title_background = 3;

// The layers in the order they are drawn.
inline constexpr std::array<std::int32_t, 6> title_layers{5, 6, 7, 10, 15, 20};

// The sprites as the title starts them: all hidden.
std::array<TitleSprite, title_sprite_count> title_sprite_table();

// The prompt's glow and the menu highlight brighten and dim between 96 and
// 255, holding a while at each end.
struct TitlePulse {
    std::int32_t raw = 96;
    std::int32_t direction = 1;  // 1 rising, -1 falling
};

// Title states.
inline constexpr std::int32_t title_fading_in = 10;
inline constexpr std::int32_t title_prompt = 11;
inline constexpr std::int32_t title_idle_fade = 12;
inline constexpr std::int32_t title_menu = 16;
inline constexpr std::int32_t title_menu_fade = 17;
inline constexpr std::int32_t title_load_screen = 18;
inline constexpr std::int32_t title_name_entry = 19;
inline constexpr std::int32_t title_new_game = 20;
inline constexpr std::int32_t title_load_game = 21;

inline constexpr std::int32_t title_idle_limit = 530;
inline constexpr std::int32_t title_music = 41;

// The title screen and everything the main menu opens, for one run of the title.
struct TitleScreen {
    TitleScreen(SDL_Renderer* renderer, std::filesystem::path archive, std::filesystem::path mods,
                SaveStorage storage);

    std::array<TitleSprite, title_sprite_count> sprites = title_sprite_table();
    SDL_Renderer* renderer = nullptr;
    std::filesystem::path archive_path;
    std::filesystem::path mods_path;
    std::optional<NameEntry> name_entry;  // built on first use; its glyph sheet draws all bitmap text
    SaveStorage storage;
    std::optional<ResumeRecord> loaded;
    SaveScreen save_screen;
    std::int32_t state = title_fading_in;
    std::int32_t idle_frames = 0;
    std::int32_t cursor = 0;  // 0 load, 1 new game
    TitlePulse pulse;
    std::uint16_t pressed = 0;
    std::uint16_t held = 0;
    std::int32_t fade_alpha = 255;
    std::int32_t fade_step = -15;
};

// The glyph sheet of the name entry, or null before it is built.
SDL_Texture* title_glyphs(const TitleScreen& screen);

// Starts the title over: its music, the fade in from black, the prompt shown
// and the menu cursor on its first item.
void title_reset(TitleScreen& screen);

// One frame of title logic. `pressed` holds fresh presses, `held` every press
// including key repeats, `back` an Escape in the load screen or name entry.
// The load screen's fades block, pacing themselves through `services`.
void title_update(TitleScreen& screen, std::uint16_t pressed, std::uint16_t held, bool back,
                  const platform::LoopServices& services = {});

// Draws and presents one frame from the ten title textures, first saving it as
// `shot` when a name is given and screenshots are asked for. Raises SDL's
// error text.
void draw_title(SDL_Renderer* renderer, const TitleScreen& screen,
                std::span<const platform::TexturePtr> textures, const char* shot);

// The pad bit of a key on the title, in the name entry (`name_entry`) or
// elsewhere; 0 for a key without one.
std::uint16_t title_key_bit(SDL_Keycode key, bool name_entry);
