#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "support/rgba.hpp"
#include "support/snr1_writer.hpp"

namespace test_support {

// The battle screen's layout tables and texts in the battle module (archive
// entry 4, the console program loaded at 0x516A80, so that console address A
// lies at module offset A - 0x516A80), little-endian:
//   720184 + 10 r    amount glyph record r: u16 texture slot - 52, i16 source
//                    x, y, width, height (r 0..9 the digits, 14 "Miss")
//   726624 + 10 s    ring sprite source s: i16 slot, i16 source x, y, w, h
//   726664 + 18 k    command cell k (0..7): u32 colour, i16 x, y, w, h, 6 bytes
//   726808           cell highlight: u32 colour, i16 x, y, w, h
//   726832 + 150 c + 30 i
//                    column c's quad i (0..4): u32 colours top-left,
//                    bottom-left, top-right, bottom-right, i16 x, y, w, h,
//                    6 bytes
//   727140 + 16 (3 c + m)
//                    column c's sprite m (0..2): i16 sprite source, x, y
//   729672 + 10 s    panel sprite source s: i16 slot (0 = the portrait),
//                    i16 source x, y, w, h; sprites 17..26 the digits 0..9
//   730096 + 30 q    panel quad q, laid out as the column quads
//   730552 + 16 e    panel element e: u8 red, green, blue, 1 byte, i16
//                    sprite, x, y, 6 bytes
// and the zero-terminated command labels, help lines, intent labels and damage
// wording at their console addresses, the last help line ending the module's
// data at about 813 KB.
//
// What the test disc's tables hold: colours are (R, G, B, A).
//   ring sprites   s 0..3: slot 60 + s, source (0, 0, 10 + 4 s, 8 + 2 s)
//   cells          colour (40 + 20 k, 0, 0, 255) at (4, 24 + 23 j, 90, 19),
//                  j = k mod 4
//   highlight      (255, 255, 0, 255) at (2, 22, 94, 3)
//   quads          quad 0 of column c (0, 0, 100 + 50 c, 255) at corners, at
//                  (0, 0, 100, 120); quads 1..4 empty
//   placements     sprite m of column c: source m + c at (60 + 10 m, 2)
//   panel sprites  0 the portrait (0, 0, 30, 30); 1 slot 52 (0, 0, 150, 8);
//                  2 slot 53 (0, 0, 4, 6); 3 slot 54 (0, 0, 10, 6);
//                  digit d (sprite 17 + d) slot 60 + d for d < 6, else
//                  52 + d - 6, source (0, 0, 8, 12)
//   panel quads    quad 1 (10, 20, 30, 255) at (0, 0, 150, 90); others
//                  empty
//   elements       0 sprite 0 at (2, 2); 1 sprite 1 at (0, 80); 13, 19 and
//                  24 sprite 3 at (40, 20), (40, 35) and (40, 50); 2..11
//                  sprite 2 at (40 + 6 (e - 2), 62); 20 + i at
//                  (100 - 10 i, 20); 25 + i at (100 - 10 i, 35); 28 at
//                  (120, 50); 29 at (110, 50); all white but element 1,
//                  tinted (255, 128, 0)
//   amount glyphs  digit d slot 52 (10 d, 0, 10, 16); "Miss" slot 53
//                  (0, 0, 40, 16)
void write_battle_layout(Snr1Writer& module);

inline constexpr std::array<std::string_view, 8> battle_command_labels{"Attack", "Guard", "Skill", "Item",
                                                                       "Move",   "Flee",  "Scan",  "Wait"};
inline constexpr std::array<std::uint32_t, 8> battle_help_line_addresses{
    0x5DD180, 0x5DD168, 0x5DD120, 0x5DD0D8, 0x5DD090, 0x5DD048, 0x5DD000, 0x5DCFB8};
// Help line k reads "Help " and the digit k.

// The single foe's intent labels, 4 bytes apart from 0x5C8CB0 (by its
// first-action class), and the damage wording before the amount (0x5CDEF0)
// and after it (0x5CDF08).
inline constexpr std::array<std::string_view, 5> battle_intent_labels{"Gun", "Axe", "Arm", "Rst", "Any"};
inline constexpr std::string_view battle_damage_before = "Hit for ";
inline constexpr std::string_view battle_damage_after = " damage";

// The slot a panel digit is drawn from.
inline constexpr std::int64_t battle_digit_slot(std::int32_t digit) {
    return digit < 6 ? 60 + digit : 52 + digit - 6;
}

// Points panel digit `digit` (sprite 17 + digit) at texture slot `slot`; its
// source rectangle stays.
void set_panel_digit_slot(Snr1Writer& module, std::int32_t digit, std::uint16_t slot);

}  // namespace test_support
