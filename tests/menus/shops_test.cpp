/*
 * Tests the town shop and inn: opening a shop from a person and a map, the greeting, browsing,
 * buying, selling, inn options, payment and repairs. ShopTest builds a small disc in a temporary
 * directory, with greeting tables in archive entries, shop and inn tables written into the
 * executable, and an item table. It then calls open_shop and feeds keys through shop_key, checking
 * the message record, money, inventory and sounds. archive() rewrites the disc on every open, so
 * table edits made before opening take effect. InnTest adds inn rows and party stats and drives
 * inn_key; the last test runs against the full test disc.
 */
#include "menus/shops.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/archive.hpp"
#include "field/cinema.hpp"
#include "field/field_scene.hpp"
#include "menu_keys.hpp"
#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "story/event_state.hpp"
#include "support/disc_writer.hpp"
#include "support/event_data_writer.hpp"
#include "support/expect_error.hpp"
#include "support/glbdata_writer.hpp"
#include "support/message_writer.hpp"
#include "support/shop_writer.hpp"
#include "support/sound_log.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"

namespace {

using test_support::Bytes;
using test_support::CodedText;
using test_support::MessageTableWriter;
using test_support::raises;

using menu_test::key_confirm;
using menu_test::key_down;
using menu_test::key_left;
using menu_test::key_right;
using menu_test::key_up;
using menu_test::out_of_range;
// Text that every unreadable greeting is expected to raise.
constexpr const char* event_data_error = "Unsupported Khoros 01 event data";
// Last page of the browse list whenever no prompt or status replaces it.
constexpr const char* help = "Up/Down: Browse   Left/Right: Buy/Sell";
// Both keys cancel, as CancelKeys checks.
constexpr std::int32_t key_escape = SDLK_ESCAPE, key_z = 'z';

// Prices: 101 (bought at rate 150 for 151, sold for 50), negative, 20, 0, one
// too large for 32 bits at rate 150, an odd 7; the leader's main part and a
// required part; the two salvaged weapons.
test_support::GlbdataWriter shop_glbdata() {
    test_support::GlbdataWriter g;
    g.pilots[8] = {};
    g.characters[8] = {};
    g.items[200] = {.name = "Blade", .price = 101};
    g.items[201] = {.name = "Relic", .price = -5};
    g.items[202] = {.name = "Gem", .price = 20};
    g.items[203] = {.name = "Pebble", .price = 0};
    g.items[204] = {.name = "Crown", .price = 2'000'000'000};
    g.items[205] = {.name = "Bead", .price = 7};
    g.part(120, 1, {.hp = 40}).part(121, 2, {}).part(122, 3, {}).part(123, 4, {});
    g.items[120] = {.name = "Frame", .type = 2, .index = 1, .price = 500};
    g.items[121] = {.name = "Arm", .type = 2, .index = 2, .price = 300};
    g.items[478] = {.name = "Salvaged Arm", .price = 300};
    g.items[550] = {.name = "Salvaged Cannon", .price = 400};
    // The leader mounts 120 as the main part and 121 to 123 as required parts.
    // SellingKeepsWhatIsInUse shows one of each mounted part is held back from sale.
    g.characters[0].main_part = 120;
    g.characters[0].required_parts = {121, 122, 123};
    return g;
}

// Sets only id, message and shop on the point; the tests pass 0xFFFF as the shop for people who
// only talk.
field::InteractionPoint person(std::uint32_t id, std::uint32_t message, std::uint32_t shop) {
    field::InteractionPoint p;
    p.id = id;
    p.message = message;
    p.shop = shop;
    return p;
}

// A greeting container: member 0 a message table.
Bytes greetings(const std::vector<MessageTableWriter::Message>& messages) {
    MessageTableWriter table;
    table.messages = messages;
    return test_support::event_container({table.bytes()});
}

// The greeting of shop 0's keeper: three records under one header.
const CodedText three_records = CodedText()
                                    .text("Trader")
                                    .header()
                                    .text("Hello, ")
                                    .substitute(0)
                                    .text(".")
                                    .record_end()
                                    .text("Second.")
                                    .record_end()
                                    .text("Third.")
                                    .end();

// Every greeting table holds message 9, a talk with its own entry as header.
CodedText talk(std::int32_t entry) {
    // The header is the entry number, so message->text names the table a greeting was read from.
    return CodedText().text(std::to_string(entry)).header().text("Hi.").record_end().text("Bye.").end();
}

// Archive entries that the constructor fills with greeting tables.
constexpr std::int32_t greeting_entries[] = {25579, 25595, 25631, 25647, 25653, 25659,
                                             25671, 25677, 25683, 25689, 25725};

class ShopTest : public ::testing::Test {
  protected:
    test_support::TempDir dir;
    test_support::DiscWriter disc;
    test_support::ShopTablesWriter tables;
    Bytes glbdata = shop_glbdata().bytes();
    InventoryBlock inventory;
    std::uint8_t leader_level = 1;
    std::string name = "Tavrin";
    ProgressBlock progress;
    std::unique_ptr<CampMenu> menu;
    EventState state{EventState::NoDisc{}};
    ShopState shop;
    std::optional<EventRecord> message;
    test_support::SoundLog sounds{266 - 252 + 1};

    ShopTest() {
        // Every greeting entry gets message 9. Entry 25579 also holds shop 0's keeper greeting as
        // message 4335, and 25631 holds message 202 for the override case.
        for (const std::int32_t entry : greeting_entries) {
            std::vector<MessageTableWriter::Message> messages = {{9, talk(entry)}};
            if (entry == 25579) messages.push_back({4335, three_records});
            if (entry == 25631)
                messages.push_back({202, CodedText().text("Guard").header().text("Halt.").end()});
            disc.archive.sd0_entry(static_cast<std::uint32_t>(entry), greetings(messages));
        }
        // Shop 0 prices at 150 percent with keeper 76; shop 5 prices at 100 percent with keeper
        // 40.
        tables.shops[0] = {.rate = 150, .keeper = 76};
        tables.stocks[0] = {200, 201, 204, 202};
        tables.shops[5] = {.rate = 100, .keeper = 40};
        tables.stocks[5] = {202};
        progress.money = 1000;
        menu = std::make_unique<CampMenu>(nullptr, nullptr, glbdata, &inventory, &leader_level, &name, true);
        menu->progress = &progress;
    }

    // Writes the tables into the disc, and the disc into the temporary directory, on each call.
    std::filesystem::path archive() {
        tables.write_into(disc);
        disc.write(dir.path());
        return dir / "AFSLIST0.AFS";
    }
    void open(const field::InteractionPoint& person, int map, int override = 0) {
        open_shop(shop, archive(), {}, person, map, *menu, message, override);
    }
    // Shop 0 at town 17529, its greeting read through to the list.
    void open_keeper() {
        open(person(76, 4335, 0), 17529);
        for (int i = 0; i < 3; ++i) key(key_confirm);
        sounds.take();
    }
    void own(std::uint32_t item, std::uint8_t count) {
        inventory.counts[item] = count;
        sync_inventory_list(*menu);
    }
    // The second argument tells shop_key whether this key counts as confirm.
    void key(std::int32_t code) { shop_key(shop, code, code == key_confirm, *menu, message); }
    // Empty when no message is open.
    std::vector<std::string> pages() const { return message ? message->pages : std::vector<std::string>{}; }
};

TEST_F(ShopTest, Prices) {
    struct Case {
        std::uint32_t item;
        bool sell;
        std::int32_t rate;
        std::int64_t price;
    };
    // Buying scales by rate over 100, rounding down: 101 * 150 / 100 = 151. Selling is half the
    // price rounded down, whatever the rate: 101 gives 50, and 7 at rate 0 gives 3. A negative
    // price gives -1 both ways. 2,000,000,000 at rate 150 gives 3,000,000,000, which fits only the
    // 64-bit result.
    for (const Case& c : {Case{200, false, 150, 151}, Case{200, true, 150, 50}, Case{201, false, 150, -1},
                          Case{201, true, 150, -1}, Case{205, true, 0, 3},
                          Case{204, false, 150, 3'000'000'000}, Case{203, false, 150, 0}}) {
        ShopState s;
        s.sell = c.sell;
        s.rate = c.rate;
        EXPECT_EQ(shop_price(s, glbdata, c.item), c.price) << c.item << (c.sell ? " sold" : " bought");
    }
}

TEST_F(ShopTest, GreetingTablesByRoom) {
    // With the keeper set to 40, person 40 passes shop 0's keeper check.
    tables.shops[0].keeper = 40;
    struct Case {
        int map;
        std::uint32_t shop;
        std::int32_t entry;
    };
    // The map picks the table, and in some rooms it also matters whether the person keeps a shop.
    // Map 17804 reads 25595 for shop 0 but 25671 with no shop. Maps outside the listed ranges,
    // such as 5 and 18000, read 25725.
    for (const Case& c :
         {Case{17803, 0xFFFF, 25689}, Case{17823, 5, 25689},      Case{17719, 0xFFFF, 25677},
          Case{17769, 5, 25677},      Case{17771, 0xFFFF, 25683}, Case{17531, 0xFFFF, 25653},
          Case{17567, 5, 25653},      Case{17569, 0xFFFF, 25659}, Case{17663, 5, 25659},
          Case{17489, 0, 25579},      Case{17529, 0, 25579},      Case{17505, 5, 25647},
          Case{17519, 0xFFFF, 25647}, Case{17515, 5, 25595},      Case{17804, 0, 25595},
          Case{17507, 0xFFFF, 25671}, Case{17804, 0xFFFF, 25671}, Case{17938, 0xFFFF, 25671},
          Case{5, 0xFFFF, 25725},     Case{17939, 0xFFFF, 25725}, Case{18000, 0xFFFF, 25725}}) {
        open(person(40, 9, c.shop), c.map);
        ASSERT_TRUE(message) << c.map;
        EXPECT_EQ(message->text, std::to_string(c.entry)) << c.map << " shop " << c.shop;
        // The greeting's header also becomes the shop title.
        EXPECT_EQ(shop.title, std::to_string(c.entry));
    }
}

TEST_F(ShopTest, GreetingRecordsOnePerConfirmThenTheList) {
    open(person(76, 4335, 0), 17529);
    ASSERT_TRUE(message);
    // The header is the speaker, and substitute(0) fills in the leader's name.
    EXPECT_EQ(message->text, "Trader");
    EXPECT_EQ(pages(), std::vector<std::string>{"Hello, Tavrin."});
    EXPECT_EQ(shop.stock, (std::vector<std::uint32_t>{200, 201, 204, 202}));
    EXPECT_EQ(shop.rate, 150);
    key(key_down);  // no confirm: nothing
    EXPECT_EQ(pages(), std::vector<std::string>{"Hello, Tavrin."});
    key(key_confirm);
    EXPECT_EQ(pages(), std::vector<std::string>{"Second."});
    key(key_confirm);
    EXPECT_EQ(pages(), std::vector<std::string>{"Third."});
    EXPECT_FALSE(shop.browsing);
    key(key_confirm);  // opens the list only
    EXPECT_TRUE(shop.browsing);
    // Once browsing, the title shows the money after three spaces.
    EXPECT_EQ(message->text, "Trader   1000 G");
    // The browse pages are the mode, the position and name, the price and owned count, then help.
    EXPECT_EQ(pages(), (std::vector<std::string>{"< BUY >", "1/4  Blade", "151 G    Owned 0", help}));
    EXPECT_EQ(progress.money, 1000);
    // Reading the greeting and opening the list make no sound.
    EXPECT_EQ(sounds.take(), std::vector<std::int32_t>{});
}

TEST_F(ShopTest, TalkOnlyEndsAfterItsLastRecord) {
    // Map 17600 with no shop reads message 9 from its greeting table.
    open(person(40, 9, 0xFFFF), 17600);
    EXPECT_EQ(pages(), std::vector<std::string>{"Hi."});
    key(key_confirm);
    EXPECT_EQ(pages(), std::vector<std::string>{"Bye."});
    // Confirm on the last record closes the message; a talk never opens the list.
    key(key_confirm);
    EXPECT_FALSE(message);
    EXPECT_FALSE(shop.browsing);

    // The override names a message of the event greetings.
    open(person(12, 9, 0xFFFF), 17939, 202);
    EXPECT_EQ(message->text, "Guard");
    EXPECT_EQ(pages(), std::vector<std::string>{"Halt."});
    // inn_after_greeting is set for person 12 on map 17939, who is row 11's keeper in the next
    // test.
    EXPECT_TRUE(shop.inn_after_greeting);
}

TEST_F(ShopTest, InnkeepersGetTheirInn) {
    // Row 0's keeper is 78. Row 11 prices both services at 0x8000, and its inn then lists only
    // Save and Cancel.
    tables.inns[0] = {.stay = 40, .rest = 15, .keeper = 78, .code = 10};
    tables.inns[11] = {.stay = 0x8000, .rest = 0x8000, .keeper = 12, .code = 228};
    // An innkeeper with message 0 gets the inn straight away, with no greeting.
    open(person(78, 0, 0xFFFF), 17501);
    EXPECT_TRUE(shop.inn);
    EXPECT_EQ(message->text, "Inn");
    EXPECT_EQ(pages(), (std::vector<std::string>{"Stay and repair   40 G", "Rest   15 G", "Save", "Cancel"}));

    // The courtyard's innkeeper with a message greets first; without one the
    // inn opens at once.
    open(person(12, 9, 0xFFFF), 17939);
    EXPECT_FALSE(shop.inn);
    EXPECT_TRUE(shop.inn_after_greeting);
    EXPECT_EQ(message->text, "25725");
    open(person(12, 0, 0xFFFF), 17939);
    EXPECT_TRUE(shop.inn);
    EXPECT_FALSE(shop.inn_after_greeting);
    EXPECT_EQ(message->text, "Maevin");
    EXPECT_EQ(pages(), (std::vector<std::string>{"Save", "Cancel"}));

    // Row 7 (17845) is disabled: its innkeeper only talks; another person in
    // an inn's room is no innkeeper.
    open(person(250, 9, 0xFFFF), 17845);
    EXPECT_FALSE(shop.inn);
    EXPECT_EQ(message->text, "25671");
    open(person(79, 9, 0xFFFF), 17501);
    EXPECT_FALSE(shop.inn);
    EXPECT_EQ(message->text, "25647");
}

TEST_F(ShopTest, OpeningFaults) {
    // A missing greeting is damaged event data.
    EXPECT_TRUE(raises<std::runtime_error>([&] { open(person(76, 77, 0), 17529); }, event_data_error));
    // Shop 0 names keeper 75, but the person is 76.
    tables.shops[0].keeper = 75;
    EXPECT_TRUE(raises<std::runtime_error>([&] { open(person(76, 4335, 0), 17529); }, "Wrong shopkeeper"));
    // A shop whose records lie past the executable's end, and an executable
    // cut short before the records.
    EXPECT_TRUE(raises<std::runtime_error>([&] { open(person(40, 9, 400'000), 17600); },
                                           "Cannot read US shop records"));
    tables.shops[0].keeper = 76;
    archive();
    // Cutting the executable 10 bytes into the stock records also makes them unreadable.
    std::filesystem::resize_file(dir / "CORE_417.26", test_support::stock_records_offset + 10);
    EXPECT_TRUE(raises<std::runtime_error>(
        [&] { open_shop(shop, dir / "AFSLIST0.AFS", {}, person(76, 4335, 0), 17529, *menu, message, 0); },
        "Cannot read US shop records"));
    std::filesystem::remove(dir / "CORE_417.26");
    // With the executable removed, an inn row cannot be read and is reported as invalid.
    EXPECT_TRUE(raises<std::runtime_error>([&] { open_inn(shop, dir / "AFSLIST0.AFS", message, 0); },
                                           "Invalid inn row"));
}

TEST_F(ShopTest, InnRecordFaults) {
    tables.inns[0] = {.stay = 40, .rest = 15, .keeper = 78, .code = 11};
    tables.inns[1] = {.stay = 40, .rest = 15, .keeper = 99, .code = 32};
    tables.inns[2] = {.stay = 40, .rest = 15, .keeper = 112, .code = 65};
    const auto path = archive();
    // Rows 0 and 1 are rejected as invalid, and row 2 opens below.
    EXPECT_TRUE(raises<std::runtime_error>([&] { open_inn(shop, path, message, 0); }, "Invalid inn row"));
    EXPECT_TRUE(raises<std::runtime_error>([&] { open_inn(shop, path, message, 1); }, "Invalid inn row"));
    // Rows run from 0 to 13; -1 and 14 raise out_of_range.
    for (const int row : {-1, 14}) {
        EXPECT_TRUE(raises<std::out_of_range>([&] { open_inn(shop, path, message, row); }, out_of_range))
            << row;
    }
    open_inn(shop, path, message, 2);
    EXPECT_TRUE(shop.inn);
    // The executable is found whatever the case of its name.
    std::filesystem::rename(dir / "CORE_417.26", dir / "core_417.26");
    open_inn(shop, path, message, 2);
    EXPECT_EQ(shop.stay_price, 40);
    // Truncating 25 bytes into the inn records cuts row 2 short.
    std::filesystem::resize_file(dir / "core_417.26", test_support::inn_records_offset + 25);
    EXPECT_TRUE(raises<std::runtime_error>([&] { open_inn(shop, path, message, 2); }, "Invalid inn row"));
}

TEST_F(ShopTest, StockSkipsEmptySlots) {
    tables.stocks[0] = {983, 200, 201, 0xFFFF, 202, 203, 204, 205, 1000, 120, 121, 478};
    open_keeper();
    // Entries 983, 0xFFFF and 1000 are dropped, and the other nine keep their order.
    EXPECT_EQ(shop.stock, (std::vector<std::uint32_t>{200, 201, 202, 203, 204, 205, 120, 121, 478}));
    EXPECT_EQ(pages()[1], "1/9  Blade");
    // Up from the first item wraps to 9/9, and down wraps back.
    key(key_up);
    EXPECT_EQ(pages()[1], "9/9  Salvaged Arm");
    key(key_down);
    EXPECT_EQ(pages()[1], "1/9  Blade");
}

TEST_F(ShopTest, BuyingTwoConfirms) {
    open_keeper();
    struct Step {
        std::int32_t key;
        std::vector<std::string> pages;
        std::int32_t money;
        std::uint8_t blades;
        std::vector<std::int32_t> sounds;
    };
    // Confirm asks first. While the question is pending, right and down do nothing and escape
    // drops only the question; a second confirm buys for 151, leaving 1000 - 151 = 849, and plays
    // 266. Relic's price of -1 reads Unavailable, and Crown's 3,000,000,000 exceeds the money.
    // Both refusals come on the first confirm.
    const Step steps[] = {
        {key_confirm, {"< BUY >", "1/4  Blade", "151 G    Owned 0", "Confirm transaction?"}, 1000, 0, {}},
        {key_right, {"< BUY >", "1/4  Blade", "151 G    Owned 0", "Confirm transaction?"}, 1000, 0, {}},
        {key_down, {"< BUY >", "1/4  Blade", "151 G    Owned 0", "Confirm transaction?"}, 1000, 0, {}},
        {key_escape, {"< BUY >", "1/4  Blade", "151 G    Owned 0", help}, 1000, 0, {}},
        {key_confirm, {"< BUY >", "1/4  Blade", "151 G    Owned 0", "Confirm transaction?"}, 1000, 0, {}},
        {key_confirm, {"< BUY >", "1/4  Blade", "151 G    Owned 1", "Purchased"}, 849, 1, {266}},
        {key_down, {"< BUY >", "2/4  Relic", "-1 G    Owned 0", help}, 849, 1, {}},
        {key_confirm, {"< BUY >", "2/4  Relic", "-1 G    Owned 0", "Unavailable"}, 849, 1, {}},
        {key_down, {"< BUY >", "3/4  Crown", "3000000000 G    Owned 0", help}, 849, 1, {}},
        {key_confirm, {"< BUY >", "3/4  Crown", "3000000000 G    Owned 0", "Insufficient funds"}, 849, 1, {}},
    };
    for (const Step& s : steps) {
        key(s.key);
        EXPECT_EQ(pages(), s.pages) << s.key;
        EXPECT_EQ(progress.money, s.money);
        EXPECT_EQ(inventory.counts[200], s.blades);
        EXPECT_EQ(sounds.take(), s.sounds);
    }
    EXPECT_EQ(message->text, "Trader   849 G");
    EXPECT_EQ(menu->items, std::vector<std::uint32_t>{200});  // the list follows the inventory
    key(key_escape);
    EXPECT_FALSE(message);
    // Escape from the list closes the message, resets the shop state to its default and plays 254.
    EXPECT_EQ(shop, ShopState{});
    EXPECT_EQ(sounds.take(), std::vector<std::int32_t>{254});
}

TEST_F(ShopTest, BuyingLimits) {
    open_keeper();
    struct Case {
        std::int32_t money;
        std::uint8_t count;
        std::string status;
    };
    // Money and count are reset for each case. 151 is exactly enough and 150 is not. Owning 99 or
    // more is full, while 98 buys up to 99. Only purchases reach the prompt, so a single confirm
    // shows each refusal. The last case leaves 5000 - 151.
    for (const Case& c :
         {Case{151, 0, "Purchased"}, Case{150, 0, "Insufficient funds"}, Case{5000, 99, "Inventory full"},
          Case{5000, 120, "Inventory full"}, Case{5000, 98, "Purchased"}}) {
        progress.money = c.money;
        own(200, c.count);
        key(key_confirm);
        if (c.status == "Purchased") key(key_confirm);
        EXPECT_EQ(pages().back(), c.status) << c.money << " " << int(c.count);
        EXPECT_FALSE(shop.confirm_pending);
        EXPECT_LE(inventory.counts[200], std::max<std::uint8_t>(c.count, 99));
    }
    EXPECT_EQ(progress.money, 5000 - 151);
}

TEST_F(ShopTest, SellingKeepsWhatIsInUse) {
    own(120, 2);  // the mounted main part and a spare
    own(121, 1);  // mounted only
    own(478, 1);
    own(550, 2);
    own(200, 1);
    own(203, 4);  // no price
    own(201, 1);  // not for sale
    // With carrier_478 set, 478 is left out; cleared, it is listed. 550 is listed with carrier_550
    // at 2.
    progress.carrier_478 = 1;
    progress.carrier_550 = 2;
    EXPECT_EQ(shop_item_list(shop, *menu), std::vector<std::uint32_t>{});  // buying: the empty stock
    shop.sell = true;
    // 120 is listed because a spare is owned beside the mounted one. 121 is only mounted, 203 has
    // price 0, and 201 has a negative price, so none of them is listed.
    EXPECT_EQ(shop_item_list(shop, *menu), (std::vector<std::uint32_t>{120, 550, 200}));
    progress.carrier_478 = 0;
    EXPECT_EQ(shop_item_list(shop, *menu), (std::vector<std::uint32_t>{120, 478, 550, 200}));
    menu->items.push_back(983);
    // Item 983 in the menu's list makes the sell list raise out_of_range.
    EXPECT_TRUE(raises<std::out_of_range>([&] { shop_item_list(shop, *menu); }, out_of_range));
}

TEST_F(ShopTest, SellingTheLastUnitMovesTheCursor) {
    own(200, 2);
    own(202, 1);
    open_keeper();
    // Left switches to selling, where Blade sells for 101 / 2 = 50.
    key(key_left);
    EXPECT_EQ(pages(), (std::vector<std::string>{"< SELL >", "1/2  Blade", "50 G    Owned 2", help}));
    key(key_up);
    EXPECT_EQ(pages()[1], "2/2  Gem");
    // Two confirms sell the only Gem for 10, giving 1000 + 10 = 1010. Its row goes, and the cursor
    // falls back to 0.
    key(key_confirm);
    key(key_confirm);
    EXPECT_EQ(pages(), (std::vector<std::string>{"< SELL >", "1/1  Blade", "50 G    Owned 2", "Sold"}));
    EXPECT_EQ(shop.cursor, 0);
    EXPECT_EQ(progress.money, 1010);
    EXPECT_EQ(sounds.take(), std::vector<std::int32_t>{266});
    // Two sales of Blade at 50 each bring the money to 1110 and empty the list.
    key(key_confirm);
    key(key_confirm);
    key(key_confirm);
    key(key_confirm);
    EXPECT_EQ(pages(), (std::vector<std::string>{"< SELL >", "Nothing to sell.", "Sold"}));
    EXPECT_EQ(progress.money, 1110);
    EXPECT_EQ(menu->items, std::vector<std::uint32_t>{});
    key(key_right);
    EXPECT_EQ(pages()[0], "< BUY >");
}

TEST_F(ShopTest, CreditLimit) {
    own(202, 3);
    open_keeper();
    key(key_right);
    struct Case {
        std::int32_t money;
        std::string status;
        std::int32_t after;
    };
    // Money can reach 999,999 and no more. 999,990 plus a Gem's 10 would make 1,000,000, so that
    // sale is refused on the first confirm, while 999,989 + 10 = 999,999 goes through.
    for (const Case& c : {Case{999'990, "Credit limit", 999'990}, Case{999'989, "Sold", 999'999}}) {
        progress.money = c.money;
        key(key_confirm);
        if (c.status == "Sold") key(key_confirm);
        EXPECT_EQ(pages().back(), c.status);
        EXPECT_EQ(progress.money, c.after);
    }
    EXPECT_EQ(message->text, "Trader   999999 G");
    // Money shows unsigned.
    progress.money = -1;
    key(key_down);
    EXPECT_EQ(message->text, "Trader   4294967295 G");
}

TEST_F(ShopTest, CancelKeys) {
    for (const std::int32_t cancel_key : {key_escape, key_z}) {
        open_keeper();
        // The first cancel drops the pending question silently; the second closes the shop and
        // plays 254.
        key(key_confirm);
        EXPECT_TRUE(shop.confirm_pending);
        key(cancel_key);
        EXPECT_TRUE(message);
        EXPECT_FALSE(shop.confirm_pending);
        EXPECT_EQ(sounds.take(), std::vector<std::int32_t>{});
        key(cancel_key);
        EXPECT_FALSE(message);
        EXPECT_EQ(sounds.take(), std::vector<std::int32_t>{254});
    }
    // A greeting closes too.
    open(person(76, 4335, 0), 17529);
    key(key_z);
    EXPECT_FALSE(message);
    EXPECT_TRUE(shop.greeting.empty());
}

class InnTest : public ShopTest {
  protected:
    InnTest() {
        // Row 3 prices rest at 0x8000, and its inn lists no rest option.
        tables.inns[0] = {.stay = 40, .rest = 15, .keeper = 78, .code = 10};
        tables.inns[3] = {.stay = 40, .rest = 0x8000, .keeper = 188, .code = 115};
        // Slot k's maximum HP is 100 (k + 1) + 10 per level.
        for (std::size_t k = 0; k < menu->stats.size(); ++k) {
            menu->stats[k].base_hp = static_cast<std::int32_t>(100 * (k + 1));
            menu->stats[k].hp_growth = 0;
        }
        // Leader level 2, party mode 2, all wear at 5 and every HP at 1, so any restored value
        // differs from the start.
        state.leader_level = 2;
        progress.party_mode = 2;
        progress.wear.fill(5);
        for (MemberTriple* t : {&progress.member2, &progress.guest_a, &progress.guest_b, &progress.guest_c,
                                &progress.guest_d, &progress.guest_e, &progress.guest_f}) {
            *t = {.hp = 1, .exp = 0, .level = 1};
        }
        progress.leader_hp = 1;
    }
    void open_row(int row) { open_inn(shop, archive(), message, row); }
    void inn(std::int32_t code) { inn_key(shop, code, code == key_confirm, *menu, state, message); }
};

TEST_F(InnTest, OptionsAndCursor) {
    open_row(3);
    EXPECT_EQ(message->text, "Inn");
    EXPECT_EQ(pages(), (std::vector<std::string>{"Stay and repair   40 G", "Save", "Cancel"}));
    EXPECT_EQ(message->choice_pages, (std::vector<std::uint64_t>{0, 1, 2}));
    // option_codes holds each shown option's code: 0 stay, 2 save, 3 cancel. Unused slots are 0,
    // and rest (code 1) is absent.
    EXPECT_EQ(shop.option_codes, (std::array<std::int32_t, 4>{0, 2, 3, 0}));
    // Up from the first option wraps to Cancel, and down wraps back to Stay. Each move plays 252.
    inn(key_up);
    EXPECT_EQ(message->selected, 2u);
    inn(key_down);
    EXPECT_EQ(message->selected, 0u);
    inn(key_down);
    inn(key_down);
    EXPECT_EQ(sounds.take(), (std::vector<std::int32_t>{252, 252, 252, 252}));
    inn(key_confirm);  // Cancel
    EXPECT_FALSE(message);
    EXPECT_FALSE(shop.inn);
    EXPECT_EQ(sounds.take(), std::vector<std::int32_t>{254});

    open_row(3);
    inn(key_down);
    EXPECT_TRUE(raises<std::out_of_range>([&] { inn(key_confirm); }, out_of_range));  // Save is the session's
    inn(key_z);
    EXPECT_FALSE(shop.inn);
    // Without its record the inn is closed and nothing is paid.
    shop.inn = true;
    inn(key_confirm);
    EXPECT_FALSE(shop.inn);
    EXPECT_EQ(progress.money, 1000);

    EventRecord record;
    // Four options fill the codes; a fifth raises out_of_range and leaves four pages.
    for (std::int32_t code = 0; code < 4; ++code) add_inn_option(shop, record, code, "x");
    EXPECT_TRUE(raises<std::out_of_range>([&] { add_inn_option(shop, record, 0, "y"); }, out_of_range));
    EXPECT_EQ(record.pages.size(), 4u);
}

TEST_F(InnTest, Payment) {
    struct Case {
        std::int32_t money;
        std::int32_t var32;
        bool paid;
        std::int32_t var32_after;
    };
    for (const Case& c :
         {Case{14, 1, false, 1}, Case{15, 1, true, 2}, Case{100, 0, true, 0}, Case{100, 3, true, 3}}) {
        progress.money = c.money;
        state.vars[32] = c.var32;
        open_row(0);
        inn(key_down);  // Rest
        sounds.take();
        inn(key_confirm);
        EXPECT_EQ(shop.inn, !c.paid) << c.money;
        EXPECT_EQ(progress.money, c.paid ? c.money - 15 : c.money);
        EXPECT_EQ(state.vars[32], c.var32_after);
        if (c.paid) {
            EXPECT_FALSE(message);
            EXPECT_EQ(sounds.take(), std::vector<std::int32_t>{});
        } else {
            EXPECT_EQ(message->text, "Inn - Not enough G");
            EXPECT_EQ(pages().size(), 4u);
            EXPECT_EQ(sounds.take(), std::vector<std::int32_t>{255});
        }
    }
}

TEST_F(InnTest, RestSkipsDestroyedMachinesStayServesAll) {
    progress.stage = 40;
    progress.leader_hp = 0;
    progress.member2.hp = 0;
    // The leader and member 2 start at 0 HP. A rest leaves both their HP and their wear unchanged.
    // A stay brings them to 120 and 210 and clears wear slots 0 and 2.
    for (const bool stay : {false, true}) {
        open_row(0);
        if (!stay) inn(key_down);
        inn(key_confirm);
        EXPECT_EQ(progress.leader_hp, stay ? 120 : 0) << stay;
        EXPECT_EQ(progress.wear[0], stay ? 0 : 5);
        EXPECT_EQ(progress.member2.hp, stay ? 210 : 0);
        EXPECT_EQ(progress.wear[2], stay ? 0 : 5);
    }
}

TEST_F(InnTest, WhoIsRestoredByStage) {
    struct Case {
        std::uint16_t stage;
        std::uint16_t guest_id;
        bool party;
        // HP after a stay: leader, Drusk, +24, +30, +52, +64, +72, +80.
        std::array<std::uint16_t, 8> hp;
        // Wear after it, by character.
        std::array<std::uint16_t, 12> wear;
    };
    // Maximum HP follows the constructor's stats. The leader, slot 0 at level 2, gets 100 + 20 =
    // 120, and slot 1 gets 200 + 10 = 210. The +24, +30, +52 and +64 guests reach 310, 410, 510
    // and 610. The leader is restored in every row. Whether the others are restored depends on
    // stage, guest id and party mode, and the wear column shows whose wear is cleared.
    const Case cases[] = {
        {24, 0, true, {120, 210, 1, 1, 1, 1, 1, 1}, {0, 5, 0, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
        {25, 0, true, {120, 210, 1, 1, 1, 1, 1, 1}, {0, 5, 0, 5, 5, 5, 5, 5, 0, 5, 5, 5}},
        {29, 1, true, {120, 210, 1, 1, 1, 1, 1, 1}, {0, 5, 0, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
        {30, 1, true, {120, 210, 1, 410, 1, 1, 1, 1}, {0, 5, 0, 0, 5, 5, 5, 5, 5, 5, 5, 5}},
        {59, 2, false, {120, 1, 1, 410, 1, 1, 1, 1}, {0, 5, 5, 5, 0, 5, 5, 5, 5, 5, 5, 5}},
        {60, 3, true, {120, 210, 1, 410, 510, 1, 1, 1}, {0, 5, 0, 5, 5, 5, 5, 0, 5, 5, 5, 5}},
        {70, 4, true, {120, 210, 1, 410, 510, 1, 1, 1}, {0, 5, 0, 5, 5, 5, 0, 5, 5, 5, 5, 5}},
        {71, 0, true, {120, 210, 1, 410, 510, 610, 1, 1}, {0, 0, 0, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
        {125, 5, true, {120, 1, 1, 410, 510, 610, 1, 1}, {0, 5, 5, 5, 5, 5, 5, 5, 0, 5, 5, 5}},
        {146, 1, true, {120, 1, 1, 410, 510, 610, 1, 1}, {0, 5, 5, 0, 5, 5, 5, 5, 5, 5, 5, 5}},
        {147, 1, true, {120, 1, 310, 410, 510, 610, 1, 1}, {0, 5, 5, 0, 5, 5, 5, 5, 5, 5, 5, 5}},
        {127, 1, true, {120, 210, 1, 410, 510, 610, 1, 1}, {0, 5, 0, 0, 5, 5, 5, 5, 5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        progress.wear.fill(5);
        for (MemberTriple* t : {&progress.member2, &progress.guest_a, &progress.guest_b, &progress.guest_c,
                                &progress.guest_d, &progress.guest_e, &progress.guest_f}) {
            t->hp = 1;
        }
        progress.leader_hp = 1;
        progress.stage = c.stage;
        progress.guest_id = c.guest_id;
        progress.party_mode = c.party ? 2 : 0xFFFF;
        open_row(0);
        inn(key_confirm);
        const std::array<std::uint16_t, 8> hp = {
            progress.leader_hp,  progress.member2.hp, progress.guest_a.hp, progress.guest_b.hp,
            progress.guest_c.hp, progress.guest_d.hp, progress.guest_e.hp, progress.guest_f.hp};
        EXPECT_EQ(hp, c.hp);
        EXPECT_EQ(progress.wear, c.wear);
    }
}

TEST_F(InnTest, RestTestsTheHpBeforeAnyChange) {
    // At stage 30 guest 0 is character 1, whose HP is the +30 word. A rest
    // repairs it to its maximum of 0, and still clears its wear, as its HP
    // before the night was 5; a machine at 0 keeps its wear.
    progress.stage = 30;
    progress.guest_id = 0;
    progress.guest_b.hp = 5;
    // Slot 3's base HP of -10 plus 10 for level 1 gives a maximum of 0.
    menu->stats[3].base_hp = -10;
    open_row(0);
    inn(key_down);
    inn(key_confirm);
    EXPECT_EQ(progress.guest_b.hp, 0);
    EXPECT_EQ(progress.wear[1], 0);
    progress.wear[1] = 5;
    open_row(0);
    inn(key_down);
    inn(key_confirm);
    EXPECT_EQ(progress.wear[1], 5);
}

TEST(ShopTestDisc, TownsHoldTheShopAndTheInn) {
    test_support::TempDir dir;
    test_support::write_test_disc(dir.path());
    const std::filesystem::path archive = dir / "AFSLIST0.AFS";
    const Bytes glbdata = read_asset(archive, {}, 14).bytes;
    InventoryBlock inventory;
    std::uint8_t level = 1;
    const std::string name = "Tavrin";
    ProgressBlock progress;
    CampMenu menu(nullptr, nullptr, glbdata, &inventory, &level, &name, true);
    menu.progress = &progress;
    ShopState shop;
    std::optional<EventRecord> message;

    // Town 17529 on the full test disc places one person, the keeper of shop 0.
    const field::Room town = field::load_room(archive, {}, {17529, 1}, false, 0, 0, 0, false);
    ASSERT_EQ(town.placements.size(), 1u);
    EXPECT_EQ(town.placements[0].shop, 0u);
    open_shop(shop, archive, {}, town.placements[0], 17529, menu, message, 0);
    EXPECT_EQ(message->text, "Trader");
    EXPECT_EQ(message->pages, std::vector<std::string>{"Welcome, Tavrin."});
    // Its greeting has one record, so a single confirm opens the list.
    shop_key(shop, SDLK_RETURN, true, menu, message);
    EXPECT_EQ(message->pages[0], "< BUY >");
    EXPECT_EQ(shop.stock, (std::vector<std::uint32_t>{200, 852}));

    const field::Room inn_town = field::load_room(archive, {}, {17501, 1}, false, 0, 0, 0, false);
    ASSERT_EQ(inn_town.placements.size(), 1u);
    open_shop(shop, archive, {}, inn_town.placements[0], 17501, menu, message, 0);
    EXPECT_TRUE(shop.inn);
    EXPECT_EQ(message->pages,
              (std::vector<std::string>{"Stay and repair   40 G", "Rest   15 G", "Save", "Cancel"}));
    // Both towns stage their people.
    for (const field::Room* room : {&town, &inn_town}) {
        // Staging each town gives two actors.
        const field::Cinema cinema(archive, {}, *room, 0);
        EXPECT_EQ(cinema.data->actors.size(), 2u);
    }
}

}  // namespace
