#include "media/effect_bank.hpp"

#include <cstdint>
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

// One 16-byte block's 28 samples, low nibble first. A nibble placed in the
// top four bits of a 16-bit word is the nibble times 4096, so one arithmetic
// shift of that word gives its scaled step. Only the filter's product with
// the previous sample waits on that sample: the step joins the rounding term
// beforehand (floor((f + 32) / 64) + step = floor((f + 32 + 64 step) / 64)),
// and clamping, which is rare, is a branch off that chain.
void decode_block(const std::uint8_t* bytes, int shift, int first, int second, int& s1, int& s2, float* out) {
    int previous = s2;
    int last = s1;
    auto sample = [&](int packed) {
        const int step = static_cast<std::int16_t>(packed) >> shift;
        int value = (last * first + (previous * second + 32 + step * 64)) >> 6;
        if (value != static_cast<std::int16_t>(value)) value = value < 0 ? -32768 : 32767;
        previous = last;
        last = value;
        return static_cast<float>(value) * (1.0f / 32768.0f);
    };
    for (int i = 0; i < 14; ++i) {
        const int byte = bytes[2 + i];
        out[2 * i] = sample(byte << 12);
        out[2 * i + 1] = sample((byte & 0xF0) << 8);
    }
    s1 = last;
    s2 = previous;
}

void decode_effect(SoundEffect& effect, Bytes body, std::uint64_t start, std::uint64_t end) {
    int s1 = 0;
    int s2 = 0;
    std::vector<float>& samples = effect.samples;
    // Growing by whole blocks into reserved room: a check per block, not per
    // sample.
    samples.reserve(samples.size() + (end - start) / 16 * 28);
    for (std::uint64_t block = start; block < end; block += 16) {
        const std::uint8_t* bytes = body.data() + block;
        const int predictor = bytes[0] >> 4;
        const int shift = bytes[0] & 15;
        if (predictor >= 5 || shift > 12) invalid();
        const std::uint8_t flags = bytes[1];
        if ((flags & 0x04) != 0) effect.loop_start = samples.size();
        float out[28];
        decode_block(bytes, shift, coefficients[predictor][0], coefficients[predictor][1], s1, s2, out);
        samples.insert(samples.end(), out, out + 28);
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
