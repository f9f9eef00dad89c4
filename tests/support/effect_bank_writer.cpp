/*
 * Builds test sound data: a PS-ADPCM block packer, a greedy encoder that searches each block's
 * filter and shift, and a writer that lays out a sound bank's header tables and body. header() and
 * body() walk the same effects list in the same order, so each sample-data offset in the header is
 * the running total of the blocks placed before it in the body. The encoder carries the decoded
 * two-sample history from one block into the next, as a decoder would hold it.
 */
#include "support/effect_bank_writer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/byte_writer.hpp"

namespace test_support {

namespace {

// Coefficient pairs applied to the last and second-to-last decoded sample, in 1/64 units; the row
// is the block's predictor, 0 to 4.
constexpr int filters[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

// Decodes one nibble the way the format defines it, for the encoder's search.
int reconstruct(int nibble, int shift, int predictor, int s1, int s2) {
    // Example: nibble 1, shift 8, predictor 0 gives 4096 >> 8 = 16 plus (0 + 32) >> 6 = 0, so 16;
    // the +32 rounds the 1/64 sum to nearest.
    const int value =
        ((nibble * 4096) >> shift) + ((s1 * filters[predictor][0] + s2 * filters[predictor][1] + 32) >> 6);
    return std::clamp(value, -32768, 32767);
}

}  // namespace

std::array<std::uint8_t, 16> adpcm_block(std::uint8_t predictor_shift, std::uint8_t flags,
                                         std::span<const std::int8_t> nibbles) {
    std::array<std::uint8_t, 16> block{};
    block[0] = predictor_shift;
    block[1] = flags;
    // Nibbles past 28 are ignored and missing ones stay zero; & 15 keeps a negative nibble's low
    // four bits (-1 becomes 15), and even i fills the low half of byte 2 + i / 2, so nibble 3 is
    // the high half of byte 3.
    for (std::size_t i = 0; i < nibbles.size() && i < 28; ++i) {
        block[2 + i / 2] |= static_cast<std::uint8_t>((nibbles[i] & 15) << ((i & 1) * 4));
    }
    return block;
}

std::vector<std::uint8_t> adpcm_encode(std::span<const std::int16_t> samples, std::uint8_t last_flags) {
    std::vector<std::uint8_t> out;
    int s1 = 0;
    int s2 = 0;
    // Rounds up to whole blocks: 29 samples make 2, and an empty input still makes one block of
    // silence.
    const std::size_t blocks = std::max<std::size_t>(1, (samples.size() + 27) / 28);
    for (std::size_t b = 0; b < blocks; ++b) {
        std::int8_t best_nibbles[28] = {};
        int best_predictor = 0, best_shift = 0, best_s1 = 0, best_s2 = 0;
        double best_error = std::numeric_limits<double>::infinity();
        // Tries all 65 predictor and shift pairs; only a strictly smaller squared error replaces
        // the best, so ties keep the earliest pair.
        for (int predictor = 0; predictor < 5; ++predictor) {
            for (int shift = 0; shift <= 12; ++shift) {
                std::int8_t nibbles[28];
                // The trial history starts from the decoded state the previous block left, not
                // from the input samples, so rounding errors feed forward as a decoder would see
                // them.
                int h1 = s1, h2 = s2;
                double error = 0;
                for (int i = 0; i < 28; ++i) {
                    const std::size_t at = b * 28 + static_cast<std::size_t>(i);
                    const int target = at < samples.size() ? samples[at] : 0;
                    int chosen = 0;
                    int chosen_value = 0;
                    long best = std::numeric_limits<long>::max();
                    // Each nibble is picked greedily by smallest absolute distance; ties keep the
                    // lower nibble.
                    for (int n = -8; n <= 7; ++n) {
                        const int v = reconstruct(n, shift, predictor, h1, h2);
                        const long d = std::labs(static_cast<long>(v) - target);
                        if (d < best) {
                            best = d;
                            chosen = n;
                            chosen_value = v;
                        }
                    }
                    nibbles[i] = static_cast<std::int8_t>(chosen);
                    error += static_cast<double>(best) * static_cast<double>(best);
                    h2 = h1;
                    h1 = chosen_value;
                }
                if (error < best_error) {
                    best_error = error;
                    best_predictor = predictor;
                    best_shift = shift;
                    // The history after the winning trial becomes the next block's starting state.
                    best_s1 = h1;
                    best_s2 = h2;
                    std::copy(nibbles, nibbles + 28, best_nibbles);
                }
            }
        }
        s1 = best_s1;
        s2 = best_s2;
        // Only the final block carries last_flags; earlier ones get 0.
        const std::uint8_t flags = b + 1 == blocks ? last_flags : 0;
        const auto block = adpcm_block(static_cast<std::uint8_t>(best_predictor << 4 | best_shift), flags,
                                       std::span<const std::int8_t>(best_nibbles, 28));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

EffectBankWriter EffectBankWriter::with_effects(std::span<const std::int32_t> silent_ids) {
    EffectBankWriter writer;
    // Ids 252 to 317 make 66 effects, each checked against silent_ids.
    for (std::int32_t id = 252; id < 318; ++id) {
        const bool silent = std::find(silent_ids.begin(), silent_ids.end(), id) != silent_ids.end();
        std::vector<std::int8_t> nibbles(28, silent ? 0 : static_cast<std::int8_t>(1 + id % 6));
        // Predictor 0 and shift 8 decode nibble k to 16k, so the non-silent effects hold constant
        // levels of 16 to 96.
        const auto block = adpcm_block(0x08, 0x01, nibbles);
        writer.effects.push_back(Effect{std::vector<std::uint8_t>(block.begin(), block.end()), 48000});
    }
    return writer;
}

std::vector<std::uint8_t> EffectBankWriter::header() const {
    const std::size_t tones = tone_count;
    // Sound-set and sample tables get as many entries as the larger of tone_count and the effect
    // count, so each tone's default index has an entry.
    const std::size_t sets = std::max(tones, effects.size());
    const std::size_t data_entries = effects.size();

    ByteWriter w;
    // The first 64 bytes are reserved so the table offsets at 36 to 48 can be patched in
    // afterwards.
    w.zeros(64);
    // A table header followed by its entries, each `entry_size` bytes.
    auto table = [&](std::size_t field, std::size_t count, std::uint32_t highest, std::size_t entry_size,
                     auto&& fill_entry) {
        // Each table starts on a 16-byte boundary; entry offsets are relative to that start and
        // patched as each entry is written, and an entry shorter than entry_size is zero-padded
        // while a longer one is kept whole.
        w.align(16);
        const std::size_t start = w.size();
        w.patch_u32(field, static_cast<std::uint32_t>(start));
        w.zeros(12).u32(highest);
        const std::size_t offsets = w.size();
        w.zeros(4 * count);
        for (std::size_t i = 0; i < count; ++i) {
            w.patch_u32(offsets + 4 * i, static_cast<std::uint32_t>(w.size() - start));
            const std::size_t before = w.size();
            fill_entry(i);
            const std::size_t used = w.size() - before;
            w.zeros(entry_size > used ? entry_size - used : 0);
        }
    };
    // The single program entry points its tones at offset 8, just after its own 8-byte head.
    table(36, 1, 0, 8 + tones * tone_size, [&](std::size_t) {
        w.u32(8).u8(tone_count).u8(tone_size).u16(0);
        for (std::size_t k = 0; k < tones; ++k) {
            w.u16(k < tone_sound_sets.size() ? tone_sound_sets[k] : static_cast<std::uint16_t>(k));
            w.zeros(tone_size >= 2 ? tone_size - 2u : 0u);
        }
    });
    table(40, sets, sound_set_highest.value_or(static_cast<std::uint32_t>(sets - 1)), 8,
          [&](std::size_t i) { w.u32(0).u16(static_cast<std::uint16_t>(i)); });
    table(44, sets, sample_highest.value_or(static_cast<std::uint32_t>(sets - 1)), 4, [&](std::size_t i) {
        w.u16(i < sample_data_indices.size() ? sample_data_indices[i] : static_cast<std::uint16_t>(i));
    });
    std::uint32_t body_offset = 0;
    // With no effects, data_entries - 1 wraps and the default highest becomes 0xFFFFFFFF.
    table(48, data_entries, sample_data_highest.value_or(static_cast<std::uint32_t>(data_entries - 1)), 8,
          [&](std::size_t i) {
              // Offsets run on in body order (by default 0, 16, 32, ...); an override replaces
              // only this entry's value, the last matching pair winning, and the running total
              // still advances by the real block size.
              std::uint32_t offset = body_offset;
              for (const auto& [index, replaced] : body_offsets) {
                  if (index == i) offset = replaced;
              }
              w.u32(offset).u16(effects[i].rate);
              body_offset += static_cast<std::uint32_t>(effects[i].blocks.size());
          });
    return w.take();
}

std::vector<std::uint8_t> EffectBankWriter::body() const {
    std::vector<std::uint8_t> out;
    // Concatenated in the same order header() used for its running offsets.
    for (const Effect& effect : effects) out.insert(out.end(), effect.blocks.begin(), effect.blocks.end());
    return out;
}

}  // namespace test_support
