#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/canvas.hpp"
#include "platform/screenshot.hpp"
#include "support/afs_writer.hpp"
#include "support/rgba.hpp"
#include "support/sdl_target.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"

namespace menu_test {

using test_support::Rgb;
using test_support::Rgba;

// The pad's buttons, as the screens read them.
inline constexpr std::uint32_t confirm = 0x40, cancel = 0x20, up = 0x1000, right = 0x2000, down = 0x4000,
                               left = 0x8000;

// The test disc's archive, written once for the whole program.
inline const std::filesystem::path& test_archive() {
    static const auto folder = std::make_unique<test_support::TempDir>();
    static const std::filesystem::path archive = [] {
        const std::filesystem::path path = *folder / "AFSLIST0.AFS";
        test_support::test_disc().archive.write(path);
        return path;
    }();
    return archive;
}

// A frame with the canvas presentation, cleared to black: 1920 x 1080 unless
// given, so 2.25 pixels to a canvas unit.
struct Canvas {
    test_support::SoftwareTarget target;
    SDL_Renderer* renderer;
    float pixels_per_unit;
    platform::SurfacePtr frame;

    explicit Canvas(int width = 1920, int height = 1080)
        : target(test_support::make_software_target(width, height)),
          renderer(target.renderer.get()),
          pixels_per_unit(static_cast<float>(width) / platform::canvas_width) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        platform::set_canvas_presentation(renderer);
    }

    // Reads what was drawn; `at` then reads pixels of it by canvas units.
    void read() { frame = platform::read_frame(renderer); }
    Rgb at(float x, float y) const {
        return test_support::rgb_at(frame.get(), static_cast<int>(std::floor(x * pixels_per_unit)),
                                    static_cast<int>(std::floor(y * pixels_per_unit)));
    }
    // A console point, through the console screen's place on the canvas.
    Rgb at_console(float x, float y) const {
        const SDL_FPoint point = platform::console_point(x, y);
        return at(point.x, point.y);
    }
};

inline Rgb rgb(const Rgba& colour) {
    return {colour[0], colour[1], colour[2]};
}

// `top` with alpha `alpha` over an opaque `under`.
inline Rgb blend(const Rgb& top, std::uint8_t alpha, const Rgb& under) {
    Rgb out{};
    for (std::size_t c = 0; c < 3; ++c) {
        out[c] = static_cast<std::uint8_t>((top[c] * alpha + under[c] * (255 - alpha) + 127) / 255);
    }
    return out;
}

// Equal within SDL's rounding of a blend, or of two.
inline ::testing::AssertionResult near(const Rgb& actual, const Rgb& expected) {
    for (std::size_t c = 0; c < 3; ++c) {
        if (std::abs(int(actual[c]) - int(expected[c])) > 4) {
            return ::testing::AssertionFailure()
                   << "got (" << int(actual[0]) << ", " << int(actual[1]) << ", " << int(actual[2])
                   << "), expected (" << int(expected[0]) << ", " << int(expected[1]) << ", "
                   << int(expected[2]) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace menu_test
