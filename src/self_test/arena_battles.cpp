/*
 * Test driver for the story's arena battles, fought through the real input path. A battle id is
 * sorted into a group that decides kit top-up, the walker's allowed ground, the expected battle
 * mode, the printed labels and the picture names. smoke_arena_battles runs a fixed order: it tops
 * up and repairs the party, stands the walker in the battle's trigger circle, fires the story
 * triggers, checks the definition and optional guest commands, drives the battle, handles the
 * retry for battles the story loses first, then checks settlement and prints the result. State
 * flows through the shared SmokeContext.
 */
#include "self_test/arena_battles.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "battle/battle_controller.hpp"
#include "battle/battle_playback.hpp"
#include "battle/battle_scene.hpp"
#include "field/room.hpp"
#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "menus/party.hpp"
#include "platform/errors.hpp"
#include "render/frame_renderer.hpp"
#include "self_test/battle_driver.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "session/battle_start.hpp"
#include "session/session.hpp"
#include "story/event_state.hpp"
#include "story/story_dispatcher.hpp"
#include "world/walker.hpp"

namespace {

constexpr std::uint32_t repair_kit = 852;
constexpr std::uint32_t regen_kit = 858;
constexpr std::int32_t stand_points = 32;
// Index 24 of the 32 stand points; from there on, mine and pirate battles accept any ground.
constexpr std::int32_t any_ground_from = 24;  // the 25th point
constexpr std::int32_t repair_tries = 5;

bool between(std::int32_t id, std::int32_t first, std::int32_t last) {
    return id >= first && id <= last;
}

// The ground a group's battles must be entered from; mine and pirate
// battles take any ground from the 25th point.
bool ground_holds(std::int32_t battle, ArenaGroup group, std::int32_t region, std::int32_t k) {
    switch (group) {
        case ArenaGroup::mine:
            return region != 1 || k >= any_ground_from;
        case ArenaGroup::pirate:
            // Battle 1358 passes on any ground at every point.
            return battle == 1358 || region == 17 || k >= any_ground_from;
        case ArenaGroup::kesh:
            return region == 26;
        case ArenaGroup::dn24:
            return region == 46;
        default:
            return true;
    }
}

const field::TriggerCircle* circle_of(const field::Room& room, std::int32_t battle) {
    for (const field::TriggerCircle& c : room.trigger_circles) {
        if (c.id == static_cast<std::uint32_t>(battle)) return &c;
    }
    return nullptr;
}

// Both counts are written directly, then the camp list is resynchronised so repair_party can find
// the repair kit in `c.camp.items`.
void top_up_kits(SmokeContext& c) {
    c.frame.inventory.counts[repair_kit] = 99;
    c.frame.inventory.counts[regen_kit] = 50;
    sync_inventory_list(c.camp);
}

// Repairs each member below its maximum through the camp menu's Repair Kit,
// as a player would between battles. Outside party mode a member counts as
// whole. The second member is passed over while the guest stands in for him.
void repair_party(SmokeContext& c) {
    const bool guest_stage = in_guest_stage_set(c.events.progress);
    for (std::int32_t member = 0; member < 3; ++member) {
        if (member == 1 && guest_stage) continue;
        // Each try applies one kit and re-reads hit points, so a member needing several kits gets
        // up to five. The loop stops as soon as the member is full.
        for (std::int32_t attempt = 0; attempt < repair_tries; ++attempt) {
            if (slot_hp(c.camp, member) >= slot_max_hp(c.camp, member)) break;
            // Resetting the top cursor makes the key sequence open the same first camp entry on
            // every try.
            c.camp.top_cursor = 0;
            smoke_press(c.run.ops, {smoke_key::m, smoke_key::enter});
            const auto kit = std::ranges::find(c.camp.items, repair_kit);
            // Fails when no repair kit is listed, which can happen for groups whose kits are not
            // topped up.
            if (kit == c.camp.items.end()) smoke_fail("Pirate repair stock");
            c.camp.item_cursor = static_cast<std::int32_t>(kit - c.camp.items.begin());
            c.run.ops.press_key(smoke_key::enter);
            // Moves down at most three times until the slot cursor reaches the member. If it never
            // gets there, the kit goes to whichever slot is selected.
            for (std::int32_t i = 0; i < 3 && c.camp.slot_cursor != member; ++i)
                c.run.ops.press_key(smoke_key::down);
            smoke_press(c.run.ops, {smoke_key::enter, smoke_key::m});
        }
    }
}

void print_arena_line(const SmokeContext& c, std::int32_t battle, ArenaGroup group) {
    const field::BattleSetup& setup = c.battle_setup;
    // Only ravine, onkara and kesh battles print their rewards; onkara's line is also labelled
    // "Ravine". Siege prints just its mode, and every other group prints nothing.
    if (group == ArenaGroup::ravine || group == ArenaGroup::onkara || group == ArenaGroup::kesh) {
        c.run.ops.write_line(fmt::format("{} arena {} {} {} {}",
                                         group == ArenaGroup::kesh ? "Kesh" : "Ravine", battle, setup.mode,
                                         setup.credits_reward, setup.exp_reward));
    } else if (group == ArenaGroup::siege) {
        c.run.ops.write_line(fmt::format("Siege arena {} {}", battle, setup.mode));
    }
}

void check_definition(const SmokeContext& c, std::int32_t battle, ArenaGroup group) {
    const field::BattleSetup& setup = c.battle_setup;
    // The story must have started this very battle, and its mode must be one that arena_mode_holds
    // allows for the group.
    if (c.story_battle != battle || !arena_mode_holds(battle, group, setup.mode))
        smoke_fail(fmt::format("Pirate arena {}", setup.mode));
    if (group != ArenaGroup::dn24) return;
    // Every DN24 battle pays 375 credits. Battle 1768 gives 1100 experience and the others 750.
    if (setup.credits_reward != 375 || setup.exp_reward != (battle == 1768 ? 1100 : 750))
        smoke_fail("DN24 rewards");
    for (std::size_t i = 0; i < setup.enemy_units.size(); ++i) {
        // In 1768 the third enemy must be unit 36 with 740 HP; every other enemy must be unit 35
        // with 290 HP.
        const bool captain = battle == 1768 && i == 2;
        const field::UnitStatus& unit = setup.enemy_units[i];
        if (unit.id != (captain ? 36 : 35) || unit.hp != (captain ? 740 : 290)) smoke_fail("DN24 roster");
    }
}

}  // namespace

