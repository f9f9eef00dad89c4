#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "battle/battle_controller.hpp"
#include "battle/battle_records.hpp"
#include "battle/battle_scene.hpp"
#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "menus/party.hpp"
#include "render/frame_renderer.hpp"
#include "render/hud_resources.hpp"
#include "self_test/self_test.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/step_engine.hpp"
#include "self_test/walk_vessin.hpp"
#include "self_test/walkthrough.hpp"
#include "session/session.hpp"
#include "settings/pad_bits.hpp"
#include "support/battle_scene_fixture.hpp"
#include "support/expect_error.hpp"
#include "support/room_builder.hpp"
#include "support/session_fixture.hpp"
#include "support/smoke_recorder.hpp"
#include "world/resume_record.hpp"
#include "world/walker.hpp"

namespace {

using test_support::SmokeRecorder;

const StepRow& vessin_row(std::int32_t number) {
    return smoke_vessin_table().rows[static_cast<std::size_t>(number - 1)];
}

// Jorvo's status page: the fixture, the menu opened on the status page, and
// the page's hit points against the guest's word of the progress block.
TEST(SmokeWalkVessin, JorvoStatusOpensTheGuestsPage) {
    for (const double shown : {180.0, 179.0}) {
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r), true};
        r.answers = {5.0, 2.0, 180.0, shown};  // menu state, page, guest A's hit points, the page's
        const auto play = [&] { run_step_row(run, vessin_row(13)); };
        if (shown == 180.0)
            play();
        else
            EXPECT_TRUE(test_support::raises<std::runtime_error>(play, "Jorvo status"));
        const std::vector<std::string> expected = {
            "procedure Jorvo status fixture",
            "key 109",
            "frame 'jorvo-party.bmp' 0 none",
            "menu cursor 3",
            "key 13",
            "key 1073741906",
        };
        EXPECT_EQ(r.log, expected);
    }
}

// Bruk pays on the first visit only: both visits must find the money 1,000
// above the note, and the line prints the note.
TEST(SmokeWalkVessin, BruksRewardIsCheckedOnBothVisits) {
    const std::span<const StepRow> rows = smoke_vessin_table().rows.subspan(20);
    SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r)};
    r.answers = {4000.0, 29.0, 5000.0, 1.0, 29.0, 5000.0, 1.0, 5000.0, 29.0};
    run_step_rows(run, rows);
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "gate 2812 17505"), 2);
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "import checkpoint"), 2);
    EXPECT_EQ(r.lines, std::vector<std::string>{"Bruk payment 4000 5000 29"});

    SmokeRecorder twice;
    SmokeRun paid_twice{test_support::recorder_ops(twice)};
    twice.answers = {4000.0, 29.0, 5000.0, 1.0, 29.0, 6000.0};
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { run_step_rows(paid_twice, rows); },
                                                         "Veloria reward or repeat"));
}

// A courtyard whose east half is region 24: defender 1442's circle at the
// origin, radius 10, so its stands lie 8 away.
test_support::WalkRoomBuilder fort_courtyard() {
    test_support::WalkRoomBuilder b;
    b.room_id(18175).arrival({0, 0, -18});
    b.square_floor(4, -20, 20, 20, 0, 24);
    b.square_floor(-20, -20, 20, 20, 0, 1);
    return b;
}

float stand_angle(std::int32_t i) {
    return static_cast<float>(i) * 0.19634955f;
}

TEST(SmokeWalkVessin, DefenderStandIsTheFirstOnRegion24) {
    struct Case {
        const char* what;
        bool other_circle;  // defender 1439 covers the first region-24 stand
        std::int32_t stand;
    };
    for (const Case& c : {Case{"first east stand", false, 3}, Case{"the next one", true, 4}}) {
        test_support::WalkRoomBuilder b = fort_courtyard();
        if (c.other_circle)
            b.trigger_circle({8 * std::sin(stand_angle(3)), 0, 8 * std::cos(stand_angle(3))}, 0.5f, 1439);
        b.trigger_circle({0, 0, 0}, 10, 1442);
        Walker walker(b.room());
        ASSERT_TRUE(smoke_defender_stand(walker, b.room(), 1442)) << c.what;
        EXPECT_EQ(walker.x, 8 * std::sin(stand_angle(c.stand))) << c.what;
        EXPECT_EQ(walker.z, 8 * std::cos(stand_angle(c.stand))) << c.what;
        EXPECT_EQ(find_trigger(walker, b.room()), 1442) << c.what;
        EXPECT_EQ(floor_region_at(walker), 24) << c.what;
    }
}

