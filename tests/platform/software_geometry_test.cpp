// Large textured pictures on SDL's software renderer at full HD: drawn
// through the canvas helpers, every pixel shows the texel its centre maps to
// and cut pieces meet without gaps or double blending.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas.hpp"
#include "platform/sdl_handles.hpp"
#include "support/sdl_target.hpp"

namespace {

using test_support::make_software_target;
using test_support::Rgb;
using test_support::rgb_at;

constexpr int full_hd_width = 1920, full_hd_height = 1080;

// A texture whose texels name their own place: red and green hold the low
// eight bits of x and y, blue the next four bits of each. With `alpha` below
// 255 every texel is white instead.
platform::TexturePtr make_texture(SDL_Renderer* renderer, int width, int height, Uint8 alpha = 255) {
    platform::TexturePtr texture(
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height));
    if (!texture) return texture;
    std::vector<Uint32> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Uint32 named = static_cast<Uint32>((x & 0xFF) << 16 | (y & 0xFF) << 8 |
                                                     ((x >> 8) & 0xF) << 4 | ((y >> 8) & 0xF));
            pixels[static_cast<std::size_t>(y * width + x)] =
                alpha == 255 ? 0xFF000000u | named : static_cast<Uint32>(alpha) << 24 | 0xFFFFFFu;
        }
    }
    SDL_UpdateTexture(texture.get(), nullptr, pixels.data(), width * 4);
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    return texture;
}

std::array<int, 2> texel_named(const Rgb& colour) {
    return {colour[0] | (colour[2] >> 4) << 8, colour[1] | (colour[2] & 0xF) << 8};
}

// A picture drawn over a parallelogram: corner `origin`, edges `across`
// (texture x from 0 to 1) and `down` (texture y), in canvas units; or, with
// `source` set, a part of the texture copied into the rectangle `origin` +
// (across.x, down.y).
struct Case {
    std::string what;
    int texture_width, texture_height;
    bool canvas;  // the 853.33 x 480 canvas presentation, else one unit a pixel
    SDL_FPoint origin, across, down;
    std::optional<SDL_FRect> source = std::nullopt;
    // How far a shown texel may be from the one under the pixel's centre: SDL
    // drops the fraction of each corner's texel coordinate, cut corners
    // included, which shows where one texel spans many pixels.
    int texels = 1;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"a 684-texel picture over the whole canvas, fractional source",
         684,
         448,
         true,
         {0, 0},
         {platform::canvas_width, 0},
         {0, platform::canvas_height},
         SDL_FRect{0.6666718f, 0.0f, 682.6666f, 448.0f}},
        {"a 1024-texel picture copied whole but for a fraction at each edge",
         1024,
         1024,
         false,
         {10.5f, 3.25f},
         {1900, 0},
         {0, 1070},
         SDL_FRect{0.5f, 1.5f, 1022.75f, 1020.5f}},
        {"two triangles covering the screen", 684, 448, false, {0, 0}, {1920, 0}, {0, 1080}},
        {"a parallelogram nearly as large", 684, 448, false, {100, 40}, {1700, 0}, {-80, 1000}},
        {"a parallelogram on the canvas", 684, 448, true, {20, 10}, {800, 30}, {-10, 460}},
        {"a small texture stretched over several screens",
         64,
         64,
         false,
         {-3000, -3000},
         {6000, 0},
         {500, 6000},
         std::nullopt,
         2},
    };
    return all;
}

void draw(SDL_Renderer* renderer, SDL_Texture* texture, const Case& c) {
    if (c.canvas) {
        ASSERT_EQ(platform::set_canvas_presentation(renderer), 0);
    }
    if (c.source) {
        const SDL_FRect target{c.origin.x, c.origin.y, c.across.x, c.down.y};
        ASSERT_EQ(platform::render_texture(renderer, texture, &*c.source, target), 0) << SDL_GetError();
        return;
    }
    const SDL_Color white{255, 255, 255, 255};
    const SDL_FPoint& o = c.origin;
    const std::array<SDL_Vertex, 4> corners{{
        {o, white, {0, 0}},
        {{o.x + c.across.x, o.y + c.across.y}, white, {1, 0}},
        {{o.x + c.down.x, o.y + c.down.y}, white, {0, 1}},
        {{o.x + c.across.x + c.down.x, o.y + c.across.y + c.down.y}, white, {1, 1}},
    }};
    const std::array<int, 6> indices{0, 1, 2, 2, 1, 3};
    ASSERT_EQ(platform::render_geometry(renderer, texture, corners.data(), 4, indices.data(), 6), 0)
        << SDL_GetError();
}

