/*
 * Loads the minimap overlay's four pictures and the HUD table, then each frame advances the
 * overlay state held in HudResources and turns table records into four drawable layers.
 * step_minimap_overlay is the only place the clock, angle, phase and step change.
 * draw_minimap_overlay calls it, applies layer 2's tint and alpha, and copies each layer marked
 * drawn. Every table read goes through table_at, so an offset or length outside the table raises
 * "Invalid HUD table" instead of reading past it. draw_text is separate: it tints a glyph sheet
 * and hands a console-space cell to the bitmap text drawer.
 */
#include "render/hud_resources.hpp"

#include <cmath>

#include "data/archive.hpp"
#include "data/pictures.hpp"
#include "menus/bitmap_text.hpp"
#include "menus/hud_drawing.hpp"
#include "platform/bytes.hpp"
#include "platform/canvas.hpp"
#include "platform/errors.hpp"

using platform::check_sdl;

namespace {

constexpr std::int32_t overlay_pictures_entry = 25751;
constexpr std::int32_t hud_table_entry = 2;
// Real frame times (at most 0.1 s) take 3 steps; a larger or broken one must
// not turn into an unbounded loop.
constexpr int max_overlay_steps = 16;

// in_bounds checks that offset plus count lies inside the table; the returned pointer is good for
// exactly count bytes.
const std::uint8_t* table_at(const HudResources& hud, std::uint64_t offset, std::uint64_t count) {
    if (!platform::in_bounds(hud.table, offset, count)) platform::fail("Invalid HUD table");
    return hud.table.data() + offset;
}

// The little-endian word is reinterpreted as signed, so bytes FF FF FF FF read as -1.
std::int32_t table_i32(const HudResources& hud, std::uint64_t offset) {
    return static_cast<std::int32_t>(platform::load_u32le(table_at(hud, offset, 4)));
}

float table_f32(const HudResources& hud, std::uint64_t offset) {
    return platform::load_f32le(table_at(hud, offset, 4));
}

// A layer is at most a canvas in size and starts within a canvas of it. The
// renderer may turn a rotated picture through a scratch image of its drawn
// size, so a hostile table must not ask for a huge one; NaN fails every test.
bool fits_the_canvas(const SDL_FRect& r) {
    constexpr float w = platform::canvas_width;
    constexpr float h = platform::canvas_height;
    // Each comparison is false for NaN, so a NaN in any field rejects the layer; an x from -w to
    // 2w allows a layer hanging off either side.
    return r.w >= 0 && r.w <= w && r.h >= 0 && r.h <= h && r.x >= -w && r.x <= 2 * w && r.y >= -h &&
           r.y <= 2 * h;
}

}  // namespace

std::uint8_t alpha_byte(float alpha) {
    // One test catches both negatives and NaN; the final cast truncates, so 254.9 gives 254
    // (callers wanting rounding add 0.5 first).
    if (!(alpha > 0)) return 0;
    if (alpha >= 255) return 255;
    return static_cast<std::uint8_t>(alpha);
}

// 0x80FF0000 gives r 0, g 0, b 255, a 128.
SDL_Color packed_colour(std::uint32_t packed) {
    return {static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8),
            static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 24)};
}

HudResources load_hud_resources(SDL_Renderer* renderer, const std::filesystem::path& archive,
                                const std::filesystem::path& mods) {
    HudResources hud;
    hud.renderer = renderer;
    const Asset pictures = read_asset(archive, mods, overlay_pictures_entry);
    // Pictures are pushed in order, so hud.images[i] is layer i, which draw_minimap_overlay relies
    // on.
    for (std::uint32_t image = 0; image < 4; ++image)
        hud.images.push_back(make_texture(renderer, mrg_image(pictures, image)));
    hud.table = read_asset(archive, mods, hud_table_entry).bytes;
    return hud;
}

