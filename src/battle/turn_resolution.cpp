/*
 * Resolves one turn of a battle from the pilots' commands and a seed. resolve_turn seeds the
 * generator, checks the pilots' commands and places them by position, and adds the enemies'
 * commands. resolve_actions then keeps asking turn_order for the fastest position that has not
 * acted and runs its command through use_command. Attacks change HP, log actions and may provoke a
 * counter. Afterwards EN is regained and the result lists the units in a fixed order. Every step
 * draws from context.random in a fixed sequence, so the same seed and commands give the same turn,
 * and adding or moving a draw changes every later result.
 */
#include "battle/turn_resolution.hpp"

#include <algorithm>
#include <utility>

#include "battle/battle_commands.hpp"
#include "battle/enemy_strategy.hpp"
#include "platform/errors.hpp"

namespace {

constexpr std::uint16_t empty_id = 0xFFFF;
// A stored pilot weapon count outside 0 to 6 raises out-of-range.
constexpr std::int32_t max_weapons_per_pilot = 6;

// A list entry past setup.weapons raises out-of-range here instead of reading past the array.
const field::WeaponEntry& setup_entry(const BattleContext& context, std::size_t index) {
    if (index >= context.setup->weapons.size()) platform::throw_array_subscript();
    return context.setup->weapons[index];
}

// Maps an item through weapon_item to an entry index. attack reads setup.weapons with it and
// weapon_record reads context.weapons, so the two arrays share entry numbering.
std::uint16_t entry_index_of(const BattleContext& context, std::uint16_t item) {
    const std::uint16_t weapon = weapon_item(item);
    if (weapon >= context.weapon_index.size()) platform::throw_array_subscript();
    return context.weapon_index[weapon];
}

const TurnWeapon& weapon_record(const BattleContext& context, std::uint16_t item) {
    return context.weapons[entry_index_of(context, item)];
}

// Skills are 16-bit values on the disc; the rules read only the low half of
// the stored word.
std::int32_t skill(std::int32_t word) {
    // E.g. a word of 0x00010005 reads as 5 and 0x0000FFFF as -1.
    return static_cast<std::int16_t>(word);
}

std::int32_t pilot_weapon_count(const field::BattleSetup& setup, std::int32_t pilot) {
    const std::int32_t count = setup.weapon_counts[static_cast<std::size_t>(pilot)];
    if (count < 0 || count > max_weapons_per_pilot) platform::throw_array_subscript();
    return count;
}

// List entries index setup.weapons; a negative one raises here and setup_entry checks the upper
// end. Callers keep `n` below pilot_weapon_count.
const field::WeaponEntry& pilot_weapon(const BattleContext& context, std::int32_t pilot, std::int32_t n) {
    const std::int32_t index =
        context.setup->weapon_lists[static_cast<std::size_t>(pilot)][static_cast<std::size_t>(n)];
    if (index < 0) platform::throw_array_subscript();
    return setup_entry(context, static_cast<std::size_t>(index));
}

// Two positions are on the same side when both or neither are pilot positions.
bool same_side(std::int32_t a, std::int32_t b) {
    return is_pilot_position(a) == is_pilot_position(b);
}

// Scans pilots 0 to 2, or the enemy positions from first_enemy_position to the last, and gives the
// lowest one with HP above 0, or no_position.
std::uint8_t first_living(const BattleContext& context, bool enemies) {
    const std::int32_t first = enemies ? first_enemy_position : 0;
    const std::int32_t last = enemies ? position_count - 1 : 2;
    for (std::int32_t p = first; p <= last; ++p)
        if (position_hp(context, p) > 0) return static_cast<std::uint8_t>(p);
    return no_position;
}

bool side_standing(const BattleContext& context, bool enemies) {
    return first_living(context, enemies) != no_position;
}

void check_pilot_command(const BattleContext& context, const BattleCommand& command) {
    const std::int32_t actor = command.actor;
    // The actor must be a pilot with at least 1 HP.
    require_table(is_pilot_position(actor) && position_hp(context, actor) >= 1);
    switch (command.kind) {
        // Kinds 5 and 6 must target the actor itself and are forbidden in single-foe battles.
        case 5:
        case 6:
            require_table(!is_single_foe(context) && command.target == command.actor);
            return;
        // Kinds 2 and 4 need a pilot target that has a unit, whatever its HP.
        case 2:
        case 4:
            require_table(is_pilot_position(command.target) && find_unit(context, command.target) != nullptr);
            return;
        default:
            break;
    }
    // Anything else must be an attack, kind 1, on a living enemy with marker 0xFF, using a weapon
    // the actor carries; the pilot position doubles as the index of its weapon list.
    require_table(command.kind == 1);
    require_table(is_enemy_position(command.target) && position_hp(context, command.target) >= 1);
    require_table(command.marker == 0xFF);
    const std::int32_t count = pilot_weapon_count(*context.setup, actor);
    bool carried = false;
    for (std::int32_t n = 0; n < count; ++n)
        carried = carried || pilot_weapon(context, actor, n).item == weapon_item(command.item);
    require_table(carried);
}

// Each living enemy with a weapon it can use attacks a living pilot; which
// weapon and which pilot come from the generator.
void plan_enemy_commands(BattleContext& context, TurnCommands& commands) {
    const field::BattleSetup& setup = *context.setup;
    for (std::size_t slot = 0; slot < context.enemies.size(); ++slot) {
        const field::UnitStatus& unit = context.enemies[slot];
        const std::int32_t count = setup.enemies[slot].weapon_count;
        if (unit.id == empty_id || unit.hp < 1 || count <= 0) continue;
        if (count > 2) platform::throw_array_subscript();
        // With two weapons a draw of 0 or 1 picks the one tried first, and the other is tried
        // next. With one weapon nothing is drawn, so the generator only advances when there is a
        // choice.
        const std::int32_t start = count == 2 ? context.random.draw(2) : 0;
        const field::WeaponEntry* chosen = nullptr;
        for (std::int32_t k = 0; k < count && chosen == nullptr; ++k) {
            const field::WeaponEntry& weapon =
                setup.weapons[2 + 2 * slot + static_cast<std::size_t>((start + k) % count)];
            // Items 412 to 445 with a hit of 0 are never chosen, nor is a weapon whose EN cost
            // exceeds the enemy's EN; an enemy with no usable weapon gets no command.
            const bool dud = weapon.item >= 412 && weapon.item <= 445 && weapon.hit == 0;
            if (weapon.en_cost <= unit.en && !dud) chosen = &weapon;
        }
        if (chosen == nullptr) continue;

        // The target is drawn uniformly among the living pilots in position order, again with no
        // draw when only one lives; e.g. with pilots 0 and 2 alive, a draw of 1 targets position
        // 2.
        std::array<std::uint8_t, 3> living{};
        std::int32_t k = 0;
        for (std::int32_t p = 0; p <= 2; ++p)
            if (position_hp(context, p) > 0)
                living[static_cast<std::size_t>(k++)] = static_cast<std::uint8_t>(p);
        require_table(k > 0);
        const std::int32_t pick = k == 1 ? 0 : context.random.draw(k);

        // The command goes at the enemy's own position and replaces whatever was there.
        BattleCommand& command = commands[first_enemy_position + slot];
        command = BattleCommand{};
        command.actor = static_cast<std::uint8_t>(first_enemy_position + slot);
        command.target = living[static_cast<std::size_t>(pick)];
        command.kind = 1;
        command.item = chosen->item;
        command.extra = 255;
    }
}

void regain_en(BattleContext& context) {
    const field::BattleSetup& setup = *context.setup;
    for (std::int32_t p = 0; p < position_count; ++p) {
        field::UnitStatus* unit = find_unit(context, p);
        if (unit == nullptr || unit->hp < 1) continue;
        std::int32_t gain = 0;
        if (is_pilot_position(p)) {
            // Pilots gain 3 EN with bit 25 of their pilot flags, else 2.
            gain = (setup.pilot_flags[static_cast<std::size_t>(p)] & (1 << 25)) != 0 ? 3 : 2;
        } else {
            const std::int32_t flags = setup.enemy_flags[static_cast<std::size_t>(p - first_enemy_position)];
            // Enemies gain 5 with bit 9 of their flags, else 2, plus bits 7 to 8 as 0 to 3; e.g.
            // bit 9 set and bits 7 to 8 holding 2 give 7. Each gain is capped by charge_cap, and
            // units that are missing or at 0 HP gain nothing.
            gain = ((flags & (1 << 9)) != 0 ? 5 : 2) + ((flags >> 7) & 3);
        }
        unit->en = static_cast<std::uint8_t>(std::min(unit->en + gain, charge_cap(context, p)));
    }
}

// A missing unit is reported as a placeholder with id 0xFFFF and EN cap 10, its other fields
// defaulted.
field::UnitStatus unit_or_empty(const BattleContext& context, std::int32_t position) {
    const field::UnitStatus* unit = find_unit(context, position);
    if (unit != nullptr) return *unit;
    field::UnitStatus empty;
    empty.id = empty_id;
    empty.en_cap = 10;
    return empty;
}

// The counter-attack an attack provokes, if any: the weapon of largest power
// among the target's candidates, the later one of equals.
void counter_attack(BattleContext& context, const TurnCommands& commands, const BattleCommand& command,
                    std::uint8_t struck, ActionRecord& record) {
    const std::uint16_t item = weapon_item(command.item);
    const std::int32_t attacker = command.actor;
    // Only close-combat attacks provoke a counter, and items 847 to 850 never do.
    if (!is_close_combat_class(weapon_record(context, item).weapon_class)) return;
    if (item >= 847 && item <= 850) return;
    // Both units must be able to act (can_act 0) and stand on opposite sides. A target whose own
    // command this turn is kind 5 or 6 does not counter, whether or not that command has run yet.
    if (can_act(context, attacker) != 0 || same_side(attacker, struck) || can_act(context, struck) != 0)
        return;
    const std::uint8_t own_kind = commands[struck].kind;
    if (commands[struck].actor != no_position && (own_kind == 5 || own_kind == 6)) return;

    const CounterWeapons candidates = counter_weapons(context, struck);
    std::int32_t best = -1;
    std::int32_t best_power = 0;
    // Candidates with a nonzero flag are skipped; e.g. usable powers 40, 55, 55 pick the third.
    for (std::int32_t n = 0; n < candidates.count; ++n) {
        if (candidates.flags[static_cast<std::size_t>(n)] != 0) continue;
        const std::int32_t power =
            weapon_record(context, candidates.items[static_cast<std::size_t>(n)]).power;
        if (best < 0 || power >= best_power) {
            best = n;
            best_power = power;
        }
    }
    if (best < 0) return;

    // With the counter flag set, attack neither checks nor spends EN and returns no_position if
    // the original attacker is already down. The counter writes into the same action record.
    BattleCommand counter;
    counter.actor = struck;
    counter.target = static_cast<std::uint8_t>(attacker);
    counter.kind = 1;
    counter.item = candidates.items[static_cast<std::size_t>(best)];
    counter.extra = 0xFFFF;
    use_command(context, counter, record, true);
    ++record.counters;
}

}  // namespace

