#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "data/dev_catalogue.hpp"
#include "fuzz_seeds.hpp"
#include "support/encounter_writer.hpp"

namespace {

// One writer-made block in each of the three forms: as the block, as the
// whole entry, and as the team list and formations behind a fixed part.
fuzz_seeds::Seeds seeds() {
    const std::vector<std::uint8_t> block = test_support::EncounterBlockWriter{
        .n = 1,
        .teams = {2, 0, 1},
        .formations = {{1, 2, 0xFFFF, 0xFFFF, 0xFFFF},
                       {3, 3, 3, 3, 3},
                       {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                        0xFFFF}}}.bytes();
    std::vector<std::uint8_t> entry{0xFF};
    const std::vector<std::uint8_t> whole = test_support::encounter_entry(block);
    entry.insert(entry.end(), whole.begin(), whole.end());
    std::vector<std::uint8_t> tail{0xFE, 1, 3};
    tail.insert(tail.end(),
                block.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(block.size(), 2796)),
                block.end());
    return {block, entry, tail};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

// Input: the world encounter block, placed at byte 64 of archive entry 17356
// (whose u32 at 60 points to it); a first byte 0xFF makes the input the whole
// entry instead, 0xFE the makings of a block (see below).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> entry;
    if (size > 0 && data[0] == 0xFF) {
        entry.assign(data + 1, data + size);
    } else if (size >= 3 && data[0] == 0xFE) {
        // A block whose fixed part is in place, so that short inputs reach the
        // team list at 2796 and the formations after it: bytes 1 and 2 give
        // the team slot count (in tens) and the formation count, the rest is
        // the list and the formations.
        entry.assign(64, 0);
        entry[60] = 64;
        entry.insert(entry.end(), {'E', 'N', 'C', 0});
        entry.resize(64 + 2796, 0);
        entry[64 + 26] = data[1] % 16;
        entry[64 + 28] = data[2];
        entry.insert(entry.end(), data + 3, data + size);
    } else {
        entry.assign(64, 0);
        entry[60] = 64;
        entry.insert(entry.end(), data, data + size);
    }
    try {
        const std::vector<TestTarget> teams = detail::team_targets(entry);
        for (std::size_t i = 1; i < teams.size(); ++i) {
            if (teams[i - 1].id >= teams[i].id) std::abort();
        }
    } catch (const std::out_of_range& e) {
        if (std::string_view(e.what()) != "invalid vector subscript") std::abort();
    } catch (const std::runtime_error& e) {
        const std::string_view message = e.what();
        if (message != "Invalid world encounter table" && message != "Unknown formation") std::abort();
    }
    return 0;
}
