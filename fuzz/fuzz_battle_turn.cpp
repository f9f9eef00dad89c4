#include <cstdlib>
#include <exception>
#include <optional>

#include "battle/battle_context.hpp"
#include "battle/setup_battle.hpp"
#include "battle/turn_resolution.hpp"
#include "battle_fuzz_input.hpp"

namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint16_t u16_at(Bytes b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

BattleCommand command_at(Bytes b, std::size_t at) {
    BattleCommand c;
    c.actor = b[at];
    c.target = b[at + 1];
    c.marker = b[at + 2];
    c.kind = b[at + 3];
    c.item = u16_at(b, at + 4);
    c.extra = u16_at(b, at + 6);
    return c;
}

// Turn mode: three commands (8 bytes each) and a seed straight into the rules.
std::optional<TurnResult> run_turn(const field::BattleSetup& setup, Bytes rest) {
    if (rest.size() < 28) return std::nullopt;
    try {
        const auto context = make_battle_context(setup);
        const std::uint32_t seed = static_cast<std::uint32_t>(u16_at(rest, 24) | (u16_at(rest, 26) << 16));
        return resolve_turn(*context, command_at(rest, 0), seed, command_at(rest, 8), command_at(rest, 16));
    } catch (const std::exception& e) {
        if (!battle_fuzz::allowed_error(e)) std::abort();
    }
    return std::nullopt;
}

}  // namespace

// Input: the battle input of the set-up target, then a mode byte and the
// mode's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static battle_fuzz::Input in;
    if (!battle_fuzz::read_input({data, size}, in) || in.rest.empty()) return 0;
    std::optional<field::BattleSetup> setup;
    try {
        setup = setup_battle(in.glbdata, in.entry4, in.ids, in.level, in.mode,
                             in.progress ? &*in.progress : nullptr);
    } catch (const std::exception& e) {
        if (!battle_fuzz::allowed_error(e)) std::abort();
        return 0;
    }
    const Bytes rest = in.rest.subspan(1);
    if (run_turn(*setup, rest) != run_turn(*setup, rest)) std::abort();
    return 0;
}