// A negative speed bonus counts as 0.
std::int32_t speed_of(const BattleContext& context, std::int32_t position) {
    const field::StatBlock& stats = stat_block(context, position);
    return stats.base_speed + std::max(stats.speed_bonus, 0);
}

// Negative melee attack counts as 0; the weapon's power and the low 16 bits of the melee skill are
// added, e.g. attack 40, power 60 and skill 5 give 105.
std::int32_t close_combat_power(const BattleContext& context, std::int32_t position, std::uint16_t item) {
    const field::StatBlock& stats = stat_block(context, position);
    return std::max(stats.melee_attack, 0) + weapon_record(context, item).power + skill(stats.melee_skill);
}

// Same sum as close_combat_power, from the ranged attack and ranged skill.
std::int32_t ranged_power(const BattleContext& context, std::int32_t position, std::uint16_t item) {
    const field::StatBlock& stats = stat_block(context, position);
    return std::max(stats.ranged_attack, 0) + weapon_record(context, item).power + skill(stats.ranged_skill);
}

std::int32_t attack_damage(BattleContext& context, std::int32_t attacker, std::int32_t target,
                           std::uint16_t item, std::int32_t& amount) {
    context.random.step();  // drawn and never used
    const TurnWeapon& weapon = weapon_record(context, item);
    const bool close = is_close_combat_class(weapon.weapon_class);
    const field::StatBlock& stats = stat_block(context, attacker);
    const std::int64_t power =
        close ? close_combat_power(context, attacker, item) : ranged_power(context, attacker, item);
    const std::int64_t s = skill(close ? stats.melee_skill : stats.ranged_skill);
    // The critical chance in percent is (speed + skill) / 50 plus the weapon's critical byte:
    // speed 120, skill 30 and critical 5 give 3 + 5 = 8, so a draw below 8 is critical.
    const std::int64_t chance = (speed_of(context, attacker) + s) / 50 + weapon.critical;

    const bool critical = context.random.draw(100) < chance;
    std::int64_t multiplier = 0;
    std::int64_t reduction = 0;
    // A critical ignores the target's defence and multiplies by 115 to 125 percent; a normal hit
    // multiplies by 95 to 105 percent and subtracts defence.
    if (critical) {
        context.random.step();  // a critical hit draws once more, to no effect
        multiplier = 115 + context.random.draw(11);
    } else {
        multiplier = 95 + context.random.draw(11);
        reduction = stat_block(context, target).defence;
    }
    // The amount is negative damage: defence 50, power 200, multiplier 100 and r 1 give 50 + 1 -
    // 200 - 1 = -150. When defence outweighs the blow, the positive result is clamped to 0.
    const std::int64_t r = context.random.draw(3);
    const std::int64_t value = reduction + 1 - power * multiplier / 100 - r;
    amount = static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, 0));
    // Returns 1 on a critical so attack can offset its outcome codes by it.
    return critical ? 1 : 0;
}