// Where a pixel's centre falls in the picture, from 0 to 1 across and down.
std::array<double, 2> picture_place(const Case& c, int x, int y) {
    const double scale = c.canvas ? full_hd_height / static_cast<double>(platform::canvas_height) : 1.0;
    const double qx = (x + 0.5) / scale - c.origin.x, qy = (y + 0.5) / scale - c.origin.y;
    const double determinant =
        static_cast<double>(c.across.x) * c.down.y - static_cast<double>(c.across.y) * c.down.x;
    return {(qx * c.down.y - qy * c.down.x) / determinant, (qy * c.across.x - qx * c.across.y) / determinant};
}

// The texel a place shows, in texture units.
std::array<double, 2> texel_at(const Case& c, const std::array<double, 2>& place) {
    if (c.source) return {c.source->x + place[0] * c.source->w, c.source->y + place[1] * c.source->h};
    return {place[0] * c.texture_width, place[1] * c.texture_height};
}

TEST(SoftwareGeometry, LargePicturesShowTheTexelUnderEachPixel) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        auto target = make_software_target(full_hd_width, full_hd_height);
        SDL_Renderer* renderer = target.renderer.get();
        const platform::TexturePtr texture = make_texture(renderer, c.texture_width, c.texture_height);
        ASSERT_TRUE(texture) << SDL_GetError();
        draw(renderer, texture.get(), c);
        SDL_RenderPresent(renderer);
        int checked = 0, wrong = 0;
        std::string first;
        for (int y = 1; y < full_hd_height; y += 7) {
            for (int x = 2; x < full_hd_width; x += 7) {
                const std::array<double, 2> texel = texel_at(c, picture_place(c, x, y));
                // Away from the picture's edges, where rounding may put the
                // pixel outside.
                const double margin = 1.5;
                const double low_x = c.source ? c.source->x : 0.0, low_y = c.source ? c.source->y : 0.0;
                const double high_x = c.source ? low_x + c.source->w : c.texture_width;
                const double high_y = c.source ? low_y + c.source->h : c.texture_height;
                if (texel[0] < low_x + margin || texel[0] > high_x - margin || texel[1] < low_y + margin ||
                    texel[1] > high_y - margin) {
                    continue;
                }
                ++checked;
                const std::array<int, 2> shown = texel_named(rgb_at(target.surface.get(), x, y));
                if (std::abs(shown[0] - std::floor(texel[0])) > c.texels ||
                    std::abs(shown[1] - std::floor(texel[1])) > c.texels) {
                    if (wrong++ == 0) {
                        first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") shows texel (" +
                                std::to_string(shown[0]) + ", " + std::to_string(shown[1]) + "), not (" +
                                std::to_string(texel[0]) + ", " + std::to_string(texel[1]) + ")";
                    }
                }
            }
        }
        EXPECT_GT(checked, 1000);
        EXPECT_EQ(wrong, 0) << "of " << checked << ", first " << first;
    }
}