TEST(SmokeWalkVessin, DefenderStandFailsWithoutRegion24OrCircle) {
    test_support::WalkRoomBuilder b;
    b.room_id(18175).arrival({0, 0, -18}).square_floor(-20, -20, 20, 20, 0, 1);
    b.trigger_circle({0, 0, 0}, 10, 1442);
    Walker walker(b.room());
    const Walker before = walker;
    EXPECT_FALSE(smoke_defender_stand(walker, b.room(), 1442));
    EXPECT_EQ(walker, before);
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { smoke_defender_stand(walker, b.room(), 1443); }, "Missing defender"));
}

// Keys reach the battle as the session's handler passes them: default keys
// as pad bits.
SmokeOps brann_battle_keys(BattleScene& scene) {
    SmokeOps ops;
    ops.press_key = [&scene](std::int32_t key) {
        const std::uint16_t bits = key == smoke_key::enter   ? pad::confirm
                                   : key == smoke_key::z     ? pad::cancel
                                   : key == smoke_key::up    ? pad::up
                                   : key == smoke_key::down  ? pad::down
                                   : key == smoke_key::right ? pad::right
                                                             : 0;
        if (bits != 0) battle_input(scene, bits);
    };
    return ops;
}

// The guest's menu counts the kits the leader and the second member queued;
// each z hands one pilot and its kit back.
TEST(SmokeWalkVessin, BrannReservedStockOnAThreePilotBattle) {
    field::BattleSetup setup = test_support::party_setup();
    setup.repair_kits = 5;
    setup.leader.hp = setup.leader_max_hp / 2;
    setup.member2.hp = setup.member2_max_hp / 2;
    BattleScene scene;
    reset_battle_scene(scene, setup, battle_start_seed, false);
    const SmokeOps ops = brann_battle_keys(scene);
    EXPECT_NO_THROW(smoke_brann_reserved_stock(ops, scene, setup));
    EXPECT_EQ(scene.pilot, 0);
    EXPECT_EQ(kits_left(scene, 0), 5);

    // A set-up that owned one kit more than the battle holds: the guest's
    // count is off first.
    BattleScene short_scene;
    reset_battle_scene(short_scene, setup, battle_start_seed, false);
    field::BattleSetup claimed = setup;
    claimed.repair_kits = 6;
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { smoke_brann_reserved_stock(brann_battle_keys(short_scene), short_scene, claimed); },
        "Jorvo reserved stock"));
}

// The leader and Drusk against the test data's Drone and Walker, with
// `kits` Repair Kits and the pilots' hit points given.
field::BattleSetup defender_setup(std::int32_t leader, std::int32_t drusk, std::int32_t kits) {
    field::BattleSetup setup = test_support::party_setup();
    setup.guest.id = 0xFFFF;
    setup.repair_kits = kits;
    setup.leader.hp = leader;
    setup.member2.hp = drusk;
    return setup;
}

// A defender battle that stops when its first turn is over.
struct FirstTurnOver {};

std::vector<std::int32_t> defender_first_turn(const field::BattleSetup& setup) {
    BattleScene scene;
    reset_battle_scene(scene, setup, battle_start_seed, false);
    std::vector<std::int32_t> keys;
    SmokeOps ops = brann_battle_keys(scene);
    ops.press_key = [&, pass = ops.press_key](std::int32_t key) {
        if (scene.phase == 4) throw FirstTurnOver{};
        keys.push_back(key);
        pass(key);
    };
    try {
        smoke_defender_battle(ops, scene, 1442);
        ADD_FAILURE() << "the battle ended in its first turn";
    } catch (const FirstTurnOver&) {
    }
    return keys;
}