std::int32_t evade_chance(const BattleContext& context, std::int32_t actor, std::int32_t target) {
    const std::int64_t actor_speed = speed_of(context, actor);
    // The data gives every unit a speed; a zero one has no defined chance.
    require_table(actor_speed != 0);
    // Integer division makes the ratio step: a target of speed 90 against an attacker of 40 gives
    // 10 × 2 - 10 = 10. Any target slower than the attacker gives 0, and the chance never exceeds
    // 50.
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(10 * (speed_of(context, target) / actor_speed) - 10, 0, 50));
}

// Defending halves the amount, rounding toward zero (-151 becomes -75), and no single hit goes
// below -9999.
std::int32_t damage_taken(std::int32_t amount, bool defending) {
    if (defending) amount /= 2;
    return std::max(amount, -9999);
}

CounterWeapons counter_weapons(const BattleContext& context, std::int32_t position) {
    const field::BattleSetup& setup = *context.setup;
    CounterWeapons out;
    // Each candidate's item and flag go to the same index, in list order.
    auto add = [&](const field::WeaponEntry& weapon, std::uint16_t flag) {
        out.items[static_cast<std::size_t>(out.count)] = weapon.item;
        out.flags[static_cast<std::size_t>(out.count)] = flag;
        ++out.count;
    };
    // Flag 0 marks a close-combat weapon and 1 any other; counter_attack only uses flag-0
    // candidates.
    auto by_class = [](const field::WeaponEntry& weapon) -> std::uint16_t {
        return is_close_combat_class(weapon.weapon_class) ? 0 : 1;
    };
    // In single-foe battles only the leader (with its label slot kinds as flags) and the foe
    // (entries 2 and 3) have candidates; other positions get none.
    if (is_single_foe(context)) {
        if (position == 0) {
            for (std::size_t n = 0; n < 2; ++n) add(setup.weapons[n], setup.labels[n].slot_kind);
        } else if (position == single_foe_position) {
            for (std::size_t n = 2; n < 4; ++n) add(setup.weapons[n], by_class(setup.weapons[n]));
        }
        return out;
    }
    if (is_pilot_position(position)) {
        const std::int32_t count = pilot_weapon_count(setup, position);
        for (std::int32_t n = 0; n < count; ++n) {
            const field::WeaponEntry& weapon = pilot_weapon(context, position, n);
            // The guest at position 2 takes its flags from its character row's counter words
            // instead of the weapon class.
            add(weapon,
                position == 2 ? setup.guest_counter_flags[static_cast<std::size_t>(n)] : by_class(weapon));
        }
        return out;
    }
    if (is_enemy_position(position)) {
        const std::size_t slot = static_cast<std::size_t>(position - first_enemy_position);
        // Enemies offer at most the first two weapons that setup placed at 2+2·slot.
        const std::int32_t count = std::min(setup.enemies[slot].weapon_count, 2);
        for (std::int32_t n = 0; n < count; ++n)
            add(setup.weapons[2 + 2 * slot + static_cast<std::size_t>(n)],
                by_class(setup.weapons[2 + 2 * slot + static_cast<std::size_t>(n)]));
    }
    return out;
}

