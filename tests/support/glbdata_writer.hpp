#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_writer.hpp"

namespace test_support {

// Rows of the global game data (archive entry 14), set by field name; every
// field not set is zero, except the "none" values noted.

struct ItemRow {       // member 2, 40 bytes
    std::string name;  // at most 30 characters, NUL-padded
    std::uint8_t type = 0;
    std::uint16_t index = 0;  // the weapon or part row
    std::int32_t price = 0;
};

struct WeaponRow {  // member 4, 32 bytes
    std::uint8_t en_cost = 0;
    std::int16_t power = 0;
    std::uint8_t hit = 0;
    std::uint8_t critical = 0;
    std::int16_t melee_bonus = 0;
    std::int16_t defence_bonus = 0;
    std::int16_t speed_bonus = 0;
    std::uint8_t slot_kind = 0;
    std::uint8_t weapon_class = 0;
};

struct PartRow {  // member 5, 20 bytes
    std::int16_t hp = 0;
    std::int8_t en = 0;
    std::int16_t melee_attack = 0;
    std::int16_t ranged_attack = 0;
    std::int16_t defence = 0;
    std::int16_t speed_bonus = 0;
    std::int16_t builtin_item = -1;
};

struct CharacterRowSpec {    // member 1, 124 bytes
    std::string frame_name;  // at most 18 characters
    std::uint8_t hp_level = 0;
    std::uint8_t attack_level = 0;
    std::uint8_t speed_level = 0;
    // Bytes +21..+31 as stored on the disc (the game derives its own).
    std::array<std::uint8_t, 11> stored_stats{};
    std::array<std::uint16_t, 6> slot_kinds{};
    std::array<std::uint16_t, 6> items{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    // Part ids at +82 to +100: main, two optional, three required, four optional.
    std::uint16_t main_part = 0;
    std::array<std::uint16_t, 2> optional_parts{0xFFFF, 0xFFFF};
    std::array<std::uint16_t, 3> required_parts{};
    std::array<std::uint16_t, 4> extra_parts{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    std::uint32_t pilot_flags = 0;
};

struct PilotRow {      // member 0, 120 bytes
    std::string name;  // at most 14 characters
    std::uint8_t level = 0;
    std::uint16_t tp = 0;
    std::int16_t melee_skill = 0;
    std::int16_t ranged_skill = 0;
    std::int16_t base_speed = 0;
    std::int16_t technique_power = 0;
    std::int16_t fifth = 0;
    std::array<std::uint16_t, 28> techniques{};
};

struct TechniqueRow {  // member 6, 34 bytes
    std::string name;  // at most 24 characters
    std::uint8_t tp_cost = 0;
    std::uint8_t check26 = 8;
    std::uint8_t check27 = 3;
    std::uint8_t check33 = 0;  // 14 for technique 18, 12 for 19
};

struct EnemyRow {  // member 8, 20 bytes
    std::uint16_t enemy_class = 0;
    std::uint16_t unit_row = 0;
    std::uint16_t stat_row = 0;
    std::uint16_t weapon1 = 0;
    std::uint16_t weapon2 = 0;
    std::uint16_t exp = 0;
    std::uint16_t credits = 0;
    std::array<std::uint8_t, 4> strategy{1, 0, 0, 0};
};

struct EnemyStatRow {  // member 9, 112 bytes
    std::uint16_t tp = 0;
    std::int16_t melee_skill = 0;
    std::int16_t ranged_skill = 0;
    std::int16_t base_speed = 0;
};

struct EnemyUnitRow {  // member 10, 100 bytes
    std::string name;  // at most 18 characters
    std::uint8_t level = 0;
    std::int32_t hp = 0;
    std::int16_t melee_attack = 0;
    std::int16_t ranged_attack = 0;
    std::int16_t defence = 0;
    std::int16_t speed_bonus = 0;
    std::array<std::uint16_t, 6> equipment{};
    std::array<std::uint8_t, 12> copied{};  // +58 (8 bytes) and +66 (4 bytes)
    std::uint32_t ability_flags = 0;
};

// The glbdata MRG container: count 12, twelve offset words, the members from
// byte 60. Members 2, 4, 5, 6, 8, 9 and 10 have their full row counts;
// members 0 and 1 as many rows as the highest character set (none when
// empty); members 3, 7 and 11 empty unless set.
struct GlbdataWriter {
    std::map<std::uint32_t, PilotRow> pilots;
    std::map<std::uint32_t, CharacterRowSpec> characters;
    std::map<std::uint32_t, ItemRow> items;
    std::map<std::uint32_t, WeaponRow> weapons;
    std::map<std::uint32_t, PartRow> parts;
    std::map<std::uint32_t, TechniqueRow> techniques;
    std::map<std::uint32_t, EnemyRow> enemies;
    std::map<std::uint32_t, EnemyStatRow> enemy_stats;
    std::map<std::uint32_t, EnemyUnitRow> enemy_units;
    std::map<std::uint32_t, Bytes> other_members;  // 3, 7, 11

    // An item that names a weapon row, and one that names a part row.
    GlbdataWriter& weapon(std::uint32_t item, std::uint16_t row, const WeaponRow& weapon_row);
    GlbdataWriter& part(std::uint32_t item, std::uint16_t row, const PartRow& part_row);

    // The twelve members in order, each a whole number of rows.
    std::vector<Bytes> members() const;
    Bytes bytes() const;
};

}  // namespace test_support
