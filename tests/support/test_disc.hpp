#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "support/disc_writer.hpp"
#include "support/movie_writer.hpp"

namespace test_support {

// Archive entry 5 holding the option tables: the seven value counts at byte
// 221,056 and the seven defaults at byte 221,072; every other byte zero.
std::vector<std::uint8_t> option_tables_entry(const std::array<std::uint8_t, 7>& counts = {3, 4, 4, 4, 2, 2,
                                                                                           2},
                                              const std::array<std::uint8_t, 7>& defaults = {1, 0, 0, 0, 1, 1,
                                                                                             0});

// A font page of the test disc: 256 x 256 at depth 4, a frame of colour 2
// round the edge and a 16 x 16 grid of cells, each with a block of colour 1
// whose size varies with the cell; colour 0 is fully clear.
std::vector<std::uint8_t> test_font_page(std::uint32_t seed);

// The colours of the test font pages.
inline constexpr std::array<std::uint8_t, 4> test_font_clear{0, 0, 0, 0};
inline constexpr std::array<std::uint8_t, 4> test_font_ink{250, 250, 250, 255};
inline constexpr std::array<std::uint8_t, 4> test_font_frame{255, 160, 0, 255};

// The decoded bytes of the test disc's fonts: 0 for entry 12, 1 for entry 13.
std::vector<std::uint8_t> test_font(int index);

// The test disc's opening movie: 16 frames of 64 x 48 at 25 a second with a
// fifth of a second of 48 kHz stereo ADX audio.
MovieWriter test_movie();

// The disc the game's end-to-end runs use, as far as the game reads it so
// far: the option tables (entry 5), the sound module (entry 10, music tracks 1
// and 2 only, for developer runs) and the two fonts (entry 12 with two pages,
// entry 13 with three), all SD0-encoded, and the opening movie (entry 25753,
// stored raw).
DiscWriter test_disc();

// Writes the test disc into a folder.
void write_test_disc(const std::filesystem::path& folder);

}  // namespace test_support
