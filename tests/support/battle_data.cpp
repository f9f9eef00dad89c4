/*
 * Builds the battle test game data as a GlbdataWriter and a strategy archive entry. One main part
 * and three required parts are shared by every character through `frame`. Seven weapons and one
 * non-weapon item follow, then the pilot rows of the leader, Drusk and six guests, two techniques,
 * and four enemies. Each enemy is spread over an enemy row, a unit row and a stat row.
 * `strategy_entry` is independent of the writer: it returns a zeroed buffer with one type's four
 * signed weights placed at a fixed offset.
 */
#include "support/battle_data.hpp"

namespace test_support {

namespace {

// Marks an empty equipment slot and an item index meaning "no weapon", as used by Scrap and the
// unused slots.
constexpr std::uint16_t none = 0xFFFF;
// Start of the strategy weight table inside the entry; type t owns bytes weights_offset + 4t to +
// 4t + 3, so the 32 extra bytes hold types 0 to 7.
constexpr std::uint64_t weights_offset = 496320;

// All characters share levels 1/1/1, main part 600 and required parts 601 to 603, so their frame
// stats match and only their items and pilot flags differ.
CharacterRowSpec frame(std::array<std::uint16_t, 6> items, std::uint32_t pilot_flags) {
    CharacterRowSpec row;
    row.hp_level = 1;
    row.attack_level = 1;
    row.speed_level = 1;
    row.items = items;
    row.main_part = 600;
    row.required_parts = {601, 602, 603};
    row.pilot_flags = pilot_flags;
    return row;
}

}  // namespace

GlbdataWriter battle_glbdata() {
    GlbdataWriter g;
    g.part(
        600, 1,
        PartRow{
            .hp = 100, .en = 4, .melee_attack = 20, .ranged_attack = 20, .defence = 10, .speed_bonus = 10});
    // Row numbers follow from the item id: 601 gets row 2, 602 row 3 and 603 row 4, after the main
    // part's row 1.
    for (std::uint16_t item = 601; item <= 603; ++item)
        g.part(item, static_cast<std::uint16_t>(item - 599), PartRow{.hp = 10, .en = 1, .defence = 1});

    // Bundles item id, weapon row, name and values so that one loop registers each weapon.
    struct Weapon {
        std::uint32_t item;
        std::uint16_t row;
        const char* name;
        WeaponRow values;
    };
    const Weapon weapons[] = {
        {100,
         10,
         "Blade",
         {.en_cost = 1, .power = 60, .hit = 100, .critical = 5, .slot_kind = 0, .weapon_class = 1}},
        {101,
         11,
         "Rifle",
         {.en_cost = 2, .power = 40, .hit = 90, .critical = 3, .slot_kind = 1, .weapon_class = 10}},
        {478,
         12,
         "Salvaged Gun",
         {.en_cost = 2, .power = 50, .hit = 80, .critical = 2, .slot_kind = 1, .weapon_class = 12}},
        {550,
         13,
         "Salvaged Axe",
         {.en_cost = 1, .power = 70, .hit = 95, .critical = 4, .slot_kind = 0, .weapon_class = 2}},
        {200, 20, "Claw", {.en_cost = 0, .power = 30, .hit = 90, .critical = 5, .weapon_class = 0}},
        {201, 21, "Cannon", {.en_cost = 2, .power = 35, .hit = 85, .critical = 5, .weapon_class = 12}},
        {202, 22, "Spike", {.en_cost = 1, .power = 25, .hit = 95, .critical = 5, .weapon_class = 3}},
    };
    // The name goes onto the item entry keyed by the same id after weapon() has written the weapon
    // row.
    for (const Weapon& w : weapons) {
        g.weapon(w.item, w.row, w.values);
        g.items[w.item].name = w.name;
    }
    // Scrap has no weapon index; the Drone carries it in its first equipment slot ahead of three
    // real weapons.
    g.items[300] = ItemRow{.name = "Scrap", .index = none};

    // Leader: Blade in the first slot, Rifle in the second, no pilot flags.
    g.characters[0] = frame({100, 101, none, none, none, none}, 0);
    g.pilots[0] = PilotRow{.name = "Leader",
                           .tp = 20,
                           .melee_skill = 20,
                           .ranged_skill = 15,
                           .base_speed = 10,
                           .technique_power = 41,
                           .techniques = {18}};
    // Drusk carries only the Blade and sets pilot flag bit 25.
    g.characters[2] = frame({100, none, none, none, none, none}, 1u << 25);
    g.pilots[2] = PilotRow{.name = "Drusk",
                           .tp = 30,
                           .melee_skill = 18,
                           .ranged_skill = 12,
                           .base_speed = 9,
                           .technique_power = 30,
                           .techniques = {0, 19}};
    // Guest characters are 1, 3, 4, 6, 7 and 8, with the Rifle ahead of the Blade and flag bit 26.
    // TP is 10 + c, so character 4 has TP 14, which tells the guests apart.
    for (std::uint32_t c : {1u, 3u, 4u, 6u, 7u, 8u}) {
        g.characters[c] = frame({101, 100, none, none, none, none}, 1u << 26);
        g.pilots[c] = PilotRow{.name = "Guest",
                               .tp = static_cast<std::uint16_t>(10 + c),
                               .melee_skill = 10,
                               .ranged_skill = 10,
                               .base_speed = 11,
                               .technique_power = 20};
    }
    // Indices 18 and 19 match the pilots' technique lists: the leader's {18} and Drusk's {0, 19}.
    g.techniques[18] = TechniqueRow{.name = "Field Repair", .tp_cost = 5, .check33 = 14};
    g.techniques[19] = TechniqueRow{.name = "Full Repair", .tp_cost = 8, .check33 = 12};

    g.enemies[1] = EnemyRow{.enemy_class = 3, .unit_row = 1, .stat_row = 1, .exp = 10, .credits = 20};
    g.enemy_units[1] = EnemyUnitRow{.name = "Drone",
                                    .level = 5,
                                    .hp = 80,
                                    .melee_attack = 15,
                                    .ranged_attack = 10,
                                    .defence = 8,
                                    .speed_bonus = 2,
                                    .equipment = {300, 200, 201, 202, none, none},
                                    .copied = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}};
    g.enemy_stats[1] = EnemyStatRow{.tp = 3, .melee_skill = 10, .ranged_skill = 10, .base_speed = 8};

