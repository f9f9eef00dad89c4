#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>

#include <vector>

#include "fuzz_seeds.hpp"
#include "story/event_state.hpp"
#include "support/event_data_writer.hpp"

namespace {

// The input's head: the member index and the word offset, then a container.
std::vector<std::uint8_t> input(std::uint32_t index, std::uint32_t offset,
                                const test_support::Bytes& container) {
    test_support::ByteWriter w;
    w.u32(index).u32(offset);
    std::vector<std::uint8_t> out = w.take();
    out.insert(out.end(), container.begin(), container.end());
    return out;
}

fuzz_seeds::Seeds seeds() {
    const test_support::Bytes map = test_support::release_check_map();
    const test_support::Bytes three = test_support::event_container({{1, 2, 3, 4}, map, {9, 9}});
    return {input(1, 164, three), input(0, 12, test_support::event_container({map})), input(2, 8, three)};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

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
