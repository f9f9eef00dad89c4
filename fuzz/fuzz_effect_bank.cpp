#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>

#include "media/effect_bank.hpp"

// The input is a header bank and a body bank; its first two bytes give the
// header's length.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t header_size = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    const std::span<const std::uint8_t> header(data + 2, header_size);
    const std::span<const std::uint8_t> body(data + 2 + header_size, size - 2 - header_size);
    SoundEffects effects;
    try {
        decode_effect_bank(effects, header, body);
        for (const SoundEffect& effect : effects) {
            // Every effect decodes to whole blocks of in-range samples.
            if (effect.samples.empty() || effect.samples.size() % 28 != 0 || effect.loop_start >= effect.samples.size() ||
                !(effect.step > 0.0) || effect.samples.size() / 28 * 16 > body.size()) {
                std::abort();
            }
            for (float s : effect.samples) {
                if (!(s >= -1.0f && s < 1.0f)) std::abort();
            }
        }
    } catch (const std::out_of_range& e) {
        if (std::string_view(e.what()) != "invalid vector subscript") std::abort();
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()) != "Invalid game audio data") std::abort();
    }
    return 0;
}
