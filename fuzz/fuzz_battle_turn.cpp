#include <cstdlib>
#include <exception>
#include <optional>

#include "battle/battle_context.hpp"
#include "battle/battle_controller.hpp"
#include "battle/battle_playback.hpp"
#include "battle/setup_battle.hpp"
#include "battle/turn_resolution.hpp"
#include "battle_fuzz_input.hpp"
#include "fuzz_seeds.hpp"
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

// The bytes of a command as command_at reads them.
void put_command(std::vector<std::uint8_t>& out, const BattleCommand& c) {
    out.insert(out.end(), {c.actor, c.target, c.marker, c.kind, static_cast<std::uint8_t>(c.item),
                           static_cast<std::uint8_t>(c.item >> 8), static_cast<std::uint8_t>(c.extra),
                           static_cast<std::uint8_t>(c.extra >> 8)});
}

// Three pilots against two enemies in turn mode, a single foe in turn mode,
// and the controller stepped through a few presses.
fuzz_seeds::Seeds seeds() {
    using test_support::command;
    constexpr std::uint16_t none = 0xFFFF;
    const ProgressBlock party = test_support::party_progress();
    std::vector<std::uint8_t> turn = {0};
    put_command(turn, command(0, 6, 1, 100));
    put_command(turn, command(1, 1, 5));
    put_command(turn, command(2, 7, 1, 101));
    turn.insert(turn.end(), {0x49, 0x1E, 0xBE, 0x3D});
    std::vector<std::uint8_t> single = {0};
    put_command(single, command(0, 6, 1, 101));
    put_command(single, BattleCommand{});
    put_command(single, BattleCommand{});
    single.insert(single.end(), {1, 2, 3, 4});
    // Four option values, then {pad pick, frame time} steps.
    const std::vector<std::uint8_t> controller = {1, 2, 0, 1, 3, 0, 40, 0, 40, 7, 40, 0, 40, 1, 200, 0, 255};
    return {
        battle_fuzz::seed_input({none, 1, 2, none, none}, 5, 1, party, {}, turn),
        battle_fuzz::seed_input({none, none, 4, none, none}, 5, 0, std::nullopt, {40, 30, 20, 10}, single),
        battle_fuzz::seed_input({none, 1, 2, none, none}, 5, 1, party, {}, controller)};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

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
