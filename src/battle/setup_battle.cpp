/*
 * Builds the starting state of one battle from glbdata. The leader's row and stats are derived
 * first. The item, weapon and enemy tables are then sliced once at their full sizes, so each later
 * row lookup only needs its index checked. Weapon entries go to fixed places in setup.weapons: 0
 * to 1 for the leader, 2 to 3 for a single foe or 2+2·slot for each enemy of a multi-enemy battle,
 * 12 to 13 for the salvaged weapons and 14 to 19 for the guest. A single-foe battle ends with
 * plan_opening_action; otherwise member 2, the guest and the salvaged weapons come from the
 * progress block, and then each present pilot gets its technique and flag values.
 */
#include "battle/setup_battle.hpp"

#include <algorithm>
#include <string>

#include "battle/battle_context.hpp"
#include "battle/enemy_strategy.hpp"
#include "battle/game_data.hpp"
#include "platform/bytes.hpp"
#include "platform/errors.hpp"
#include "world/session_records.hpp"

namespace {

// Both empties are 0xFFFF: empty_enemy is compared with the 32-bit enemy ids, empty_slot with
// 16-bit unit ids, part words and equipment words.
constexpr std::uint32_t empty_enemy = 0xFFFF;
constexpr std::uint16_t empty_slot = 0xFFFF;
// Every enemy id, and each unit and stat row that an enemy row points to, must be below 270; the
// three enemy tables are sliced at 270 rows.
constexpr std::uint32_t enemy_rows = 270;
constexpr std::size_t enemy_row_size = 20;
constexpr std::size_t enemy_stat_row_size = 112;
constexpr std::size_t enemy_unit_row_size = 100;
constexpr std::size_t technique_row_size = 34;
constexpr std::size_t technique_rows = 70;
constexpr std::size_t slot_count = 6;
// fill_pilot_values rejects characters above 10 before it uses the character to index
// progress->wear.
constexpr std::uint32_t highest_party_character = 10;

using Bytes = std::span<const std::uint8_t>;

// Little-endian reads at byte `at` of a row; i16_at sign-extends, so a stored 0xFFFE reads as -2.
// The caller keeps `at`+2 inside the row.
std::uint16_t u16_at(Bytes row, std::size_t at) {
    return platform::load_u16le(row.data() + at);
}
std::int32_t i16_at(Bytes row, std::size_t at) {
    return static_cast<std::int16_t>(platform::load_u16le(row.data() + at));
}

// A name field: at most `length` characters, ended early by a NUL.
std::string row_text(Bytes row, std::size_t at, std::size_t length) {
    // The bytes from `at` to `at`+`length` must lie inside the row; a field with no NUL yields all
    // `length` bytes, e.g. all 30 of an item name.
    const auto begin = row.begin() + static_cast<std::ptrdiff_t>(at);
    const auto end = std::find(begin, begin + static_cast<std::ptrdiff_t>(length), std::uint8_t{0});
    return std::string(begin, end);
}

// Each span comes from battle_table at its full row count times row size, so any row below that
// count lies inside it.
struct Tables {
    Bytes items;
    Bytes weapons;
    Bytes enemies;
    Bytes enemy_stats;
    Bytes enemy_units;
};

// The caller checks `row` against the table's row count before calling.
Bytes row_of(Bytes table, std::size_t row, std::size_t size) {
    return table.subspan(row * size, size);
}

// An enemy's own row with the unit and stat rows it points to; an empty slot keeps three empty
// spans, and only slots with a real id read them.
struct Enemy {
    Bytes row;
    Bytes stat_row;
    Bytes unit_row;
};

// Word +2 of the enemy row names its unit row and word +4 its stat row; either one at 270 or above
// rejects the table.
Enemy enemy_rows_of(const Tables& tables, std::uint32_t id) {
    const Bytes row = row_of(tables.enemies, id, enemy_row_size);
    const std::uint16_t unit = u16_at(row, 2);
    const std::uint16_t stat = u16_at(row, 4);
    require_table(unit < enemy_rows && stat < enemy_rows);
    return Enemy{row, row_of(tables.enemy_stats, stat, enemy_stat_row_size),
                 row_of(tables.enemy_units, unit, enemy_unit_row_size)};
}

// Word +32 of an item row is its row in the weapon table; ids of 983 or more give false rather
// than raising.
bool is_weapon(const Tables& tables, std::uint32_t item) {
    return item < item_count && u16_at(row_of(tables.items, item, item_row_size), 32) < weapon_count;
}

// Copies the weapon row's EN cost (byte 0), signed power (word +2), hit (byte 4), critical (byte
// 5) and class (byte 15), with the name from the first 30 bytes of the item row; a non-weapon item
// rejects the table.
field::WeaponEntry weapon_entry(const Tables& tables, std::uint32_t item) {
    require_table(is_weapon(tables, item));
    const Bytes item_row = row_of(tables.items, item, item_row_size);
    const Bytes row = row_of(tables.weapons, u16_at(item_row, 32), weapon_row_size);
    field::WeaponEntry entry;
    entry.item = static_cast<std::uint16_t>(item);
    entry.en_cost = row[0];
    entry.hit = row[4];
    entry.critical = row[5];
    entry.weapon_class = row[15];
    entry.power = static_cast<std::int16_t>(u16_at(row, 2));
    entry.name = row_text(item_row, 0, 30);
    return entry;
}

// Attack, defence and speed bonus come from the derived stats; the last three fields are the
// signed words +22, +24 and +26 of the character's row in member 0. The min_size of character+1
// rows makes sure that row exists, e.g. 360 bytes for character 2.
field::StatBlock party_stat_block(Bytes glbdata, const CharacterStats& stats, std::uint32_t character) {
    const Bytes extra = battle_table(glbdata, 0, character_extra_row_size * (character + 1));
    const Bytes row = row_of(extra, character, character_extra_row_size);
    return field::StatBlock{stats.melee_attack, stats.ranged_attack, stats.defence,  stats.speed_bonus,
                            i16_at(row, 22),    i16_at(row, 24),     i16_at(row, 26)};
}

// Four words from the unit row (+24 to +30) and three from the stat row (+18 to +22), in the same
// field order as party_stat_block.
field::StatBlock enemy_stat_block(const Enemy& enemy) {
    return field::StatBlock{i16_at(enemy.unit_row, 24), i16_at(enemy.unit_row, 26),
                            i16_at(enemy.unit_row, 28), i16_at(enemy.unit_row, 30),
                            i16_at(enemy.stat_row, 18), i16_at(enemy.stat_row, 20),
                            i16_at(enemy.stat_row, 22)};
}

// Party members start with the derived EN and an EN cap of 10; TP and EN are narrowed to the
// unit's field widths.
field::UnitStatus party_unit(std::uint16_t id, const CharacterStats& stats, std::int32_t hp) {
    field::UnitStatus unit;
    unit.id = id;
    unit.tp = static_cast<std::uint16_t>(stats.tp);
    unit.hp = hp;
    unit.en = static_cast<std::uint8_t>(stats.en);
    unit.en_cap = 10;
    return unit;
}

// A member who joins at HP 0 starts destroyed.
field::UnitStatus joining_unit(std::uint16_t id, const CharacterStats& stats, std::int32_t hp) {
    field::UnitStatus unit = party_unit(id, stats, hp);
    if (hp == 0) unit.status = 0x40;
    return unit;
}

// The battle kind: the special row 192 first, else the first marked class in
// the order of precedence 6, 5, 7, 4, 3, 2, 1.
std::int32_t battle_kind(const std::array<Enemy, 5>& enemies, const std::array<std::uint32_t, 5>& ids) {
    std::array<bool, 8> marked{};
    std::int32_t kind = 0;
    for (std::size_t slot = 0; slot < ids.size(); ++slot) {
        if (ids[slot] == empty_enemy) continue;
        const std::uint16_t enemy_class = u16_at(enemies[slot].row, 0);
        // Classes of 16 or more mark nothing, and 8 to 15 fold onto 0 to 7; index 0 is never a
        // candidate, so classes of only 0 or 8 give kind 0.
        if (enemy_class < 16) marked[enemy_class % 8] = true;
        // Word +4 is the stat row index from enemy_rows_of; any enemy that uses stat row 192 makes
        // the kind 8 whatever the classes.
        if (u16_at(enemies[slot].row, 4) == 192) kind = 8;
    }
    if (kind != 0) return kind;
    // E.g. marked classes 3 and 5 give 5, since 5 comes before 3 in the order.
    for (std::int32_t candidate : {6, 5, 7, 4, 3, 2, 1})
        if (marked[static_cast<std::size_t>(candidate)]) return candidate;
    return 0;
}

// The arena poses a guest by the model-directory index of each part, which
// is the part's item-table index word; a missing optional part stays 0xFFFF.
std::array<std::uint16_t, 6> guest_models(const Tables& tables, const std::array<std::uint16_t, 6>& parts) {
    std::array<std::uint16_t, 6> models{};
    for (std::size_t n = 0; n < parts.size(); ++n) {
        if (parts[n] == empty_slot) {
            models[n] = empty_slot;
            continue;
        }
        // Both the item id and the part index raise the standard out-of-range error, not the
        // invalid-table one.
        if (parts[n] >= item_count) platform::throw_array_subscript();
        models[n] = u16_at(row_of(tables.items, parts[n], item_row_size), 32);
        if (models[n] >= part_count) platform::throw_array_subscript();
    }
    return models;
}

// Member 2 is character 2. The saved HP is clamped to the maximum at the saved level, so a value
// above the maximum starts at it. Must run after the leader's weapons are in setup.weapons, since
// it checks the first of them.
void join_member2(field::BattleSetup& setup, Bytes glbdata, const ProgressBlock& progress) {
    const CharacterStats stats = character_stats(glbdata, 2);
    const std::int32_t max_hp = max_hp_of(stats, progress.member2.level);
    setup.member2 = joining_unit(2, stats, std::min<std::int32_t>(progress.member2.hp, max_hp));
    setup.member2_max_hp = max_hp;
    setup.member2_stats = party_stat_block(glbdata, stats, 2);
    // Member 2 fights with the leader's first weapon.
    require_table(stats.items[0] == setup.weapons[0].item);
}

void join_guest(field::BattleSetup& setup, Bytes glbdata, const Tables& tables,
                const ProgressBlock& progress) {
    // The guest is derived from its own character row with a fresh ItemLookup, at the level and HP
    // in its progress words, the HP clamped to the maximum.
    const std::uint32_t character = guest_character(progress);
    const MemberTriple& triple = guest_triple(progress);
    ItemLookup lookup;
    const CharacterRow row = character_row(glbdata, lookup, character);
    const CharacterStats stats = stats_from_row(glbdata, row, lookup, character);
    const std::int32_t max_hp = max_hp_of(stats, triple.level);
    setup.guest =
        joining_unit(static_cast<std::uint16_t>(character), stats, std::min<std::int32_t>(triple.hp, max_hp));
    setup.guest_max_hp = max_hp;
    setup.guest_parts = stats.parts;
    setup.guest_models = guest_models(tables, stats.parts);
    setup.guest_stats = party_stat_block(glbdata, stats, character);

    std::int32_t count = 0;
    for (std::size_t slot = 0; slot < slot_count; ++slot) {
        // The character row pairs a counter-flag word at +34+4·slot with an item word at
        // +36+4·slot; the first empty item ends the list, so later slots are never read.
        const std::uint16_t item = platform::load_u16le(row.data() + 36 + 4 * slot);
        if (item == empty_slot) break;
        // Guest weapons take entries 14 to 19 and list 2, and the guest's count is the number of
        // items before the first empty one.
        const std::size_t entry = 14 + slot;
        setup.weapons[entry] = weapon_entry(tables, item);
        setup.guest_counter_flags[slot] = platform::load_u16le(row.data() + 34 + 4 * slot);
        setup.weapon_lists[2][slot] = static_cast<std::int32_t>(entry);
        ++count;
    }
    // A guest without any weapon is rejected.
    require_table(count > 0);
    setup.weapon_counts[2] = count;
}

// The salvaged weapons 478 and 550 go to whoever the progress names as
// carrier: 1 the leader, 2 member 2 when present; any other word nobody.
void give_salvaged_weapons(field::BattleSetup& setup, const Tables& tables, const ProgressBlock& progress) {
    // Item 478 goes to entry 12 and 550 to entry 13, then is appended to its carrier's list.
    // Carrier 2 counts only when member 2 has joined, so this must run after join_member2.
    const std::array<std::uint16_t, 2> carriers{progress.carrier_478, progress.carrier_550};
    const std::array<std::uint16_t, 2> items{478, 550};
    for (std::size_t m = 0; m < 2; ++m) {
        std::size_t pilot = 0;
        if (carriers[m] == 1) {
            pilot = 0;
        } else if (carriers[m] == 2 && setup.member2.id != empty_slot) {
            pilot = 1;
        } else {
            continue;
        }
        const std::size_t entry = 12 + m;
        setup.weapons[entry] = weapon_entry(tables, items[m]);
        std::int32_t& count = setup.weapon_counts[pilot];
        // A carrier whose list already holds six weapons raises out-of-range instead of writing
        // past the list.
        if (count < 0 || count >= static_cast<std::int32_t>(slot_count)) platform::throw_array_subscript();
        setup.weapon_lists[pilot][static_cast<std::size_t>(count)] = static_cast<std::int32_t>(entry);
        ++count;
    }
}

// Fills the technique power, pilot flags and technique list of `position` from the character's
// rows in members 0, 1 and 6, after taking the character's wear off its TP.
void fill_pilot_values(field::BattleSetup& setup, Bytes glbdata, std::size_t position,
                       field::UnitStatus& unit, const ProgressBlock* progress) {
    const std::uint32_t character = unit.id;
    require_table(character <= highest_party_character);
    if (progress != nullptr) {
        const std::int32_t wear = progress->wear[character];
        // Wear is subtracted and floored at 0: TP 5 with wear 8 becomes 0. Without progress no
        // wear is taken.
        unit.tp = static_cast<std::uint16_t>(std::max<std::int32_t>(unit.tp - wear, 0));
    }
    const Bytes extra = row_of(battle_table(glbdata, 0, character_extra_row_size * (character + 1)),
                               character, character_extra_row_size);
    const Bytes frame =
        row_of(battle_table(glbdata, 1, character_row_size * (character + 1)), character, character_row_size);
    setup.technique_power[position] = i16_at(extra, 28);
    // Word +116 of the character row; regain_en tests bit 25 of it.
    setup.pilot_flags[position] = static_cast<std::int32_t>(platform::load_u32le(frame.data() + 116));

    const Bytes techniques = battle_table(glbdata, 6, technique_rows * technique_row_size);
    // Of the 28 technique words at +32 of the extra row, only ids 18 and 19 are kept. Each is
    // checked against bytes 26, 27 and 33 of its technique row, and its entry holds the id, byte
    // 24 and the 24-byte name.
    for (std::size_t n = 0; n < 28; ++n) {
        const std::uint16_t id = u16_at(extra, 32 + 2 * n);
        if (id != 18 && id != 19) continue;
        const Bytes row = row_of(techniques, id, technique_row_size);
        require_table(row[26] == 8 && row[27] == 3 && row[33] == (id == 18 ? 14 : 12));
        setup.techniques[position].push_back(
            field::TechniqueEntry{static_cast<std::int16_t>(id), row[24], row_text(row, 0, 24)});
    }
}

}  // namespace

