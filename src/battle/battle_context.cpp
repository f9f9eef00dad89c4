/*
 * Builds and queries the per-battle state that turn resolution works on. The constructor copies
 * the setup's units into fixed arrays. It maps low battle positions to party records through
 * party_record, enemy positions to enemy slots, unit ids to slots and weapon items to weapon
 * entries. The lookup helpers turn a position into a unit, HP, maximum HP, cap or condition, and
 * return -1 or null for an empty position. change_hp, knock_out and log_action change the state as
 * a turn plays out. check_battle_rules runs these helpers on a context built from a setup and
 * throws the table error on any mismatch.
 */
#include "battle/battle_context.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/errors.hpp"

namespace {

// Marks an empty unit in both the party and the enemy arrays.
constexpr std::uint16_t empty_id = 0xFFFF;
// Marks a position that has no party record.
constexpr std::uint8_t no_record = 0xFF;

// Party records: 0 the leader, 1 the guest, 2 member 2; the rest spare.
constexpr std::size_t leader_record = 0;
constexpr std::size_t guest_record = 1;
constexpr std::size_t member2_record = 2;

// The EN cap of 10 matches the fixed party cap returned by charge_cap.
field::UnitStatus empty_unit() {
    field::UnitStatus unit;
    unit.id = empty_id;
    unit.en_cap = 10;
    return unit;
}

// A unit lists its conditions lowest number first, and only so many of them:
// a condition beyond the list's length is not seen by the rules.
bool listed(std::uint32_t bits, std::int32_t numbers, std::int32_t length, std::int32_t n) {
    // Example: bits 0b1011 with length 2. Numbers 0 and 1 fill the list and the loop stops, so
    // asking for number 3 returns false.
    std::int32_t seen = 0;
    for (std::int32_t number = 0; number < numbers && seen < length; ++number) {
        if ((bits & (1u << number)) == 0) continue;
        if (number == n) return true;
        ++seen;
    }
    return false;
}

std::int32_t listed_query(const field::UnitStatus* unit, std::uint32_t bits, std::int32_t numbers,
                          std::int32_t length, std::int32_t any, std::int32_t n) {
    // An empty position answers -1, which is distinct from a 0 for "not listed".
    if (unit == nullptr) return -1;
    std::uint32_t mask = (1u << numbers) - 1u;
    // The "any" query looks at every bit below `numbers` and ignores the length limit of the list.
    if (n == any) return (bits & mask) != 0 ? 1 : 0;
    return listed(bits, numbers, length, n) ? 1 : 0;
}

}  // namespace

// Weapon classes 0 to 4, 27, 28 and 35 count as close combat.
bool is_close_combat_class(std::uint8_t weapon_class) {
    return weapon_class <= 4 || weapon_class == 27 || weapon_class == 28 || weapon_class == 35;
}

void require_table(bool condition) {
    // Every breach of the battle table rules ends in this one runtime_error.
    if (!condition) throw std::runtime_error("Invalid battle table in glbdata");
}

bool is_single_foe(const BattleContext& context) {
    return context.setup->mode == 0;
}

