#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "field/room.hpp"
#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "self_test/self_test.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/walk_khoros02_steps.hpp"
#include "session/session.hpp"
#include "support/expect_error.hpp"
#include "support/room_builder.hpp"
#include "support/session_fixture.hpp"

namespace {

// The Khoros 02 table's procedures on a live session in a room built in
// memory.
class WalkKhoros02Procedures : public test_support::OnSessionDisc {
  protected:
    test_support::SessionFixture fixture;

    static field::Room khoros02_room(std::uint32_t id, field::Point arrival) {
        test_support::WalkRoomBuilder builder;
        builder.room_id(id).arrival(arrival).square_floor(-10, -10, 10, 10, 0);
        return builder.room();
    }

    Session& open(std::uint32_t room_id) {
        return fixture.open(fixture.start(disc_archive()), khoros02_room(room_id, {0, 0, 0}));
    }
};

// The card leaves the inventory for the door's first try and comes back
// with the count it had.
TEST_F(WalkKhoros02Procedures, TheCardIsTakenAndGivenBack) {
    Session& s = open(18641);
    SmokeContext context(s);
    auto& counts = context.frame.inventory.counts;
    counts[936] = 2;
    run_smoke_procedure(context, card_taken_procedure);
    EXPECT_EQ(counts[936], 0);
    run_smoke_procedure(context, card_returned_procedure);
    EXPECT_EQ(counts[936], 2);
}

// Every DN10 battle starts with 99 Repair Kits and 50 Regeneration Kits,
// which the item list shows.
TEST_F(WalkKhoros02Procedures, EachDN10BattleStartsWithFullKits) {
    Session& s = open(18181);
    SmokeContext context(s);
    context.frame.inventory.counts[852] = 3;
    run_smoke_procedure(context, dn10_kits_procedure);
    EXPECT_EQ(context.frame.inventory.counts[852], 99);
    EXPECT_EQ(context.frame.inventory.counts[858], 50);
    for (const std::uint32_t kit : {852u, 858u})
        EXPECT_NE(std::ranges::find(context.camp.items, kit), context.camp.items.end()) << kit;
}

// Lissel's second pass starts where the first did: the kept record's
// progress and inventory, the kept item list in its own order, room 18183
// loaded at marker 3067 without the story passed, a walker new to it and the
// current trigger cleared.
TEST_F(WalkKhoros02Procedures, TheSecondLisselPassStartsWhereTheFirstDid) {
    Session& s = open(18183);
    SmokeContext context(s);
    ProgressBlock& progress = context.events.progress;
    auto& counts = context.frame.inventory.counts;

    EXPECT_THROW(run_smoke_procedure(context, lissel_restart_procedure), std::logic_error);

    progress.stage = 57;
    progress.money = 1234;
    counts[100] = 1;
    counts[852] = 5;
    counts[858] = 2;
    sync_inventory_list(context.camp);
    std::vector<std::uint32_t> kept_list = context.camp.items;
    std::ranges::reverse(kept_list);
    context.camp.items = kept_list;
    const InventoryBlock kept_inventory = context.frame.inventory;
    run_smoke_procedure(context, lissel_start_procedure);

    // The first pass's battle moves everything on.
    progress.stage = 60;
    progress.money = 0;
    counts[852] = 0;
    counts[300] = 4;
    sync_inventory_list(context.camp);
    context.current_trigger = 1462;
    s.walker.x = 7;

    std::vector<std::string> loads;
    s.scene.load_room = [&loads](const std::filesystem::path&, const std::filesystem::path&,
                                 field::Arrival at, bool passed, std::uint32_t points, std::uint32_t variant,
                                 std::uint32_t stage, bool last) {
        loads.push_back(
            fmt::format("{} {} {} {} {} {} {}", at.room, at.marker, passed, points, variant, stage, last));
        return khoros02_room(at.room, {2, 0, 1});
    };
    run_smoke_procedure(context, lissel_restart_procedure);
    EXPECT_EQ(loads, std::vector<std::string>{"18183 3067 false 0 0 0 false"});
    EXPECT_EQ(progress.stage, 57);
    EXPECT_EQ(progress.money, 1234);
    EXPECT_EQ(context.frame.inventory, kept_inventory);
    EXPECT_EQ(context.camp.items, kept_list);
    EXPECT_EQ(context.room.room_id, 18183);
    EXPECT_EQ(s.walker.x, 2);
    EXPECT_EQ(s.walker.z, 1);
    EXPECT_EQ(context.current_trigger, 0);
}

}  // namespace
