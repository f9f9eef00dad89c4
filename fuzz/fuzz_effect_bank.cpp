/*
 * Fuzzes decode_effect_bank on inputs laid out as a little-endian 16-bit header length, then the
 * header, then the body. check decodes into a fresh SoundEffects and aborts when any effect breaks
 * the shape or sample-range rules. It tolerates only an out_of_range or a runtime_error that
 * carries its one expected message. Seeds are two test-kit banks, the second with every third
 * effect re-encoded at rate 22050.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "fuzz_seeds.hpp"
#include "media/effect_bank.hpp"
#include "support/byte_writer.hpp"
#include "support/effect_bank_writer.hpp"

namespace {

// Banks from the test kit: the standard 66 effects, and the same with longer
// looping effects and a second rate.
fuzz_seeds::Seeds seeds() {
    std::vector<test_support::EffectBankWriter> banks(2, test_support::EffectBankWriter::with_effects());
    std::vector<std::int16_t> wave(90);
    for (std::size_t i = 0; i < wave.size(); ++i)
        wave[i] = static_cast<std::int16_t>((i % 13) * 2000 - 12000);
    for (std::size_t k = 0; k < banks[1].effects.size(); k += 3) {
        banks[1].effects[k].blocks = test_support::adpcm_encode(wave, 0x03);
        banks[1].effects[k].rate = 22050;
    }
    fuzz_seeds::Seeds seeds;
    for (const auto& bank : banks) {
        const std::vector<std::uint8_t> header = bank.header();
        const std::vector<std::uint8_t> body = bank.body();
        // The length goes low byte first, matching the parse in the entry point, so a 300-byte
        // header gives {44, 1}.
        const std::vector<std::uint8_t> length{static_cast<std::uint8_t>(header.size()),
                                               static_cast<std::uint8_t>(header.size() >> 8)};
        seeds.push_back(test_support::concat({length, header, body}));
    }
    return seeds;
}

void check(std::span<const std::uint8_t> header, std::span<const std::uint8_t> body) {
    SoundEffects effects;
    try {
        decode_effect_bank(effects, header, body);
        // Since 28 samples need 16 body bytes, 56 samples demand a body of at least 32 bytes, and
        // the negated step test also rejects a NaN step.
        for (const SoundEffect& effect : effects) {
            // Every effect decodes to whole blocks of in-range samples.
            if (effect.samples.empty() || effect.samples.size() % 28 != 0 ||
                effect.loop_start >= effect.samples.size() || !(effect.step > 0.0) ||
                effect.samples.size() / 28 * 16 > body.size()) {
                std::abort();
            }
            for (float s : effect.samples) {
                // The test is written negated so that NaN samples abort too, and a sample of
                // exactly 1.0 counts as out of range.
                if (!(s >= -1.0f && s < 1.0f)) std::abort();
            }
        }
    } catch (const std::out_of_range& e) {
        if (std::string_view(e.what()) != "invalid vector subscript") std::abort();
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()) != "Invalid game audio data") std::abort();
    }
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

// Input: u16 length of the header bank, the header bank, then the body bank.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The length is clamped so both spans stay inside the input: a prefix of 16 with size 10 gives
    // an 8-byte header and an empty body.
    const std::size_t header_size = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    check(std::span(data + 2, header_size), std::span(data + 2 + header_size, size - 2 - header_size));
    return 0;
}