// The first try of a turn mends the weaker pilot when its hit points are
// 1 to 144 and a kit is left; any other try attacks.
TEST(SmokeWalkVessin, DefenderBattleMendsTheWeakerFrom1To144) {
    using namespace smoke_key;
    const std::vector<std::int32_t> attack = {enter, up, enter, enter};
    const std::vector<std::int32_t> mend = {up, enter, enter, enter};
    const std::vector<std::int32_t> mend_drusk = {up, enter, enter, right, enter};
    struct Case {
        const char* name;
        std::int32_t leader;
        std::int32_t drusk;
        std::int32_t kits;
        std::vector<std::int32_t> first;
    };
    const Case cases[] = {
        {"the leader at 100", 100, 190, 1, mend},
        {"the leader at 144", 144, 190, 1, mend},
        {"the leader at 145", 145, 190, 1, attack},
        {"the leader at 100, no kit", 100, 190, 0, attack},
        {"Drusk weaker than a hurt leader", 120, 60, 1, mend_drusk},
        {"Drusk at 1", 190, 1, 1, mend_drusk},
        {"both even", 100, 100, 1, mend},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> expected = c.first;
        expected.insert(expected.end(), attack.begin(), attack.end());
        EXPECT_EQ(defender_first_turn(defender_setup(c.leader, c.drusk, c.kits)), expected);
    }
}

TEST(SmokeWalkVessin, DefenderBattleFailures) {
    // Keys that reach no pilot leave the orders unmade.
    const field::BattleSetup setup = defender_setup(190, 190, 1);
    BattleScene idle;
    reset_battle_scene(idle, setup, battle_start_seed, false);
    SmokeOps deaf;
    deaf.press_key = [](std::int32_t) {};
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { smoke_defender_battle(deaf, idle, 1442); },
                                                         "Defender orders"));

    // A party at 1 hit point without kits goes down, and the text names
    // the defender.
    BattleScene doomed;
    reset_battle_scene(doomed, defender_setup(1, 1, 0), battle_start_seed, false);
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { smoke_defender_battle(brann_battle_keys(doomed), doomed, 1439); }, "Defender defeat 1439"));
}

// The fort's procedures on a live session, in a courtyard built in memory.
class WalkVessinProcedures : public test_support::OnSessionDisc {
  protected:
    test_support::SessionFixture fixture;

    // Stage 24 with the three-slot party, both pilots at level 5 and full
    // health, `kits` Repair Kits listed.
    SmokeContext& open(std::uint8_t kits) {
        test_support::WalkRoomBuilder builder = fort_courtyard();
        builder.trigger_circle({0, 0, 0}, 10, 1442);
        return open(kits, builder);
    }

    SmokeContext& open(std::uint8_t kits, test_support::WalkRoomBuilder& builder) {
        Session& s = fixture.open(fixture.start(disc_archive()), builder.room());
        live = std::make_unique<SmokeContext>(s);
        ProgressBlock& p = live->events.progress;
        p.stage = 24;
        p.party_mode = 2;
        p.member2.level = 5;
        live->events.leader_level = 5;
        live->frame.inventory.counts[852] = kits;
        live->frame.inventory.counts[858] = 2;
        sync_inventory_list(live->camp);
        p.leader_hp = static_cast<std::uint16_t>(slot_max_hp(live->camp, 0));
        p.member2.hp = static_cast<std::uint16_t>(slot_max_hp(live->camp, 1));
        return *live;
    }

    std::unique_ptr<SmokeContext> live;
};

