#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle_scene.hpp"
#include "field/field_scene.hpp"
#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "menus/party.hpp"
#include "self_test/arena_battles.hpp"
#include "self_test/smoke_context.hpp"
#include "session/battle_start.hpp"
#include "session/session.hpp"
#include "story/story_steps.hpp"
#include "support/battle_data.hpp"
#include "support/battle_hud_fixture.hpp"
#include "support/battle_scene_fixture.hpp"
#include "support/room_builder.hpp"
#include "support/session_fixture.hpp"
#include "support/story_file_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc_suite.hpp"
#include "world/walker.hpp"

namespace {

// Per battle: its group, the modes the set-up may and may not have, and the
// result label and picture name for guest ids 0, 1 and 2.
struct ArenaCase {
    std::int32_t battle;
    ArenaGroup group;
    std::vector<std::int32_t> modes;
    std::int32_t wrong_mode;
    std::array<const char*, 3> labels;
    std::array<const char*, 3> shots;
};

const std::vector<ArenaCase> arena_cases = {
    {1321,
     ArenaGroup::mine,
     {1, 11, 48},
     13,
     {"Mine win ", "Mine win ", "Harrowick win "},
     {"mine-1321.bmp", "mine-1321.bmp", "harrowick-battle.bmp"}},
    {1329,
     ArenaGroup::mine,
     {1, 11, 48},
     0,
     {"Mine win ", "Mine win ", "Harrowick win "},
     {"mine-1329.bmp", "mine-1329.bmp", "harrowick-battle.bmp"}},
    {1330,
     ArenaGroup::pirate,
     {13},
     1,
     {"Pirate win ", "Lissel win ", "Harrowick win "},
     {"pirate-1330.bmp", "lissel-battle.bmp", "harrowick-battle.bmp"}},
    {1335,
     ArenaGroup::brakka,
     {12},
     13,
     {"Brakka win ", "Brakka win ", "Brakka win "},
     {"brakka-battle.bmp", "brakka-battle.bmp", "brakka-battle.bmp"}},
    {1336,
     ArenaGroup::pirate,
     {13},
     14,
     {"Pirate win ", "Lissel win ", "Harrowick win "},
     {"pirate-1336.bmp", "lissel-battle.bmp", "harrowick-battle.bmp"}},
    {1337,
     ArenaGroup::onkara,
     {16},
     0,
     {"Ravine win ", "Ravine win ", "Ravine win "},
     {"ravine-fight-1337.bmp", "ravine-fight-1337.bmp", "ravine-fight-1337.bmp"}},
    {1338,
     ArenaGroup::ravine,
     {0},
     16,
     {"Ravine win ", "Ravine win ", "Ravine win "},
     {"ravine-fight-1338.bmp", "ravine-fight-1338.bmp", "ravine-fight-1338.bmp"}},
    {1352,
     ArenaGroup::pirate,
     {14},
     13,
     {"Pirate win ", "Lissel win ", "Harrowick win "},
     {"pirate-1352.bmp", "lissel-battle.bmp", "harrowick-battle.bmp"}},
    {1355,
     ArenaGroup::pirate,
     {13, 1},
     14,
     {"Pirate win ", "Lissel win ", "Harrowick win "},
     {"pirate-1355.bmp", "lissel-battle.bmp", "harrowick-battle.bmp"}},
    {1358,
     ArenaGroup::pirate,
     {13},
     1,
     {"Pirate win ", "Lissel win ", "Harrowick win "},
     {"pirate-1358.bmp", "lissel-battle.bmp", "harrowick-battle.bmp"}},
    {1462,
     ArenaGroup::dn10,
     {21},
     13,
     {"DN10 win ", "Lissel win ", "Harrowick win "},
     {"dn10-1462.bmp", "lissel-battle.bmp", "harrowick-battle.bmp"}},
    {1503,
     ArenaGroup::kesh,
     {22},
     21,
     {"Kesh settlement ", "Kesh settlement ", "Kesh settlement "},
     {"kesh-1503.bmp", "kesh-1503.bmp", "kesh-1503.bmp"}},
    {1525,
     ArenaGroup::siege,
     {0},
     42,
     {"Siege win ", "Siege win ", "Siege win "},
     {"siege-1525.bmp", "siege-1525.bmp", "siege-1525.bmp"}},
    {1764,
     ArenaGroup::dn24,
     {42},
     21,
     {"DN24 win ", "DN24 win ", "DN24 win "},
     {"dn24-1764.bmp", "dn24-1764.bmp", "dn24-1764.bmp"}},
    {1767,
     ArenaGroup::dn10,
     {21},
     42,
     {"DN10 win ", "Lissel win ", "Harrowick win "},
     {"dn10-1767.bmp", "lissel-battle.bmp", "harrowick-battle.bmp"}},
    {1768,
     ArenaGroup::dn24,
     {42},
     21,
     {"DN10 win ", "Lissel win ", "Harrowick win "},
     {"dn24-1768.bmp", "dn24-1768.bmp", "dn24-1768.bmp"}},
};

TEST(ArenaBattles, GroupsModesLabelsAndPicturesByBattle) {
    for (const ArenaCase& c : arena_cases) {
        SCOPED_TRACE(c.battle);
        EXPECT_EQ(arena_group(c.battle), c.group);
        for (const std::int32_t mode : c.modes)
            EXPECT_TRUE(arena_mode_holds(c.battle, c.group, mode)) << mode;
        EXPECT_FALSE(arena_mode_holds(c.battle, c.group, c.wrong_mode));
        for (std::uint16_t guest = 0; guest < 3; ++guest) {
            EXPECT_EQ(arena_label(c.battle, c.group, guest), c.labels[guest]) << guest;
            EXPECT_EQ(arena_shot_name(c.battle, c.group, guest), c.shots[guest]) << guest;
        }
    }
    // A guest other than 1 and 2 names the result line as a guest does but
    // leaves the picture to the battle's own name.
    struct OtherGuest {
        std::int32_t battle;
        const char* label;
        const char* shot;
    };
    for (const OtherGuest& c :
         {OtherGuest{1321, "Mine win ", "mine-1321.bmp"}, OtherGuest{1330, "Lissel win ", "pirate-1330.bmp"},
          OtherGuest{1767, "Lissel win ", "dn10-1767.bmp"}}) {
        SCOPED_TRACE(c.battle);
        EXPECT_EQ(arena_label(c.battle, arena_group(c.battle), 3), c.label);
        EXPECT_EQ(arena_shot_name(c.battle, arena_group(c.battle), 3), c.shot);
    }
    // Pirate and DN10 battles bring their own kits; all others are topped up.
    EXPECT_FALSE(arena_tops_up_kits(ArenaGroup::pirate));
    EXPECT_FALSE(arena_tops_up_kits(ArenaGroup::dn10));
    EXPECT_TRUE(arena_tops_up_kits(ArenaGroup::mine));
    EXPECT_TRUE(arena_tops_up_kits(ArenaGroup::dn24));
}

// A floor 40 units square round the origin: region `east` where x > 0, region
// `west` elsewhere, with trigger circles of radius 4 at the centre.
field::Room arena_stand_room(std::uint32_t west, std::uint32_t east, std::vector<std::uint32_t> circles,
                             float circle_height = 0) {
    test_support::WalkRoomBuilder b;
    b.room_id(17600).arrival({-10, 0, -10});
    b.square_floor(-20, -20, 0, 20, 0, west).square_floor(0, -20, 20, 20, 0, east);
    for (const std::uint32_t id : circles) b.trigger_circle({0, circle_height, 0}, 4, id);
    return b.room();
}

std::string arena_stand_error(Walker& walker, const field::Room& room, std::int32_t battle,
                              std::int32_t& point) {
    try {
        point = smoke_arena_stand(walker, room, battle);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(ArenaBattles, StandsWhereTheGroupMayEnter) {
    struct Case {
        const char* name;
        std::uint32_t west, east;
        std::vector<std::uint32_t> circles;
        float circle_height;
        std::int32_t battle;
        std::int32_t point;  // the accepted point; -1 when the step fails
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no circle of the battle", 17, 17, {1352}, 0, 1353, -1, "Missing pirate 1353"},
        {"a pirate on its own ground", 17, 17, {1353}, 0, 1353, 0, ""},
        // Point 0 lies at +z on the west half; the first east point is 1.
        {"a pirate's ground only in the east", 5, 17, {1353}, 0, 1353, 1, ""},
        {"a pirate off its ground from the 25th point", 5, 5, {1353}, 0, 1353, 24, ""},
        {"1358 anywhere", 5, 5, {1358}, 0, 1358, 0, ""},
        {"a mine off region 1", 1, 3, {1321}, 0, 1321, 1, ""},
        {"a mine on region 1 from the 25th point", 1, 1, {1321}, 0, 1321, 24, ""},
        {"Kesh only on region 26", 5, 26, {1503}, 0, 1503, 1, ""},
        {"Kesh never off region 26", 5, 5, {1503}, 0, 1503, -1, "Defender trigger 1503"},
        {"DN24 only on region 46", 1, 1, {1764}, 0, 1764, -1, "Defender trigger 1764"},
        {"another circle covers the stand", 17, 17, {1352, 1353}, 0, 1353, -1, "Defender trigger 1353"},
        // The walker settles on the floor; the circle sits too high above it
        // for the trigger test unless the battle lifts the stand.
        {"a circle above the floor", 17, 17, {1353}, 6, 1353, -1, "Defender trigger 1353"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const field::Room room = arena_stand_room(c.west, c.east, c.circles, c.circle_height);
        Walker walker(room);
        std::int32_t point = -1;
        EXPECT_EQ(arena_stand_error(walker, room, c.battle, point), c.error);
        EXPECT_EQ(point, c.point);
    }
}

// Off any floor no point holds: the circle can never be entered.
TEST(ArenaBattles, ACircleOffTheFloorCannotBeEntered) {
    test_support::WalkRoomBuilder b;
    b.room_id(17600).arrival({-10, 0, -10}).square_floor(-20, -20, 0, 20, 0, 17);
    b.trigger_circle({100, 0, 100}, 4, 1353);
    Walker walker(b.room());
    std::int32_t point = -1;
    EXPECT_EQ(arena_stand_error(walker, b.room(), 1353, point), "Defender trigger 1353");
}

// Battle 1329's circle lies 2.31 below where its floor is found from, and
// battles 1532 to 1534 look for their floor from height 0; other battles look
// from the circle's own height. The floor is found 2 at most away, so floors
// 1.995 above and below the lifted stand pin the lift to within 0.005.
TEST(ArenaBattles, SomeBattlesMoveTheStandUpOrDown) {
    struct Case {
        std::int32_t battle;
        float floor_height, circle_height;
        std::string error;
    };
    const std::vector<Case> cases = {
        {1329, 4, 0, ""},
        {1329, 4.305f, 0, ""},
        {1329, 0.315f, 0, ""},
        {1329, 12.3f, 10, ""},  // lifted from the circle's height
        {1321, 4, 0, "Defender trigger 1321"},
        {1532, 0, 4, ""},
        {1533, 0, 4, ""},
        {1534, 0, 4, ""},
        {1533, 0, -3, ""},  // put at 0, not moved by it
        {1531, 0, 4, "Defender trigger 1531"},
        {1535, 0, 4, "Defender trigger 1535"},
        {1525, 0, 4, "Defender trigger 1525"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} floor {} circle {}", c.battle, c.floor_height, c.circle_height));
        test_support::WalkRoomBuilder b;
        b.room_id(17600).arrival({-10, c.floor_height, -10});
        b.square_floor(-20, -20, 20, 20, c.floor_height, 3);
        b.trigger_circle({0, c.circle_height, 0}, 4, static_cast<std::uint32_t>(c.battle));
        Walker walker(b.room());
        std::int32_t point = -1;
        EXPECT_EQ(arena_stand_error(walker, b.room(), c.battle, point), c.error);
    }
}

class ArenaSession : public test_support::OnSessionDisc {
  protected:
    Session& open(field::Room room) {
        SessionStart start = fixture.start(disc_archive());
        start.self_test = true;
        Session& s = fixture.open(std::move(start), std::move(room));
        s.events.queue.clear();
        return s;
    }
    test_support::SessionFixture fixture;
};

// The repairs press keys only for a member below its maximum; the room then
// has no circle for the battle, which ends the step before the contact.
TEST_F(ArenaSession, RepairsOnlyWhatIsDamaged) {
    struct Case {
        const char* name;
        bool damaged;
        std::uint8_t kits;
        std::string error;
        bool presses;
    };
    const std::vector<Case> cases = {
        {"the party whole", false, 0, "Missing pirate 1353", false},
        {"the leader hurt, no kit", true, 0, "Pirate repair stock", true},
        {"the leader hurt, kits held", true, 3, "Missing pirate 1353", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(arena_stand_room(17, 17, {1352}));
        SmokeContext context(s);
        s.events.progress.party_mode = 2;
        s.events.progress.leader_hp = static_cast<std::uint16_t>(slot_max_hp(context.camp, 0));
        s.events.progress.member2.hp = static_cast<std::uint16_t>(slot_max_hp(context.camp, 1));
        s.frame.inventory.counts[852] = c.kits;
        if (c.damaged) s.events.progress.leader_hp = 1;
        sync_inventory_list(context.camp);
        std::vector<std::int32_t> keys;
        const auto press = context.run.ops.press_key;
        context.run.ops.press_key = [&](std::int32_t k) {
            keys.push_back(k);
            press(k);
        };
        std::string error;
        try {
            smoke_arena_battles(context, 1353);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(!keys.empty(), c.presses);
        if (c.presses) {
            EXPECT_EQ(keys.front(), 109);
        }
    }
}

// The guest's five mounts as a story battle with the guest lists them: slot
// indexes 14 to 18 naming 531, 480, 447, 447 and 574, then the words 0, 1, 4,
// 3 and the long word 5. Each mount fires as the guest's first weapon does.
field::BattleSetup guest_mounts_setup() {
    field::BattleSetup setup = test_support::party_setup();
    constexpr std::array<std::uint16_t, 5> mounts{531, 480, 447, 447, 574};
    const field::WeaponEntry first = setup.weapons[14];
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        setup.weapons[14 + i] = first;
        setup.weapons[14 + i].item = mounts[i];
    }
    setup.weapon_counts[2] = 5;
    setup.guest_counter_flags = {0, 1, 4, 3, 5, 0};
    return setup;
}

TEST_F(ArenaSession, TheGuestOrdersItsFifthMount) {
    struct Case {
        const char* name;
        void (*edit)(field::BattleSetup&);
        std::string error;
    };
    const std::vector<Case> cases = {
        {"the guest's loadout", [](field::BattleSetup&) {}, ""},
        {"four mounts", [](field::BattleSetup& s) { s.weapon_counts[2] = 4; }, "VK Command mounts"},
        {"another fifth mount", [](field::BattleSetup& s) { s.weapons[18].item = 447; }, "VK Command mounts"},
        {"a mount past the list", [](field::BattleSetup& s) { s.weapon_lists[2][3] = 20; },
         "invalid array<T, N> subscript"},
        {"a word out of place", [](field::BattleSetup& s) { s.guest_counter_flags[2] = 3; },
         "VK Command mounts"},
        {"the long word's high half", [](field::BattleSetup& s) { s.guest_counter_flags[5] = 1; },
         "VK Command mounts"},
        // Without the second member the guest's turn comes first, and the
        // presses meant for it finish the turn.
        {"no second member", [](field::BattleSetup& s) { s.member2.id = 0xFFFF; }, "Lissel turn"},
        // A mount the guest cannot afford leaves the weapon list open.
        {"the fifth mount too dear", [](field::BattleSetup& s) { s.weapons[18].en_cost = 255; },
         "Lissel command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(arena_stand_room(17, 17, {1352}));
        SmokeContext context(s);
        s.frame.battle_hud =
            std::make_unique<BattleHudTextures>(test_support::battle_hud_fixture(fixture.sdl()));
        s.battle_setup = guest_mounts_setup();
        c.edit(s.battle_setup);
        start_battle_scene(s);
        const BattleScene at_start = s.battle;
        EventRecord request;
        request.is_battle = true;
        request.battle_scene = &s.battle;
        s.events.queue.push_back(request);

        std::string error;
        try {
            smoke_arena_guest_commands(context);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        // Checked, the battle is back at its start for the driver.
        if (c.error.empty()) {
            EXPECT_EQ(s.battle, at_start);
        }
    }
}

// What one arena step's repairs did, on a room without the battle's circle
// (so the step ends at the contact): the error, the keys pressed and each
// member's HP afterwards.
struct RepairRun {
    std::string error;
    std::vector<std::int32_t> keys;
    std::array<std::int32_t, 3> hp{};

    std::int64_t count(std::int32_t key) const { return std::ranges::count(keys, key); }
};

// The party whole at stage `stage` with guest 1 (party mode, leader level 99,
// every member's level 99), then `hurt` applied; `kits` Repair Kits held.
RepairRun run_repairs(Session& s, std::uint16_t stage, std::uint8_t kits,
                      void (*hurt)(ProgressBlock&, const CampMenu&)) {
    RepairRun run;
    SmokeContext context(s);
    ProgressBlock& p = s.events.progress;
    p.stage = stage;
    p.party_mode = 2;
    p.guest_id = 1;
    *context.camp.leader_level = 99;
    p.member2.level = 99;
    *guest_level(p) = 99;
    p.leader_hp = static_cast<std::uint16_t>(slot_max_hp(context.camp, 0));
    p.member2.hp = static_cast<std::uint16_t>(slot_max_hp(context.camp, 1));
    *guest_hp(p) = static_cast<std::uint16_t>(slot_max_hp(context.camp, 2));
    hurt(p, context.camp);
    s.frame.inventory.counts[852] = kits;
    sync_inventory_list(context.camp);
    const auto press = context.run.ops.press_key;
    context.run.ops.press_key = [&](std::int32_t k) {
        run.keys.push_back(k);
        press(k);
    };
    try {
        smoke_arena_battles(context, 1353);
    } catch (const std::exception& e) {
        run.error = e.what();
    }
    for (std::int32_t slot = 0; slot < 3; ++slot)
        run.hp[static_cast<std::size_t>(slot)] = slot_hp(context.camp, slot);
    return run;
}

// Each member below its maximum gets Repair Kits through the camp menu, at
// most five, the page selection moved down to it; the second member is
// passed over while the guest stands in for him.
TEST_F(ArenaSession, RepairsEachMemberWithAtMostFiveKits) {
    constexpr std::int32_t whole = 0;
    struct Case {
        const char* name;
        std::uint16_t stage;
        std::uint8_t kits;
        void (*hurt)(ProgressBlock&, const CampMenu&);
        std::string error;
        std::int64_t menus_opened;  // presses of m: two a kit
        std::int64_t downs;
        std::array<std::int32_t, 3> hp;  // above 0 as is, else short of the maximum by -hp
    };
    const std::vector<Case> cases = {
        {"the second member 10 short",
         40,
         9,
         [](ProgressBlock& p, const CampMenu& m) {
             p.member2.hp = static_cast<std::uint16_t>(slot_max_hp(m, 1) - 10);
         },
         "Missing pirate 1353",
         2,
         0,
         {whole, whole, whole}},
        {"the second member hurt while the guest stands in",
         130,
         9,
         [](ProgressBlock& p, const CampMenu& m) {
             p.member2.hp = static_cast<std::uint16_t>(slot_max_hp(m, 1) - 10);
         },
         "Missing pirate 1353",
         0,
         0,
         {whole, -10, whole}},
        {"the guest hurt while it stands in",
         130,
         9,
         [](ProgressBlock& p, const CampMenu& m) {
             *guest_hp(p) = static_cast<std::uint16_t>(slot_max_hp(m, 2) - 10);
         },
         "Missing pirate 1353",
         2,
         0,
         {whole, whole, whole}},
        // Five kits bring the leader from 1 to 751 only; the guest's kit then
        // has the page selection moved down past the still hurt leader.
        {"the leader past five kits, the guest hurt",
         40,
         9,
         [](ProgressBlock& p, const CampMenu& m) {
             p.leader_hp = 1;
             *guest_hp(p) = static_cast<std::uint16_t>(slot_max_hp(m, 2) - 10);
         },
         "Missing pirate 1353",
         12,
         2,
         {751, whole, whole}},
        {"the kits run out",
         40,
         2,
         [](ProgressBlock& p, const CampMenu&) { p.leader_hp = 1; },
         "Pirate repair stock",
         5,
         0,
         {301, whole, whole}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(arena_stand_room(17, 17, {1352}));
        {
            SmokeContext probe(s);
            *probe.camp.leader_level = 99;
            ASSERT_GT(slot_max_hp(probe.camp, 0), 751);
        }
        const RepairRun run = run_repairs(s, c.stage, c.kits, c.hurt);
        EXPECT_EQ(run.error, c.error);
        EXPECT_EQ(run.count(109), c.menus_opened);
        EXPECT_EQ(run.count(0x40000051), c.downs);
        SmokeContext after(s);
        for (std::int32_t slot = 0; slot < 3; ++slot) {
            const auto i = static_cast<std::size_t>(slot);
            EXPECT_EQ(run.hp[i], c.hp[i] > 0 ? c.hp[i] : slot_max_hp(after.camp, slot) + c.hp[i]) << slot;
        }
    }
}

// Whole battles on a live session: the story starts the battle when the
// walker stands in its circle in a room of the disc and the driver fights it
// out. Battle 1321 is won against the lone drone, and the win's follow-up
// loads the room again from the disc without the circle; battle 1768 is lost
// to the vault's guards, and Kesh battle 1503 lost before its retry is won.
// The story battle disc with the event file that counts the arena room's
// battles.
void write_arena_battle_disc(const std::filesystem::path& folder) {
    std::vector<CheckTable> counted;
    for (const CheckTable& table : story_check_tables_60_156()) {
        if (table.step == "count_trigger_battle") counted.push_back(table);
    }
    test_support::DiscWriter disc = test_support::story_battle_disc();
    disc.archive.sd0_entry(17146, test_support::StoryFileBuilder(counted).file(17146));
    disc.write(folder);
}

class StoryBattle : public test_support::OnTestDisc<::testing::Test, &write_arena_battle_disc> {
  protected:
    // A resumed game in room `room_id` with `progress`, every member whole.
    SmokeContext& open(std::uint32_t room_id, ProgressBlock progress) {
        field::Room room =
            field::load_room(disc_archive(), {}, {room_id, 1}, false, 0, 0, progress.stage, false);
        ResumeRecord record;
        record.map_id = room_id;
        record.progress = progress;
        SessionStart start = fixture.start(disc_archive());
        start.record = record;
        start.self_test = true;
        Session& s = fixture.open(std::move(start), std::move(room));
        s.events.queue.clear();
        s.frame.battle_hud =
            std::make_unique<BattleHudTextures>(test_support::battle_hud_fixture(fixture.sdl()));
        context = std::make_unique<SmokeContext>(s);
        ProgressBlock& p = s.events.progress;
        p.leader_hp = static_cast<std::uint16_t>(slot_max_hp(context->camp, 0));
        p.member2.hp = static_cast<std::uint16_t>(slot_max_hp(context->camp, 1));
        context->run.ops.write_line = [this](std::string_view line) { lines.emplace_back(line); };
        const auto frame_step = context->run.ops.frame_step;
        context->run.ops.frame_step = [this, frame_step](std::string_view shot, float dt, FrameRecord shown) {
            frame_step(shot, dt, shown);
            arena_drawn = arena_drawn || context->frame.arena_room != nullptr;
        };
        return *context;
    }

    test_support::SessionFixture fixture;
    std::unique_ptr<SmokeContext> context;  // dropped before the session
    std::vector<std::string> lines;
    bool arena_drawn = false;  // a frame step left an arena room loaded
};

// A plain win settles and prints one line: the label by the guest, then the
// stage, the money with the battle's credits added, and the three members'
// HP as the settlement left them, each an unsigned 16-bit word.
TEST_F(StoryBattle, AWonBattleSettlesAndPrintsItsLine) {
    struct Case {
        const char* name;
        std::uint16_t guest;
        std::uint8_t formation;  // not 0: the second member stays out, his word as it was
        const char* label;
    };
    for (const Case& k : {Case{"no guest", 0, 0, "Mine win "}, Case{"guest 2", 2, 0, "Harrowick win "},
                          Case{"the second member out", 0, 1, "Mine win "}}) {
        SCOPED_TRACE(k.name);
        lines.clear();
        ProgressBlock progress = test_support::party_progress();
        progress.guest_id = k.guest;
        progress.formation = k.formation;
        progress.money = 5000;
        SmokeContext& c = open(test_support::mine_battle_room, progress);
        // A word past 32,767 still prints as a count.
        if (k.formation != 0) c.events.progress.member2.hp = 40000;
        ASSERT_EQ(c.room.trigger_circles.size(), 1u);

        smoke_arena_battles(c, test_support::mine_battle);

        const ProgressBlock& p = c.events.progress;
        const std::int32_t credits = c.battle_setup.credits_reward;
        EXPECT_EQ(c.battle_setup.mode, 1);
        EXPECT_GT(credits, 0);
        EXPECT_EQ(p.money, 5000 + credits);
        EXPECT_EQ(lines, std::vector<std::string>{fmt::format("{}1321 40 {} {} {} {}", k.label,
                                                              5000 + credits, p.leader_hp, p.member2.hp,
                                                              *guest_hp(c.events.progress))});
        if (k.formation != 0) {
            EXPECT_EQ(p.member2.hp, 40000);
        }
        // The battle is over and its circle gone from the room loaded again.
        EXPECT_EQ(c.story_battle, 0);
        EXPECT_TRUE(c.events.queue.empty());
        EXPECT_TRUE(c.room.trigger_circles.empty());
        EXPECT_EQ(c.room.variant, 1);
    }
}

// Battle 1768 is lost as the story has it, found waiting for its retry with
// nothing spent, and abandoned: its retry line and no win line, the request
// gone, no story battle and no arena room; the circle stays in the room.
TEST_F(StoryBattle, TheLostVaultBattleIsAbandonedAfterItsRetryCheck) {
    ProgressBlock progress = test_support::party_progress();
    progress.money = 5000;
    SmokeContext& c = open(test_support::vault_battle_room, progress);
    ASSERT_EQ(c.room.trigger_circles.size(), 1u);

    smoke_arena_battles(c, test_support::vault_battle);

    EXPECT_EQ(c.battle_setup.mode, 42);
    EXPECT_EQ(lines, std::vector<std::string>{"DN24 retry 1768 40 5000"});
    EXPECT_EQ(c.events.progress.money, 5000);
    EXPECT_EQ(c.story_battle, 0);
    EXPECT_TRUE(c.events.queue.empty());
    EXPECT_TRUE(arena_drawn);
    EXPECT_TRUE(c.frame.arena_room == nullptr);
    ASSERT_EQ(c.room.trigger_circles.size(), 1u);
    EXPECT_EQ(c.room.trigger_circles[0].id, test_support::vault_battle);
}

// A Kesh battle is lost first, as the story has it; its retry is then set up
// with one foe left on 1 HP, won at the first hit and settled on its own:
// the fixture's line with the money kept, then the settlement line with the
// battle's credits added.
TEST_F(StoryBattle, AKeshBattleIsLostThenWonOnItsRetry) {
    ProgressBlock progress = test_support::party_progress();
    progress.money = 5000;
    SmokeContext& c = open(test_support::arena_battle_room, progress);
    ASSERT_EQ(c.room.trigger_circles.size(), 1u);

    smoke_arena_battles(c, test_support::arena_battle);

    const ProgressBlock& p = c.events.progress;
    EXPECT_EQ(c.battle_setup.mode, 22);
    EXPECT_EQ(c.battle_setup.credits_reward, 500);
    EXPECT_EQ(p.money, 5500);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Kesh arena 1503 22 500 250", "Kesh retry fixture 1503 5000",
                                        fmt::format("Kesh settlement 1503 40 5500 {} {} {}", p.leader_hp,
                                                    p.member2.hp, *guest_hp(c.events.progress))}));
    EXPECT_EQ(c.story_battle, 0);
    EXPECT_TRUE(c.events.queue.empty());
    EXPECT_TRUE(c.room.trigger_circles.empty());
}

}  // namespace
