#include "media/effect_bank.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/bytes.hpp"

namespace {

using Bytes = std::span<const std::uint8_t>;
using platform::checked_u16le;
using platform::checked_u32le;
using platform::checked_u8;

[[noreturn]] void invalid() {
    throw std::runtime_error("Invalid game audio data");
}

// Absolute offset of entry `index` of the table whose offset the header holds
// at `field`. The table is looked at only when an index into it is checked,
// so a fault earlier in the chain is reported before a later table is read.
std::uint64_t entry_offset(Bytes header, std::uint64_t field, std::uint64_t index) {
    const std::uint64_t start = checked_u32le(header, field);
    if (index > checked_u32le(header, start + 12)) invalid();
    return start + checked_u32le(header, start + 16 + 4 * index);
}

// The PS-ADPCM prediction filters (first, second coefficient) by predictor.
constexpr int coefficients[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

void decode_effect(SoundEffect& effect, Bytes body, std::uint64_t start, std::uint64_t end) {
    int s1 = 0;
    int s2 = 0;
    effect.samples.reserve(effect.samples.size() + (end - start) / 16 * 28);
    for (std::uint64_t block = start; block < end; block += 16) {
        const std::uint8_t* bytes = body.data() + block;
        const int predictor = bytes[0] >> 4;
        const int shift = bytes[0] & 15;
        if (predictor >= 5 || shift > 12) invalid();
        const std::uint8_t flags = bytes[1];
        if ((flags & 0x04) != 0) effect.loop_start = effect.samples.size();
        const int first = coefficients[predictor][0];
        const int second = coefficients[predictor][1];
        for (int i = 0; i < 28; ++i) {
            const int packed = (bytes[2 + i / 2] >> ((i & 1) * 4)) & 15;
            const int nibble = packed >= 8 ? packed - 16 : packed;
            // Arithmetic shifts, as the format's decoder is defined.
            const int value = ((nibble * 4096) >> shift) + ((s1 * first + s2 * second + 32) >> 6);
            const int clamped = std::clamp(value, -32768, 32767);
            s2 = s1;
            s1 = clamped;
            effect.samples.push_back(static_cast<float>(clamped) * (1.0f / 32768.0f));
        }
        if ((flags & 0x01) != 0) break;
    }
}

}  // namespace

void decode_effect_bank(SoundEffects& effects, Bytes header, Bytes body) {
    constexpr std::uint64_t programs = 36;
    constexpr std::uint64_t sound_sets = 40;
    constexpr std::uint64_t samples = 44;
    constexpr std::uint64_t sample_data = 48;

    const std::uint64_t program = entry_offset(header, programs, 0);
    const std::uint64_t first_tone = program + checked_u32le(header, program);
    if (checked_u8(header, program + 4) != effect_count || checked_u8(header, program + 5) != 20) invalid();

    for (std::size_t k = 0; k < effect_count; ++k) {
        const std::uint64_t tone = first_tone + 20 * k;
        const std::uint64_t sound_set = entry_offset(header, sound_sets, checked_u16le(header, tone));
        const std::uint64_t sample = entry_offset(header, samples, checked_u16le(header, sound_set + 4));
        const std::uint64_t data_index = checked_u16le(header, sample);
        const std::uint64_t data = entry_offset(header, sample_data, data_index);

        const std::uint64_t start = checked_u32le(header, data);
        const std::uint64_t end =
            data_index == 65 ? body.size()
                             : checked_u32le(header, entry_offset(header, sample_data, data_index + 1));
        if (!(start < end && end <= body.size() && (end - start) % 16 == 0)) invalid();
        const std::uint64_t rate = checked_u16le(header, data + 4);
        if (rate == 0) invalid();

        SoundEffect& effect = effects[k];
        effect.step = static_cast<double>(rate) / 48000.0;
        decode_effect(effect, body, start, end);
        if (effect.samples.empty()) invalid();
    }
}
