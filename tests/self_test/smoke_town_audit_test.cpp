#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "field/field_scene.hpp"
#include "menus/save_files.hpp"
#include "menus/shops.hpp"
#include "self_test/town_audit.hpp"
#include "session/session.hpp"
#include "support/event_data_writer.hpp"
#include "support/message_writer.hpp"
#include "support/room_builder.hpp"
#include "support/session_disc.hpp"
#include "support/session_fixture.hpp"
#include "support/shop_writer.hpp"
#include "support/step_outcome.hpp"
#include "support/temp_dir.hpp"
#include "world/walker.hpp"

namespace {

constexpr std::uint32_t audit_maevin_greeting = 300;

// A level floor of 100 x 100 (or `floor` wide round (50, 50)) with the arrival
// at its middle and one object 12 whose body of radius `body` stands at
// (50, 0, 60), reached within `reach` of `interaction`.
field::Room audit_room(std::uint32_t id, float body, float reach, field::Point interaction = {50, 0, 57},
                       float floor = 100) {
    test_support::WalkRoomBuilder b;
    const float low = 50 - floor / 2;
    b.room_id(id).arrival({50, 0, 50}).square_floor(low, low, low + floor, low + floor, 0);
    b.placement(12, {50, 0, 60}, body, interaction, reach);
    return b.room();
}

TEST(SmokeTownIds, OddIdsWithTwoStandInsAndOneLeftOut) {
    const std::vector<SmokeTown> towns = smoke_towns();
    EXPECT_EQ(towns.size(), 160u);
    const auto named = [&](std::int32_t id) {
        return std::ranges::find_if(towns, [&](const SmokeTown& t) { return t.named == id; });
    };
    ASSERT_NE(named(17669), towns.end());
    EXPECT_EQ(named(17669)->room, 6u);
    ASSERT_NE(named(17937), towns.end());
    EXPECT_EQ(named(17937)->room, 5u);
    EXPECT_EQ(named(17515), towns.end());
    for (std::size_t i = 0; i < towns.size(); ++i) {
        EXPECT_EQ(towns[i].named % 2, 1);
        EXPECT_TRUE(towns[i].named >= 17489 && towns[i].named <= 17943);
        if (i > 0) {
            EXPECT_GT(towns[i].named, towns[i - 1].named);
        }
    }
}

TEST(SmokeTownIds, InteractionPointsStepInwardFromTheReach) {
    struct Case {
        const char* name;
        field::Room room;
        std::string error;      // empty: placed
        float farthest = 1000;  // the walker ends no farther than this from the point
    };
    const std::vector<Case> cases{
        {"in reach on open floor", audit_room(17515, 2, 10), "", 10.001f},
        {"reach no larger than the body", audit_room(17515, 10, 10), "No interaction point for 12"},
        {"no floor round the point", audit_room(17515, 2, 10, {50, 0, 300}), "No interaction point for 12"},
        // Ten wide round the point: the full reach of 8 lies off the floor on
        // every heading, a shorter one does not.
        {"only a shorter reach on the floor", audit_room(17515, 1, 8, {50, 0, 50}, 10), "", 7.95f},
        // A hostile record's reach: the search ends instead of stepping in
        // by 0.1 for ever.
        {"an endless reach", audit_room(17515, 2, std::numeric_limits<float>::infinity()),
         "No interaction point for 12"},
        {"a reach no room is as wide as", audit_room(17515, 2, 1e9f), "No interaction point for 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walker walker(c.room);
        std::int32_t points = 0;
        const test_support::StepOutcome r =
            test_support::run_step([&] { points = smoke_town_interaction_points(c.room, walker); });
        EXPECT_EQ(r.error, c.error);
        if (!c.error.empty()) continue;
        EXPECT_EQ(points, 1);
        EXPECT_EQ(nearest_interaction(walker, c.room), &c.room.placements[0]);
        const field::Point at = c.room.placements[0].interaction_point;
        EXPECT_LE(std::hypot(walker.x - at.x, walker.z - at.z), c.farthest);
    }
}

// The hall's aisle is open floor between walls, and the table stops a run
// down it.
TEST(SmokeTownIds, QuanliRunStopsAtTheTable) {
    struct Case {
        const char* name;
        bool aisle_floor, walls, table;
        std::string error;
    };
    const std::vector<Case> cases{
        {"stopped by the table", true, true, true, ""},
        {"no table in the way", true, true, false, "Quanli table"},
        {"no walls in the hall", true, false, false, "Quanli aisle"},
        {"the aisle off the floor", false, true, true, "Quanli aisle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::WalkRoomBuilder b;
        b.room_id(17765).arrival({5, 0, 5}).square_floor(0, 0, 10, 10, 0);
        if (c.aisle_floor) b.square_floor(-10, -10, 0, 10, 0);
        // Walls are floor-level regions the walker may not step into.
        if (c.walls) b.wall({20, 0, 20}, {21, 0, 20}, {20, 0, 21});
        if (c.table) b.wall({-20, 0, -1.5f}, {20, 0, -1.5f}, {0, 0, 30});
        Walker walker(b.room());
        const Walker before = walker;
        const test_support::StepOutcome r = test_support::run_step([&] { smoke_quanli_table(walker); });
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(walker, before);
        if (c.error.empty()) {
            EXPECT_TRUE(r.out.starts_with("Quanli table stop -")) << r.out;
        }
    }
}

// The test disc with Maevin's inn (site row 11) and her greeting in the talk
// file of the rooms from 17939 on.
test_support::DiscWriter audit_disc() {
    test_support::DiscWriter disc = test_support::session_disc();
    test_support::ShopTablesWriter inn = test_support::test_shop_tables();
    inn.inns[11] = {.stay = 40, .rest = 15, .keeper = 12, .code = 228};
    inn.write_into(disc);
    const test_support::MessageTableWriter greeting{
        .messages = {{audit_maevin_greeting, test_support::CodedText().text("Back already?").end()}}};
    disc.archive.sd0_entry(25725, test_support::event_container({greeting.bytes()}));
    return disc;
}

class SmokeTownAudit : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        disc_ = std::make_unique<test_support::TempDir>();
        audit_disc().write(disc_->path());
    }
    static void TearDownTestSuite() { disc_.reset(); }
    static std::filesystem::path archive() { return disc_->path() / "AFSLIST0.AFS"; }

    // A self-test session as the audit meets it: on foot after the first
    // battle, at stage 6, where a save is valid.
    Session& open(field::Room room) {
        SessionStart start = fixture.start(archive());
        start.self_test = true;
        Session& s = fixture.open(std::move(start), std::move(room));
        s.events.progress.stage = 6;
        s.events.vars[6] = 6;
        s.events.progress.party_mode = 2;
        s.events.progress.leader_hp = 100;
        return s;
    }

    std::filesystem::path second_save() const {
        return fixture.storage.path.parent_path() / "card2-file16.sav";
    }

    test_support::SessionFixture fixture;

  private:
    static inline std::unique_ptr<test_support::TempDir> disc_;
};

// An inn must offer Save, and a save there goes to card 2, file 16 alone;
// a shop counts when it has stock.
TEST_F(SmokeTownAudit, FacilitiesSaveAtInnsIntoTheSecondFile) {
    struct Case {
        const char* name;
        std::uint32_t room;
        bool inn;
        std::vector<std::string> options;
        std::vector<std::uint32_t> stock;
        std::string error;
        std::int32_t saves, stocked;
    };
    const std::vector<Case> cases{
        {"inn with Save", 17939, true, {"Stay", "Save", "Cancel"}, {}, "", 1, 0},
        {"inn without Save",
         17939,
         true,
         {"Stay", "Rest", "Cancel"},
         {},
         "Missing facility save command",
         0,
         0},
        {"inn in a room no save is made in",
         17529,
         true,
         {"Save"},
         {},
         "Facility save round trip 17529",
         0,
         0},
        {"shop with stock", 17529, false, {}, {200, 852}, "", 0, 1},
        {"talk only", 17529, false, {}, {}, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(second_save());
        Session& s = open(audit_room(c.room, 2, 10));
        ShopState shop;
        shop.inn = c.inn;
        shop.stock = c.stock;
        std::optional<EventRecord> message;
        if (c.inn) {
            message.emplace();
            for (const std::string& option : c.options) {
                message->choice_pages.push_back(message->pages.size());
                message->pages.push_back(option);
            }
        }
        Walker walker(s.room);
        walker.x = 51;
        walker.z = 52;
        TownAuditCounts counts;
        const test_support::StepOutcome r =
            test_support::run_step([&] { smoke_town_facility(s, shop, message, s.room, walker, counts); });
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(counts.facility_saves, c.saves);
        EXPECT_EQ(counts.stocked_shops, c.stocked);
        EXPECT_FALSE(std::filesystem::exists(fixture.storage.path)) << "the checkpoint stays as it was";
        EXPECT_EQ(std::filesystem::exists(second_save()), c.saves == 1);
        if (c.saves != 1) continue;
        std::string why;
        const std::optional<ResumeRecord> saved = read_checkpoint(slot_path(fixture.storage, 1, 15), why);
        ASSERT_TRUE(saved) << why;
        EXPECT_EQ(saved->map_id, 17939);
        EXPECT_EQ(saved->x, 51.0f);
        EXPECT_EQ(saved->z, 52.0f);
    }
}

// Maevin greets before her inn opens; the audit goes on to the inn and saves.
TEST_F(SmokeTownAudit, TheInnAfterAGreetingIsOpenedAndSaved) {
    field::Room room = audit_room(17939, 2, 10);
    room.placements[0].message = audit_maevin_greeting;
    Session& s = open(std::move(room));
    TownAuditCounts counts;
    const test_support::StepOutcome r =
        test_support::run_step([&] { smoke_town_facilities(s, s.room, s.walker, counts); });
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(counts.facility_saves, 1);
    EXPECT_TRUE(std::filesystem::exists(second_save()));
    EXPECT_FALSE(s.message) << "the audit's pages are its own";
}

// Gates out to the world map, the shut gate and the market's own exits are
// passed over; every other must lead onto a floor.
TEST_F(SmokeTownAudit, GatesLeadIntoRoomsOnTheDisc) {
    struct Case {
        const char* name;
        std::uint32_t room;
        std::vector<field::Exit> exits;  // marker (the gate), room, arrival marker
        std::int32_t taken;
    };
    const std::vector<Case> cases{
        {"market exits and the world map passed over",
         17771,
         {{2894, 17529, 1}, {2897, 17529, 1}, {10, 4, 0}, {11, 17529, 1}, {2898, 17501, 1}},
         2},
        {"market exit numbers elsewhere are gates", 17795, {{2894, 17529, 1}}, 1},
        {"the shut gate of 17569", 17569, {{3518, 17529, 1}, {3519, 17501, 1}}, 1},
        {"gate 3518 elsewhere", 17571, {{3518, 17529, 1}}, 1},
    };
    Session& s = open(test_support::session_floor_room());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field::Room room = audit_room(c.room, 2, 10);
        room.exits = c.exits;
        EXPECT_EQ(smoke_town_gates(s, room), c.taken);
    }
    field::Room missing = audit_room(17529, 2, 10);
    missing.exits = {{11, 17531, 1}};
    EXPECT_NE(test_support::run_step([&] { smoke_town_gates(s, missing); }).error, "");
}

// The disc's inn town and shop town, each checked whole.
TEST_F(SmokeTownAudit, TheDiscsInnAndShopTowns) {
    Session& s = open(test_support::session_floor_room());
    TownAuditCounts counts;
    const test_support::StepOutcome r = test_support::run_step([&] {
        smoke_check_town(s, {17501, 17501}, counts);
        smoke_check_town(s, {17529, 17529}, counts);
    });
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.out, "Checking town 17501\nChecking town 17529\n");
    EXPECT_EQ(counts.towns, 2);
    EXPECT_EQ(counts.points, 2);
    EXPECT_EQ(counts.facility_saves, 1);
    EXPECT_EQ(counts.stocked_shops, 1);
    EXPECT_TRUE(std::filesystem::exists(second_save()));
}

}  // namespace