// A member below its maximum gets one Repair Kit through the item menu, on
// itself and not on the other; a member at full is left alone, keys and all.
TEST_F(WalkVessinProcedures, KitRepairMendsTheMemberItIsFor) {
    struct Case {
        const char* name;
        std::int32_t member;
        std::int32_t leader_short;
        std::int32_t drusk_short;
        std::uint8_t kits;
        std::int32_t top_cursor;
        const char* error;
    };
    const Case cases[] = {
        {"leader hurt", 0, 40, 0, 3, 0, nullptr},
        {"Drusk hurt", 1, 0, 40, 3, 0, nullptr},
        {"Drusk hurt, the leader too", 1, 40, 40, 3, 0, nullptr},
        {"leader at full", 0, 0, 40, 3, 0, nullptr},
        {"Drusk at full, no kits", 1, 40, 0, 0, 0, nullptr},
        {"Drusk hurt, no kits", 1, 0, 40, 0, 0, "Vessin kit shortage"},
        {"Drusk down: the kit does not take", 1, 0, -1, 3, 0, "Vessin repair"},
        {"the menu opens on the status page", 0, 40, 0, 3, 3, "Vessin inventory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmokeContext& context = open(c.kits);
        ProgressBlock& p = context.events.progress;
        const std::int32_t leader_max = slot_max_hp(context.camp, 0);
        const std::int32_t drusk_max = slot_max_hp(context.camp, 1);
        p.leader_hp = static_cast<std::uint16_t>(leader_max - c.leader_short);
        p.member2.hp = static_cast<std::uint16_t>(c.drusk_short < 0 ? 0 : drusk_max - c.drusk_short);
        context.camp.top_cursor = c.top_cursor;
        const auto play = [&] { smoke_vessin_kit_repair(context, c.member); };
        if (c.error != nullptr) {
            EXPECT_TRUE(test_support::raises<std::runtime_error>(play, c.error));
            continue;
        }
        const std::int32_t short_of = c.member == 0 ? c.leader_short : c.drusk_short;
        play();
        EXPECT_EQ(context.frame.inventory.counts[852], short_of > 0 ? c.kits - 1 : c.kits);
        EXPECT_EQ(context.frame.inventory.counts[858], 2);
        EXPECT_EQ(slot_hp(context.camp, c.member), c.member == 0 ? leader_max : drusk_max);
        const std::int32_t other = 1 - c.member;
        EXPECT_EQ(slot_hp(context.camp, other),
                  other == 0 ? leader_max - c.leader_short : drusk_max - c.drusk_short);
        EXPECT_EQ(context.camp.state, 0);
    }
}

// Row 7's starting point: the levels first, so both pilots' hit points are
// the maxima of level 8; the old leader level is kept for the roll-back.
TEST_F(WalkVessinProcedures, DefenderFixtureFillsHitPointsAtLevel8) {
    SmokeContext& context = open(5);
    context.events.leader_level = 3;
    context.events.progress.member2.level = 2;
    const std::int32_t leader_before = slot_max_hp(context.camp, 0);
    const std::int32_t drusk_before = slot_max_hp(context.camp, 1);
    run_smoke_procedure(context, smoke_vessin_fixture_procedure);

    EXPECT_EQ(context.vessin_leader_level, 3);
    EXPECT_EQ(context.events.leader_level, 8);
    const ProgressBlock& p = context.events.progress;
    EXPECT_EQ(p.member2.level, 8);
    EXPECT_EQ(context.frame.inventory.counts[852], 24);
    EXPECT_EQ(p.leader_hp, leader_max_hp(context.camp));
    EXPECT_EQ(p.member2.hp, slot_max_hp(context.camp, 1));
    EXPECT_GT(p.leader_hp, leader_before);
    EXPECT_GT(p.member2.hp, drusk_before);
}

// Jorvo's status fixture is put back whole: the progress and the inventory
// of the moment before it, the item list rebuilt from them and the menu's
// cursors at 0.
TEST_F(WalkVessinProcedures, GuestFixtureIsPutBackWhole) {
    SmokeContext& context = open(8);
    ProgressBlock& p = context.events.progress;
    p.stage = 28;
    p.leader_hp = 1;
    p.member2.hp = 1;
    p.guest_a = {90, 400, 8};
    const ResumeRecord before = fresh_record(context);

    run_smoke_procedure(context, smoke_jorvo_fixture_procedure);
    ProgressBlock shown = before.progress;
    shown.stage = 26;
    shown.leader_hp = 0;
    shown.member2.hp = 0;
    EXPECT_EQ(progress_bytes(p), progress_bytes(shown));

    // What the status page and the repair leave behind.
    p.guest_a.hp = 200;
    context.frame.inventory.counts[852] = 0;
    sync_inventory_list(context.camp);
    ASSERT_EQ(std::ranges::find(context.camp.items, 852u), context.camp.items.end());
    context.camp.slot_cursor = 2;
    context.camp.item_cursor = 1;

    run_smoke_procedure(context, smoke_guest_restore_procedure);
    EXPECT_TRUE(resume_equal(fresh_record(context), before));
    EXPECT_EQ(context.frame.inventory.counts[852], 8);
    EXPECT_NE(std::ranges::find(context.camp.items, 852u), context.camp.items.end());
    EXPECT_EQ(context.camp.slot_cursor, 0);
    EXPECT_EQ(context.camp.item_cursor, 0);
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { run_smoke_procedure(context, smoke_guest_restore_procedure); }, "Guest fixture leaked"));
}

