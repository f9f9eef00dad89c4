#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "battle/battle_controller.hpp"
#include "battle/setup_battle.hpp"
#include "session/battle_planner.hpp"
#include "story/event_state.hpp"
#include "support/battle_data.hpp"
#include "support/expect_error.hpp"
#include "support/room_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"
#include "support/test_disc_suite.hpp"
#include "world/cinema_slot.hpp"
#include "world/event_record.hpp"
#include "world/resume_record.hpp"
#include "world/walker.hpp"

namespace {

constexpr std::uint16_t none = 0xFFFF;

TEST(ResumeRecord, InitTakesTheWalkersPlaceAndDefaults) {
    Walker w;
    w.x = 1.5f;
    w.y = 2.5f;
    w.z = -3.5f;
    w.camera_yaw = 0.25f;
    w.heading = -1.0f;
    w.room_id = 17529;
    w.camera_pitch = -0.5f;
    w.camera_distance = 30;
    const ResumeRecord r = init_resume_record(w, "Aren");
    EXPECT_EQ(r.name, "Aren");
    EXPECT_EQ(r.x, 1.5f);
    EXPECT_EQ(r.y, 2.5f);
    EXPECT_EQ(r.z, -3.5f);
    EXPECT_EQ(r.camera_yaw, 0.25f);
    EXPECT_EQ(r.heading, -1.0f);
    EXPECT_EQ(r.map_id, 17529);
    EXPECT_EQ(r.camera_pitch, -0.5f);
    EXPECT_EQ(r.camera_distance, 30);
    EXPECT_EQ(r.camera_follow, 0);
    EXPECT_EQ(r.inventory, InventoryBlock{});
    EXPECT_EQ(r.has_leader_level, 0);
    EXPECT_EQ(r.leader_level, 0);
    // The one default block, the same as a fresh event state's.
    const EventState fresh{EventState::NoDisc{}};
    EXPECT_EQ(progress_bytes(r.progress), progress_bytes(fresh.progress));
}

TEST(ResumeRecord, BuildTakesTheLiveState) {
    Walker w;
    w.x = 4;
    w.room_id = 4;
    InventoryBlock inventory;
    inventory.flags[95] = 0x80;
    inventory.counts[982] = 99;
    EventState state{EventState::NoDisc{}};
    state.leader_level = 7;
    state.progress.stage = 83;
    state.progress.money = 999999;
    state.progress.wear[11] = 3;
    const ResumeRecord r = build_resume_record(w, "Aren", 1, inventory, state);
    ResumeRecord expected = init_resume_record(w, "Aren");
    expected.camera_follow = 1;
    expected.inventory = inventory;
    expected.has_leader_level = 1;
    expected.leader_level = 7;
    expected.progress = state.progress;
    EXPECT_TRUE(resume_equal(r, expected));
    EXPECT_FALSE(resume_equal(r, init_resume_record(w, "Aren")));
}

// The records are plain values: a copy taken from the queue and edited, or a
// copied battle driven into its playback, leaves the original as it was.
TEST(RecordCopies, CopiesAreIndependent) {
    EventState state{EventState::NoDisc{}};
    EventRecord page;
    page.text = "Save Point";
    page.pages = {"Save here?", "Yes", "No"};
    page.page_colours = {{true, false}, {}, {}};
    page.choice_pages = {1, 2};
    state.queue.push_back(page);

    EventRecord copy = state.queue.front();
    copy.pages[0] = "Changed";
    copy.pages.push_back("More");
    copy.page_colours[0][0] = false;
    copy.choice_pages.clear();
    copy.text += "!";
    EXPECT_EQ(state.queue.front(), page);

    const test_support::Bytes glbdata = test_support::battle_glbdata().bytes();
    const ProgressBlock progress = test_support::party_progress();
    BattleScene original;
    reset_battle_scene(original, setup_battle(glbdata, {}, {none, 1, 2, none, none}, 5, 1, &progress),
                       1035848009u, false);
    const BattleScene snapshot = original;
    BattleScene driven = original;
    while (driven.phase == 0) {
        driven.pending_command = test_support::command(static_cast<std::uint8_t>(driven.pilot), 7, 1, 100);
        commit_command(driven);
    }
    EXPECT_EQ(driven.phase, 3);
    EXPECT_FALSE(driven.turn_result.actions.empty());
    EXPECT_EQ(original.phase, 0);
    EXPECT_EQ(original, snapshot);
}

// A multi-enemy battle of the test data: the leader alone unless the case adds
// members, against the Drone (slot 1) and the Walker (slot 2), enemies
// without weapons, so that only the pilots' commands change anything.
field::BattleSetup lone_leader_setup() {
    const test_support::Bytes glbdata = test_support::battle_glbdata().bytes();
    const ProgressBlock progress = test_support::party_progress();
    field::BattleSetup setup = setup_battle(glbdata, {}, {none, 1, 2, none, none}, 5, 1, &progress);
    setup.member2.id = none;
    setup.guest.id = none;
    setup.leader.hp = 100;
    setup.leader_max_hp = 170;
    setup.leader.en = 7;
    setup.repair_kits = 0;
    setup.regen_kits = 0;
    for (field::EnemyRecord& enemy : setup.enemies) enemy.weapon_count = 0;
    return setup;
}

BattleScene scene_of(const field::BattleSetup& setup) {
    BattleScene scene;
    reset_battle_scene(scene, setup, 1035848009u, false);
    return scene;
}

// The last pilot to choose, no kits: one branch per usable weapon and living
// enemy. A weapon needs the pilot's EN, and an item of 412 to 445 also its
// hit value.
TEST(PlanBattleCommands, OneBranchPerUsableWeaponAndLivingEnemy) {
    struct Case {
        const char* name;
        std::uint8_t leader_en;
        std::uint16_t second_item;
        std::uint8_t second_hit;
        std::int32_t living_enemies;
        std::uint64_t leaves;
    };
    // Weapon 0 is the Blade (EN 1), weapon 1 the Rifle (EN 2), or another
    // item in its place.
    const std::vector<Case> cases{
        {"both weapons, one enemy", 7, 101, 90, 1, 2},       {"both weapons, two enemies", 7, 101, 90, 2, 4},
        {"EN for the Blade only", 1, 101, 90, 1, 1},         {"no EN", 0, 101, 90, 1, 0},
        {"item 412 without its hit value", 7, 412, 0, 1, 1}, {"item 445 with its hit value", 7, 445, 1, 1, 2},
        {"item 446 without a hit value", 7, 446, 0, 1, 2},   {"no living enemy", 7, 101, 90, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field::BattleSetup setup = lone_leader_setup();
        setup.leader.en = c.leader_en;
        setup.weapons[1].item = c.second_item;
        setup.weapons[1].hit = c.second_hit;
        if (c.living_enemies < 2) setup.enemy_units[2].hp = 0;
        if (c.living_enemies < 1) setup.enemy_units[1].hp = 0;
        PlanSearch search;
        search.best_plan = {5, 6, 7};
        plan_battle_commands(search, scene_of(setup));
        EXPECT_EQ(search.leaves, c.leaves);
        if (c.leaves == 0) {
            EXPECT_EQ(search.best_score, -100000000);
            EXPECT_EQ(search.best_plan, (BattlePlan{5, 6, 7}));
        } else {
            EXPECT_GT(search.best_score, -100000000);
        }
    }
}

// No attack can hit (hit value 0), so the Regeneration Kit on
// the fallen second member is the best command: enemies untouched (the Drone
// 80 HP and the Walker 120 HP cost 3 x 80 + 550 + 3 x 120 + 550 = 1700), the
// leader at 100 HP brings 280 and the member revived at 50 HP another 230.
TEST(PlanBattleCommands, AKitBeatsAnAttackThatCannotHit) {
    field::BattleSetup setup = lone_leader_setup();
    // Every entry: the turn rules read a weapon's values from the last entry
    // that holds its item.
    for (field::WeaponEntry& weapon : setup.weapons) weapon.hit = 0;
    setup.member2.id = 2;
    setup.member2.hp = 0;
    setup.member2_max_hp = 210;
    setup.regen_kits = 1;
    setup.repair_kits = 1;  // the leader is hurt too: a Repair Kit on them is a branch
    PlanSearch search;
    plan_battle_commands(search, scene_of(setup));
    // Two kits (the member, the leader) and two weapons on two enemies.
    EXPECT_EQ(search.leaves, 6u);
    EXPECT_EQ(search.best_score, -1700 + 280 + 230);
    EXPECT_EQ(search.best_plan[0], -2);
}

// Every pilot chooses in turn: the plan holds one code per position, and the
// kits one pilot takes are gone for the next.
TEST(PlanBattleCommands, ThreePilotsShareTheKits) {
    field::BattleSetup setup = lone_leader_setup();
    for (field::WeaponEntry& weapon : setup.weapons) weapon.hit = 0;
    const test_support::Bytes glbdata = test_support::battle_glbdata().bytes();
    const ProgressBlock progress = test_support::party_progress();
    const field::BattleSetup party = setup_battle(glbdata, {}, {none, 1, 2, none, none}, 5, 1, &progress);
    setup.member2 = party.member2;
    setup.guest = party.guest;
    setup.member2_max_hp = party.member2_max_hp;
    setup.guest_max_hp = party.guest_max_hp;
    setup.member2.hp = 150;  // of 210
    setup.guest.hp = 100;    // of 190
    setup.repair_kits = 1;
    PlanSearch search;
    plan_battle_commands(search, scene_of(setup));
    // One Repair Kit of 150 HP: on the leader it restores 70, on the second
    // member 60, on the guest 90; the guest's is the best, by any pilot.
    EXPECT_EQ(search.best_score, -1700 + (100 + 180) + (150 + 180) + (190 + 180));
    EXPECT_EQ(search.best_plan[0], -3);
}

TEST(PlanBattleCommands, OutOfRangeSlotsAndPilots) {
    field::BattleSetup setup = lone_leader_setup();
    setup.weapon_lists[0][1] = 20;
    PlanSearch search;
    EXPECT_TRUE(test_support::raises<std::out_of_range>(
        [&] { plan_battle_commands(search, scene_of(setup)); }, "invalid array<T, N> subscript"));
    setup = lone_leader_setup();
    setup.weapon_counts[0] = 7;
    EXPECT_TRUE(test_support::raises<std::out_of_range>(
        [&] { plan_battle_commands(search, scene_of(setup)); }, "invalid array<T, N> subscript"));
    BattleScene scene = scene_of(lone_leader_setup());
    scene.pilot = 3;
    EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { plan_battle_commands(search, scene); },
                                                        "invalid array<T, N> subscript"));
}