// Every record, enemy and position is first filled as empty, so spare records and absent members
// read as empty units.
BattleContext::BattleContext(const field::BattleSetup& from) : setup(&from) {
    party.fill(PartyRecord{empty_unit(), 0});
    enemies.fill(empty_unit());
    party_record.fill(no_record);

    party[leader_record] = PartyRecord{from.leader, 0};
    // A leader who starts at 0 HP is marked downed from the outset.
    if (party[leader_record].unit.hp == 0) party[leader_record].unit.status = 0x40;
    party_record[0] = leader_record;
    max_hp[0] = from.leader_max_hp;
    // Position 1 is member 2, on record 2 with maximum-HP slot 2.
    if (from.member2.id != empty_id) {
        party[member2_record] = PartyRecord{from.member2, 2};
        party_record[1] = member2_record;
        max_hp[2] = from.member2_max_hp;
    }
    // Position 2 is the guest, on record 1 with maximum-HP slot 1.
    if (from.guest.id != empty_id) {
        party[guest_record] = PartyRecord{from.guest, 1};
        party_record[2] = guest_record;
        max_hp[1] = from.guest_max_hp;
    }

    // Each enemy slot is copied, empty ones included. Enemy maximum HP is stored at
    // first_enemy_position + slot, in the same array the party reads by max_hp_index.
    for (std::size_t slot = 0; slot < enemies.size(); ++slot) {
        const field::UnitStatus& unit = from.enemy_units[slot];
        enemies[slot] = unit;
        if (unit.id == empty_id) continue;
        // A unit id must fit enemy_slot; a larger id raises the table error.
        require_table(unit.id < enemy_slot.size());
        enemy_slot[unit.id] = static_cast<std::uint8_t>(slot);
        max_hp[first_enemy_position + slot] = from.enemies[slot].max_hp;
        enemy_en_cap[slot] = unit.en_cap;
    }

    // A single foe keeps its two weapons in entries 2 and 3 whatever its
    // weapon count says; the counts describe the enemies of a multi-enemy
    // battle.
    const bool single = from.mode == 0;
    const std::size_t used = single ? 4 : from.weapons.size();
    for (std::size_t entry = 0; entry < used; ++entry) {
        const field::WeaponEntry& weapon = from.weapons[entry];
        if (entry >= 12 && weapon.item == 0) continue;
        // In a multi-enemy battle, entries 2 to 11 are two per enemy slot. For example, entry 7 is
        // slot 2's second weapon and is skipped when that slot has fewer than 2 weapons. Entries 0
        // and 1 are always kept.
        if (!single && entry >= 2 && entry < 12) {
            std::size_t slot = (entry - 2) / 2;
            std::size_t n = (entry - 2) % 2;
            if (static_cast<std::int64_t>(n) >= from.enemies[slot].weapon_count) continue;
        }
        // An item listed twice maps to its later entry.
        require_table(weapon.item < weapon_index.size());
        weapon_index[weapon.item] = static_cast<std::uint16_t>(entry);
        weapons[entry] = TurnWeapon{weapon.power, weapon.critical, weapon.weapon_class};
    }
}

std::unique_ptr<BattleContext> make_battle_context(const field::BattleSetup& setup) {
    return std::make_unique<BattleContext>(setup);
}

// Positions inside party_record go through the record map and enemy positions through the enemy
// slots. Any other position, or an empty unit, gives null.
const field::UnitStatus* find_unit(const BattleContext& context, std::int32_t position) {
    if (position >= 0 && position < static_cast<std::int32_t>(context.party_record.size())) {
        std::uint8_t record = context.party_record[static_cast<std::size_t>(position)];
        return record == no_record ? nullptr : &context.party[record].unit;
    }
    if (is_enemy_position(position)) {
        const field::UnitStatus& unit =
            context.enemies[static_cast<std::size_t>(position - first_enemy_position)];
        return unit.id == empty_id ? nullptr : &unit;
    }
    return nullptr;
}

// The non-const overload reuses the const lookup; casting away const is sound because the context
// passed in is non-const.
field::UnitStatus* find_unit(BattleContext& context, std::int32_t position) {
    return const_cast<field::UnitStatus*>(find_unit(static_cast<const BattleContext&>(context), position));
}

// Positions 1 and 2 use their own stats only when occupied. An empty party position falls through
// to the checks below and raises one of the two errors.
const field::StatBlock& stat_block(const BattleContext& context, std::int32_t position) {
    const field::BattleSetup& setup = *context.setup;
    const bool single = is_single_foe(context);
    if (position == 0) return setup.leader_stats;
    if (position == 1 && find_unit(context, 1) != nullptr) return setup.member2_stats;
    if (position == 2 && find_unit(context, 2) != nullptr) return setup.guest_stats;
    if (single) {
        require_table(position == single_foe_position);
        return setup.foe_stats;
    }
    if (!is_enemy_position(position)) platform::throw_array_subscript();
    return setup.enemies[static_cast<std::size_t>(position - first_enemy_position)].stats;
}