std::uint8_t attack(BattleContext& context, const BattleCommand& command, ActionRecord& record,
                    bool counter) {
    const std::uint16_t item = weapon_item(command.item);
    require_table(command.kind == 1 && item <= 982);
    const std::int32_t actor = command.actor;
    std::int32_t target = command.target;
    // An attack on a dead target moves to the first living unit of the other side. A counter on a
    // dead target does nothing, and so does an attack when the whole other side is down.
    if (position_hp(context, target) < 1) {
        if (counter) return no_position;
        target = first_living(context, is_pilot_position(actor));
        if (target == no_position) return no_position;
    }

    const field::WeaponEntry& weapon = setup_entry(context, entry_index_of(context, item));
    field::UnitStatus& attacker = position_status(context, actor);
    // The entry found through weapon_index must hold the same item, and the target can't be the
    // attacker. A non-counter attacker needs EN for the cost.
    require_table(weapon.item == item && target != actor);
    require_table(counter || attacker.en >= weapon.en_cost);

    // Draws pairs from 0 to 10 until 20 pairs have differed; the values go unused, but the varying
    // number of draws moves the generator.
    for (std::int32_t differing = 0; differing < 20;) {
        const std::int32_t a = context.random.draw(11);
        const std::int32_t b = context.random.draw(11);
        if (a != b) ++differing;
    }
    // EN is spent before the hit roll, so a miss still costs it; a counter costs nothing.
    if (!counter) attacker.en = static_cast<std::uint8_t>(attacker.en - weapon.en_cost);

    const std::int32_t evade = evade_chance(context, actor, target);

    std::uint8_t outcome = 12;
    std::int32_t amount = 0;
    // The evade roll is drawn only when the hit roll succeeds; with evade 10 the second draw must
    // be 10 or more to land.
    if (context.random.draw(100) < weapon.hit && context.random.draw(100) >= evade) {
        const std::int32_t critical = attack_damage(context, actor, target, item, amount);
        amount = damage_taken(amount, context.defending[static_cast<std::size_t>(target)] != 0);
        // Outcome 12 is a miss, 13 or 14 a damaging hit (14 when critical), 255 a hit for 0, and
        // 18 or 19 when change_hp returns 0.
        outcome = static_cast<std::uint8_t>(amount < 0 ? 13 + critical : 255);
        if (change_hp(context, target, amount) == 0) outcome = static_cast<std::uint8_t>(18 + critical);
    }

    record.actor = static_cast<std::uint8_t>(actor);
    record.target = static_cast<std::uint8_t>(target);
    record.outcome[static_cast<std::size_t>(target)] = outcome;

    BattleAction action;
    action.actor = static_cast<std::uint8_t>(actor);
    action.target = static_cast<std::uint8_t>(target);
    action.kind = outcome;
    // The logged level is the attacker's EN after the cost.
    action.level = attacker.en;
    action.item = weapon.item;
    action.amount = amount;
    action.target_hp = position_hp(context, target);
    action.counter = counter ? 1 : 0;
    action.close_combat = is_close_combat_class(weapon.weapon_class) ? 1 : 0;
    action.label = weapon.name;
    log_action(context, std::move(action));
    return static_cast<std::uint8_t>(target);
}