// Rows 13 to 16 on a live session: the status page opened on Jorvo, whose
// hit points must be guest triple A's word at byte 24 (not its experience at
// 26, nor the next guest's at 30); one kit fills him up from the item list;
// the line; and the moment before the fixture back.
TEST_F(WalkVessinProcedures, JorvoStatusAndRepairOnGuestTripleA) {
    SmokeContext& context = open(8);
    ProgressBlock& p = context.events.progress;
    p.stage = 28;
    p.leader_hp = 1;
    p.member2.hp = 1;
    p.guest_a = {0, 400, 8};
    p.guest_b = {77, 500, 8};
    const std::int32_t full = slot_max_hp(context.camp, 2);
    ASSERT_GT(full, 440);
    const std::int32_t hurt = full - 40;
    p.guest_a.hp = static_cast<std::uint16_t>(hurt);
    const ResumeRecord before = fresh_record(context);
    std::vector<std::string> lines;
    context.run.ops.write_line = [&lines](std::string_view line) { lines.emplace_back(line); };

    run_step_row(context.run, vessin_row(13));
    EXPECT_EQ(slot_hp(context.camp, 2), hurt);
    run_step_row(context.run, vessin_row(14));
    EXPECT_EQ(p.guest_a.hp, full);
    EXPECT_EQ(context.camp.state, 0);
    run_step_row(context.run, vessin_row(15));
    EXPECT_EQ(lines, std::vector<std::string>{fmt::format("Jorvo camp {} 7", full)});
    run_step_row(context.run, vessin_row(16));
    EXPECT_TRUE(resume_equal(fresh_record(context), before));
    EXPECT_EQ(p.guest_a.hp, hurt);
}

// Before Bruk's reward the renderer's clock is noted and its field HUD moved
// out whole, to come back in the roll-back; the renderer has none left.
TEST_F(WalkVessinProcedures, RewardSetsTheFieldHudAside) {
    SmokeContext& context = open(3);
    context.frame.animation_clock = 4321.25;
    context.frame.field_hud = std::make_unique<HudResources>();
    const HudResources* hud = context.frame.field_hud.get();
    run_smoke_procedure(context, smoke_vessin_set_aside_procedure);
    EXPECT_EQ(context.vessin_animation_clock, 4321.25);
    EXPECT_EQ(context.vessin_field_hud.get(), hud);
    EXPECT_FALSE(context.frame.field_hud);
}

// A beaten defender stays away in the saved game: the checkpoint's room is
// loaded apart from the session at marker 3064 with the saved stage-24
// points, and must lack the circle and keep the session's count.
TEST_F(WalkVessinProcedures, DefenderPersistenceLoadsTheCheckpointsRoom) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> reloaded;  // the circles of the reloaded room
        bool standing_in_circle;              // the walker still in 1442's circle
        const char* error;
    };
    const Case cases[] = {
        {"gone", {1439, 1440, 1441, 1443}, false, nullptr},
        {"back", {1439, 1440, 1441, 1442, 1443}, false, "Defender respawn"},
        {"back in another's place", {1439, 1440, 1441, 1442}, false, "Defender respawn"},
        {"another gone too", {1439, 1440, 1441}, false, "Defender respawn"},
        {"still underfoot", {1439, 1440, 1441, 1443}, true, "Vessin defender persistence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmokeContext& context = open(3);
        // The session's courtyard after the battle: 1442's circle gone, or
        // still under the walker.
        context.room.trigger_circles.clear();
        for (const std::uint32_t id : {1439u, 1440u, 1441u, 1443u})
            context.room.trigger_circles.push_back(
                {-15, 0, -15 + 5.0f * static_cast<float>(id - 1439), 1, id});
        if (c.standing_in_circle) context.room.trigger_circles.push_back({0, 0, 0, 10, 1442});
        context.walker.x = 0;
        context.walker.z = 0;
        context.events.progress.stage24_points = 1;
        std::vector<std::string> loads;
        context.session.scene.load_room = [&](const std::filesystem::path&, const std::filesystem::path&,
                                              field::Arrival at, bool passed, std::uint32_t points,
                                              std::uint32_t variant, std::uint32_t stage, bool last) {
            loads.push_back(fmt::format("{} {} {} {} {} {} {}", at.room, at.marker, passed, points, variant,
                                        stage, last));
            test_support::WalkRoomBuilder b = fort_courtyard();
            for (const std::uint32_t id : c.reloaded) b.trigger_circle({-15, 0, 0}, 1, id);
            return b.room();
        };
        const auto play = [&] { smoke_defender_persistence(context, 1442); };
        if (c.error != nullptr) {
            EXPECT_TRUE(test_support::raises<std::runtime_error>(play, c.error));
            continue;
        }
        play();
        EXPECT_EQ(loads, std::vector<std::string>{"18175 3064 true 1 0 0 false"});
        EXPECT_EQ(context.room.trigger_circles.size(), 4u);
    }
}