// One test disc for the cinema tests: cinema 0 is a scene container, 9 a
// staged shot, and 57 no cinema at all.
class RefreshCinema : public test_support::OnTestDisc<> {
  protected:
    static std::filesystem::path archive() { return disc_archive(); }
};

TEST_F(RefreshCinema, BuildsOnlyForANewSceneId) {
    testing::internal::CaptureStdout();
    std::unique_ptr<field::Cinema> slot;
    std::int32_t current = 3;

    // An empty slot builds, even for the current id.
    refresh_cinema(archive(), {}, slot, current, 3, 0);
    ASSERT_NE(slot, nullptr);
    const field::Cinema* first = slot.get();
    EXPECT_EQ(current, 3);
    EXPECT_EQ(first->frame_count, 60);

    refresh_cinema(archive(), {}, slot, current, 3, 0);
    EXPECT_EQ(slot.get(), first);
    refresh_cinema(archive(), {}, slot, current, 3, 9);  // a new variant of the same scene
    EXPECT_EQ(slot.get(), first);

    EXPECT_ANY_THROW(refresh_cinema(archive(), {}, slot, current, 4, 57));
    EXPECT_EQ(slot.get(), first);
    EXPECT_EQ(current, 3);

    refresh_cinema(archive(), {}, slot, current, -1, 9);
    EXPECT_NE(slot.get(), nullptr);
    EXPECT_EQ(current, -1);
    EXPECT_EQ(slot->data->actors.size(), 2u);  // the staged shot's two figures
    testing::internal::GetCapturedStdout();
}

}  // namespace