TurnOrder turn_order(BattleContext& context, const TurnCommands& commands) {
    struct Entry {
        std::uint8_t position;
        std::int32_t speed;
    };
    std::array<Entry, position_count> list{};
    for (std::int32_t p = 0; p < position_count; ++p) {
        const BattleCommand& command = commands[static_cast<std::size_t>(p)];
        std::int32_t speed = -1;
        // Positions 3 to 5 and positions without a command get speed -1; a kind 5 command adds
        // 10000, so it goes before every other.
        if ((p < 3 || p > 5) && command.actor != no_position)
            speed = speed_of(context, p) + (command.kind == 5 ? 10000 : 0);
        list[static_cast<std::size_t>(p)] = Entry{static_cast<std::uint8_t>(p), speed};
    }

    // Selection sort by falling speed; the -1 entries end up last and are written as no_position.
    for (std::size_t j = 0; j < list.size(); ++j) {
        std::size_t best = j;
        for (std::size_t k = j + 1; k < list.size(); ++k)
            if (list[k].speed > list[best].speed) best = k;
        std::swap(list[j], list[best]);
    }

    // Ties are broken by the generator, except a tie that ends the list.
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = start + 1;
        while (end < list.size() && list[end].speed == list[start].speed) ++end;
        const std::int32_t length = static_cast<std::int32_t>(end - start);
        // Each run is shuffled with 20 pairs of draws; e.g. speeds 30, 30, 20 shuffle only the
        // first two. turn_order runs once per pass of resolve_actions, so these draws repeat each
        // pass.
        if (length >= 2 && end < list.size()) {
            for (int swap = 0; swap < 20; ++swap) {
                const std::int32_t i = context.random.draw(length);
                const std::int32_t j = context.random.draw(length);
                if (i != j)
                    std::swap(list[start + static_cast<std::size_t>(i)],
                              list[start + static_cast<std::size_t>(j)]);
            }
        }
        start = end;
    }

    TurnOrder order{};
    for (std::size_t k = 0; k < list.size(); ++k)
        order[k] = list[k].speed == -1 ? no_position : list[k].position;
    return order;
}

