#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "field/field_scene.hpp"
#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "menus/shops.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/world_tables.hpp"
#include "session/session.hpp"
#include "support/session_fixture.hpp"

namespace {

constexpr std::uint32_t shop_kit = 852;
constexpr std::uint32_t shop_other_item = 200;

// The room-6 shop's rows on the test disc's shop (person 76 of town 17529,
// rate 100, stock 200 and 852): from the noted money and count (A2) to the
// return to buying (A8), then A10's line and the money and count put back.
// The rows between need the town's gates, which the test disc lacks.
class SmokeTownShop : public test_support::OnSessionDisc {
  protected:
    // A self-test game at stage 6 in the shop's town, holding `money`, three
    // Repair Kits and two of item 200, which comes before them in the item
    // list; the kit priced at `kit_price` and item 200 at 40.
    SmokeContext& open(std::int32_t money, std::int32_t kit_price) {
        SessionStart start = fixture.start(disc_archive());
        start.self_test = true;
        Session& s = fixture.open(std::move(start),
                                  field::load_room(disc_archive(), {}, {17529, 1}, true, 0, 0, 6, false));
        s.events.queue.clear();
        s.events.progress.stage = 6;
        s.events.vars[6] = 6;
        s.events.progress.money = money;
        set_price(s, shop_kit, kit_price);
        set_price(s, shop_other_item, 40);
        s.frame.inventory.counts.fill(0);
        s.frame.inventory.counts[shop_other_item] = 2;
        s.frame.inventory.counts[shop_kit] = 3;
        sync_inventory_list(camp_menu(s));
        context = std::make_unique<SmokeContext>(s);
        context->run.ops.write_line = [this](std::string_view line) { lines.emplace_back(line); };
        return *context;
    }

    static void set_price(Session& s, std::uint32_t item, std::int32_t price) {
        const std::uint64_t at = item_row(s.events.glbdata, item) + 36;
        for (std::uint64_t i = 0; i < 4; ++i)
            s.events.glbdata.at(at + i) =
                static_cast<std::uint8_t>(static_cast<std::uint32_t>(price) >> (8 * i));
    }

    test_support::SessionFixture fixture;
    std::unique_ptr<SmokeContext> context;  // dropped before the session
    std::vector<std::string> lines;
};

// Buying costs the table price, selling gives half of it rounded toward zero
// (151 buys, 75 back), refused purchases change nothing, and A10 prints the
// price and the money before it puts the money and the count back.
TEST_F(SmokeTownShop, TradesAtTheTablePriceAndPutsTheMoneyAndCountBack) {
    SmokeContext& c = open(5000, 151);
    Session& s = c.session;
    c.run.ops.talk_resident(76, "", 0, "Shop stock");
    ASSERT_TRUE(s.shop.browsing);
    ASSERT_EQ(s.shop.stock, (std::vector<std::uint32_t>{shop_other_item, shop_kit}));
    // Room 6's shop lists the kit first, where the cursor of the buying list
    // starts.
    s.shop.stock = {shop_kit, shop_other_item};

    const std::span<const StepRow> rows = smoke_town_shop_table().rows;
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_NO_THROW(run_step_rows(c.run, rows.subspan(1, 7)));
    EXPECT_EQ(s.events.progress.money, 5000 - 2 * 151 + 75);
    EXPECT_EQ(s.frame.inventory.counts[shop_kit], 4);
    EXPECT_NO_THROW(run_step_rows(c.run, rows.subspan(9, 1)));
    EXPECT_EQ(lines, std::vector<std::string>{"Town trade 151 4773"});
    EXPECT_EQ(s.events.progress.money, 5000);
    EXPECT_EQ(s.frame.inventory.counts[shop_kit], 3);
}

}  // namespace