// The five defenders over a stand-in story: a contact starts the battle of
// the circle underfoot against two enemies at 1 hit point, z before the
// first command calls it off, and Enter after a victory settles it (the
// point's bit set, its circle gone). The checkpoint's room is the session's.
class VessinDefenderLoop : public WalkVessinProcedures {
  protected:
    std::vector<std::string> story;

    SmokeContext& open_courtyard() {
        test_support::WalkRoomBuilder builder = fort_courtyard();
        for (const std::uint32_t id : smoke_defender_order)
            builder.trigger_circle({12, 0, 6.0f * static_cast<float>(static_cast<std::int32_t>(id) - 1441)},
                                   2, id);
        SmokeContext& c = open(3, builder);
        c.battle_setup.mode = 20;
        c.session.scene.load_room = [&c](const std::filesystem::path&, const std::filesystem::path&,
                                         field::Arrival, bool, std::uint32_t, std::uint32_t, std::uint32_t,
                                         bool) { return c.room; };
        SmokeOps& ops = c.run.ops;
        ops.frame_step = [this, &c](std::string_view shot, float, FrameRecord) {
            if (!shot.empty()) story.push_back(fmt::format("shot {}", shot));
            const std::vector<BattleAction>& actions = c.battle.turn_result.actions;
            if (shot == "jorvo-strike.bmp" && c.battle.action_index < actions.size()) {
                const BattleAction& a = actions[c.battle.action_index];
                strike = fmt::format("actor {} target {} counter {}", a.actor, a.target, a.counter);
                strike_clock = c.battle.clock;
            }
        };
        ops.run_story_triggers = [this, &c] {
            const std::int32_t point = find_trigger(c.walker, c.room) + point_shift;
            story.push_back(fmt::format("contact {}", point));
            if (contact_runs && !contact_runs(contacts++)) return false;
            field::BattleSetup setup = defender_setup(190, 190, 1);
            setup.enemy_units[1].hp = 1;
            setup.enemy_units[2].hp = 1;
            reset_battle_scene(c.battle, setup, battle_start_seed, false);
            c.session.values.stage24_point = point;
            EventRecord request;
            request.is_battle = true;
            request.battle_scene = &c.battle;
            c.events.queue.push_back(request);
            return true;
        };
        const SmokeOps keys = brann_battle_keys(c.battle);
        ops.press_key = [this, &c, keys](std::int32_t key) {
            std::int32_t& point = c.session.values.stage24_point;
            if (c.events.queue.empty()) {
                story.push_back(fmt::format("key {} outside a battle", key));
            } else if (!c.events.queue.front().is_battle) {
                // Brann's pages: the last one hands the battle stage 26.
                c.events.queue.pop_front();
                if (c.events.queue.front().is_battle) c.events.progress.stage = 26;
            } else if (c.session.values.courtyard_battle && key == smoke_key::enter && battle_won(c.battle)) {
                story.push_back("won Brann");
                c.events.queue.clear();
                c.session.values.courtyard_battle = false;
                c.events.progress.stage = 28;
                c.events.progress.guest_a = {120, 340, 8};
            } else if (point != 0 && key == smoke_key::z && c.battle.phase == 0 && c.battle.pilot == 0) {
                story.push_back(fmt::format("cancel {}", point));
                c.events.queue.clear();
                point = 0;
                if (after_cancel) after_cancel(c);
            } else if (key == smoke_key::enter && battle_won(c.battle)) {
                story.push_back(fmt::format("won {}", point));
                c.events.progress.stage24_points |= static_cast<std::uint16_t>(1u << (point - 1439));
                std::erase_if(c.room.trigger_circles, [&](const field::TriggerCircle& t) {
                    return static_cast<std::int32_t>(t.id) == point;
                });
                c.events.queue.clear();
                if (point == 1441 && brann_pages > 0) start_brann(c);
                point = 0;
            } else {
                keys.press_key(key);
            }
        };
        ops.write_line = [this](std::string_view line) { lines.emplace_back(line); };
        return c;
    }

