#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// One decoded sound effect: mono samples at full scale 1.0, the source rate
// as a step per 48 kHz output frame, and where a looping voice restarts.
struct SoundEffect {
    std::vector<float> samples;
    double step = 1.0;
    std::uint64_t loop_start = 0;
};

inline constexpr std::size_t effect_count = 66;
inline constexpr std::int32_t first_effect_id = 252;
using SoundEffects = std::array<SoundEffect, effect_count>;

// Decodes the 66 effects of program 0 of the sound bank (header bank and
// PS-ADPCM body bank) into `effects`, appending to what they hold. Raises
// "Invalid game audio data" or the standard out-of-range error.
void decode_effect_bank(SoundEffects& effects, std::span<const std::uint8_t> header,
                        std::span<const std::uint8_t> body);