void smoke_arena_guest_commands(SmokeContext& c) {
    const field::BattleSetup& setup = c.battle_setup;
    constexpr std::array<std::uint16_t, 5> mounts{531, 480, 447, 447, 574};
    // The third pilot's list must hold exactly five weapons, and each list entry indexes
    // `setup.weapons`, checked in bounds before use.
    bool ok = setup.weapon_counts[2] == 5;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const std::int32_t slot = setup.weapon_lists[2][i];
        if (slot < 0 || static_cast<std::size_t>(slot) >= setup.weapons.size())
            platform::throw_array_subscript();
        ok = ok && setup.weapons[static_cast<std::size_t>(slot)].item == mounts[i];
    }
    const auto& words = setup.guest_counter_flags;
    // Two 16-bit words joined low then high, since `<<` binds tighter than `|`. The whole value
    // must be 5.
    const std::uint32_t last = words[4] | static_cast<std::uint32_t>(words[5]) << 16;
    ok = ok && words[0] == 0 && words[1] == 1 && words[2] == 4 && words[3] == 3 && last == 5;
    if (!ok) smoke_fail("VK Command mounts");

    // Two rounds of frame step and three Enters, made before the guest's turn, which is checked
    // next.
    for (std::int32_t i = 0; i < 2; ++i) {
        battle_frame_step(c.battle, 0.2f);
        smoke_press(c.run.ops, {smoke_key::enter, smoke_key::enter, smoke_key::enter});
    }
    battle_frame_step(c.battle, 0.2f);
    // The check expects one Up after opening the guest's list to land on the fifth entry, index 4.
    smoke_press(c.run.ops, {smoke_key::enter, smoke_key::up});
    if (c.battle.pilot != 2 || c.battle.list_cursor != 4) smoke_fail("Lissel turn");
    c.run.ops.frame_step(smoke_shot_name(c.run.shots, "lissel-command.bmp"), smoke_frame_dt,
                         FrameRecord::front);
    smoke_press(c.run.ops, {smoke_key::enter, smoke_key::enter});
    // The guest chose last, so its order is the turn's first command; the
    // two stored ones are the leader's and the second member's.
    if (c.battle.phase != 3 || c.battle.pending_command.item != 574) smoke_fail("Lissel command");
    // The battle scene is started over, so the drive that follows begins from a fresh start.
    start_battle_scene(c.session);
}

