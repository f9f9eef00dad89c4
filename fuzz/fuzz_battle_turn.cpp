#include <cstdlib>
#include <exception>
#include <optional>

#include "battle/battle_context.hpp"
#include "battle/battle_controller.hpp"
#include "battle/battle_playback.hpp"
#include "battle/setup_battle.hpp"
#include "battle/turn_resolution.hpp"
#include "battle_fuzz_input.hpp"
#include "settings/option_tables.hpp"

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

// Controller mode: four option values, then steps of {pad word, frame time}
// on a reset scene, as the session drives it.
std::optional<BattleScene> run_controller(const field::BattleSetup& setup, Bytes rest) {
    if (rest.size() < 4) return std::nullopt;
    for (std::size_t n = 0; n < 4; ++n) g_option_tables.current[1 + n] = rest[n] % 5;
    static constexpr std::uint16_t pads[] = {0x40,   0x20, 0x1000, 0x2000, 0x4000,
                                             0x8000, 0x80, 0x04,   0x08,   0x10};
    BattleScene scene;
    try {
        reset_battle_scene(scene, setup, 1035848009u, (rest[0] & 0x80) != 0);
        for (std::size_t at = 4; at + 2 <= rest.size(); at += 2) {
            const std::uint8_t p = rest[at];
            const std::uint16_t pad =
                p < 200 ? pads[p % std::size(pads)] : static_cast<std::uint16_t>(p << 8 | p);
            if (battle_input(scene, pad)) break;
            battle_frame_step(scene, static_cast<float>(rest[at + 1]) / 2550.0f);
            shown_member_status(scene, 0);
            enemy_hp_shown(scene, 2);
            focused_enemy(scene);
        }
    } catch (const std::exception& e) {
        if (!battle_fuzz::allowed_error(e)) std::abort();
    }
    return scene;
}

}  // namespace

// Input: the battle input of the set-up target, then a mode byte (bit 0: the
// controller) and the mode's bytes.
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
    if ((in.rest[0] & 1) != 0) {
        if (run_controller(*setup, rest) != run_controller(*setup, rest)) std::abort();
    } else {
        if (run_turn(*setup, rest) != run_turn(*setup, rest)) std::abort();
    }
    return 0;
}