// Mirrored copies many times larger than the output, as a rectangle from bad
// data makes them: every pixel shows the texel its centre falls on, counted
// from the far edge on a mirrored axis, and no picture of the copy's size is
// made on the way (one of these is larger than memory).
TEST(SoftwareGeometry, HugeMirroredCopiesShowTheMirroredTexelUnderEachPixel) {
    struct MirrorCase {
        std::string what;
        SDL_Rect source;
        SDL_FRect target;
        SDL_RendererFlip flip;
    };
    // Every case puts texel edges inside the 320 x 200 output.
    const std::vector<MirrorCase> mirror_cases{
        {"texels far larger than the output, mirrored both ways",
         {1, 2, 4, 3},
         {160.0f - 2e8f, 104.0f - 1e8f, 4e8f, 3e8f},
         static_cast<SDL_RendererFlip>(SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL)},
        {"eight times the output with texels the output's size, mirrored across",
         {0, 0, 8, 8},
         {-1000.0f, -650.0f, 2560.0f, 1600.0f},
         SDL_FLIP_HORIZONTAL},
        {"a tall column of huge texels mirrored down, a wide row trimmed",
         {2, 0, 4, 8},
         {-200.0f, 96.0f - 3e8f, 800.0f, 8e8f},
         SDL_FLIP_VERTICAL},
        // SDL scales a copy that crosses the output's edge through a picture
        // of its whole size just the same.
        {"texels far larger than the output, not mirrored",
         {1, 2, 4, 3},
         {160.0f - 2e8f, 104.0f - 1e8f, 4e8f, 3e8f},
         SDL_FLIP_NONE},
    };
    constexpr int width = 320, height = 200;
    for (const MirrorCase& c : mirror_cases) {
        SCOPED_TRACE(c.what);
        auto target = make_software_target(width, height);
        SDL_Renderer* renderer = target.renderer.get();
        const platform::TexturePtr texture = make_texture(renderer, 8, 8);
        ASSERT_TRUE(texture) << SDL_GetError();
        platform::CanvasScratch scratch;
        ASSERT_EQ(platform::render_copy_ex(renderer, scratch, texture.get(), c.source, c.target, c.flip), 0)
            << SDL_GetError();
        SDL_RenderPresent(renderer);
        const double texel_w = static_cast<double>(c.target.w) / c.source.w;
        const double texel_h = static_cast<double>(c.target.h) / c.source.h;
        int checked = 0, wrong = 0;
        std::string first;
        for (int y = 0; y < height; y += 3) {
            for (int x = 0; x < width; x += 3) {
                const double u = (x + 0.5 - c.target.x) / texel_w, v = (y + 0.5 - c.target.y) / texel_h;
                // Not within two pixels of a texel's edge, where SDL may round either way.
                if (std::abs(u - std::round(u)) * texel_w < 2.0 ||
                    std::abs(v - std::round(v)) * texel_h < 2.0)
                    continue;
                const int column = static_cast<int>(std::floor(u)), row = static_cast<int>(std::floor(v));
                const int want_x =
                    c.source.x + ((c.flip & SDL_FLIP_HORIZONTAL) != 0 ? c.source.w - 1 - column : column);
                const int want_y =
                    c.source.y + ((c.flip & SDL_FLIP_VERTICAL) != 0 ? c.source.h - 1 - row : row);
                ++checked;
                const std::array<int, 2> shown = texel_named(rgb_at(target.surface.get(), x, y));
                if (shown[0] != want_x || shown[1] != want_y) {
                    if (wrong++ == 0) {
                        first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") shows texel (" +
                                std::to_string(shown[0]) + ", " + std::to_string(shown[1]) + "), not (" +
                                std::to_string(want_x) + ", " + std::to_string(want_y) + ")";
                    }
                }
            }
        }
        EXPECT_GT(checked, 5000);
        EXPECT_EQ(wrong, 0) << "of " << checked << ", first " << first;
    }
}

// Half-clear white over black: one grey everywhere inside, wherever the
// picture was cut into pieces.
TEST(SoftwareGeometry, PiecesMeetWithoutGapsOrOverlaps) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        auto target = make_software_target(full_hd_width, full_hd_height);
        SDL_Renderer* renderer = target.renderer.get();
        const platform::TexturePtr texture = make_texture(renderer, c.texture_width, c.texture_height, 128);
        ASSERT_TRUE(texture) << SDL_GetError();
        draw(renderer, texture.get(), c);
        SDL_RenderPresent(renderer);
        int wrong = 0;
        std::string first;
        for (int y = 0; y < full_hd_height; ++y) {
            for (int x = 0; x < full_hd_width; ++x) {
                const std::array<double, 2> place = picture_place(c, x, y);
                const double margin = 0.003;
                if (place[0] < margin || place[0] > 1 - margin || place[1] < margin || place[1] > 1 - margin)
                    continue;
                const Rgb shown = rgb_at(target.surface.get(), x, y);
                if (std::abs(shown[0] - 128) > 1 || shown[0] != shown[1] || shown[1] != shown[2]) {
                    if (wrong++ == 0) {
                        first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                                std::to_string(shown[0]);
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "first " << first;
    }
}

}  // namespace

namespace {

// Finite coordinates far beyond any output pixel (a position read from bad
// data, say) draw nothing and leave every pixel as it was, whatever the helper.
TEST(SoftwareGeometry, FarCoordinatesDrawNothing) {
    constexpr float far = 1e20f;
    const std::array<SDL_FRect, 5> rects{{{far, 0, 10, 10},
                                          {0, -far, 10, 10},
                                          {-far, 0, far, 10},
                                          {-far, -far, 2 * far, 2 * far},
                                          {3e9f, 3e9f, 5, 5}}};
    for (const SDL_FRect& rect : rects) {
        SCOPED_TRACE(std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", " + std::to_string(rect.w));
        // Above one pixel a unit, so that outlines are filled edge by edge.
        auto target = make_software_target(1000, 600);
        SDL_Renderer* renderer = target.renderer.get();
        ASSERT_EQ(platform::set_canvas_presentation(renderer), 0);
        const platform::TexturePtr texture = make_texture(renderer, 8, 8);
        ASSERT_TRUE(texture) << SDL_GetError();
        SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
        const bool whole_canvas = rect.x < 0 && rect.y < 0;
        EXPECT_EQ(platform::fill_rect(renderer, rect), 0);
        EXPECT_EQ(platform::outline_rect(renderer, rect), 0);
        EXPECT_EQ(platform::render_texture(renderer, texture.get(), nullptr, rect), 0);
        if (!whole_canvas) {
            SDL_RenderPresent(renderer);
            int lit = 0;
            for (int y = 0; y < 600; ++y) {
                for (int x = 0; x < 1000; ++x) lit += rgb_at(target.surface.get(), x, y) != Rgb{0, 0, 0};
            }
            EXPECT_EQ(lit, 0);
        }
        // A source part as far out only has to be drawn without a fault.
        const SDL_FRect source{0.5f, 0.5f, 4.0f, far};
        EXPECT_EQ(platform::render_texture(renderer, texture.get(), &source, {0, 0, 10, 10}), 0);
    }
}

}  // namespace

namespace {

// ---- Gradients ----

// A background in which every pixel differs from its neighbours, so that a
// blend over it shows any pixel drawn twice, missed or shifted.
void paint_gradient_background(SDL_Renderer* renderer, int width, int height) {
    const platform::TexturePtr ground(
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height));
    ASSERT_TRUE(ground) << SDL_GetError();
    std::vector<Uint32> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[static_cast<std::size_t>(y * width + x)] =
                0xFF000000u | static_cast<Uint32>((x * 7 + y) & 0xFF) << 16 |
                static_cast<Uint32>((y * 5 + x * 3) & 0xFF) << 8 | static_cast<Uint32>((x + y * 11) & 0xFF);
        }
    }
    SDL_UpdateTexture(ground.get(), nullptr, pixels.data(), width * 4);
    SDL_RenderCopy(renderer, ground.get(), nullptr, nullptr);
}