namespace {

// `replay` selects the fixed replay plans in the driver instead of searching or default attacks.
void drive(SmokeContext& c, bool replay) {
    smoke_drive_battle(c.run.ops, c.battle, DriveBattle{c.story_battle, c.stage31_battle, replay});
}

// What the party had before the first drive, for the retries' checks.
struct BeforeBattle {
    // A value copy of the progress block taken before driving, so retries can compare against it
    // after a loss.
    ProgressBlock progress;
    std::int32_t money = 0;
};

// A lost battle waiting for its retry: back at its start with nothing spent.
bool waits_for_retry(const SmokeContext& c, std::int32_t battle, const BeforeBattle& before) {
    // A battle counts as waiting when the story still holds it at phase 0, turn 0, with the
    // scene's kit counts equal to the set-up's and progress unchanged since the snapshot.
    return c.story_battle == battle && c.battle.phase == 0 && c.battle.turn == 0 &&
           c.battle.setup.repair_kits == c.battle_setup.repair_kits &&
           c.battle.setup.regen_kits == c.battle_setup.regen_kits &&
           progress_equal(c.events.progress, before.progress);
}

bool one_queued_battle(const SmokeContext& c) {
    // The battle must be the only queued event, and it must point at this context's battle scene.
    return c.events.queue.size() == 1 && c.events.queue.front().battle_scene == &c.battle;
}

bool only_circle(const SmokeContext& c, std::int32_t battle) {
    return c.room.trigger_circles.size() == 1 &&
           c.room.trigger_circles.front().id == static_cast<std::uint32_t>(battle);
}

void kesh_retry(SmokeContext& c, std::int32_t battle, const BeforeBattle& before) {
    if (!waits_for_retry(c, battle, before) || !one_queued_battle(c)) smoke_fail("Kesh retry");
    c.run.ops.write_line(fmt::format("Kesh retry fixture {} {}", battle, before.money));
    // One foe left standing on 1 HP: the retry is won by the first hit.
    const std::int32_t target = battle == 1507 ? 0 : 2;
    c.battle.target_cursor = target;
    for (std::size_t i = 0; i < c.battle.setup.enemy_units.size(); ++i)
        c.battle.setup.enemy_units[i].hp = static_cast<std::int32_t>(i) == target ? 1 : 0;
    drive(c, false);
    // A won retry must clear the story battle and add exactly the set-up's credit reward to the
    // money saved before the first drive.
    if (c.story_battle != 0 || c.events.progress.money != before.money + c.battle_setup.credits_reward)
        smoke_fail(fmt::format("Kesh isolated settlement {}", battle));
}

void onkara_retry(SmokeContext& c, const BeforeBattle& before) {
    const field::UnitStatus& third = c.battle.setup.enemy_units[2];
    // Checks the retry's stored state: third enemy unit 176 at 4500 HP, rewards of 2000 and 5000,
    // and stage 134.
    if (!waits_for_retry(c, 1337, before) || third.id != 176 || third.hp != 4500 ||
        c.battle_setup.credits_reward != 2000 || c.battle_setup.exp_reward != 5000 ||
        c.events.progress.stage != 134)
        smoke_fail("Onkara retry");
    c.run.ops.write_line(
        fmt::format("Onkara retry {} {} {}", c.events.progress.stage, c.events.progress.money, third.hp));
    // The offset is added in unsigned arithmetic so it wraps instead of overflowing, then is cast
    // back.
    c.battle.seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.battle.seed) + 10912902u);
    // This retry is driven from the fixed replay plans, not from a plan search.
    drive(c, true);
    // Winning must move the stage from 134 to 135, add 2000 money and leave the party in room 4.
    if (c.story_battle != 0 || c.events.progress.money != before.money + 2000 ||
        c.events.progress.stage != 135 || c.room.room_id != 4)
        smoke_fail("Onkara settlement");
}

void ravine_retry(SmokeContext& c, std::int32_t battle, const BeforeBattle& before) {
    if (!waits_for_retry(c, battle, before) || !only_circle(c, battle) || !one_queued_battle(c))
        smoke_fail("Ravine retry settlement");
    c.run.ops.write_line(
        fmt::format("Ravine retry {} {} {}", battle, c.events.progress.stage, c.events.progress.money));
    // 1338 and 1341 use different seed offsets. Winning must reach stage 132 for 1338 and 133 for
    // 1341, and then pass a save-and-compare.
    const std::uint32_t offset = battle == 1338 ? 32255223u : 69069u;
    c.battle.seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.battle.seed) + offset);
    drive(c, false);
    const bool settled = c.story_battle == 0 &&
                         c.events.progress.money == before.money + c.battle_setup.credits_reward &&
                         c.events.progress.stage == (battle == 1338 ? 132 : 133);
    if (!settled || !c.run.ops.save_and_compare()) smoke_fail("Ravine victory checkpoint");
}

