#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "battle/battle_records.hpp"
#include "support/byte_writer.hpp"
#include "support/glbdata_writer.hpp"
#include "world/session_records.hpp"

namespace test_support {

// A small game data for battles, with hand-checkable values.
//
// Weapons (item: EN cost, power, hit %, critical %, slot kind, class):
//   100 "Blade"  1, 60, 100, 5, 0, 1 (close)    101 "Rifle"  2, 40, 90, 3, 1, 10
//   478 "Salvaged Gun" 2, 50, 80, 2, 1, 12      550 "Salvaged Axe" 1, 70, 95, 4, 0, 2 (close)
//   200 "Claw"   0, 30, 90, 5, 0, 0 (close)     201 "Cannon" 2, 35, 85, 5, 0, 12
//   202 "Spike"  1, 25, 95, 5, 0, 3 (close)     300 "Scrap" is no weapon (index 0xFFFF)
// Parts 600 (main: HP 100, EN 4, melee 20, ranged 20, defence 10, speed 10)
// and 601-603 (HP 10, EN 1, defence 1); every character has levels 1, 1, 1,
// so each has EN 7, HP 150, melee 24, ranged 24, defence 13, speed bonus 12,
// HP growth 100 (maximum HP at level L: 150 + 20L).
// Characters: 0 the leader (Blade, Rifle; TP 20, skills 20/15, speed 10,
// technique power 41, technique 18); 2 Drusk (Blade; TP 30, skills 18/12,
// speed 9, power 30, technique 19, pilot flag bit 25); 1, 3, 4, 6, 7, 8 the
// guests (Rifle, Blade; TP 10 + c, skills 10/10, speed 11, power 20, flag bit
// 26).
// Techniques: 18 "Field Repair" (TP 5), 19 "Full Repair" (TP 8).
// Enemies (id: class, level, HP, melee/ranged/defence/speed bonus, skills,
// base speed, items, exp, credits):
//   1 "Drone"    3, 5, 80, 15/10/8/2, 10/10, 8, {300, 200, 201, 202}, 10, 20
//   2 "Walker"  14, 12, 120, 12/14/6/4, 8/8, 12, {201}, 15, 25, flags 0x280
//   3 "Warden"   2, 20, 200, 10/10/10/0, 10/10, 6, {202}, 30, 40, stat row 192
//   4 "Colossus" 5, 8, 300, 20/20/10/0, 15/15, 7, single foe: 202 then 201,
//     exp 100, credits 300, strategy type 0
GlbdataWriter battle_glbdata();

// Archive entry 4 holding the four strategy weights of `type`.
Bytes strategy_entry(std::uint8_t type, const std::array<std::int8_t, 4>& weights);

// The party of a multi-enemy battle at stage 40: Drusk (HP 150, level 3,
// maximum 210) and the guest of id 2 (character 4; HP 100, level 2, maximum
// 190), no salvaged weapons, no wear.
inline ProgressBlock party_progress() {
    ProgressBlock p;
    p.stage = 40;
    p.party_mode = 2;
    p.formation = 0;
    p.member2 = MemberTriple{.hp = 150, .exp = 0, .level = 3};
    p.guest_id = 2;
    p.guest_d = MemberTriple{.hp = 100, .exp = 0, .level = 2};
    return p;
}

// The party of `party_progress` at another stage, in party mode or not, with
// guest `guest_id`; every guest has HP 100 at level 2.
inline ProgressBlock progress_at(std::uint16_t stage, bool party_mode, std::uint16_t guest_id) {
    ProgressBlock p = party_progress();
    p.stage = stage;
    p.party_mode = party_mode ? 2 : 0;
    p.guest_id = guest_id;
    for (MemberTriple* guest : {&p.guest_a, &p.guest_b, &p.guest_c, &p.guest_d, &p.guest_e, &p.guest_f})
        *guest = MemberTriple{.hp = 100, .exp = 0, .level = 2};
    return p;
}

inline BattleCommand command(std::uint8_t actor, std::uint8_t target, std::uint8_t kind,
                             std::uint16_t item = 0xFFFF) {
    BattleCommand c;
    c.actor = actor;
    c.target = target;
    c.kind = kind;
    c.item = item;
    return c;
}

}  // namespace test_support
