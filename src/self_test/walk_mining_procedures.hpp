#pragma once

#include <cstdint>
#include <string_view>

#include "self_test/step_engine.hpp"

struct InventoryBlock;

// The rows of the mining base, the siege and the palace that the step
// notation cannot state, by the names the rows give them.
inline constexpr std::string_view smoke_harrowick_party = "Harrowick party";
inline constexpr std::string_view smoke_malvek_party = "Malvek party";
inline constexpr std::string_view smoke_siege_wave_restore = "Siege wave restore";
inline constexpr std::string_view smoke_suit_data_choice = "Jorvo suit data choice";

// A new guest's first battle as one line: `text`, the third slot's
// character, first stat word, maximum HP and weapon count, then " item/word"
// for each of its weapons, then the guest's experience (the progress word at
// `experience`).
void smoke_guest_party_line(SmokeRun& run, std::string_view text, std::int32_t experience);

// Between the third and fourth siege waves: a round trip ("Siege wave
// save"), the checkpoint imported, and the siege room reloaded into the
// session with the battle bits and stage now held, the walker kept.
void smoke_siege_restore(SmokeRun& run);

// Jorvo's suit data, both answers from the same progress and inventory:
// answer a adds 50 (at most 99) of item 904 + 2a and leaves 906 - 2a as it
// was, at stage 94 with the palace award's money; else "Jorvo suit data
// choice". `inventory` is the live one, copied first and put back before the
// second answer.
void smoke_suit_choice(SmokeRun& run, InventoryBlock& inventory);
// The gates each answer takes: into the room where it is chosen and back.
inline constexpr GateStep smoke_suit_gates[] = {{2843, 17607}, {2843, 17615}};
