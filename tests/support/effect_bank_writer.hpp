#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace test_support {

// One PS-ADPCM block: byte 0 = predictor << 4 | shift, byte 1 = flags (0x01
// last block, 0x04 loop start), then 28 four-bit samples, low nibble first.
std::array<std::uint8_t, 16> adpcm_block(std::uint8_t predictor_shift, std::uint8_t flags,
                                         std::span<const std::int8_t> nibbles);

// Encodes 16-bit samples (padded with zeros to whole blocks of 28) into
// PS-ADPCM blocks, choosing per block the filter and shift that decode
// closest. The last block gets `last_flags`.
std::vector<std::uint8_t> adpcm_encode(std::span<const std::int16_t> samples, std::uint8_t last_flags = 0x01);

// A sound bank of one program. The header bank is little-endian:
//   36, 40, 44, 48: u32 offsets of the program, sound-set, sample and
//   sample-data tables;
//   each table: 12: u32 highest valid index; 16 + 4i: u32 offset of entry i
//   from the table's start;
//   program: u32 offset of its first tone from the program, byte 4 tone
//   count, byte 5 tone size, then the tones;
//   tone: u16 sound-set index; sound set: u16 at 4 sample index; sample: u16
//   sample-data index; sample data: u32 offset in the body bank, u16 at 4 rate.
// The body bank holds each effect's blocks in turn; a sample-data entry's data
// runs to the next entry's offset, the last one's to the end of the body.
// By default tone k leads through sound set, sample and sample data k to
// effect k.
struct EffectBankWriter {
    struct Effect {
        std::vector<std::uint8_t> blocks;
        std::uint16_t rate = 48000;
    };
    std::vector<Effect> effects;  // one per sample-data entry
    std::uint8_t tone_count = 66;
    std::uint8_t tone_size = 20;
    // Per tone, the sound-set index (default: the tone's own number).
    std::vector<std::uint16_t> tone_sound_sets;
    // Per sample, the sample-data index (default: the sample's own number).
    std::vector<std::uint16_t> sample_data_indices;
    // Highest valid index of each table (default: the entries written).
    std::optional<std::uint32_t> sound_set_highest;
    std::optional<std::uint32_t> sample_highest;
    std::optional<std::uint32_t> sample_data_highest;
    // Replaces a sample-data entry's body offset.
    std::vector<std::pair<std::size_t, std::uint32_t>> body_offsets;

    // 66 effects of one quiet block each at 48 kHz, all silent where `silent`
    // says so.
    static EffectBankWriter with_effects(std::span<const std::int32_t> silent_ids = {});

    std::vector<std::uint8_t> header() const;
    std::vector<std::uint8_t> body() const;
};

}  // namespace test_support
