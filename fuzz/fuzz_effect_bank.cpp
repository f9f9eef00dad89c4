#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "media/effect_bank.hpp"

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A well-formed bank of 66 two-block effects, so that edits reach the decoder
// deep inside instead of stopping at the first table.
struct Template {
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> body;
};

Template make_template() {
    Template t;
    std::vector<std::uint8_t>& h = t.header;
    h.assign(64, 0);
    auto table = [&](std::size_t field, std::uint32_t count, std::size_t entry_size) {
        const std::size_t start = h.size();
        put_u32(h, field, static_cast<std::uint32_t>(start));
        h.resize(start + 16 + 4 * count, 0);
        put_u32(h, start + 12, count - 1);
        for (std::uint32_t i = 0; i < count; ++i) {
            put_u32(h, start + 16 + 4 * i, static_cast<std::uint32_t>(h.size() + i * entry_size - start));
        }
        const std::size_t entries = h.size();
        h.resize(entries + count * entry_size, 0);
        return entries;
    };
    const std::size_t program = table(36, 1, 8 + 66 * 20);
    put_u32(h, program, 8);
    h[program + 4] = 66;
    h[program + 5] = 20;
    for (std::size_t k = 0; k < 66; ++k) h[program + 8 + 20 * k] = static_cast<std::uint8_t>(k);
    const std::size_t sets = table(40, 66, 8);
    const std::size_t samples = table(44, 66, 4);
    const std::size_t data = table(48, 66, 8);
    for (std::size_t k = 0; k < 66; ++k) {
        h[sets + 8 * k + 4] = static_cast<std::uint8_t>(k);
        h[samples + 4 * k] = static_cast<std::uint8_t>(k);
        put_u32(h, data + 8 * k, static_cast<std::uint32_t>(32 * k));
        h[data + 8 * k + 4] = 0x80;
        h[data + 8 * k + 5] = 0xBB;  // 48000 Hz
    }
    for (std::size_t k = 0; k < 66 * 2; ++k) {
        t.body.push_back(static_cast<std::uint8_t>((k % 5) << 4 | (k % 13)));
        t.body.push_back(k % 2 == 1 ? 0x01 : (k % 3 == 0 ? 0x04 : 0));
        for (int i = 0; i < 14; ++i)
            t.body.push_back(static_cast<std::uint8_t>(k * 37 + static_cast<std::size_t>(i) * 11));
    }
    return t;
}

void check(std::span<const std::uint8_t> header, std::span<const std::uint8_t> body) {
    SoundEffects effects;
    try {
        decode_effect_bank(effects, header, body);
        for (const SoundEffect& effect : effects) {
            // Every effect decodes to whole blocks of in-range samples.
            if (effect.samples.empty() || effect.samples.size() % 28 != 0 ||
                effect.loop_start >= effect.samples.size() || !(effect.step > 0.0) ||
                effect.samples.size() / 28 * 16 > body.size()) {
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
}

}  // namespace

// First byte even: the rest is a header bank and a body bank, the next two
// bytes giving the header's length. Odd: the rest is a list of edits (u16
// position, u8 value to mix in) on a well-formed bank, with a length cut.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    if (data[0] % 2 == 0) {
        const std::size_t header_size = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
        check(std::span(data + 3, header_size), std::span(data + 3 + header_size, size - 3 - header_size));
        return 0;
    }
    static const Template bank = make_template();
    std::vector<std::uint8_t> header = bank.header;
    std::vector<std::uint8_t> body = bank.body;
    for (std::size_t at = 3; at + 3 <= size; at += 3) {
        const std::size_t position = data[at] | (data[at + 1] << 8);
        if (position < header.size()) {
            header[position] ^= data[at + 2];
        } else if (position - header.size() < body.size()) {
            body[position - header.size()] ^= data[at + 2];
        }
    }
    // The cut shortens the header or the body by up to 255 bytes.
    const std::size_t cut = data[2];
    if (data[1] % 2 == 0) {
        header.resize(header.size() - std::min(cut, header.size()));
    } else {
        body.resize(body.size() - std::min(cut, body.size()));
    }
    check(header, body);
    return 0;
}