    std::vector<std::string> lines;
    std::int32_t brann_pages = 0;  // after the last defender, the Brann battle with these pages
    std::string strike;            // the action the strike's picture shows
    float strike_clock = 0;

    // The courtyard battle: Brann's pages over it, then the leader, Drusk and
    // Jorvo with five Repair Kits against the Walker alone, in enemy slot 2.
    void start_brann(SmokeContext& c) {
        field::BattleSetup setup = test_support::party_setup({0xFFFF, 0xFFFF, 2, 0xFFFF, 0xFFFF});
        setup.repair_kits = 5;
        setup.leader.hp = setup.leader_max_hp / 2;
        setup.member2.hp = setup.member2_max_hp / 2;
        reset_battle_scene(c.battle, setup, battle_start_seed, false);
        // What the requirements read of the last set-up.
        setup.mode = 20;
        setup.enemy_units[2].id = 168;
        setup.guest.id = 8;
        setup.guest_parts[0] = 11;
        setup.weapons[14].item = 536;
        setup.weapons[15].item = 508;
        c.battle_setup = setup;
        c.events.progress.stage = 25;
        c.session.values.courtyard_battle = true;
        for (std::int32_t page = 0; page < brann_pages; ++page) {
            EventRecord record;
            record.host_battle = &c.battle;
            record.message_id = 261;
            c.events.queue.push_back(record);
        }
        EventRecord request;
        request.is_battle = true;
        request.battle_scene = &c.battle;
        c.events.queue.push_back(request);
        if (brann_change) brann_change(c);
    }

    std::function<void(SmokeContext&)> brann_change;  // what a case changes of the Brann battle
    // What a case changes of the contacts and the cancel.
    std::function<bool(std::int32_t contact)> contact_runs;  // by the contact's number from 0
    std::int32_t contacts = 0;
    std::int32_t point_shift = 0;  // the point the contact's battle is for, off the circle's
    std::function<void(SmokeContext&)> after_cancel;
};

// The defenders come in their fixed order, 1442 first; only 1442 is called
// off and met again; each win prints its line and is saved for good.
TEST_F(VessinDefenderLoop, FightsTheFiveInOrderAndCallsOffOnlyTheFirst) {
    SmokeContext& c = open_courtyard();
    const std::int32_t leader = c.events.progress.leader_hp;
    const std::int32_t drusk = c.events.progress.member2.hp;
    smoke_vessin_defenders(c);

    EXPECT_EQ(story, (std::vector<std::string>{"contact 1442", "cancel 1442", "contact 1442", "won 1442",
                                               "contact 1439", "won 1439", "contact 1443", "won 1443",
                                               "contact 1440", "won 1440", "contact 1441", "won 1441"}));
    const std::string hp = fmt::format("{} {} 200", leader, drusk);
    EXPECT_EQ(lines, (std::vector<std::string>{"Defender 1442 terrain 20", "Vessin win 1442 8 " + hp,
                                               "Defender 1439 terrain 20", "Vessin win 1439 9 " + hp,
                                               "Defender 1443 terrain 20", "Vessin win 1443 25 " + hp,
                                               "Defender 1440 terrain 20", "Vessin win 1440 27 " + hp,
                                               "Defender 1441 terrain 20", "Vessin win 1441 31 " + hp}));
    EXPECT_TRUE(c.room.trigger_circles.empty());
    EXPECT_EQ(c.events.progress.stage24_points, 31);
}

// The last defender starts the Brann battle: six pages over it, then the
// guest's command shot in the first turn and its strike on slot 2 taken once,
// and the line of Jorvo's hit points, experience and the money.
TEST_F(VessinDefenderLoop, TheLastDefenderLeadsIntoTheBrannBattle) {
    SmokeContext& c = open_courtyard();
    c.run.shots = true;
    brann_pages = 6;
    smoke_vessin_defenders(c);

    const auto won_1441 = std::ranges::find(story, "won 1441");
    ASSERT_NE(won_1441, story.end());
    std::vector<std::string> brann(won_1441 + 1, story.end());
    std::erase(brann, "shot jorvo-command.bmp");
    EXPECT_EQ(brann, (std::vector<std::string>{"shot brann-intro.bmp", "shot brann-intro.bmp",
                                               "shot brann-intro.bmp", "shot brann-intro.bmp",
                                               "shot brann-intro.bmp", "shot brann-intro.bmp",
                                               "shot jorvo-strike.bmp", "won Brann"}));
    EXPECT_NE(std::ranges::find(story, "shot jorvo-command.bmp"), story.end());
    // The strike is pictured the first time its clock reaches 0.7 s.
    EXPECT_EQ(strike, "actor 2 target 8 counter 0");
    EXPECT_GE(strike_clock, 0.7f);
    EXPECT_LT(strike_clock, 0.8f);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Brann victory 120 340 200");
    EXPECT_EQ(c.events.progress.stage, 28);
}