OverlayFrame step_minimap_overlay(HudResources& hud, float frame_time, float gauge) {
    // 30 steps a second: a frame time of 0.1 adds 3.0, so three steps are taken and any fraction
    // waits for the next frame.
    hud.overlay_clock += frame_time * 30.0f;
    // A broken frame time takes no step rather than stopping the overlay.
    if (!std::isfinite(hud.overlay_clock)) hud.overlay_clock = 0;
    for (int taken = 0; hud.overlay_clock >= 1.0f; ++taken) {
        if (taken == max_overlay_steps) {
            // After 16 steps the remaining whole steps are dropped: a clock of 40.25 is 24.25 here
            // and becomes 0.25.
            hud.overlay_clock -= std::floor(hud.overlay_clock);
            break;
        }
        hud.overlay_clock -= 1.0f;
        // Each phase has its own rotation per step; the phase is kept in 0 to 3 by the choice
        // below.
        const float rotation = table_f32(hud, hud_table::rotations + 4 * std::uint64_t(hud.overlay_phase));
        hud.overlay_angle = std::fmod(hud.overlay_angle + rotation, 360.0f);
        // A broken rotation restarts the turn, as a broken frame time restarts
        // the clock; a NaN kept here would hide layer 3 for good.
        if (!std::isfinite(hud.overlay_angle)) hud.overlay_angle = 0;
        // fmod keeps the sign of a backward turn; the angle stays in [0, 360).
        if (hud.overlay_angle < 0) hud.overlay_angle += 360.0f;
        // A tiny backward turn from 0 would round up to a full turn.
        if (hud.overlay_angle >= 360.0f) hud.overlay_angle = 0;
        ++hud.overlay_step;
        const std::int32_t steps =
            table_i32(hud, hud_table::step_counts + 4 * std::uint64_t(hud.overlay_phase));
        // The phase only changes when a cycle ends, so a gauge change mid-cycle shows at the next
        // cycle.
        if (hud.overlay_step >= steps) {
            hud.overlay_step = 0;
            const float t0 = table_f32(hud, hud_table::thresholds);
            const float t1 = table_f32(hud, hud_table::thresholds + 4);
            const float t2 = table_f32(hud, hud_table::thresholds + 8);
            // The gauge must be strictly above t0 but only equal to t1 or t2; with ascending
            // thresholds, a gauge equal to t1 gives phase 2.
            hud.overlay_phase = int(gauge > t0) + int(gauge >= t1) + int(gauge >= t2);
        }
    }

    // step_lists is indexed without a check, so the phase is tested first and raises the same
    // error as a bad vector subscript.
    if (hud.overlay_phase < 0 || hud.overlay_phase > 3) platform::throw_array_subscript();
    // Each step record is 8 bytes, scale then alpha: step 5 of phase 0 is at 565,264 + 40.
    const std::uint64_t record = hud_table::step_lists[static_cast<std::size_t>(hud.overlay_phase)] +
                                 8 * static_cast<std::uint64_t>(hud.overlay_step);
    const float step_scale = table_f32(hud, record);
    const float step_alpha = table_f32(hud, record + 4);

    OverlayFrame frame;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t* layer = table_at(hud, hud_table::layers + 32 * i, 32);
        // Fields are signed 32-bit values widened to 64 bits so that x + pivot_x + 21 cannot
        // overflow; the record's last 8 bytes are not read.
        const std::int64_t x = static_cast<std::int32_t>(platform::load_u32le(layer));
        const std::int64_t y = static_cast<std::int32_t>(platform::load_u32le(layer + 4));
        const auto width = static_cast<float>(static_cast<std::int32_t>(platform::load_u32le(layer + 8)));
        const auto height = static_cast<float>(static_cast<std::int32_t>(platform::load_u32le(layer + 12)));
        const std::int64_t pivot_x = static_cast<std::int32_t>(platform::load_u32le(layer + 16));
        const std::int64_t pivot_y = static_cast<std::int32_t>(platform::load_u32le(layer + 20));
        // Only layer 2 grows and shrinks with the step.
        const float f = i == 2 ? step_scale : 1.0f;
        const float sx = platform::console_scale_x;
        const float sy = platform::console_scale_y;
        const float centre_x = static_cast<float>(pivot_x) * f * sx;
        const float centre_y = static_cast<float>(pivot_y) * f * sy;
        OverlayLayer& out = frame.layers[i];
        // The pivot's canvas point (x + pivot_x + 21) times the scale stays fixed while f scales
        // the layer around it: with sx 1, x 10, pivot 20 and f 2, rect.x is 51 - 40 = 11.
        out.rect = {static_cast<float>(x + pivot_x + 21) * sx - centre_x,
                    static_cast<float>(y + pivot_y + 21) * sy - centre_y, width * f * sx, height * f * sy};
        // The centre is relative to the rectangle, as SDL_RenderCopyExF takes it.
        out.centre = {centre_x, centre_y};
        // Only layer 3 turns.
        out.angle = i == 3 ? hud.overlay_angle : 0.0f;
        frame.drawn[i] = fits_the_canvas(out.rect) && std::isfinite(out.centre.x) &&
                         std::isfinite(out.centre.y) && std::isfinite(out.angle);
    }
    frame.tint = static_cast<std::uint32_t>(
        table_i32(hud, hud_table::layer_colours + 4 * static_cast<std::uint64_t>(hud.overlay_phase)));
    frame.alpha = alpha_byte(step_alpha);
    return frame;
}

void draw_minimap_overlay(HudResources& hud, float frame_time, float gauge) {
    const OverlayFrame frame = step_minimap_overlay(hud, frame_time, gauge);
    for (std::size_t i = 0; i < 4; ++i) {
        // checked_at raises when fewer than four images were loaded.
        SDL_Texture* image = platform::checked_at(hud.images, i).get();
        // Layer 2's colour and alpha mods are set on the texture even when the layer is skipped,
        // and they stay on it afterwards.
        if (i == 2) {
            const SDL_Color tint = packed_colour(frame.tint);
            check_sdl(SDL_SetTextureColorMod(image, tint.r, tint.g, tint.b));
            check_sdl(SDL_SetTextureAlphaMod(image, frame.alpha));
        }
        if (!frame.drawn[i]) continue;
        const OverlayLayer& layer = frame.layers[i];
        check_sdl(SDL_RenderCopyExF(hud.renderer, image, nullptr, &layer.rect, layer.angle, &layer.centre,
                                    SDL_FLIP_NONE));
    }
}

void draw_text(SDL_Texture* glyphs, SDL_Renderer* renderer, platform::CanvasScratch& scratch, float x,
               float y, std::string_view text, std::uint32_t colour, float glyph_width, float glyph_height) {
    // The colour's top byte becomes the alpha mod; the glyph sheet keeps this tint after the call.
    const SDL_Color tint = packed_colour(colour);
    check_sdl(SDL_SetTextureColorMod(glyphs, tint.r, tint.g, tint.b));
    check_sdl(SDL_SetTextureAlphaMod(glyphs, tint.a));
    SDL_FRect target = platform::console_rect({x, y, glyph_width, glyph_height});
    draw_bitmap_text(renderer, scratch, glyphs, target, text);
}
