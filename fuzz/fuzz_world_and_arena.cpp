// The world map, the battle arena, the farewell room and the opening transfer
// over damaged entries. The first byte picks the loader (and for the arena
// whether it has a set-up), the second the entry to damage (for the arena
// with a set-up, one past its entries damages the model directory, whose
// edits may cut it short); the rest edits it as the test kit's fixture
// edits do. Every failure must be one of the loaders' own errors.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "field/field_scene/arena.hpp"
#include "field/field_scene/farewell.hpp"
#include "field/field_scene/overworld.hpp"
#include "field_fuzz.hpp"
#include "fuzz_seeds.hpp"
#include "support/fixture_edits.hpp"
#include "support/world_writer.hpp"

namespace {

using test_support::Bytes;
using Entries = std::map<std::int64_t, Bytes>;

struct Fixtures {
    Entries world = test_support::world_entries();
    Entries arena = test_support::arena_entries(7);
    Entries fixed = [] {
        test_support::NpcMember npc;
        npc.markers = {{9, 1, 2, 3, 0.5f}};
        return Entries{{18856, test_support::farewell_entry(npc)},
                       {17220, test_support::opening_entry(test_support::transfer_instruction(464, 7))}};
    }();
    Bytes directory = test_support::model_directory(test_support::arena_directory());
    field::BattleSetup setup = test_support::arena_setup();
};

const Fixtures& fixtures() {
    static const Fixtures f;
    return f;
}

void run(std::uint8_t mode, std::uint8_t target, std::span<const std::uint8_t> edits) {
    const Fixtures& f = fixtures();
    const std::uint8_t loader = mode % 5;
    Entries entries = loader == 0 ? f.world : loader <= 2 ? f.arena : f.fixed;
    Bytes directory = f.directory;
    if (loader == 2 && target == entries.size()) {
        directory = test_support::edited(directory, edits);
    } else {
        auto it = std::next(entries.begin(), static_cast<std::ptrdiff_t>(target % entries.size()));
        it->second = test_support::edited(it->second, edits);
    }
    field::detail::EntryReader reader{{}, {}, std::move(entries)};
    switch (loader) {
        case 0:
            field::detail::load_overworld(reader, static_cast<std::int32_t>(mode / 5) - 1, 3523);
            break;
        case 1:
            field::detail::load_first_arena(reader, nullptr, [] { return Bytes{}; });
            break;
        case 2:
            field::detail::load_first_arena(reader, &f.setup, [&] { return directory; });
            break;
        case 3:
            field::detail::farewell_room(reader);
            break;
        default:
            field::detail::opening_transfer(reader);
            break;
    }
}

fuzz_seeds::Seeds seeds() {
    // Each loader over its whole fixture (no edits), and the set-up's
    // directory as the damage target.
    return {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {2, 255}};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    try {
        run(data[0], data[1], std::span<const std::uint8_t>(data + 2, size - 2));
    } catch (const std::exception& e) {
        if (!field_fuzz::expected_error(
                e.what(), {"Missing US model directory in CORE_417.26", field_fuzz::no_archive})) {
            field_fuzz::fail_unexpected(e);
        }
    }
    return 0;
}