// Five pages are one short of the six the battle opens with.
TEST_F(VessinDefenderLoop, FivePagesOverTheBrannBattleFail) {
    SmokeContext& c = open_courtyard();
    brann_pages = 5;
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { smoke_vessin_defenders(c); }, "Brann stage"));
}

// The Brann battle must be the one the fort stages: each of its values off
// fails the recruitment check, and a page of another message the intro.
TEST_F(VessinDefenderLoop, TheBrannBattleIsCheckedBeforeItsPages) {
    struct Case {
        const char* name;
        std::function<void(SmokeContext&)> change;
        const char* error;
    };
    const Case cases[] = {
        {"stage 24", [](SmokeContext& c) { c.events.progress.stage = 24; }, "Jorvo recruitment"},
        {"mode 0", [](SmokeContext& c) { c.battle_setup.mode = 0; }, "Jorvo recruitment"},
        {"Brann in slot 1",
         [](SmokeContext& c) {
             c.battle_setup.enemy_units[1].id = 168;
             c.battle_setup.enemy_units[2].id = 2;
         },
         "Jorvo recruitment"},
        {"another guest", [](SmokeContext& c) { c.battle_setup.guest.id = 7; }, "Jorvo recruitment"},
        {"another stat word", [](SmokeContext& c) { c.battle_setup.guest_parts[0] = 12; },
         "Jorvo recruitment"},
        {"the weapons swapped",
         [](SmokeContext& c) {
             c.battle_setup.weapons[14].item = 508;
             c.battle_setup.weapons[15].item = 536;
         },
         "Jorvo recruitment"},
        {"another page", [](SmokeContext& c) { c.events.queue[3].message_id = 262; }, "Brann intro"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        story.clear();
        SmokeContext& c = open_courtyard();
        brann_pages = 6;
        brann_change = k.change;
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { smoke_vessin_defenders(c); }, k.error));
        EXPECT_EQ(story.back(), "won 1441");
    }
}

// The first defender's contact and its cancel: a contact that runs no scene
// or a battle for another point fails the contact; a cancel that leaves the
// battle, its point or a beaten mark, or loses a circle, fails the cancel;
// a second contact that runs nothing fails the retry.
TEST_F(VessinDefenderLoop, TheFirstContactAndItsCancelAreChecked) {
    struct Case {
        const char* name;
        std::function<bool(std::int32_t)> runs;
        std::int32_t shift;
        std::function<void(SmokeContext&)> after_cancel;
        const char* error;
    };
    const auto always = [](std::int32_t) { return true; };
    const auto nothing = [](SmokeContext&) {};
    const Case cases[] = {
        {"no scene", [](std::int32_t) { return false; }, 0, nothing, "Defender contact"},
        {"another point's battle", always, 1, nothing, "Defender contact"},
        {"the battle still queued", always, 0,
         [](SmokeContext& c) {
             EventRecord request;
             request.is_battle = true;
             request.battle_scene = &c.battle;
             c.events.queue.push_back(request);
         },
         "Defender cancel"},
        {"the point kept", always, 0, [](SmokeContext& c) { c.session.values.stage24_point = 1442; },
         "Defender cancel"},
        {"marked beaten", always, 0, [](SmokeContext& c) { c.events.progress.stage24_points = 8; },
         "Defender cancel"},
        {"a circle lost", always, 0, [](SmokeContext& c) { c.room.trigger_circles.pop_back(); },
         "Defender cancel"},
        {"no scene again", [](std::int32_t n) { return n == 0; }, 0, nothing, "Defender retry"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        story.clear();
        contacts = 0;
        SmokeContext& c = open_courtyard();
        contact_runs = k.runs;
        point_shift = k.shift;
        after_cancel = k.after_cancel;
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { smoke_vessin_defenders(c); }, k.error));
    }
}

}  // namespace