// Unlike find_unit, this never returns null. A record index past the party array raises the array
// subscript error, while an empty enemy slot is still returned as its empty unit.
field::UnitStatus& position_status(BattleContext& context, std::int32_t position) {
    if (position >= 0 && position < static_cast<std::int32_t>(context.party_record.size())) {
        std::uint8_t record = context.party_record[static_cast<std::size_t>(position)];
        if (record >= context.party.size()) platform::throw_array_subscript();
        return context.party[record].unit;
    }
    if (!is_enemy_position(position)) platform::throw_array_subscript();
    return context.enemies[static_cast<std::size_t>(position - first_enemy_position)];
}

std::int32_t position_hp(const BattleContext& context, std::int32_t position) {
    const field::UnitStatus* unit = find_unit(context, position);
    return unit == nullptr ? -1 : unit->hp;
}

// Enemies find their maximum through the slot recorded for their id, and party members through
// their record's max_hp_index.
std::int32_t position_max_hp(const BattleContext& context, std::int32_t position) {
    const field::UnitStatus* unit = find_unit(context, position);
    if (unit == nullptr) return -1;
    if (is_enemy_position(position))
        return context.max_hp[first_enemy_position + context.enemy_slot[unit->id]];
    std::uint8_t record = context.party_record[static_cast<std::size_t>(position)];
    return context.max_hp[context.party[record].max_hp_index];
}

// Returns the new HP, or -1 for an empty position. The sum is taken in 64 bits so that no delta
// overflows. Example: 78 of 130 HP plus 100 gives min(178, 130) = 130, and then 130 minus 131
// gives -1, which downs the unit at 0.
std::int32_t change_hp(BattleContext& context, std::int32_t position, std::int32_t delta) {
    field::UnitStatus* unit = find_unit(context, position);
    if (unit == nullptr) return -1;
    // Capped first, so a maximum of 0 or below still destroys the unit rather than
    // leaving it able to act at no HP.
    const std::int64_t capped = std::min(static_cast<std::int64_t>(unit->hp) + delta,
                                         static_cast<std::int64_t>(position_max_hp(context, position)));
    if (capped <= 0) {
        // The unit is marked downed before its HP is zeroed. An already downed unit is left as it
        // is.
        knock_out(context, position, 6);
        unit->hp = 0;
    } else {
        unit->hp = static_cast<std::int32_t>(capped);
    }
    return unit->hp;
}

// Only code 6 is accepted. The unit keeps just flag bits 0x30, and its status is replaced outright
// by 0x40. Returns 1 when the unit is newly downed, 2 when it was already down and -1 for an empty
// position.
std::int32_t knock_out(BattleContext& context, std::int32_t position, std::int32_t code) {
    require_table(code == 6);
    field::UnitStatus* unit = find_unit(context, position);
    if (unit == nullptr) return -1;
    if ((unit->status & 0x40) != 0) return 2;
    unit->flags = static_cast<std::uint16_t>(unit->flags & 0x30);
    unit->status = 0x40;
    return 1;
}

std::int32_t position_has_flag(const BattleContext& context, std::int32_t position, std::int32_t n) {
    const field::UnitStatus* unit = find_unit(context, position);
    // Flags have 9 condition numbers with 4 listed, and 10 asks for any. Example: flags 52 =
    // 0b110100 set numbers 2, 4 and 5, so number 2 answers 1.
    return listed_query(unit, unit == nullptr ? 0 : unit->flags, 9, 4, 10, n);
}

std::int32_t position_has_status(const BattleContext& context, std::int32_t position, std::int32_t n) {
    const field::UnitStatus* unit = find_unit(context, position);
    // Status has 19 condition numbers with 6 listed, and 22 asks for any. The downed mark 0x40 is
    // number 6.
    return listed_query(unit, unit == nullptr ? 0 : static_cast<std::uint32_t>(unit->status), 19, 6, 22, n);
}

