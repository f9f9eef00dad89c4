#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The definition of one battle: everything the turn rules and the arena loader
// read, copied out of the game data once so that a battle never goes back to
// it. The battle code builds it; the field loads the arena from it. Every
// record is a plain value: copies are deep, moves take the lists and strings.
namespace field {

// One unit of a battle. Party units carry their game-data character number as
// id, enemies their enemy id; 0xFFFF marks an empty slot.
struct UnitStatus {
    std::uint16_t id = 0xFFFF;
    std::uint16_t tp = 0;
    std::int32_t hp = 0;
    std::uint8_t en = 0;
    std::uint8_t en_cap = 10;
    std::uint16_t flags = 0;  // condition bits; bit 2 keeps the unit from acting
    std::int32_t status = 0;  // status bits; 0x40 = destroyed, 0x10 keeps the unit from acting

    bool operator==(const UnitStatus&) const = default;
};

// The seven combat values of a unit, sign-extended from the tables.
struct StatBlock {
    std::int32_t melee_attack = 0;
    std::int32_t ranged_attack = 0;
    std::int32_t defence = 0;
    std::int32_t speed_bonus = 0;
    std::int32_t melee_skill = 0;
    std::int32_t ranged_skill = 0;
    std::int32_t base_speed = 0;

    bool operator==(const StatBlock&) const = default;
};

// One entry of the battle's weapon list.
struct WeaponEntry {
    std::uint16_t item = 0;
    std::uint8_t en_cost = 0;
    std::uint8_t hit = 0;       // percent
    std::uint8_t critical = 0;  // percent
    std::uint8_t weapon_class = 0;
    std::int16_t power = 0;
    std::string name;

    bool operator==(const WeaponEntry&) const = default;
};

struct TechniqueEntry {
    std::int16_t id = 0;
    std::int32_t tp_cost = 0;
    std::string name;

    bool operator==(const TechniqueEntry&) const = default;
};

struct EnemyRecord {
    StatBlock stats;
    std::string name;
    std::int32_t max_hp = 0;  // 0 for an empty slot
    std::int32_t weapon_count = 0;
    // The twelve bytes the unit table carries at +58 and +66, kept as the six
    // model-directory words the arena loader poses the enemy with (0xFFFF = no
    // part; a first word below 268 is a jointed model).
    std::array<std::uint16_t, 6> models{};

    bool operator==(const EnemyRecord&) const = default;
};

// One of the leader's two equipment slots as the battle shows it.
struct EquipmentLabel {
    std::uint16_t slot_kind = 0;
    std::uint16_t item = 0;
    std::string name;

    bool operator==(const EquipmentLabel&) const = default;
};

struct LeaderSummary {
    std::int32_t max_hp = 0;
    std::int32_t melee_attack = 0;
    std::int32_t ranged_attack = 0;
    std::int32_t defence = 0;
    std::int32_t speed_bonus = 0;

    bool operator==(const LeaderSummary&) const = default;
};

// Weapon-list entries by use: 0 and 1 the leader's two weapons, 2 + 2e and
// 3 + 2e those of enemy slot e, 12 and 13 the two salvaged weapons, 14 to 19
// the guest's.
inline constexpr std::size_t weapon_list_size = 20;

struct BattleSetup {
    std::int32_t battle_kind = 0;  // 1 to 8, 0 when no rule names one
    std::uint16_t leader_part = 0;
    std::int32_t exp_reward = 0;
    std::int32_t credits_reward = 0;
    std::int32_t money = 200;  // money held when the battle starts
    std::int32_t mode = 0;     // 0 = single foe, else the arena number
    std::int32_t leader_max_hp = 0;
    std::int32_t foe_hp = 0;                                  // a copy of enemy slot 2's HP
    std::array<std::vector<TechniqueEntry>, 3> techniques{};  // by pilot position
    std::array<std::int32_t, 3> technique_power{};
    std::array<std::int32_t, 3> pilot_flags{};  // bit 25: +1 EN a turn; bit 26: Charge gives +1 EN
    std::array<std::int32_t, 5> enemy_flags{};  // by enemy slot
    std::array<std::uint8_t, 4> strategy_weights{};
    std::uint8_t strategy_type = 0;
    std::uint8_t first_action_class = 4;
    StatBlock leader_stats;
    StatBlock foe_stats;
    std::array<WeaponEntry, weapon_list_size> weapons{};
    UnitStatus member2;  // Drusk, party slot 2
    UnitStatus guest;    // party slot 3
    std::array<std::uint16_t, 6> guest_parts{};
    // The guest's six model-directory words, which the arena loader poses
    // slot 3 with; kept apart from the part ids above, which are item ids.
    std::array<std::uint16_t, 6> guest_models{};
    StatBlock member2_stats;
    StatBlock guest_stats;
    std::int32_t member2_max_hp = 0;
    std::int32_t guest_max_hp = 0;
    std::int32_t repair_kits = 0;  // item 852 owned
    std::int32_t regen_kits = 0;   // item 858 owned
    // Each pilot's weapons as indexes into `weapons`.
    std::array<std::array<std::int32_t, 6>, 3> weapon_lists{{
        {0, 1, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0},
        {14, 15, 16, 17, 18, 19},
    }};
    std::array<std::uint16_t, 6> guest_counter_flags{};  // 0 = may counter with that weapon
    std::array<std::int32_t, 3> weapon_counts{2, 1, 2};
    std::array<EnemyRecord, 5> enemies{};
    std::array<EquipmentLabel, 2> labels{};
    std::string foe_name;
    UnitStatus leader;
    std::array<UnitStatus, 5> enemy_units{};
    LeaderSummary leader_summary;

    bool operator==(const BattleSetup&) const = default;
};

}  // namespace field