struct GradientCase {
    std::string what;
    SDL_FRect rect;
    std::array<SDL_Color, 4> corners;  // top-left, bottom-left, top-right, bottom-right
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    bool canvas = true;  // the canvas presentation, else one unit a pixel
    std::optional<SDL_Rect> clip = std::nullopt;
    // Half of full HD, the canvas at 1.125 pixels a unit; a wider output
    // puts the canvas between bars.
    SDL_Point output{960, 540};
};

constexpr SDL_Color gradient_band_top{0, 0, 0, 0}, gradient_band_bottom{0, 0, 0, 115};
constexpr SDL_Color gradient_deep_blue{13, 31, 70, 190}, gradient_near_black{0, 0, 0, 225};
constexpr SDL_Color gradient_amber{225, 75, 5, 140}, gradient_clear_black{0, 0, 0, 140};

// Corners in the order top-left, bottom-left, top-right, bottom-right.
std::array<SDL_Color, 4> gradient_corners(SDL_Color top_left, SDL_Color bottom_left, SDL_Color top_right,
                                          SDL_Color bottom_right) {
    return {top_left, bottom_left, top_right, bottom_right};
}
// Four corners of four colours: the triangles' colours change along both axes.
const std::array<SDL_Color, 4> gradient_own_corners =
    gradient_corners({255, 0, 0, 255}, {0, 255, 0, 200}, {0, 0, 255, 128}, {250, 250, 40, 60});

const std::vector<GradientCase>& gradient_cases() {
    static const std::vector<GradientCase> all{
        {"the panels' upper band, across the canvas",
         {0, 341.78568f, platform::canvas_width, 107.14285f},
         gradient_corners(gradient_band_top, gradient_band_bottom, gradient_band_top, gradient_band_bottom)},
        {"the panels' lower band, down to the canvas's edge",
         {0, 448.92856f, platform::canvas_width, 31.071426f},
         gradient_corners(gradient_deep_blue, gradient_near_black, gradient_deep_blue, gradient_near_black)},
        {"a box shaded across",
         {436.66666f, 61.071426f, 310, 19.285713f},
         gradient_corners(gradient_amber, gradient_amber, gradient_clear_black, gradient_clear_black)},
        {"a panel shaded across, larger than a tile both ways",
         {126.66666f, 201.42856f, 600, 241.07141f},
         gradient_corners({13, 32, 68, 236}, {13, 32, 68, 236}, {2, 8, 19, 235}, {2, 8, 19, 235})},
        {"four corners of their own", {100.3f, 50.7f, 300.2f, 200.9f}, gradient_own_corners},
        {"four corners over a few pixels", {10.1f, 10.1f, 2.9f, 3.3f}, gradient_own_corners},
        {"reaching past the canvas's corner",
         {-50.5f, 400.2f, 1000, 120},
         gradient_corners(gradient_amber, gradient_deep_blue, gradient_amber, gradient_deep_blue)},
        {"given right to left",
         {500, 100, -200.5f, 80},
         gradient_corners(gradient_amber, gradient_amber, gradient_deep_blue, gradient_deep_blue)},
        {"given bottom to top",
         {500, 300, 200.5f, -80.25f},
         gradient_corners(gradient_amber, gradient_deep_blue, gradient_amber, gradient_deep_blue)},
        {"given right to left, four corners of their own", {500, 100, -200.5f, 80}, gradient_own_corners},
        {"added over the whole canvas",
         {0, 0, platform::canvas_width, platform::canvas_height},
         gradient_corners(SDL_Color{40, 10, 0, 255}, SDL_Color{0, 20, 60, 255}, SDL_Color{40, 10, 0, 255},
                          SDL_Color{0, 20, 60, 255}),
         SDL_BLENDMODE_ADD},
        {"not blended",
         {200, 100, 300, 150},
         gradient_corners(gradient_amber, gradient_deep_blue, gradient_amber, gradient_deep_blue),
         SDL_BLENDMODE_NONE},
        {"modulating",
         {200, 100, 300, 150},
         gradient_corners(gradient_amber, gradient_amber, gradient_deep_blue, gradient_deep_blue),
         SDL_BLENDMODE_MOD},
        {"inside a clip rectangle",
         {100, 100, 600, 300},
         gradient_corners(gradient_amber, gradient_deep_blue, gradient_clear_black, gradient_near_black),
         SDL_BLENDMODE_BLEND,
         true,
         SDL_Rect{150, 120, 333, 201}},
        {"one unit a pixel",
         {3.5f, 7.25f, 850.5f, 450.75f},
         gradient_corners(gradient_amber, gradient_deep_blue, gradient_amber, gradient_deep_blue),
         SDL_BLENDMODE_BLEND,
         false},
        {"between bars of a wider output",
         {-10.5f, 300.2f, 900, 100},
         gradient_corners(gradient_amber, gradient_deep_blue, gradient_clear_black, gradient_near_black),
         SDL_BLENDMODE_BLEND,
         true,
         std::nullopt,
         {1000, 540}},
    };
    return all;
}