// Enemies keep the per-slot cap copied at construction, and every party member is capped at 10.
std::int32_t charge_cap(const BattleContext& context, std::int32_t position) {
    const field::UnitStatus* unit = find_unit(context, position);
    if (unit == nullptr) return -1;
    if (is_enemy_position(position))
        return context.enemy_en_cap[static_cast<std::size_t>(position - first_enemy_position)];
    return 10;
}

// Returns 0 when the unit may act and -1 otherwise. Positions 3 to 5 never act, and neither does a
// unit with status bit 0x10 or 0x40 or flag bit 0x4.
std::int32_t can_act(const BattleContext& context, std::int32_t position) {
    const field::UnitStatus* unit = find_unit(context, position);
    if (unit == nullptr || (position >= 3 && position <= 5)) return -1;
    if ((unit->status & 0x50) != 0 || (unit->flags & 0x4) != 0) return -1;
    return 0;
}

// The action is moved into the turn result in the order the actions are logged.
void log_action(BattleContext& context, BattleAction&& action) {
    context.result.actions.push_back(std::move(action));
}

// The setup must have no guest, no enemies at positions 6 and 11, and an enemy at position 7, or
// the checks below throw. The copied context is changed only through its own helpers, and the
// setup is never touched.
void check_battle_rules(const field::BattleSetup& setup) {
    std::unique_ptr<BattleContext> context = make_battle_context(setup);
    BattleContext& c = *context;

    // Position 1 becomes a test unit on a spare record; member 2's own record
    // is changed too, to show that the position map alone decides.
    constexpr std::size_t test_record = 3;
    field::UnitStatus test = empty_unit();
    test.id = 1;
    test.hp = 78;
    test.en = 7;
    test.tp = 16;
    c.party[test_record] = PartyRecord{test, static_cast<std::uint8_t>(test_record)};
    c.max_hp[test_record] = 130;
    c.party_record[1] = static_cast<std::uint8_t>(test_record);
    // Member 2's record drops to 35 HP while position 1 must still read 78 from the test record.
    c.party[member2_record].unit.hp = 35;

    require_table(find_unit(c, 7) != nullptr);
    const field::UnitStatus& unit = position_status(c, 1);
    require_table(position_hp(c, 1) == 78 && position_max_hp(c, 1) == 130 && unit.tp == 16 && unit.en == 7);
    require_table(position_has_status(c, 1, 4) == 0 && position_has_status(c, 1, 6) == 0 &&
                  position_has_flag(c, 1, 2) == 0);

    for (std::int32_t position : {2, 6, 11}) {
        require_table(position_hp(c, position) == -1 && position_max_hp(c, position) == -1 &&
                      change_hp(c, position, 0) == -1);
    }

    // The value 52 sets flag numbers 2, 4 and 5. Number 2 (0x4) is also what stops the unit from
    // acting.
    position_status(c, 1).flags = 52;
    require_table(position_has_flag(c, 1, 2) == 1 && can_act(c, 1) == -1);

    require_table(change_hp(c, 1, 100) == 130);
    require_table(change_hp(c, 1, -131) == 0);
    // Knocking out keeps only flag bits 0x30 of 52, which leaves 48.
    require_table(position_status(c, 1).flags == 48 && position_has_status(c, 1, 6) == 1);

    require_table(change_hp(c, 7, -999) == 0);
    require_table(position_has_status(c, 7, 6) == 1 && can_act(c, 7) == -1);

    // The leader and enemy slot 2 (position 8) must still match the setup.
    require_table(position_hp(c, 0) == setup.leader.hp);
    const field::UnitStatus& foe = setup.enemy_units[2];
    require_table(position_hp(c, 8) == (foe.id == empty_id ? -1 : foe.hp));
}
