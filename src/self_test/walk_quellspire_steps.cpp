/*
 * Implements the Quellspire procedures and registers them by name: recording the Veloria return,
 * auditing every dungeon room and each room its exits reach, confirming the boss's dialogue pages,
 * and playing the boss battle through menu keys. The audit fills context.quellspire_audit, which
 * the counts procedure later prints together with the stage, so the audit has to run first. The
 * exchange and the battle read the session's event queue and battle scene, and advance them with
 * the ops' key presses, frame steps and battle_frame_step.
 */
#include <fmt/format.h>

#include <array>

#include "battle/battle_controller.hpp"
#include "battle/battle_playback.hpp"
#include "battle/battle_scene.hpp"
#include "menus/camp_menu.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "self_test/walk_landing.hpp"
#include "self_test/walk_quellspire.hpp"
#include "self_test/walkthrough.hpp"
#include "session/session.hpp"
#include "story/event_state.hpp"
#include "story/messages.hpp"
#include "world/walker.hpp"

namespace {

field::Room load_passed_room(const SmokeContext& c, std::uint32_t room, std::uint32_t marker) {
    const SceneContext& scene = c.session.scene;
    return scene.load_room(scene.archive, scene.mods, field::Arrival{room, marker}, true, 0, 0, 0, false);
}

std::int32_t pilot_hp(const BattleScene& battle, std::int32_t pilot) {
    return setup_pilot_unit(battle.setup, pilot).hp;
}

// One command of the boss battle: a kit on the weaker pilot when the first
// try finds it at 65 or below, else an attack.
void quellspire_command(const SmokeOps& ops, const BattleScene& battle, bool first_try) {
    const std::int32_t leader = pilot_hp(battle, 0);
    const std::int32_t second = pilot_hp(battle, 1);
    // The pilot with fewer hit points is chosen, and the leader wins a tie: a leader at 40 and a
    // second pilot at 70 gives 0, while 70 and 40 gives 1.
    std::int32_t target = leader > second ? 1 : 0;
    // Without a Regeneration Kit a pilot at 0 cannot be helped: the one
    // choosing tends to itself.
    if (kits_left(battle, 1) == 0 && (leader == 0 || second == 0)) target = battle.pilot;
    const std::int32_t hp = pilot_hp(battle, target);
    // Kit index 1 serves a pilot at 0 hit points; index 0 serves any other pilot.
    const std::int32_t kit = hp == 0 ? 1 : 0;
    // Only the first try in a turn may use a kit, so a second try in the same turn always attacks.
    if (first_try && hp <= 65 && kits_left(battle, kit) > 0) {
        smoke_press(ops, {smoke_key::up, smoke_key::enter});
        if (hp == 0) ops.press_key(smoke_key::down);
        ops.press_key(smoke_key::enter);
        // Right is pressed only when the battle's current target pilot is not the chosen one.
        if (battle.target_pilot != target) ops.press_key(smoke_key::right);
        ops.press_key(smoke_key::enter);
        return;
    }
    smoke_press(ops, {smoke_key::enter, smoke_key::up, smoke_key::enter, smoke_key::enter});
}

}  // namespace

void smoke_keep_veloria_return(SmokeContext& context) {
    context.veloria_record = fresh_record(context);
    context.veloria_inventory_ids = context.camp.items;
}

void smoke_quellspire_audit(SmokeContext& context) {
    std::array<std::int32_t, 3> counts{};  // gates, item boxes, other objects
    for (std::uint32_t q = 17953; q <= 17979; q += 2) {
        context.run.ops.write_line(fmt::format("Checking Quellspire {}", q));
        const field::Room room = load_passed_room(context, q, 0);
        const Walker walker(room);
        for (const field::InteractionPoint& point : room.placements) {
            if (is_chest_id(point.id)) {
                item_receipt_message(context.events, static_cast<std::int32_t>(point.message), point.name,
                                     point.item_count);
                ++counts[1];
            } else {
                ++counts[2];
            }
        }
        for (const field::Exit& exit : room.exits) {
            // Exits leading to room 4 are skipped and are not counted as gates.
            if (exit.room == 4) continue;
            const field::Room next = load_passed_room(context, exit.room, exit.arrival_marker);
            // Constructing the arrival walker is the whole check here; only the gate count records
            // that it happened.
            const Walker arrival(next);
            ++counts[0];
        }
    }
    context.quellspire_audit = counts;
}

void smoke_quellspire_exchange(SmokeContext& context) {
    const SmokeOps& ops = context.run.ops;
    // Starting from 170, the first page must carry id 170 or 171, and each later page must carry
    // the same id as the one before or one more.
    std::int32_t last = 170;
    const auto going = [&] {
        return !context.events.queue.empty() && context.events.queue.front().host_battle == &context.battle;
    };
    smoke_open_loop(
        going,
        [&] {
            const EventRecord& front = context.events.queue.front();
            const std::int32_t id = front.message_id;
            if (context.events.progress.stage != 17 || front.pages.empty() || (id != last && id != last + 1))
                smoke_fail("Quellspire exchange");
            const std::string shot =
                last == 170 ? smoke_shot_name(context.run.shots, "quellspire-dialogue.bmp") : "";
            last = id;
            ops.frame_step(shot, smoke_frame_dt, FrameRecord::front);
            ops.press_key(smoke_key::enter);
        },
        "Quellspire exchange");
}

void smoke_quellspire_battle(const SmokeOps& ops, BattleScene& battle) {
    // Each turn steps the battle, then makes at most two command tries until the phase reads 3.
    for (std::int32_t turn = 0; turn < 30; ++turn) {
        if (battle_won(battle)) break;
        battle_frame_step(battle, 0.2f);
        for (std::int32_t attempt = 0; attempt < 2 && battle.phase != 3; ++attempt) {
            battle_frame_step(battle, 0.2f);
            quellspire_command(ops, battle, attempt == 0);
        }
        for (const BattleAction& a : battle.turn_result.actions)
            ops.write_line(
                fmt::format("Quellspire hit {} {} {} {}", a.actor, a.target, a.amount, a.target_hp));
        if (battle.phase != 3) smoke_fail("Quellspire commands");
        // Waits for phase 3 to end for at most 1500 steps of 0.1 s, which is 150 s of battle time.
        for (std::int32_t step = 0; step < 1500 && battle.phase == 3; ++step) battle_frame_step(battle, 0.1f);
        if (party_defeated(battle)) smoke_fail("Quellspire defeat");
        // Enter is pressed between turns unless the battle is already won.
        if (!battle_won(battle)) ops.press_key(smoke_key::enter);
    }
    if (!battle_won(battle)) smoke_fail("Quellspire victory");
}

std::span<const SmokeProcedure> smoke_quellspire_procedures() {
    // The array is static, so the returned span outlives the call.
    static constexpr SmokeProcedure procedures[] = {
        {smoke_veloria_keep_procedure, smoke_keep_veloria_return},
        {smoke_quellspire_audit_procedure, smoke_quellspire_audit},
        {smoke_quellspire_exchange_procedure, smoke_quellspire_exchange},
        {smoke_quellspire_battle_procedure,
         [](SmokeContext& c) { smoke_quellspire_battle(c.run.ops, c.battle); }},
        {smoke_quellspire_counts_procedure,
         [](SmokeContext& c) {
             // Prints the gate, item box and other object counts from the audit, followed by the
             // current stage.
             const std::array<std::int32_t, 3>& n = c.quellspire_audit;
             c.run.ops.write_line(
                 fmt::format("Quellspire audit {} {} {} {}", n[0], n[1], n[2], c.events.progress.stage));
         }},
    };
    return procedures;
}