std::int32_t resolve_actions(BattleContext& context, const TurnCommands& commands) {
    // Defending marks from the previous turn are cleared before any action.
    context.defending.fill(0);
    // Positions 3 to 5 and positions without a command count as having acted from the start.
    std::array<bool, position_count> acted{};
    for (std::int32_t p = 0; p < position_count; ++p)
        acted[static_cast<std::size_t>(p)] =
            (p >= 3 && p <= 5) || commands[static_cast<std::size_t>(p)].actor == no_position;

    std::int32_t actions = 0;
    // Each pass computes a new order and runs only the first position in it that has not acted, so
    // a turn holds at most max_turn_actions actions.
    for (std::int32_t pass = 0; pass < static_cast<std::int32_t>(max_turn_actions); ++pass) {
        const TurnOrder order = turn_order(context, commands);
        for (std::size_t k = 0; k < max_turn_actions; ++k) {
            const std::uint8_t p = order[k];
            if (p == no_position || acted[p]) continue;
            const field::UnitStatus* unit = find_unit(context, p);
            if (unit == nullptr || (unit->status & 0x40) != 0) continue;  // keeps its turn, never acts
            // Any other status or flag on a unit about to act rejects the table.
            require_table(unit->flags == 0 && unit->status == 0);

            ActionRecord& record = context.actions[static_cast<std::size_t>(actions)];
            const BattleCommand& command = commands[p];
            // An attack that struck someone may provoke a counter, which writes into the same
            // record.
            const std::uint8_t struck = use_command(context, command, record, false);
            if (command.kind == 1 && struck != no_position)
                counter_attack(context, commands, command, struck, record);
            acted[p] = true;
            ++actions;
            break;
        }
        // The turn ends once every position has acted or either side has nobody standing.
        if (std::all_of(acted.begin(), acted.end(), [](bool a) { return a; })) break;
        if (!side_standing(context, false) || !side_standing(context, true)) break;
    }
    context.action_count = static_cast<std::size_t>(actions);
    return actions;
}