// The siege's last defender is left for later: its retry is checked and the
// battle abandoned, arena and all.
void dn24_abandon(SmokeContext& c, const BeforeBattle& before) {
    if (!waits_for_retry(c, 1768, before) || c.battle.setup.enemy_units[2].hp != 740 ||
        !only_circle(c, 1768) || !one_queued_battle(c))
        smoke_fail("DN24 SP retry");
    c.run.ops.write_line(
        fmt::format("DN24 retry 1768 {} {}", c.events.progress.stage, c.events.progress.money));
    // Drops the queued retry, clears the story battle and removes the arena room, so nothing of
    // the battle remains. The settlement check and result line are skipped.
    c.events.queue.pop_front();
    c.story_battle = 0;
    replace_room(c.frame.arena_room, nullptr);
}

void check_settlement(const SmokeContext& c, std::int32_t battle) {
    // Settlement means no story battle, an empty event queue, and the battle's trigger circle gone
    // from the room.
    if (c.story_battle != 0 || !c.events.queue.empty() || circle_of(c.room, battle) != nullptr)
        smoke_fail("Pirate settlement");
}

void print_result(SmokeContext& c, std::int32_t battle, ArenaGroup group) {
    ProgressBlock& progress = c.events.progress;
    // `guest_hp` is dereferenced without a check, so the progress block must yield a guest value
    // here.
    c.run.ops.write_line(fmt::format("{}{} {} {} {} {} {}", arena_label(battle, group, progress.guest_id),
                                     battle, progress.stage, progress.money, progress.leader_hp,
                                     progress.member2.hp, *guest_hp(progress)));
}

}  // namespace

ArenaGroup arena_group(std::int32_t battle) {
    // Order matters: ids in the gaps, such as 1330 or 1336, fall through to the `< 1462` test and
    // become pirate. Ids from 1462 that no later range holds, such as 1500 or 1767, end as dn10.
    if (between(battle, 1321, 1329) || between(battle, 1331, 1334)) return ArenaGroup::mine;
    if (battle == 1335) return ArenaGroup::brakka;
    if (battle == 1337) return ArenaGroup::onkara;
    if (between(battle, 1338, 1347)) return ArenaGroup::ravine;
    if (battle < 1462) return ArenaGroup::pirate;
    if (between(battle, 1503, 1508)) return ArenaGroup::kesh;
    if (between(battle, 1525, 1538)) return ArenaGroup::siege;
    if (between(battle, 1764, 1766) || battle == 1768) return ArenaGroup::dn24;
    return ArenaGroup::dn10;
}

bool arena_tops_up_kits(ArenaGroup group) {
    // Pirate and dn10 battles fight with whatever kits the party already has.
    return group != ArenaGroup::pirate && group != ArenaGroup::dn10;
}

bool arena_mode_holds(std::int32_t battle, ArenaGroup group, std::int32_t mode) {
    switch (group) {
        case ArenaGroup::mine:
            return mode == 1 || mode == 11 || mode == 48;
        case ArenaGroup::brakka:
            return mode == 12;
        case ArenaGroup::onkara:
            return mode == 16;
        case ArenaGroup::ravine:
        case ArenaGroup::siege:
            return mode == 0;
        case ArenaGroup::pirate:
            // Battle 1352 needs mode 14, 1355 accepts 13 or 1, and every other pirate battle needs
            // 13.
            if (battle == 1352) return mode == 14;
            if (battle == 1355) return mode == 13 || mode == 1;
            return mode == 13;
        case ArenaGroup::kesh:
            return mode == 22;
        case ArenaGroup::dn24:
            return mode == 42;
        case ArenaGroup::dn10:
            return mode == 21;
    }
    return false;
}

std::string arena_label(std::int32_t battle, ArenaGroup group, std::uint16_t guest) {
    // Checks run in order, so 1337 (onkara) gets "Ravine win ". A guest id of 2 beats the mine
    // group, while a guest id of 1 does not, since mine is tested first.
    if (battle == 1335) return "Brakka win ";
    if (between(battle, 1337, 1347)) return "Ravine win ";
    if (group == ArenaGroup::kesh) return "Kesh settlement ";
    if (group == ArenaGroup::siege) return "Siege win ";
    if (between(battle, 1764, 1766)) return "DN24 win ";
    if (guest == 2) return "Harrowick win ";
    if (group == ArenaGroup::mine) return "Mine win ";
    if (guest != 0) return "Lissel win ";
    return battle < 1462 ? "Pirate win " : "DN10 win ";
}

