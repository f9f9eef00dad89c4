#include <cstdlib>
#include <exception>
#include <optional>

#include "battle/battle_context.hpp"
#include "battle/setup_battle.hpp"
#include "battle_fuzz_input.hpp"
#include "fuzz_seeds.hpp"

namespace {

// The set-up, then the context and the rules self-test on it; nullopt when
// one of them refused the data with an allowed error.
std::optional<field::BattleSetup> run(const battle_fuzz::Input& in) {
    try {
        field::BattleSetup setup = setup_battle(in.glbdata, in.entry4, in.ids, in.level, in.mode,
                                                in.progress ? &*in.progress : nullptr);
        make_battle_context(setup);
        try {
            check_battle_rules(setup);
        } catch (const std::exception& e) {
            if (!battle_fuzz::allowed_error(e)) std::abort();
        }
        return setup;
    } catch (const std::exception& e) {
        if (!battle_fuzz::allowed_error(e)) std::abort();
    }
    return std::nullopt;
}

// A multi-enemy battle with the party, a single foe with its strategy
// weights, and an arena battle.
fuzz_seeds::Seeds seeds() {
    constexpr std::uint16_t none = 0xFFFF;
    const ProgressBlock party = test_support::party_progress();
    return {battle_fuzz::seed_input({none, 1, 2, none, none}, 5, 1, party, {}, {}),
            battle_fuzz::seed_input({none, none, 4, none, none}, 5, 0, std::nullopt, {40, 30, 20, 10}, {}),
            battle_fuzz::seed_input({2, 1, none, 3, none}, 5, 7, party, {}, {})};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static battle_fuzz::Input in;
    if (!battle_fuzz::read_input({data, size}, in)) return 0;
    if (run(in) != run(in)) std::abort();
    return 0;
}
