#pragma once

#include <array>
#include <cstdint>

#include "battle/battle_records.hpp"
#include "field/battle_setup.hpp"

// Every battle starts its generator here.
inline constexpr std::int32_t battle_start_seed = 1035848009;

// The command ring of the pilot now choosing. A default menu is the one a
// single-foe battle gets from its reset: only cell 0 (attack) enabled, so a
// scene fought without a reset can still be won.
struct CommandMenu {
    std::uint8_t column = 0;  // 0 or 1
    std::uint8_t entry = 0;   // 0 to 3
    std::uint8_t selected_cell = 0;
    std::uint8_t ring_pos = 0;   // 0 to 13; 0 shows column 0 in front, 7 column 1
    std::uint8_t open_step = 0;  // 0 to 8, the slide-in
    std::int8_t slide = 0;       // -1, 0 or +1
    std::array<std::int32_t, 8> cell_disabled{0, -1, -1, -1, -1, -1, -1, -1};
    std::int32_t result = -1;  // -1 none, 1 chosen, 2 cancelled, 3 pad bit 0x10

    bool operator==(const CommandMenu&) const = default;
};

// The battle controller's state, kept by the session (and one for the story's
// scripted battle). Copies are deep, so a search can branch on a copy without
// touching the live battle.
struct BattleScene {
    BattleCommand pending_command;
    std::array<BattleCommand, 2> stored{};  // in choosing order
    std::int32_t pilot = 0;
    std::int32_t target_pilot = 0;
    std::int32_t phase = 0;  // 0 command menu ... 8 technique target
    CommandMenu menu;
    std::array<std::int32_t, 3> last_cell{};
    std::array<std::int32_t, 3> last_weapon{};
    std::uint8_t formation_allowed = 0;
    field::BattleSetup setup;
    TurnResult turn_result;
    std::uint64_t action_index = 0;
    float clock = 0;
    std::int32_t list_cursor = 0;
    std::int32_t seed = battle_start_seed;
    std::int32_t turn = 0;
    std::int32_t target_cursor = 2;  // enemy slot; the single foe's before any reset
    float menu_clock = 0;

    bool operator==(const BattleScene&) const = default;
};