std::string arena_shot_name(std::int32_t battle, ArenaGroup group, std::uint16_t guest) {
    // The fixed groups name pictures by group alone. Only mine, pirate and dn10 fall through to
    // the guest-based names.
    switch (group) {
        case ArenaGroup::kesh:
            return fmt::format("kesh-{}.bmp", battle);
        case ArenaGroup::brakka:
            return "brakka-battle.bmp";
        case ArenaGroup::ravine:
        case ArenaGroup::onkara:
            return fmt::format("ravine-fight-{}.bmp", battle);
        case ArenaGroup::siege:
            return fmt::format("siege-{}.bmp", battle);
        case ArenaGroup::dn24:
            return fmt::format("dn24-{}.bmp", battle);
        default:
            break;
    }
    if (guest == 2) return "harrowick-battle.bmp";
    if (guest == 1 && group != ArenaGroup::mine) return "lissel-battle.bmp";
    if (group == ArenaGroup::mine) return fmt::format("mine-{}.bmp", battle);
    return fmt::format("{}-{}.bmp", battle < 1462 ? "pirate" : "dn10", battle);
}

std::int32_t smoke_arena_stand(Walker& walker, const field::Room& room, std::int32_t battle) {
    const field::TriggerCircle* circle = circle_of(room, battle);
    if (circle == nullptr) smoke_fail(fmt::format("Missing pirate {}", battle));
    const ArenaGroup group = arena_group(battle);
    for (std::int32_t k = 0; k < stand_points; ++k) {
        // 0.19634955 radians is a sixteenth of a half turn, so the 32 points go once round a
        // circle at 70% of its radius.
        const float angle = static_cast<float>(k) * 0.19634955f;
        walker.x = circle->x + std::sin(angle) * 0.7f * circle->radius;
        walker.y = circle->y;
        walker.z = circle->z + std::cos(angle) * 0.7f * circle->radius;
        // The circles of these battles sit above or below the floor they are
        // entered from.
        if (battle == 1329) walker.y += 2.31f;
        if (between(battle, 1532, 1534)) walker.y = 0;
        // A point is taken only when the walker can settle there, the trigger found underfoot is
        // this battle's, and the group's ground rule holds at that point.
        if (move_walker(walker, 0, 0) && find_trigger(walker, room) == battle &&
            ground_holds(battle, group, floor_region_at(walker), k))
            return k;
    }
    smoke_fail(fmt::format("Defender trigger {}", battle));
}

void smoke_arena_battles(SmokeContext& c, std::int32_t battle) {
    const ArenaGroup group = arena_group(battle);
    // Top-up comes first so repair_party finds repair kits in the camp list.
    if (arena_tops_up_kits(group)) top_up_kits(c);
    // Battle 1358 is neither repaired nor fought here; it only fires its trigger and returns.
    if (battle != 1358) repair_party(c);

    smoke_arena_stand(c.walker, c.room, battle);
    // Cleared so run_story_triggers sees the walker's circle as newly entered.
    c.current_trigger = 0;
    if (!run_story_triggers(c.session.story)) smoke_fail(fmt::format("Defender trigger {}", battle));
    if (battle == 1358) return;

    print_arena_line(c, battle, group);
    check_definition(c, battle, group);
    const std::uint16_t guest = c.events.progress.guest_id;
    c.run.ops.frame_step(smoke_shot_name(c.run.shots, arena_shot_name(battle, group, guest)), smoke_frame_dt,
                         FrameRecord::front);
    // The guest command check runs only for guest 1 in the pirate, kesh, onkara, brakka and dn10
    // groups.
    if (guest == 1 && group != ArenaGroup::mine && group != ArenaGroup::ravine &&
        group != ArenaGroup::siege && group != ArenaGroup::dn24)
        smoke_arena_guest_commands(c);

    // The snapshot is taken after any guest command check, just before the first drive.
    const BeforeBattle before{c.events.progress, c.events.progress.money};
    drive(c, false);
    // Kesh battles retry only when the first drive left the story battle in place; the other
    // retries run unconditionally for their ids.
    if (group == ArenaGroup::kesh && c.story_battle == battle) kesh_retry(c, battle, before);
    if (battle == 1337) onkara_retry(c, before);
    if (battle == 1338 || battle == 1341) ravine_retry(c, battle, before);
    // 1768 ends at the abandon step, with no settlement check or result line.
    if (battle == 1768) return dn24_abandon(c, before);

    check_settlement(c, battle);
    print_result(c, battle, group);
}
