#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <string>
#include <string_view>

#include "menus/hud_drawing.hpp"
#include "platform/canvas.hpp"
#include "platform/screenshot.hpp"
#include "render/canvas_drawing.hpp"
#include "support/battle_hud_fixture.hpp"
#include "support/glyph_sheet.hpp"
#include "support/sdl_target.hpp"

// Pictures of the battle screen read back at console coordinates.
namespace battle_picture {

using test_support::Rgb;
using test_support::Rgba;

// Clears a renderer to black and gives it the canvas presentation.
inline void start_canvas(SDL_Renderer* renderer) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    platform::set_canvas_presentation(renderer);
}

// A 1920 x 1080 software frame with the canvas presentation, black.
struct Canvas {
    test_support::SoftwareTarget target = test_support::make_software_target(1920, 1080);
    SDL_Renderer* renderer = target.renderer.get();
    platform::TexturePtr glyphs = make_texture(renderer, test_support::glyph_sheet());

    Canvas() { start_canvas(renderer); }
};

// Reads pixels at console coordinates of one finished frame.
struct Frame {
    platform::SurfacePtr surface;
    explicit Frame(SDL_Renderer* renderer) : surface(platform::read_frame(renderer)) {}
    Rgb at(float x, float y) const {
        const SDL_FPoint p = platform::console_point(x, y);
        return test_support::rgb_at(surface.get(), static_cast<int>(std::floor(p.x * 2.25f)),
                                    static_cast<int>(std::floor(p.y * 2.25f)));
    }
};

inline Rgb rgb(const Rgba& c) {
    return {c[0], c[1], c[2]};
}
inline Rgb slot_rgb(std::int64_t slot) {
    return rgb(test_support::battle_slot_colour(slot));
}
// SDL's colour modulation: c * m / 255, cut.
inline Rgb modulated(const Rgb& c, const Rgb& m) {
    Rgb out{};
    for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>(c[k] * m[k] / 255);
    return out;
}

inline void expect_near(const Rgb& got, const Rgb& want, int tolerance, const std::string& what) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << what << " channel " << k;
}

inline constexpr Rgb white{255, 255, 255};
inline constexpr Rgb yellow{255, 235, 124};
inline constexpr Rgb greyed{153, 160, 172};

// Every glyph of `text` drawn at console (x, y) in cells of w x h: the middle
// of each cell shows its glyph's colour of the test sheet, tinted.
inline void expect_text(const Frame& frame, float x, float y, std::string_view text, const Rgb& tint,
                        const std::string& what, float w = 8, float h = 16) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int cell = static_cast<unsigned char>(text[i]) - 32;
        const Rgb want = modulated(rgb(test_support::glyph_cell_colour(cell)), tint);
        expect_near(frame.at(x + w * (static_cast<float>(i) + 0.5f), y + h / 2), want, 1,
                    what + ": '" + std::string(text) + "' glyph " + std::to_string(i));
    }
}

}  // namespace battle_picture