    g.enemies[2] = EnemyRow{.enemy_class = 14, .unit_row = 2, .stat_row = 2, .exp = 15, .credits = 25};
    g.enemy_units[2] = EnemyUnitRow{.name = "Walker",
                                    .level = 12,
                                    .hp = 120,
                                    .melee_attack = 12,
                                    .ranged_attack = 14,
                                    .defence = 6,
                                    .speed_bonus = 4,
                                    .equipment = {201, none, none, none, none, none},
                                    .ability_flags = 0x280};
    g.enemy_stats[2] = EnemyStatRow{.melee_skill = 8, .ranged_skill = 8, .base_speed = 12};

    g.enemies[3] = EnemyRow{.enemy_class = 2, .unit_row = 3, .stat_row = 192, .exp = 30, .credits = 40};
    g.enemy_units[3] = EnemyUnitRow{.name = "Warden",
                                    .level = 20,
                                    .hp = 200,
                                    .melee_attack = 10,
                                    .ranged_attack = 10,
                                    .defence = 10,
                                    .equipment = {202, none, none, none, none, none}};
    g.enemy_stats[192] = EnemyStatRow{.melee_skill = 10, .ranged_skill = 10, .base_speed = 6};

    // The Colossus has an empty equipment list and names its weapons through weapon1 (Spike) and
    // weapon2 (Cannon) instead.
    g.enemies[4] = EnemyRow{.enemy_class = 5,
                            .unit_row = 4,
                            .stat_row = 4,
                            .weapon1 = 202,
                            .weapon2 = 201,
                            .exp = 100,
                            .credits = 300,
                            .strategy = {1, 0, 0, 0}};
    g.enemy_units[4] = EnemyUnitRow{.name = "Colossus",
                                    .level = 8,
                                    .hp = 300,
                                    .melee_attack = 20,
                                    .ranged_attack = 20,
                                    .defence = 10,
                                    .equipment = {none, none, none, none, none, none}};
    g.enemy_stats[4] = EnemyStatRow{.melee_skill = 15, .ranged_skill = 15, .base_speed = 7};
    return g;
}

// Writes each weight as its two's-complement byte, so -1 becomes 255. For example, type 0 with
// {30, 30, 0, 0} puts 30 at offsets 496320 and 496321 and leaves the rest zero.
Bytes strategy_entry(std::uint8_t type, const std::array<std::int8_t, 4>& weights) {
    Bytes entry(weights_offset + 32, 0);
    for (std::size_t s = 0; s < weights.size(); ++s)
        entry[weights_offset + 4 * type + s] = static_cast<std::uint8_t>(weights[s]);
    return entry;
}

}  // namespace test_support
