#include "data/sd0.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/bytes.hpp"
#include "platform/errors.hpp"

namespace {

constexpr std::size_t header_size = 12;

// No token yields more than 271 bytes from 3 bytes of stream, so a stream can
// never produce more than this many bytes per byte it holds. Sizing the output
// by it keeps a hostile header from making us allocate 64 MiB for a few bytes.
constexpr std::uint64_t max_expansion = 91;

using platform::fail;

}  // namespace

std::vector<std::uint8_t> decode_sd0(std::span<const std::uint8_t> data) {
    if (data.size() < header_size || std::memcmp(data.data(), "SD0\0", 4) != 0) {
        fail("Expected an SD0 asset");
    }
    const std::uint64_t packed = platform::load_u32le(data.data() + 4);
    const std::uint64_t unpacked = platform::load_u32le(data.data() + 8);
    if (packed < header_size || packed > data.size() || unpacked > asset_size_limit) {
        fail("Invalid SD0 sizes");
    }

    const std::uint64_t producible = (packed - header_size) * max_expansion;
    std::vector<std::uint8_t> output(static_cast<std::size_t>(std::min(unpacked, producible)));
    std::uint8_t* const out = output.data();
    const std::uint8_t* const in = data.data();
    const std::size_t end = static_cast<std::size_t>(packed);
    const std::size_t total = static_cast<std::size_t>(unpacked);
    std::size_t k = header_size;
    std::size_t pos = 0;

    while (pos < total) {
        if (k >= end) fail("Truncated SD0 token");
        unsigned control = in[k++];
        for (int bit = 0; bit < 8 && pos < total; ++bit, control >>= 1) {
            if ((control & 1) == 0) {
                if (k >= end) fail("Truncated SD0 token");
                // Unreachable by the expansion bound; kept so that the buffer
                // can never be overrun even if that reasoning were wrong.
                if (pos >= output.size()) fail("Truncated SD0 token");
                out[pos++] = in[k++];
                continue;
            }
            if (end - k < 2) fail("Truncated SD0 token");
            const unsigned b0 = in[k];
            const unsigned b1 = in[k + 1];
            k += 2;
            const unsigned kind = b0 & 15;
            const std::size_t distance = (b1 << 4) | (b0 >> 4);
            std::size_t count;
            if (kind == 0) {
                if (k >= end) fail("Truncated SD0 token");
                count = in[k++] + 16u;
            } else if (kind == 1) {
                count = (b0 >> 4) + 3u;
            } else if (kind == 2) {
                count = distance + 18;
            } else {
                count = kind;
            }
            if (count > total - pos) fail("Invalid SD0 run length");
            if (count > output.size() - pos) fail("Truncated SD0 token");

            if (kind == 1) {
                std::memset(out + pos, static_cast<int>(b1), count);
            } else if (kind == 2) {
                if (end - k < count) fail("Truncated SD0 token");
                std::memcpy(out + pos, in + k, count);
                k += count;
            } else {
                if (distance == 0 || distance > pos) fail("Invalid SD0 back reference");
                const std::uint8_t* from = out + pos - distance;
                if (distance >= count) {
                    std::memcpy(out + pos, from, count);
                } else {
                    // Overlapping copies repeat what was just written.
                    for (std::size_t i = 0; i < count; ++i) out[pos + i] = from[i];
                }
            }
            pos += count;
        }
    }
    return output;
}