TurnResult resolve_turn(BattleContext& context, const BattleCommand& command0, std::uint32_t seed,
                        const BattleCommand& command1, const BattleCommand& command2) {
    context.random.state = seed;
    context.result.start_seed = static_cast<std::int32_t>(seed);

    TurnCommands commands{};
    // Each pilot command with an actor is checked and stored at its actor's position, so two
    // commands for the same actor keep the later one.
    for (const BattleCommand* command : {&command0, &command1, &command2}) {
        if (command->actor == no_position) continue;
        check_pilot_command(context, *command);
        commands[command->actor] = *command;
    }

    // A single foe's command comes from plan_enemy_action, and the generator state after it is
    // kept in plan_state; in other battles plan_enemy_commands plans each enemy.
    if (is_single_foe(context)) {
        const EnemyPlan plan =
            plan_enemy_action(context, seed, position_status(context, single_foe_position).en);
        BattleCommand& command = commands[single_foe_position];
        command = BattleCommand{};
        command.actor = single_foe_position;
        command.target = plan.target;
        command.kind = plan.kind;
        command.item = plan.item;
        context.result.plan_state = static_cast<std::int32_t>(context.random.state);
    } else {
        plan_enemy_commands(context, commands);
    }

    // Speeds of the first command's actor and target are recorded before any action changes the
    // state.
    context.result.actor_speed = speed_of(context, command0.actor);
    context.result.target_speed = speed_of(context, command0.target);

    context.commands = commands;
    // Every position with a command must have a unit whose flags and status are 0.
    for (std::int32_t p = 0; p < position_count; ++p) {
        if (commands[static_cast<std::size_t>(p)].actor == no_position) continue;
        const field::UnitStatus* unit = find_unit(context, p);
        require_table(unit != nullptr && unit->flags == 0 && unit->status == 0);
    }

    resolve_actions(context, context.commands);
    // next_seed is taken before regain_en, which draws nothing.
    context.result.next_seed = static_cast<std::int32_t>(context.random.state);
    regain_en(context);

    TurnResult& result = context.result;
    // The focused enemy is the first command's target when it attacks, else slot 2; e.g. a target
    // of first_enemy_position + 3 focuses slot 3.
    const std::int32_t focused = command0.kind == 1 ? command0.target - first_enemy_position : 2;
    result.units[0] = unit_or_empty(context, 0);
    result.units[1] = unit_or_empty(context, first_enemy_position + focused);
    result.units[2] = unit_or_empty(context, 1);
    result.units[3] = unit_or_empty(context, 2);
    for (std::int32_t slot = 0; slot < 5; ++slot)
        result.units[static_cast<std::size_t>(4 + slot)] =
            unit_or_empty(context, first_enemy_position + slot);

    // The turn must have logged at least one action; the result is then moved out of the context.
    require_table(!result.actions.empty());
    return std::move(context.result);
}