// The pixel edge at or after a canvas coordinate from which pixels have
// their centres on its side, and a canvas coordinate that SDL's software
// renderer, cutting toward zero, puts on that edge.
float on_pixel_edge(float coordinate, float scale) {
    const float edge = std::ceil(coordinate * scale - 0.5f);
    return (edge + (edge < 0 ? -0.25f : 0.25f)) / scale;
}

// Every pixel of the software renderer's frame within 2 of what SDL's own two
// triangles paint when their corners lie on the edges of the pixels whose
// centres the rectangle holds: the colours they give it, blended.
TEST(SoftwareGradient, PaintsThePixelsSdlsTrianglesPaint) {
    for (const GradientCase& c : gradient_cases()) {
        SCOPED_TRACE(c.what);
        const int width = c.output.x, height = c.output.y;
        std::array<test_support::SoftwareTarget, 2> targets{make_software_target(width, height),
                                                            make_software_target(width, height)};
        // Its picture goes before its renderer.
        platform::CanvasScratch scratch;
        for (std::size_t i = 0; i < 2; ++i) {
            SDL_Renderer* renderer = targets[i].renderer.get();
            paint_gradient_background(renderer, width, height);
            if (c.canvas) {
                ASSERT_EQ(platform::set_canvas_presentation(renderer), 0);
            }
            if (c.clip) SDL_RenderSetClipRect(renderer, &*c.clip);
            SDL_SetRenderDrawBlendMode(renderer, c.blend);
            const SDL_FRect& r = c.rect;
            float sx = 1.0f, sy = 1.0f;
            SDL_RenderGetScale(renderer, &sx, &sy);
            const float left = on_pixel_edge(r.x, sx), right = on_pixel_edge(r.x + r.w, sx);
            const float top = on_pixel_edge(r.y, sy), bottom = on_pixel_edge(r.y + r.h, sy);
            const std::array<SDL_Vertex, 4> corners{{
                {{left, top}, c.corners[0], {0, 0}},
                {{left, bottom}, c.corners[1], {0, 0}},
                {{right, top}, c.corners[2], {0, 0}},
                {{right, bottom}, c.corners[3], {0, 0}},
            }};
            const std::array<int, 6> indices{0, 1, 2, 2, 1, 3};
            if (i == 0) {
                ASSERT_EQ(SDL_RenderGeometry(renderer, nullptr, corners.data(), 4, indices.data(), 6), 0);
            } else {
                ASSERT_EQ(platform::fill_gradient(renderer, scratch, c.rect, c.corners), 0) << SDL_GetError();
            }
            SDL_RenderPresent(renderer);
        }
        // Row by row, the pixels of a wrong row one by one.
        const SDL_Surface* want = targets[0].surface.get();
        const SDL_Surface* got = targets[1].surface.get();
        int wrong = 0;
        std::string first;
        for (int y = 0; y < height; ++y) {
            const auto row = [y](const SDL_Surface* s) {
                return static_cast<const Uint8*>(s->pixels) + y * s->pitch;
            };
            if (std::memcmp(row(want), row(got), width * 4) == 0) continue;
            for (int x = 0; x < width; ++x) {
                const Rgb a = rgb_at(want, x, y), b = rgb_at(got, x, y);
                const bool near =
                    std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 && std::abs(a[2] - b[2]) <= 2;
                if (!near && wrong++ == 0) {
                    first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                            std::to_string(b[0]) + " " + std::to_string(b[1]) + " " + std::to_string(b[2]) +
                            ", not " + std::to_string(a[0]) + " " + std::to_string(a[1]) + " " +
                            std::to_string(a[2]);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "first " << first;
    }
}

}  // namespace

namespace {

// A rectangle of one colour covers the pixels whose centres it holds, as
// fill_rect's do and as on the other renderers, where SDL's software renderer
// would fill from the pixel each corner falls in; the draw colour stays.
TEST(SoftwareGradient, OneColourFillsAsFillRectDoes) {
    const std::array<SDL_FRect, 4> rects{{{320.4f, 360.2f, 187.5f, 96.4f},
                                          {0.3f, 0.3f, 10.6f, 10.6f},
                                          {500.9f, 20.1f, -100.4f, 50.2f},
                                          {-20.5f, 470.7f, 900, 30}}};
    constexpr SDL_Color colour{10, 20, 30, 200};
    for (const SDL_FRect& rect : rects) {
        SCOPED_TRACE(std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", " + std::to_string(rect.w));
        std::array<test_support::SoftwareTarget, 2> targets{make_software_target(1920, 1080),
                                                            make_software_target(1920, 1080)};
        platform::CanvasScratch scratch;
        for (std::size_t i = 0; i < 2; ++i) {
            SDL_Renderer* renderer = targets[i].renderer.get();
            paint_gradient_background(renderer, 1920, 1080);
            ASSERT_EQ(platform::set_canvas_presentation(renderer), 0);
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
            if (i == 0) {
                SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, colour.a);
                const SDL_FRect upright{std::min(rect.x, rect.x + rect.w), rect.y, std::fabs(rect.w), rect.h};
                ASSERT_EQ(platform::fill_rect(renderer, upright), 0);
            } else {
                SDL_SetRenderDrawColor(renderer, 1, 2, 3, 4);
                ASSERT_EQ(platform::fill_gradient(renderer, scratch, rect, {colour, colour, colour, colour}),
                          0);
                std::array<Uint8, 4> kept{};
                SDL_GetRenderDrawColor(renderer, &kept[0], &kept[1], &kept[2], &kept[3]);
                EXPECT_EQ(kept, (std::array<Uint8, 4>{1, 2, 3, 4}));
            }
            SDL_RenderPresent(renderer);
        }
        const SDL_Surface* want = targets[0].surface.get();
        const SDL_Surface* got = targets[1].surface.get();
        int wrong = 0;
        for (int y = 0; y < 1080; ++y) {
            wrong += std::memcmp(static_cast<const Uint8*>(want->pixels) + y * want->pitch,
                                 static_cast<const Uint8*>(got->pixels) + y * got->pitch, 1920 * 4) != 0;
        }
        EXPECT_EQ(wrong, 0) << "rows that differ";
    }
}

// A mirrored copy covers the pixels a plain copy to the same place covers,
// its texels in the other order; SDL's software renderer mirrors through a
// picture of its own that lands up to a pixel away.
TEST(SoftwareGeometry, MirroredCopiesLandWherePlainOnesDo) {
    struct MirrorPlace {
        SDL_Rect source;
        SDL_FRect target;
        SDL_RendererFlip flip;
    };
    const std::array<MirrorPlace, 4> places{{
        {{0, 0, 18, 12}, {120.41666f, 201.42857f, 22.5f, 12.857142f}, SDL_FLIP_HORIZONTAL},
        {{2, 1, 14, 10}, {300.3f, 100.7f, 17.5f, 10.714285f}, SDL_FLIP_HORIZONTAL},
        {{0, 0, 22, 14}, {500.9f, 300.1f, 27.5f, 15.0f}, SDL_FLIP_VERTICAL},
        {{3, 3, 5, 5},
         {10.6f, 400.2f, 61.3f, 47.9f},
         static_cast<SDL_RendererFlip>(SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL)},
    }};
    // No texel of the picture is this colour.
    const Rgb ground{0, 0, 255};
    for (const MirrorPlace& p : places) {
        SCOPED_TRACE(std::to_string(p.target.x) + ", " + std::to_string(p.target.y));
        std::array<test_support::SoftwareTarget, 2> targets{make_software_target(1920, 1080),
                                                            make_software_target(1920, 1080)};
        std::array<platform::TexturePtr, 2> textures;
        std::array<platform::CanvasScratch, 2> scratches;
        for (std::size_t i = 0; i < 2; ++i) {
            SDL_Renderer* renderer = targets[i].renderer.get();
            SDL_SetRenderDrawColor(renderer, ground[0], ground[1], ground[2], 255);
            SDL_RenderClear(renderer);
            ASSERT_EQ(platform::set_canvas_presentation(renderer), 0);
            textures[i] = make_texture(renderer, 32, 32);
            ASSERT_TRUE(textures[i]) << SDL_GetError();
            ASSERT_EQ(platform::render_copy_ex(renderer, scratches[i], textures[i].get(), p.source, p.target,
                                               i == 0 ? SDL_FLIP_NONE : p.flip),
                      0)
                << SDL_GetError();
            SDL_RenderPresent(renderer);
        }
        const bool across = (p.flip & SDL_FLIP_HORIZONTAL) != 0, down = (p.flip & SDL_FLIP_VERTICAL) != 0;
        const double texel_w = p.target.w * 2.25 / p.source.w, texel_h = p.target.h * 2.25 / p.source.h;
        // Within a pixel of a texel's edge inside the copy, SDL's scaling may
        // round either way.
        const auto near_edge = [](double place, double texel) {
            return std::abs(place / texel - std::round(place / texel)) * texel < 1.0;
        };
        int covered = 0, wrong = 0;
        std::string first;
        for (int y = 0; y < 1080; ++y) {
            for (int x = 0; x < 1920; ++x) {
                const Rgb plain = rgb_at(targets[0].surface.get(), x, y);
                const Rgb mirrored = rgb_at(targets[1].surface.get(), x, y);
                const bool in_plain = plain != ground;
                covered += in_plain;
                bool right = in_plain == (mirrored != ground);
                const double along = x + 0.5 - p.target.x * 2.25, down_by = y + 0.5 - p.target.y * 2.25;
                if (right && in_plain && !near_edge(along, texel_w) && !near_edge(down_by, texel_h)) {
                    const std::array<int, 2> a = texel_named(plain), b = texel_named(mirrored);
                    right = (across ? 2 * p.source.x + p.source.w - 1 - a[0] : a[0]) == b[0] &&
                            (down ? 2 * p.source.y + p.source.h - 1 - a[1] : a[1]) == b[1];
                }
                if (!right && wrong++ == 0)
                    first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
        EXPECT_GT(covered, 100);
        EXPECT_EQ(wrong, 0) << "first " << first;
    }
}

}  // namespace

namespace {

// ---- Tinted copies ----

// A tinted copy over a background whose column x is grey x, of a picture
// whose texel rows are greys from 0 to 255, `per_texel` pixels a texel.
struct TintCase {
    std::string what;
    SDL_Color tint;  // colour and alpha modulation
    int per_texel;
};

// A picture whose texel row j is grey j * per_texel.
platform::TexturePtr make_grey_rows(SDL_Renderer* renderer, int per_texel) {
    const int size = 256 / per_texel;
    platform::TexturePtr texture(
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, size, size));
    if (!texture) return texture;
    std::vector<Uint32> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (int y = 0; y < size; ++y) {
        const auto grey = static_cast<Uint32>(y * per_texel);
        std::fill_n(pixels.begin() + y * size, size, 0xFF000000u | grey << 16 | grey << 8 | grey);
    }
    SDL_UpdateTexture(texture.get(), nullptr, pixels.data(), size * 4);
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    return texture;
}

void paint_grey_columns(SDL_Renderer* renderer) {
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    for (int x = 0; x < 256; ++x) {
        SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(x), static_cast<Uint8>(x), static_cast<Uint8>(x),
                               255);
        SDL_RenderDrawLine(renderer, x, 0, x, 255);
    }
}

// Every pixel within 2 of the tinted texel and the background weighed by the
// alpha and rounded once, as the graphics-card renderers blend, and on
// average no more than the one cut toward zero of a single blend below it.
// SDL's blitter alone weighs the tinted colour by alpha and blends it, each
// cut toward zero: a whole level below on average, which layers of
// translucent text and panels add up into a difference the eye can find.
TEST(SoftwareTintedCopy, BlendsOnceOverWhatLiesBelow) {
    const TintCase cases[] = {
        {"alpha 200, stretched as text is", {255, 255, 255, 200}, 4},
        {"alpha 173, one to one", {255, 255, 255, 173}, 1},
        {"alpha 118, stretched", {255, 255, 255, 118}, 2},
        {"alpha 64, tinted yellow", {255, 235, 124, 64}, 4},
        {"opaque, tinted grey", {112, 112, 112, 255}, 2},
    };
    for (const TintCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto target = make_software_target(256, 256);
        SDL_Renderer* renderer = target.renderer.get();
        paint_grey_columns(renderer);
        const platform::TexturePtr texture = make_grey_rows(renderer, c.per_texel);
        ASSERT_TRUE(texture) << SDL_GetError();
        SDL_SetTextureColorMod(texture.get(), c.tint.r, c.tint.g, c.tint.b);
        SDL_SetTextureAlphaMod(texture.get(), c.tint.a);
        platform::CanvasScratch scratch;
        ASSERT_EQ(platform::render_texture(renderer, scratch, texture.get(), nullptr, {0, 0, 256, 256}), 0)
            << SDL_GetError();
        SDL_RenderPresent(renderer);
        const double alpha = c.tint.a / 255.0;
        const std::array<Uint8, 3> tint{c.tint.r, c.tint.g, c.tint.b};
        int wrong = 0;
        double below = 0.0;
        std::string first;
        for (int y = 0; y < 256; ++y) {
            const int grey = y / c.per_texel * c.per_texel;
            for (int x = 0; x < 256; ++x) {
                const Rgb got = rgb_at(target.surface.get(), x, y);
                for (std::size_t k = 0; k < 3; ++k) {
                    const long want = std::lround(grey * tint[k] / 255.0 * alpha + x * (1.0 - alpha));
                    below += static_cast<double>(want - got[k]);
                    if (std::abs(got[k] - want) > 2 && wrong++ == 0) {
                        first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                                std::to_string(k) + " is " + std::to_string(got[k]) + ", not " +
                                std::to_string(want);
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "first " << first;
        EXPECT_LT(below / (3 * 256 * 256), 0.75) << "on average below the once-rounded blend";
    }
}

// Through the scratch a tinted copy covers the pixels an untinted one
// covers, clipped as it is, inside a letterboxed canvas; the renderer's
// presentation and clip, and the texture's blending, are as they were.
TEST(SoftwareTintedCopy, LandsWhereAnUntintedCopyDoesAndLeavesTheRendererAsItWas) {
    constexpr int width = 1000, height = 540;
    const SDL_Rect clip{100, 60, 500, 300};
    const SDL_FRect target{150.3f, 100.7f, 211.9f, 77.2f};
    std::array<test_support::SoftwareTarget, 2> targets{make_software_target(width, height),
                                                        make_software_target(width, height)};
    std::array<platform::TexturePtr, 2> textures;
    std::array<platform::CanvasScratch, 2> scratches;
    for (std::size_t i = 0; i < 2; ++i) {
        SDL_Renderer* renderer = targets[i].renderer.get();
        SDL_SetRenderDrawColor(renderer, 0, 0, 255, 255);
        SDL_RenderClear(renderer);
        ASSERT_EQ(platform::set_canvas_presentation(renderer), 0);
        SDL_RenderSetClipRect(renderer, &clip);
        textures[i] = make_texture(renderer, 40, 30);
        ASSERT_TRUE(textures[i]) << SDL_GetError();
        if (i == 1) SDL_SetTextureAlphaMod(textures[i].get(), 128);
        const platform::Presentation before = platform::current_presentation(renderer);
        ASSERT_EQ(platform::render_texture(renderer, scratches[i], textures[i].get(), nullptr, target), 0)
            << SDL_GetError();
        const platform::Presentation after = platform::current_presentation(renderer);
        const auto presented = [](const platform::Presentation& p) {
            return std::array{static_cast<float>(p.width),
                              static_cast<float>(p.height),
                              p.scale_x,
                              p.scale_y,
                              static_cast<float>(p.viewport.x),
                              static_cast<float>(p.viewport.y),
                              static_cast<float>(p.viewport.w),
                              static_cast<float>(p.viewport.h)};
        };
        EXPECT_EQ(presented(after), presented(before));
        SDL_Rect kept_clip{};
        SDL_RenderGetClipRect(renderer, &kept_clip);
        EXPECT_TRUE(SDL_RectEquals(&kept_clip, &clip));
        SDL_BlendMode blend = SDL_BLENDMODE_NONE;
        SDL_GetTextureBlendMode(textures[i].get(), &blend);
        EXPECT_EQ(blend, SDL_BLENDMODE_BLEND);
        SDL_RenderPresent(renderer);
    }
    EXPECT_NE(scratches[1].tinted, nullptr) << "the tinted copy went through the scratch";
    const Rgb ground{0, 0, 255};
    int covered = 0, apart = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool plain = rgb_at(targets[0].surface.get(), x, y) != ground;
            covered += plain;
            apart += plain != (rgb_at(targets[1].surface.get(), x, y) != ground);
        }
    }
    EXPECT_GT(covered, 10000);
    EXPECT_EQ(apart, 0);
}

}  // namespace
