#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "fuzz_seeds.hpp"
#include "menus/hud_drawing.hpp"
#include "platform/canvas.hpp"
#include "render/hud_resources.hpp"
#include "support/hud_writer.hpp"
#include "support/sdl_target.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t hud_area = 565'112;

SDL_Renderer* renderer() {
    static const test_support::SoftwareTarget target = [] {
        test_support::SoftwareTarget t = test_support::make_software_target(96, 54);
        platform::set_canvas_presentation(t.renderer.get());
        return t;
    }();
    return target.renderer.get();
}

bool expected_error(const std::exception& e) {
    const std::string_view message = e.what();
    return message == "Invalid HUD table" || message == "invalid array<T, N> subscript" ||
           message == "invalid vector subscript";
}

// The input's frames, then the test disc's HUD table from the layer records on.
Bytes seed(std::uint8_t frames, float frame_time, float gauge, std::size_t table_bytes) {
    Bytes input{frames};
    for (std::uint8_t i = 0; i < frames; ++i) {
        std::uint8_t pair[8];
        std::memcpy(pair, &frame_time, 4);
        std::memcpy(pair + 4, &gauge, 4);
        input.insert(input.end(), pair, pair + 8);
    }
    test_support::Entry2Writer entry2;
    test_support::test_hud_table().write(entry2);
    const Bytes& image = entry2.bytes();
    input.insert(input.end(), image.begin() + hud_area, image.begin() + hud_area + table_bytes);
    return input;
}

fuzz_seeds::Seeds make_seeds() {
    return {seed(4, 0.1f, 30, 1'268), seed(2, 1 / 60.0f, 80, 1'268), seed(1, 10, 0, 1'000), seed(0, 0, 0, 0)};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(make_seeds)

// First byte: the number of frames (at most 15), then per frame an f32 frame
// time and an f32 gauge; the rest lies in entry 2 from the overlay's layer
// records on, so the table ends wherever the input does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t frames = data[0] % 16;
    if (size < 1 + 8 * frames) return 0;
    // One HUD for every input, its state put back: a fresh table of over half
    // a megabyte an input would cost more than the overlay itself.
    static HudResources hud = [] {
        HudResources h;
        h.renderer = renderer();
        for (int i = 0; i < 4; ++i) h.images.push_back(make_texture(h.renderer, Atlas{4, 4, Bytes(64, 200)}));
        h.table.assign(hud_area, 0);
        return h;
    }();
    hud.overlay_clock = 0;
    hud.overlay_angle = 0;
    hud.overlay_phase = 0;
    hud.overlay_step = 0;
    hud.table.resize(hud_area);
    hud.table.insert(hud.table.end(), data + 1 + 8 * frames, data + size);
    for (std::size_t i = 0; i < frames; ++i) {
        float frame_time = 0, gauge = 0;
        std::memcpy(&frame_time, data + 1 + 8 * i, 4);
        std::memcpy(&gauge, data + 5 + 8 * i, 4);
        try {
            draw_minimap_overlay(hud, frame_time, gauge);
        } catch (const std::exception& e) {
            if (!expected_error(e)) std::abort();
            break;
        }
        if (!(hud.overlay_angle >= 0 && hud.overlay_angle < 360) && hud.overlay_angle == hud.overlay_angle)
            std::abort();
        if (hud.overlay_phase < 0 || hud.overlay_phase > 3) std::abort();
    }
    return 0;
}