field::BattleSetup setup_battle(std::span<const std::uint8_t> glbdata, std::span<const std::uint8_t> entry4,
                                const std::array<std::uint32_t, 5>& enemy_ids, std::int32_t leader_level,
                                std::int32_t mode, const ProgressBlock* progress) {
    ItemLookup lookup;
    const CharacterRow leader_row = character_row(glbdata, lookup, 0);
    const CharacterStats leader = stats_from_row(glbdata, leader_row, lookup, 0);
    // The maximum is narrowed to 16 bits, so the leader's starting HP, leader_max_hp and the
    // summary all hold it modulo 65536.
    const std::int32_t leader_max_hp = static_cast<std::uint16_t>(max_hp_of(leader, leader_level));

    // Members 2, 4, 8, 9 and 10 give the item, weapon, enemy, enemy-stat and enemy-unit tables.
    // Each is required at its full size, so row_of calls with checked indexes stay inside them.
    const Tables tables{battle_table(glbdata, 2, item_count * item_row_size),
                        battle_table(glbdata, 4, weapon_count * weapon_row_size),
                        battle_table(glbdata, 8, enemy_rows * enemy_row_size),
                        battle_table(glbdata, 9, enemy_rows * enemy_stat_row_size),
                        battle_table(glbdata, 10, enemy_rows * enemy_unit_row_size)};

    std::array<Enemy, 5> enemies{};
    std::array<field::UnitStatus, 5> units{};
    for (std::size_t slot = 0; slot < enemy_ids.size(); ++slot) {
        const std::uint32_t id = enemy_ids[slot];
        if (id == empty_enemy) continue;
        require_table(id < enemy_rows);
        enemies[slot] = enemy_rows_of(tables, id);
        // Byte 19 of the unit row is the level and must be below 100. It becomes the starting EN,
        // and the cap is the larger of the level and 10: level 4 starts at 4 with cap 10, level 25
        // at 25 with cap 25.
        const std::uint8_t level = enemies[slot].unit_row[19];
        require_table(level < 100);
        units[slot].id = static_cast<std::uint16_t>(id);
        units[slot].tp = u16_at(enemies[slot].stat_row, 16);
        // HP is the 32-bit word +20 of the unit row, read unsigned and stored signed.
        units[slot].hp = static_cast<std::int32_t>(platform::load_u32le(enemies[slot].unit_row.data() + 20));
        units[slot].en = level;
        units[slot].en_cap = std::max<std::uint8_t>(level, 10);
    }
    const field::UnitStatus leader_unit = party_unit(0, leader, leader_max_hp);

    field::BattleSetup setup;
    const bool single = mode == 0;
    setup.battle_kind = battle_kind(enemies, enemy_ids);
    setup.leader_part = leader.parts[0];
    setup.mode = mode;
    if (single) {
        // A single-foe battle needs its foe in slot 2; only that foe's row words +12 and +14 give
        // the experience and credit rewards.
        require_table(enemy_ids[2] != empty_enemy);
        setup.exp_reward = u16_at(enemies[2].row, 12);
        setup.credits_reward = u16_at(enemies[2].row, 14);
    }

    for (std::size_t slot = 0; slot < 2; ++slot) {
        const std::uint16_t item = leader.items[slot];
        // The leader's first two equipment words must hold real items. The kind word at +34+4·slot
        // becomes the label's slot kind, which counter_weapons uses as the leader's counter flag
        // in single-foe battles.
        const std::uint16_t kind = platform::load_u16le(leader_row.data() + 34 + 4 * slot);
        require_table(item < item_count && kind != empty_slot);
        const Bytes item_row = row_of(tables.items, item, item_row_size);
        setup.labels[slot] = field::EquipmentLabel{kind, item, row_text(item_row, 0, 30)};
        setup.weapons[slot] = weapon_entry(tables, item);
    }
    setup.leader_stats = party_stat_block(glbdata, leader, 0);

    if (single) {
        const Enemy& foe = enemies[2];
        setup.foe_name = row_text(foe.unit_row, 0, 18);
        // Bytes 16 to 18 of the foe row must be 1, 0, 0 and byte 19, the strategy type, below 8.
        // Type t reads the four weight bytes at strategy_weights_offset + 4t of entry 4.
        require_table(foe.row[16] == 1 && foe.row[17] == 0 && foe.row[18] == 0 && foe.row[19] < 8);
        setup.strategy_type = foe.row[19];
        const std::uint64_t at = strategy_weights_offset + 4 * std::uint64_t{setup.strategy_type};
        require_table(platform::in_bounds(entry4, at, 4));
        std::copy_n(entry4.begin() + static_cast<std::ptrdiff_t>(at), 4, setup.strategy_weights.begin());
        // The single foe's two weapons come from its enemy row words +6 and +8 and take entries 2
        // and 3.
        setup.weapons[2] = weapon_entry(tables, u16_at(foe.row, 6));
        setup.weapons[3] = weapon_entry(tables, u16_at(foe.row, 8));
    }

    for (std::size_t slot = 0; slot < enemy_ids.size(); ++slot) {
        if (enemy_ids[slot] == empty_enemy) continue;
        const Enemy& enemy = enemies[slot];
        field::EnemyRecord& record = setup.enemies[slot];
        record.stats = enemy_stat_block(enemy);
        record.name = row_text(enemy.unit_row, 0, 18);
        record.max_hp = static_cast<std::int32_t>(platform::load_u32le(enemy.unit_row.data() + 20));
        // record.models takes consecutive words of the unit row from +58.
        for (std::size_t n = 0; n < record.models.size(); ++n)
            record.models[n] = u16_at(enemy.unit_row, 58 + 2 * n);
        // Word +96 of the unit row; regain_en reads bit 9 and bits 7 to 8 of it.
        setup.enemy_flags[slot] = static_cast<std::int32_t>(platform::load_u32le(enemy.unit_row.data() + 96));
        // In a single-foe battle the rewards and weapons are already set from slot 2, so the other
        // slots only get their record.
        if (single) {
            if (slot == 2) setup.foe_stats = record.stats;
            continue;
        }
        // Multi-enemy rewards add up over every occupied slot.
        setup.exp_reward += u16_at(enemy.row, 12);
        setup.credits_reward += u16_at(enemy.row, 14);
        // Each enemy keeps the first two weapons among the six item words at +36+4·n of its unit
        // row, skipping non-weapons, at entries 2+2·slot and 3+2·slot; e.g. slot 4 uses entries 10
        // and 11.
        for (std::size_t n = 0; n < slot_count && record.weapon_count < 2; ++n) {
            const std::uint16_t item = u16_at(enemy.unit_row, 36 + 4 * n);
            if (!is_weapon(tables, item)) continue;
            setup.weapons[2 + 2 * slot + static_cast<std::size_t>(record.weapon_count)] =
                weapon_entry(tables, item);
            ++record.weapon_count;
        }
    }

    setup.leader = leader_unit;
    setup.enemy_units = units;
    setup.leader_summary = field::LeaderSummary{leader_max_hp, leader.melee_attack, leader.ranged_attack,
                                                leader.defence, leader.speed_bonus};
    // Repeats the 16-bit-narrowed maximum held in the leader's unit HP.
    setup.leader_max_hp = leader_unit.hp;
    setup.foe_hp = units[2].hp;

    if (single) {
        plan_opening_action(setup);
        return setup;
    }

    if (progress != nullptr) {
        // Progress matters only in multi-enemy battles. Member 2 joins when party_mode is 2 and
        // formation 0, and the guest joins at stages 25, 26 and from 30 on. The salvaged weapons
        // come last because carrier 2 depends on member 2 being present.
        if (progress->party_mode == 2 && progress->formation == 0) join_member2(setup, glbdata, *progress);
        const std::uint16_t stage = progress->stage;
        if (stage == 25 || stage == 26 || stage >= 30) join_guest(setup, glbdata, tables, *progress);
        give_salvaged_weapons(setup, tables, *progress);
    }

    // The leader is always filled; member 2 and the guest only when they joined, since their ids
    // otherwise stay 0xFFFF.
    fill_pilot_values(setup, glbdata, 0, setup.leader, progress);
    if (setup.member2.id != empty_slot) fill_pilot_values(setup, glbdata, 1, setup.member2, progress);
    if (setup.guest.id != empty_slot) fill_pilot_values(setup, glbdata, 2, setup.guest, progress);
    return setup;
}
