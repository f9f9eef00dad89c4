/*
 * Tests for decode_effect_bank. Each test builds a bank with EffectBankWriter and changes its
 * effect blocks, tables or header bytes. It then decodes header and body into a SoundEffects and
 * compares the samples, steps and loop starts with values worked by hand. Broken banks must raise
 * runtime_error "Invalid game audio data", and reads past a short header must raise out_of_range.
 * The expected values come from two places: worked ADPCM arithmetic written in the comments, and a
 * sample-by-sample reference computed inside the random-block test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>

#include "media/effect_bank.hpp"
#include "support/byte_writer.hpp"
#include "support/effect_bank_writer.hpp"
#include "support/expect_error.hpp"

namespace {

using test_support::adpcm_block;
using test_support::concat;
using test_support::EffectBankWriter;
using test_support::raises;
using Bytes = std::vector<std::uint8_t>;
using Nibbles = std::vector<std::int8_t>;

// The first byte packs the filter in its high nibble and the shift in its low one (see filter << 4
// | shift below). In the flags, 0x01 ends the effect and 0x04 marks a loop start. The block is
// copied into a plain byte vector so that blocks can be concatenated.
Bytes block_bytes(std::uint8_t predictor_shift, std::uint8_t flags, const Nibbles& nibbles = {}) {
    const auto block = adpcm_block(predictor_shift, flags, nibbles);
    return Bytes(block.begin(), block.end());
}

// Decodes into a fresh SoundEffects, so every effect the writer leaves alone keeps the writer's
// default data.
SoundEffects decode(const EffectBankWriter& writer) {
    SoundEffects effects;
    decode_effect_bank(effects, writer.header(), writer.body());
    return effects;
}

// Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0, the same way the
// decoder's output is compared.
std::vector<float> scaled(std::initializer_list<int> values) {
    std::vector<float> out;
    for (int v : values) out.push_back(static_cast<float>(v) / 32768.0f);
    return out;
}

TEST(EffectBank, DecodesBlocksWithEachFilterAndShift) {
    EffectBankWriter writer = EffectBankWriter::with_effects();
    // A block holds 28 nibbles. With filter 0 and shift 12 (0x0C), a nibble times 4096 shifted
    // down by 12 gives the nibble itself, so the samples read back as 7 and -8.
    Nibbles first(28, 0);
    first[0] = 7;
    first[1] = -8;
    first[26] = 7;
    // The last two samples of this block leave the history s2 = 7, s1 = 1, which the third block's
    // filter 4 predicts from while its own nibbles are all zero.
    first[27] = 1;
    // Filter 4 on the history (1, 7): (1*122 - 7*60 + 32) >> 6 = -266 >> 6 = -5,
    // then (-5*122 - 1*60 + 32) >> 6 = -638 >> 6 = -10 (shifts round down).
    writer.effects[0].blocks =
        concat({block_bytes(0x0C, 0), block_bytes(0x0C, 0, first), block_bytes(0x4C, 0x01)});
    // Shift 11 doubles a nibble; shift 0 scales it by 4096; filter 1 with
    // shift 0 overflows and clamps.
    writer.effects[1].blocks = block_bytes(0x0B, 0x01, {1, -1});
    // With shift 0 and filter 0, -8 * 4096 = -32768 and 7 * 4096 = 28672, both still inside the
    // 16-bit range.
    writer.effects[2].blocks = block_bytes(0x00, 0x01, {-8, 7});
    writer.effects[3].blocks = block_bytes(0x10, 0x01, {7, 7, -8, -8});
    // At 24000 the step is 0.5, half the 1.0 of the writer's default effects.
    writer.effects[3].rate = 24000;

    const SoundEffects effects = decode(writer);
    // Three 28-sample blocks, with the third flagged last; the worked values sit at offsets 28 and
    // 54 within them.
    ASSERT_EQ(effects[0].samples.size(), 84u);
    EXPECT_EQ(std::vector<float>(effects[0].samples.begin() + 28, effects[0].samples.begin() + 30),
              scaled({7, -8}));
    EXPECT_EQ(std::vector<float>(effects[0].samples.begin() + 54, effects[0].samples.begin() + 58),
              scaled({7, 1, -5, -10}));
    EXPECT_EQ(std::vector<float>(effects[1].samples.begin(), effects[1].samples.begin() + 2),
              scaled({2, -2}));
    EXPECT_EQ(std::vector<float>(effects[2].samples.begin(), effects[2].samples.begin() + 2),
              scaled({-32768, 28672}));
    // 28672 + (28672*60 + 32 >> 6 = 26880) clamps to 32767; then -32768 +
    // 30719 = -2049; then -32768 + (-122908 >> 6 = -1921) clamps to -32768.
    EXPECT_EQ(std::vector<float>(effects[3].samples.begin(), effects[3].samples.begin() + 4),
              scaled({28672, 32767, -2049, -32768}));
    EXPECT_EQ(effects[3].step, 0.5);
    EXPECT_EQ(effects[4].step, 1.0);
    // Effect 4 is left at the writer's default of one 28-sample block.
    EXPECT_EQ(effects[4].samples.size(), 28u);
}

TEST(EffectBank, BlockFlagsEndTheEffectAndMarkTheLoop) {
    EffectBankWriter writer = EffectBankWriter::with_effects();
    const Nibbles ones(28, 1);
    // Ends at the first block flagged last, though two more lie before the end.
    writer.effects[0].blocks = concat({block_bytes(0x0C, 0, ones), block_bytes(0x0C, 0x01, ones),
                                       block_bytes(0x0C, 0, ones), block_bytes(0x0C, 0, ones)});
    // No last flag: runs to the next effect's data; the later loop flag wins.
    writer.effects[1].blocks = concat({block_bytes(0x0C, 0x04, ones), block_bytes(0x0C, 0, ones),
                                       block_bytes(0x0C, 0x04, ones), block_bytes(0x0C, 0, ones)});
    // The last effect runs to the end of the body.
    writer.effects[65].blocks = concat({block_bytes(0x0C, 0, ones), block_bytes(0x0C, 0x04, ones)});

    const SoundEffects effects = decode(writer);
    // Two blocks (56 samples). With no loop flag the loop start stays 0.
    EXPECT_EQ(effects[0].samples.size(), 56u);
    EXPECT_EQ(effects[0].loop_start, 0u);
    // All four blocks (4 * 28). The loop start is block 2's first sample: 2 * 28 = 56.
    EXPECT_EQ(effects[1].samples.size(), 112u);
    EXPECT_EQ(effects[1].loop_start, 56u);
    // The loop flag on its second block gives 28.
    EXPECT_EQ(effects[65].samples.size(), 56u);
    EXPECT_EQ(effects[65].loop_start, 28u);
}

// Sample data 65 runs to the end of the body even when the table holds more
// entries after it; any other index ends where the next entry starts.
TEST(EffectBank, SampleData65RunsToTheEndOfTheBody) {
    EffectBankWriter writer = EffectBankWriter::with_effects();
    const Nibbles ones(28, 1);
    writer.effects[64].blocks = block_bytes(0x0C, 0, ones);
    writer.effects[65].blocks = block_bytes(0x0C, 0, ones);
    // A 67th entry whose block follows effect 65's in the body; that block is decoded as part of
    // effect 65.
    writer.effects.push_back({block_bytes(0x0C, 0, ones), 48000});
    const SoundEffects effects = decode(writer);
    EXPECT_EQ(effects[64].samples.size(), 28u);
    EXPECT_EQ(effects[65].samples.size(), 56u);
}

TEST(EffectBank, FollowsTheChainFromToneToSampleData) {
    EffectBankWriter writer = EffectBankWriter::with_effects();
    writer.effects[7].blocks = block_bytes(0x0C, 0x01, {3});
    // Tone 0 -> sound set 9 -> sample 9 -> sample data 7.
    writer.tone_sound_sets.assign(66, 0);
    // An identity chain, so every other tone reaches the sample data of its own index.
    for (std::uint16_t k = 0; k < 66; ++k) writer.tone_sound_sets[k] = k;
    writer.tone_sound_sets[0] = 9;
    writer.sample_data_indices.assign(66, 0);
    for (std::uint16_t k = 0; k < 66; ++k) writer.sample_data_indices[k] = k;
    writer.sample_data_indices[9] = 7;
    const SoundEffects effects = decode(writer);
    // The single nibble 3 with shift 12 decodes to 3.
    EXPECT_EQ(effects[0].samples.front(), 3.0f / 32768.0f);
    // Tone 9 reaches sample data 7 through the identity tables, just as tone 7 does.
    EXPECT_EQ(effects[9].samples, effects[7].samples);
}

TEST(EffectBank, RejectsInconsistentBanks) {
    struct Case {
        const char* name;
        std::function<void(EffectBankWriter&)> change;
    };
    // Each case changes a default bank in one way. Shifts run 0 to 12 and filters 0 to 4, so 13
    // and 5 fall outside. The body offsets assume 16-byte blocks, one per default effect.
    const Case cases[] = {
        {"65 tones", [](EffectBankWriter& w) { w.tone_count = 65; }},
        {"tone size 21", [](EffectBankWriter& w) { w.tone_size = 21; }},
        {"predictor 5", [](EffectBankWriter& w) { w.effects[3].blocks = block_bytes(0x50, 0x01); }},
        {"shift 13", [](EffectBankWriter& w) { w.effects[3].blocks = block_bytes(0x0D, 0x01); }},
        {"sound set past the table", [](EffectBankWriter& w) { w.sound_set_highest = 64; }},
        {"sample past the table", [](EffectBankWriter& w) { w.sample_highest = 10; }},
        {"sample data past the table", [](EffectBankWriter& w) { w.sample_data_highest = 64; }},
        {"no next sample data", [](EffectBankWriter& w) { w.effects.pop_back(); }},
        {"start not before end",
         [](EffectBankWriter& w) {
             // 4 * 16 + 16 is where effect 5's data starts, so effect 4's range would be empty.
             w.body_offsets = {{4, 4 * 16 + 16}};
         }},
        {"end past the body",
         [](EffectBankWriter& w) {
             w.body_offsets = {{65, 1 << 20}};
         }},
        {"partial block",
         [](EffectBankWriter& w) {
             // 4 * 16 + 8 leaves effect 4 with half a block.
             w.body_offsets = {{4, 4 * 16 + 8}};
         }},
        {"rate 0", [](EffectBankWriter& w) { w.effects[5].rate = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectBankWriter writer = EffectBankWriter::with_effects();
        c.change(writer);
        // Every case must fail with the same message, whichever check catches it.
        EXPECT_TRUE(raises<std::runtime_error>([&] { decode(writer); }, "Invalid game audio data"));
    }
}

// The program's shape is checked before any tone is followed.
TEST(EffectBank, WrongToneCountFailsBeforeAnyEffectIsDecoded) {
    // 65 and 67 sit on either side of the required 66.
    for (std::uint8_t tones : {65, 67}) {
        SCOPED_TRACE(int{tones});
        EffectBankWriter writer = EffectBankWriter::with_effects();
        writer.tone_count = tones;
        SoundEffects effects;
        EXPECT_TRUE(raises<std::runtime_error>(
            [&] { decode_effect_bank(effects, writer.header(), writer.body()); }, "Invalid game audio data"));
        // The caller's SoundEffects must be untouched, which shows no tone was decoded before the
        // count check failed.
        for (const SoundEffect& effect : effects) EXPECT_TRUE(effect.samples.empty());
    }
}

// An index is checked against its table before the next table in the chain is
// looked at: a later table that lies outside the header does not hide the
// earlier fault.
TEST(EffectBank, IndexFaultWinsOverALaterTableOutsideTheHeader) {
    struct Case {
        const char* name;
        std::function<void(EffectBankWriter&)> change;
        // Byte offsets of u32 header fields that point to later tables; each is overwritten to
        // point 64 bytes past the end of the header.
        std::vector<std::size_t> fields_out_of_header;
    };
    const Case cases[] = {
        {"sound set past its table", [](EffectBankWriter& w) { w.tone_sound_sets = {66}; }, {44, 48}},
        {"sample past its table",
         [](EffectBankWriter& w) {
             w.tone_sound_sets = {65};
             w.sample_highest = 64;
         },
         {48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectBankWriter writer = EffectBankWriter::with_effects();
        c.change(writer);
        Bytes header = writer.header();
        for (std::size_t field : c.fields_out_of_header) {
            const std::uint32_t past = static_cast<std::uint32_t>(header.size()) + 64;
            // The field is written little-endian, one byte at a time.
            for (int i = 0; i < 4; ++i) header[field + i] = static_cast<std::uint8_t>(past >> (8 * i));
        }
        SoundEffects effects;
        EXPECT_TRUE(raises<std::runtime_error>([&] { decode_effect_bank(effects, header, writer.body()); },
                                               "Invalid game audio data"));
    }
}

TEST(EffectBank, ReadsOutsideTheHeaderAreOutOfRange) {
    const EffectBankWriter writer = EffectBankWriter::with_effects();
    const Bytes header = writer.header();
    const Bytes body = writer.body();
    // Cut-off headers of 0 bytes, 40 bytes, half size, and 3 bytes short. The last of these leaves
    // a final field incomplete.
    for (std::size_t size : {std::size_t{0}, std::size_t{40}, header.size() / 2, header.size() - 3}) {
        SCOPED_TRACE(size);
        SoundEffects effects;
        EXPECT_TRUE(raises<std::out_of_range>(
            [&] { decode_effect_bank(effects, std::span(header.data(), size), body); },
            "invalid vector subscript"));
    }
    Bytes far = header;
    // Bytes 36 to 39 hold the offset little-endian, so a top byte of 0xFF makes it at least
    // 0xFF000000. It must still be reported as out of range.
    far[36] = 0xF0;
    far[39] = 0xFF;  // program table offset near 2^32
    SoundEffects effects;
    EXPECT_TRUE(raises<std::out_of_range>([&] { decode_effect_bank(effects, far, body); },
                                          "invalid vector subscript"));
}

// Every filter and shift over random nibbles, loud enough to clamp often,
// against the block rules worked one sample at a time with the shift
// written as a floor division.
TEST(EffectBank, RandomBlocksMatchTheSampleBySampleRules) {
    // Coefficient pairs applied to the previous sample and the one before it. Filter 4 is the
    // (122, -60) used in the worked example above.
    constexpr int filters[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
    // A fixed seed keeps the nibbles the same on every run.
    std::mt19937 random(7);
    EffectBankWriter writer = EffectBankWriter::with_effects();
    std::vector<std::vector<float>> expected(effect_count);
    for (std::size_t k = 0; k < effect_count; ++k) {
        Bytes blocks;
        std::int64_t s1 = 0, s2 = 0;
        // 65 blocks, with b % 5 picking the filter and b / 5 picking shifts 0 to 12, cover every
        // pair. None is flagged last, so the effect runs to the next one's data. s1 and s2 start
        // at zero for each effect, so the decoder must also start each effect from zero history.
        for (int b = 0; b < 13 * 5; ++b) {
            const int filter = b % 5, shift = b / 5;
            Nibbles nibbles(28);
            for (auto& n : nibbles) n = static_cast<std::int8_t>(static_cast<int>(random() % 16) - 8);
            const auto block = block_bytes(static_cast<std::uint8_t>(filter << 4 | shift), 0, nibbles);
            blocks.insert(blocks.end(), block.begin(), block.end());
            for (const std::int8_t n : nibbles) {
                const auto floor_div = [](std::int64_t a, std::int64_t d) {
                    // C++ division truncates toward zero, so this subtracts one for inexact
                    // negative quotients. For example, -266 / 64 = -4 becomes -5, the same as an
                    // arithmetic shift right by 6.
                    return a / d - (a % d != 0 && a < 0 ? 1 : 0);
                };
                const std::int64_t predicted =
                    floor_div(s1 * filters[filter][0] + s2 * filters[filter][1] + 32, 64);
                const std::int64_t value = std::clamp<std::int64_t>(
                    floor_div(n * 4096, std::int64_t{1} << shift) + predicted, -32768, 32767);
                s2 = s1;
                s1 = value;
                expected[k].push_back(static_cast<float>(value) / 32768.0f);
            }
        }
        writer.effects[k].blocks = blocks;
    }
    const SoundEffects effects = decode(writer);
    for (std::size_t k = 0; k < effect_count; ++k)
        EXPECT_EQ(effects[k].samples, expected[k]) << "effect " << k;
}

TEST(EffectBank, EncoderRoundTripsAQuietTone) {
    // The test encoder is what the other fixtures rely on for realistic data.
    std::vector<std::int16_t> tone(280);
    // A sawtooth repeating every 20 samples, from -3000 to 2700 in steps of 300. Its 280 samples
    // fill 10 blocks of 28 exactly.
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<std::int16_t>((i % 20) * 300 - 3000);
    EffectBankWriter writer = EffectBankWriter::with_effects();
    writer.effects[0].blocks = test_support::adpcm_encode(tone);
    const SoundEffects effects = decode(writer);
    ASSERT_EQ(effects[0].samples.size(), tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i) {
        // 400 leaves room for the encoder's quantisation error on each sample.
        EXPECT_NEAR(effects[0].samples[i] * 32768.0f, tone[i], 400.0f) << i;
    }
}

}  // namespace
