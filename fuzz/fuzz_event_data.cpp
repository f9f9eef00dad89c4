#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>

#include "story/event_state.hpp"

// The input's first eight bytes choose a member index and a word offset; the
// rest is the container. A member must lie inside the span, and a word read
// must be the bytes at its offset.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    const std::uint32_t index = static_cast<std::uint32_t>(data[0] | data[1] << 8 | data[2] << 16) |
                                static_cast<std::uint32_t>(data[3]) << 24;
    const std::uint64_t offset = data[4] | data[5] << 8 | data[6] << 16 | std::uint64_t{data[7]} << 24;
    const std::span<const std::uint8_t> bytes(data + 8, size - 8);
    try {
        const auto member = mrg_entry(bytes, index);
        if (member.data() < bytes.data() || member.data() + member.size() > bytes.data() + bytes.size()) {
            std::abort();
        }
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()) != "Unsupported Khoros 01 event data") std::abort();
    }
    for (std::uint64_t at : {offset, std::uint64_t{bytes.size()} - (offset & 7)}) {
        const bool inside = at <= bytes.size() && bytes.size() - at >= 4;
        try {
            const std::uint32_t word = event_word(bytes, at);
            if (!inside || word != (bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                    static_cast<std::uint32_t>(bytes[at + 3]) << 24)) {
                std::abort();
            }
        } catch (const std::runtime_error& e) {
            if (std::string_view(e.what()) != "Unsupported Khoros 01 event data" || inside) {
                std::abort();
            }
        }
    }
    return 0;
}
