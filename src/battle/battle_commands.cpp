/*
 * Carries out one battle command inside a turn: attacks go to attack(), and repair techniques,
 * kits, defend and charge are handled here. Each handler checks the command against the table
 * rules with require_table, which throws on a breach. It then changes units through the context's
 * position helpers, fills the caller's ActionRecord and appends a BattleAction to the turn's log.
 * A technique or kit whose preconditions fail at run time returns quietly and records nothing.
 */
#include "battle/battle_commands.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "battle/turn_resolution.hpp"

namespace {

constexpr std::uint16_t repair_kit = 852;
constexpr std::uint16_t regeneration_kit = 858;

// Builds the logged action for a non-attack command. It is never a counter or close combat, and it
// carries the actor's EN after the command in `level`.
BattleAction support_action(std::uint8_t actor, std::uint8_t target, std::uint8_t kind, std::uint8_t level,
                            std::uint16_t item, std::int32_t amount, std::int32_t target_hp,
                            std::string label) {
    BattleAction action;
    action.actor = actor;
    action.target = target;
    action.kind = kind;
    action.level = level;
    action.item = item;
    action.amount = amount;
    action.target_hp = target_hp;
    action.counter = 0;
    action.close_combat = 0;
    action.label = std::move(label);
    return action;
}

// Here `command.target` is the acting unit itself. Kind 5 defends, kind 6 charges, and the outcome
// code and logged kind follow the same 4/5 split. Item 0xFFFF marks that no item was used.
void defend_or_charge(BattleContext& context, const BattleCommand& command, ActionRecord& record) {
    const std::uint8_t d = command.target;
    field::UnitStatus& unit = position_status(context, d);
    const bool defend = command.kind == 5;
    record.actor = d;
    record.target = no_position;
    record.outcome[d] = defend ? 4 : 5;
    if (defend) {
        context.defending[d] = 1;
    } else {
        // A pilot whose flag bit 26 is set gains 2 EN instead of 1. Example: EN 9 with the bit set
        // gives min(11, 10) = 10 under a cap of 10.
        const bool extra = is_pilot_position(d) && (context.setup->pilot_flags[d] & (1 << 26)) != 0;
        unit.en = static_cast<std::uint8_t>(std::min(unit.en + 1 + (extra ? 1 : 0), charge_cap(context, d)));
    }
    log_action(context, support_action(d, d, defend ? 4 : 5, unit.en, 0xFFFF, 0, unit.hp,
                                       defend ? "Defend" : "Charge"));
}

// Only items 18 and 19 are repair techniques, and the actor must hold the technique. If it appears
// more than once, the last entry found supplies the cost and the name.
void repair_technique(BattleContext& context, const BattleCommand& command, ActionRecord& record) {
    const std::uint8_t p = command.actor;
    const std::uint8_t t = command.target;
    require_table(is_pilot_position(p) && is_pilot_position(t) && (command.item == 18 || command.item == 19));
    const field::TechniqueEntry* technique = nullptr;
    for (const field::TechniqueEntry& entry : context.setup->techniques[p])
        if (entry.id == command.item) technique = &entry;
    require_table(technique != nullptr);

    field::UnitStatus& user = position_status(context, p);
    // These checks run before any draw, so a refused technique consumes no random number.
    if (user.en == 0 || user.tp < technique->tp_cost || position_hp(context, t) == 0) return;

    const std::int32_t power = context.setup->technique_power[p];
    // Example: with power 40 and a draw of 5, item 18 heals 20 + 5 + 35 = 60. Item 19 with the
    // same numbers heals (3 * 45 + 540) / 2 = 337.
    std::int32_t amount = command.item == 18 ? power / 2 + context.random.draw(11) + 35
                                             : (3 * (context.random.draw(21) + power) + 540) / 2;
    // Capping to the missing HP makes the logged amount the real gain, and 0 for a target already
    // at full HP.
    amount = std::min(amount, position_max_hp(context, t) - position_hp(context, t));
    change_hp(context, t, amount);
    user.tp = static_cast<std::uint16_t>(user.tp - technique->tp_cost);
    user.en = static_cast<std::uint8_t>(user.en - 1);

    record.actor = p;
    record.target = t;
    log_action(context, support_action(p, t, 0, user.en, command.item, amount, position_hp(context, t),
                                       technique->name));
}

// A regeneration kit only works on a downed target (HP 0). A repair kit only works on a target
// with HP between 1 and one below its maximum. Any other target returns without using a kit.
void use_kit(BattleContext& context, const BattleCommand& command, ActionRecord& record) {
    const std::uint8_t a = command.actor;
    const std::uint8_t t = command.target;
    require_table(is_pilot_position(a) && is_pilot_position(t) &&
                  (command.item == repair_kit || command.item == regeneration_kit));
    const bool regeneration = command.item == regeneration_kit;
    const std::int32_t hp = position_hp(context, t);
    if (regeneration ? hp != 0 : !(hp > 0 && hp < position_max_hp(context, t))) return;

    TurnResult& result = context.result;
    std::int32_t& used = regeneration ? result.regen_kits_used : result.repair_kits_used;
    const std::int32_t owned = regeneration ? context.setup->regen_kits : context.setup->repair_kits;
    // Using more kits than the setup owns is a table error, not a quiet refusal.
    require_table(used < owned);
    ++used;

    field::UnitStatus& target = position_status(context, t);
    // Bit 0x40 is the downed mark that knock_out sets. It is cleared before the HP change, so a
    // maximum HP of 0 or below makes change_hp set it again.
    if (regeneration) target.status &= ~0x40;
    const std::int32_t after = change_hp(context, t, regeneration ? 50 : 150);

    record.actor = a;
    record.target = t;
    // The logged amount is the HP actually gained. Example: a repair kit on 100 of 200 HP is
    // capped to 200 and logs 100.
    log_action(context, support_action(a, t, 0, position_status(context, a).en, command.item, after - hp,
                                       after, regeneration ? "Regeneration Kit" : "Repair Kit"));
}

}  // namespace

// Kind 1 attacks, kind 2 is a technique, kind 4 a kit, and kinds 5 and 6 defend or charge. Any
// other kind raises the table error. Only an attack returns a struck position.
std::uint8_t use_command(BattleContext& context, const BattleCommand& command, ActionRecord& record,
                         bool counter) {
    switch (command.kind) {
        case 1:
            return attack(context, command, record, counter);
        case 2:
            repair_technique(context, command, record);
            return no_position;
        case 4:
            use_kit(context, command, record);
            return no_position;
        case 5:
        case 6:
            defend_or_charge(context, command, record);
            return no_position;
        default:
            require_table(false);
            return no_position;
    }
}
