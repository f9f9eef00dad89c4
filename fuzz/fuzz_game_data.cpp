#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "battle/game_data.hpp"
#include "fuzz_seeds.hpp"
#include "support/battle_data.hpp"
#include "support/picture_writer.hpp"

namespace {

// Members at the sizes the readers need (four character rows), zero-filled.
std::vector<std::uint8_t> blank_glbdata() {
    constexpr std::array<std::uint32_t, 12> sizes{480,  496, 39320, 0,     14080, 8240,
                                                  2380, 0,   5400,  30240, 27000, 0};
    test_support::MrgContainer container;
    for (std::uint32_t size : sizes) container.members.emplace_back(size, 0);
    return container.bytes();
}

bool expected_error(const std::exception& e) {
    const std::string_view message = e.what();
    return message == "Invalid battle table in glbdata" || message == "invalid array<T, N> subscript";
}

// Patch-form inputs for `character` that write the test kit's battle game
// data into the blank image: one patch per nonzero 16-bit word of the rows
// the blank image has room for.
std::vector<std::uint8_t> patches_for(std::uint32_t character) {
    const std::vector<test_support::Bytes> members = test_support::battle_glbdata().members();
    const std::vector<std::uint8_t> blank = blank_glbdata();
    std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(character << 6 | 1)};
    for (std::uint32_t m = 0; m < 12; ++m) {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        std::memcpy(&start, blank.data() + 12 + 4 * m, 4);
        std::memcpy(&end, blank.data() + 16 + 4 * m, 4);
        if (end < start + 2) continue;  // the last member's end word is no offset
        const std::size_t room = std::min<std::size_t>(members[m].size(), end - start);
        for (std::size_t at = 0; at + 2 <= room; at += 2) {
            if (members[m][at] == 0 && members[m][at + 1] == 0) continue;
            out.insert(out.end(), {static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(at),
                                   static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at >> 16),
                                   members[m][at], members[m][at + 1]});
        }
    }
    return out;
}

fuzz_seeds::Seeds seeds() {
    return {patches_for(0), patches_for(2), patches_for(3)};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

// With the first byte even, the rest of the input is the image itself. With
// it odd, the input patches a well-formed image: six bytes a patch, a member,
// an offset into it and a 16-bit value, so that item indexes, part and weapon
// rows and character rows all come from the fuzzer. The character is the
// first byte's upper bits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint32_t character = data[0] >> 6;
    std::vector<std::uint8_t> image;
    if ((data[0] & 1) == 0) {
        image.assign(data + 1, data + size);
    } else {
        static const std::vector<std::uint8_t> blank = blank_glbdata();
        image = blank;
        for (std::size_t at = 1; at + 6 <= size; at += 6) {
            const std::uint32_t member = data[at] % 12;
            std::uint32_t start = 0;
            std::uint32_t end = 0;
            std::memcpy(&start, image.data() + 12 + 4 * member, 4);
            std::memcpy(&end, image.data() + 16 + 4 * member, 4);
            if (start > end || end > image.size() || end - start < 2) continue;
            const std::uint32_t offset =
                (data[at + 1] | data[at + 2] << 8 | data[at + 3] << 16) % (end - start - 1);
            image[start + offset] = data[at + 4];
            image[start + offset + 1] = data[at + 5];
        }
    }
    for (std::uint32_t member = 0; member < 13; ++member) {
        try {
            const auto table = battle_table(image, member, data[0]);
            if (table.data() < image.data() || table.data() + table.size() > image.data() + image.size()) {
                std::abort();
            }
        } catch (const std::exception& e) {
            if (!expected_error(e)) std::abort();
        }
    }
    try {
        const CharacterStats stats = character_stats(image, character);
        (void)max_hp_of(stats, 255);
    } catch (const std::exception& e) {
        if (!expected_error(e)) std::abort();
    }
    return 0;
}
