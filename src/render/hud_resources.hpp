#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "data/atlas.hpp"
#include "platform/canvas.hpp"
#include "platform/sdl_handles.hpp"

// The field HUD: the four pictures of the animated overlay in the top-left
// corner, the HUD table that steers it (archive entry 2, the console's HUD
// data as it lay in memory) and the overlay's running state.
struct HudResources {
    SDL_Renderer* renderer = nullptr;
    std::vector<platform::TexturePtr> images;  // overlay layers 0 to 3
    std::vector<std::uint8_t> table;
    float overlay_clock = 0;         // overlay steps not yet taken, as a fraction
    float overlay_angle = 0;         // layer 3's rotation, degrees in [0, 360)
    std::int32_t overlay_phase = 0;  // 0 to 3
    std::int32_t overlay_step = 0;   // step within the current cycle
};

// Reads images 0 to 3 of the container in archive entry 25751 and the HUD
// table. Errors of the archive and picture readers pass through.
HudResources load_hud_resources(SDL_Renderer* renderer, const std::filesystem::path& archive,
                                const std::filesystem::path& mods);

// Disc floats become colour bytes only through this: NaN is 0, anything else
// is clamped to [0, 255] and cut to a whole number.
std::uint8_t alpha_byte(float alpha);

// A colour packed 0xAABBGGRR (red in the low byte) as its four bytes.
SDL_Color packed_colour(std::uint32_t packed);

// Where the overlay's data lie in the HUD table.
namespace hud_table {
inline constexpr std::uint64_t layers = 565'112;         // 4 records of 32 bytes
inline constexpr std::uint64_t layer_colours = 565'248;  // 4 packed colours, one per phase
inline constexpr std::array<std::uint64_t, 4> step_lists{565'264, 565'592, 565'880, 566'128};
inline constexpr std::uint64_t rotations = 566'336;    // 4 f32, degrees a step
inline constexpr std::uint64_t step_counts = 566'352;  // 4 i32
inline constexpr std::uint64_t thresholds = 566'368;   // 3 f32
}  // namespace hud_table

// One layer of the overlay as it is drawn: the destination on the canvas, the
// centre of rotation relative to it, the angle in degrees.
struct OverlayLayer {
    SDL_FRect rect{};
    SDL_FPoint centre{};
    float angle = 0;
};

// Advances the overlay by the frame time (30 steps a second) and returns the
// four layers of this frame with layer 2's tint and alpha; a layer with a
// non-finite rectangle or angle, or one larger than the canvas or starting
// more than a canvas away from it, is left out (`drawn` false). Every table read
// outside the table raises "Invalid HUD table".
struct OverlayFrame {
    std::array<OverlayLayer, 4> layers{};
    std::array<bool, 4> drawn{};
    std::uint32_t tint = 0;  // layer 2: packed 0x..BBGGRR
    std::uint8_t alpha = 0;  // layer 2
};
OverlayFrame step_minimap_overlay(HudResources& hud, float frame_time, float gauge);

// Steps the overlay and draws it with the HUD's images.
void draw_minimap_overlay(HudResources& hud, float frame_time, float gauge);

// Tinted bitmap text at console coordinates with a console cell size; colour
// packed 0xAABBGGRR. The glyphs go through the renderer's scratch, so that
// translucent text blends on SDL's software renderer as on the others.
// Raises SDL's error text.
void draw_text(SDL_Texture* glyphs, SDL_Renderer* renderer, platform::CanvasScratch& scratch, float x,
               float y, std::string_view text, std::uint32_t colour, float glyph_width, float glyph_height);
