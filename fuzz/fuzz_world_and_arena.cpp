// The world map, the battle arena, the farewell room and the opening transfer
// over damaged entries. The first byte picks the loader (and for the arena
// whether it has a set-up), the second the entry to damage (for the arena
// with a set-up, one past its entries damages the model directory, whose
// edits may cut it short); the rest edits it as the test kit's fixture
// edits do. Every failure must be one of the loaders' own errors. Each arena
// that loads is then filmed as the battle view films it.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "battle/battle_camera.hpp"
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

// Held for the whole process; an input damages one entry (or the model
// directory) in place, see support/fixture_edits.hpp.
struct Fixtures {
    field::detail::EntryReader world{{}, {}, test_support::exact(test_support::world_entries())};
    field::detail::EntryReader arena{{}, {}, test_support::exact(test_support::arena_entries(7))};
    field::detail::EntryReader fixed{
        {}, {}, test_support::exact([] {
            test_support::NpcMember npc;
            npc.markers = {{9, 1, 2, 3, 0.5f}};
            return Entries{{18856, test_support::farewell_entry(npc)},
                           {17220, test_support::opening_entry(test_support::transfer_instruction(464, 7))}};
        }())};
    Bytes directory = test_support::exact(test_support::model_directory(test_support::arena_directory()));
    field::BattleSetup setup = test_support::arena_setup();
};

Fixtures& fixtures() {
    static Fixtures f;
    return f;
}

// ---- The battle view over a loaded arena ---------------------------------
// Every unit's clip and the camera for a fixed set of actions over a grid of
// times, the camera tool's path through each shot too. Only the subscript
// faults may come out, and a chosen clip is one of the eleven.
BattleAction fuzz_action(std::uint8_t actor, std::uint8_t target, std::uint16_t item, bool melee,
                         bool counter, std::int32_t target_hp) {
    return BattleAction{.actor = actor,
                        .target = target,
                        .item = item,
                        .amount = -20,
                        .target_hp = target_hp,
                        .counter = static_cast<std::uint8_t>(counter),
                        .close_combat = static_cast<std::uint8_t>(melee),
                        .label = {}};
}

void film_arena(const field::Room& arena) {
    static const std::array<BattleAction, 8> actions = {
        fuzz_action(0, 8, 101, false, false, 100), fuzz_action(8, 0, 201, false, false, 0),
        fuzz_action(0, 8, 100, true, false, 0),    fuzz_action(6, 0, 200, true, false, 50),
        fuzz_action(8, 0, 200, false, true, 10),   fuzz_action(0, 8, 550, true, true, 0),
        fuzz_action(0, 7, 609, true, false, 0),    fuzz_action(0, 9, 478, false, false, 30),
    };
    static constexpr std::array<float, 12> times = {-0.5f, 0,    0.3f,  0.6f, 0.84f, 0.98f,
                                                    1.0f,  1.3f, 1.45f, 1.6f, 2.6f,  1e6f};
    try {
        for (const BattleAction& action : actions) {
            const bool close = action.counter != 0 || action.close_combat != 0;
            for (const float t : times) {
                blend_battle_pose(arena, action, t);
                for (const field::BattleShot& shot : arena.battle_shots)
                    blend_battle_pose(arena, action, t * 30, &shot);
                for (const std::int32_t side : {0, 1}) {
                    for (const bool multi : {false, true}) {
                        std::int32_t clip = 0;
                        float clip_time = 0;
                        pose_battle_side(action, multi ? -1.0f : t / 2, arena, clip, clip_time, close, multi,
                                         t, side);
                        if (clip < 0 || clip > 10) std::abort();
                    }
                }
            }
        }
    } catch (const std::out_of_range& e) {
        const std::string_view message = e.what();
        if (message != "invalid vector subscript" && message != "invalid array<T, N> subscript")
            field_fuzz::fail_unexpected(e);
    } catch (const std::exception& e) {
        field_fuzz::fail_unexpected(e);
    }
}

void run(std::uint8_t mode, std::uint8_t target, std::span<const std::uint8_t> edits) {
    Fixtures& f = fixtures();
    const std::uint8_t loader = mode % 5;
    field::detail::EntryReader& reader = loader == 0 ? f.world : loader <= 2 ? f.arena : f.fixed;
    Entries& entries = reader.kept;
    const Bytes& directory = f.directory;
    const test_support::Damage damage =
        loader == 2 && target == entries.size()
            ? test_support::Damage(f.directory, edits)
            : test_support::Damage(
                  std::next(entries.begin(), static_cast<std::ptrdiff_t>(target % entries.size()))->second,
                  edits);
    switch (loader) {
        case 0:
            field::detail::load_overworld(reader, static_cast<std::int32_t>(mode / 5) - 1, 3523);
            break;
        case 1:
            film_arena(field::detail::load_first_arena(reader, nullptr, [] { return Bytes{}; }));
            break;
        case 2:
            film_arena(field::detail::load_first_arena(reader, &f.setup, [&] { return directory; }));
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
