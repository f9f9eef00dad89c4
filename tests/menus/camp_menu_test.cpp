/*
 * Exercises the camp menu against a synthetic glbdata image from GlbdataWriter, a Game struct
 * holding the inventory, leader level, name and progress block, and a layout table carrying one
 * description text. The fixture builds a CampMenu that points into Game. Tests either call the
 * menu's free functions directly or feed keycodes through camp_menu_key and compare the cue ids
 * the sound log collected. A test starts on a given page by assigning menu->state directly: 1 for
 * the top page, 2 for the item list, 4 for choosing a slot, 8 for formation and 9 for options. The
 * OptionsPage fixture points the game options at a game.cfg in a temporary folder. CampTextures
 * writes an AFS archive and loads textures from it.
 */
#include "menus/camp_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/game_data.hpp"
#include "field/battle_setup.hpp"
#include "menu_keys.hpp"
#include "menus/game_settings.hpp"
#include "menus/hud_drawing.hpp"
#include "menus/item_list.hpp"
#include "menus/party.hpp"
#include "support/afs_writer.hpp"
#include "support/expect_error.hpp"
#include "support/glbdata_writer.hpp"
#include "support/picture_writer.hpp"
#include "support/sdl_target.hpp"
#include "support/sound_log.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"

namespace {

using test_support::Bytes;
using test_support::GlbdataWriter;
using test_support::raises;

using menu_test::key_confirm;
using menu_test::key_down;
using menu_test::key_left;
using menu_test::key_right;
using menu_test::key_up;
using menu_test::out_of_range;
// In the tests below, Escape backs out of pages and Tab in the item list opens the sort choice.
constexpr std::int32_t key_cancel = SDLK_ESCAPE, key_tab = SDLK_TAB;

// Writes little-endian and zero-fills the vector when the write lands past its end. For example,
// put_u16(b, 4, 0x1234) on an empty vector leaves six bytes, with b[4] = 0x34 and b[5] = 0x12.
void put_u16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    if (bytes.size() < at + 2) bytes.resize(at + 2, 0);
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Member 3: six bytes per table index, byte 1 the class category.
Bytes class_records(const std::map<std::uint16_t, std::uint8_t>& categories) {
    // Holds 200 records, so table indexes 0 to 199 fit; the category for index 9 lands at byte 6 ×
    // 9 + 1 = 55.
    Bytes bytes(6 * 200, 0);
    for (const auto& [index, category] : categories) bytes[6 * index + 1] = category;
    return bytes;
}

// Member 11: {item id, count} pairs ended by the id 0xFFFF.
Bytes starting_items(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& pairs) {
    // Each pair adds four bytes, so {{852, 3}, {858, 1}} plus the terminator and its zero count
    // gives 12 bytes.
    Bytes bytes;
    for (const auto& [item, count] : pairs) {
        put_u16(bytes, bytes.size(), item);
        put_u16(bytes, bytes.size(), count);
    }
    put_u16(bytes, bytes.size(), 0xFFFF);
    put_u16(bytes, bytes.size(), 0);
    return bytes;
}

// The leader's machine: main part 120 with 40 HP (maximum HP 40 + 14 per
// level), required parts 121 to 123; every other character's maximum HP is
// 10 per level. The starting list holds three repair kits and a revive kit.
GlbdataWriter camp_glbdata() {
    GlbdataWriter g;
    g.pilots[8] = {};
    g.characters[8] = {};
    g.part(120, 1, {.hp = 40}).part(121, 2, {}).part(122, 3, {}).part(123, 4, {});
    g.characters[0].main_part = 120;
    g.characters[0].required_parts = {121, 122, 123};
    // Type 2 is what the later tests rely on when they read 121 as a part item and 120 as kind 6.
    for (std::uint32_t part = 120; part <= 123; ++part) g.items[part].type = 2;
    g.items[120].name = "Frame";
    g.items[478].name = "Salvaged Arm";
    g.items[478].index = 150;
    g.items[550].name = "Salvaged Cannon";
    g.items[550].index = 151;
    g.items[852].name = "Repair Kit";
    g.items[858].name = "Revive Kit";
    g.items[877].name = "Medicine";
    g.items[888].name = "Upgrade";
    g.items[500] = {.name = "Scope", .type = 0, .index = 7, .price = 0};
    g.items[600] = {.name = "Key", .type = 1, .index = 8, .price = 0};
    g.items[601] = {.name = "Blade", .type = 0, .index = 9, .price = 0};
    g.items[602] = {.name = "Shield", .type = 0, .index = 10, .price = 0};
    g.items[603] = {.name = "Lamp", .type = 0, .index = 11, .price = 0};
    g.items[604] = {.name = "Blade", .type = 0, .index = 12, .price = 0};
    // These categories per table index drive item_kind. Blade 601 at index 9 has category 2 and
    // reads as kind 0. Lamp 603 at index 11 has category 4 and reads as kind 2, as does Scope 500
    // at index 7 with category 5. Key 600 at index 8 gets no record and reads as kind 4.
    g.other_members[3] = class_records({{9, 2}, {10, 3}, {11, 4}, {12, 6}, {7, 5}});
    g.other_members[11] = starting_items({{852, 3}, {858, 1}});
    return g;
}

// Archive entry 5 with the option tables and one description text, for
// table index 7.
Bytes layout_table() {
    Bytes bytes = test_support::option_tables_entry();
    bytes.resize(219'100, 0);
    // The u16 at 205'116 + 4 × 7 = 205'144 holds the text's offset from 219'008. The text
    // therefore starts at 219'048, which the earlier resize keeps inside the entry.
    put_u16(bytes, 205'116 + 4 * 7, 40);
    const std::string text = "Sharper aim.";
    std::copy(text.begin(), text.end(), bytes.begin() + 219'008 + 40);
    return bytes;
}

// Holds the state the menu reads and writes through pointers; the tests then inspect these fields
// to see what the menu changed.
struct Game {
    Bytes glbdata = camp_glbdata().bytes();
    InventoryBlock inventory;
    std::uint8_t leader_level = 1;
    std::string name = "Tavrin";
    ProgressBlock progress;
};

class CampMenuTest : public ::testing::Test {
  protected:
    // Declared before menu, so it is built first and destroyed last; build() hands out pointers
    // into it.
    Game game;
    // Building the menu already grants the starting items and mounted parts into game.inventory,
    // which the first test checks.
    std::unique_ptr<CampMenu> menu = build();
    test_support::SoundLog sounds{306 - 252 + 1};  // up to 306, camp menu opened

    // Every test starts with the synthetic table in place, so description lookups find index 7's
    // text.
    CampMenuTest() { menu->layout_table = layout_table(); }

    // With from_save false the constructor adds the starting items and mounted parts; with true it
    // leaves the inventory as loaded.
    std::unique_ptr<CampMenu> build(bool from_save = false) {
        return std::make_unique<CampMenu>(nullptr, nullptr, game.glbdata, &game.inventory, &game.leader_level,
                                          &game.name, from_save);
    }
    // Party mode at a stage, the menu given the progress block.
    void party(std::uint16_t stage) {
        game.progress.stage = stage;
        game.progress.party_mode = 2;
        // Until this assignment progress stays null, which the top page treats as outside party
        // mode.
        menu->progress = &game.progress;
    }
    void own(std::uint32_t item, std::uint8_t count) {
        game.inventory.counts[item] = count;
        // Resyncing after each change appends newly owned items and drops items whose count
        // reached zero.
        sync_inventory_list(*menu);
    }
    std::vector<std::int32_t> keys(const std::vector<std::int32_t>& codes) {
        // Drains earlier cues so only the sounds caused by these keys are returned.
        sounds.take();
        for (const std::int32_t code : codes) camp_menu_key(*menu, code);
        return sounds.take();
    }
};

TEST_F(CampMenuTest, ConstructionGrantsTheStartingItemsAndMountedParts) {
    EXPECT_EQ(game.inventory.counts[852], 3);
    EXPECT_EQ(game.inventory.counts[858], 1);
    for (std::uint32_t part = 120; part <= 123; ++part) EXPECT_EQ(game.inventory.counts[part], 1) << part;
    // The starting list comes first in its own order, then the mounted parts 120 to 123.
    EXPECT_EQ(menu->items, (std::vector<std::uint32_t>{852, 858, 120, 121, 122, 123}));
    EXPECT_EQ(menu->state, 0);
    EXPECT_EQ(menu->progress, nullptr);

    // A save's inventory is left as it is; the starting counts cap at 99.
    game.inventory = {};
    game.inventory.counts[858] = 2;
    EXPECT_EQ(build(true)->items, (std::vector<std::uint32_t>{858}));
    EXPECT_EQ(game.inventory.counts[852], 0);
    // 98 plus the three granted kits would make 101, and the count stops at 99.
    game.inventory.counts[852] = 98;
    build();
    EXPECT_EQ(game.inventory.counts[852], 99);
}

TEST_F(CampMenuTest, ConstructionFaults) {
    // Cut to 59 bytes, the image is rejected before any item is granted.
    game.glbdata.resize(59);
    EXPECT_TRUE(raises<std::runtime_error>([&] { build(); }, "Invalid battle table in glbdata"));
    GlbdataWriter g = camp_glbdata();
    // Item 983 lies outside the item table, so granting it throws out_of_range.
    g.other_members[11] = starting_items({{983, 1}});
    game.glbdata = g.bytes();
    EXPECT_TRUE(raises<std::out_of_range>([&] { build(); }, out_of_range));
}

TEST_F(CampMenuTest, PartySlots) {
    // Outside party mode at stage 26: three slots, each at the leader's maximum.
    game.progress.stage = 26;
    menu->progress = &game.progress;
    EXPECT_EQ(party_slot_count(*menu), 3);
    // Level 1 gives the leader 40 + 14 × 1 = 54, the value every slot reports here.
    for (std::int32_t slot = 0; slot < 3; ++slot) EXPECT_EQ(slot_hp(*menu, slot), 54) << slot;
    // At full HP a repair kit has nothing to do, and a revive kit needs a wreck, so only the
    // upgrade is usable.
    EXPECT_TRUE(item_usable(*menu, 888, 0));
    EXPECT_FALSE(item_usable(*menu, 852, 0));
    EXPECT_FALSE(item_usable(*menu, 858, 0));

    party(20);
    EXPECT_EQ(party_slot_count(*menu), 2);
    game.progress.leader_hp = 500;  // the leader's HP is not held to the maximum
    game.progress.member2 = {.hp = 70, .exp = 0, .level = 5};
    EXPECT_EQ(slot_hp(*menu, 0), 500);
    // Drusk at level 5 has a maximum of 5 × 10 = 50, so the stored 70 shows as 50. The leader's
    // 500 above shows unclamped.
    EXPECT_EQ(slot_hp(*menu, 1), 50);
    game.progress.member2.level = 8;
    EXPECT_FALSE(item_usable(*menu, 888, 1));

    // Guest 0 is Jorvo (+24) before stage 30 and Iluin (+30) from it.
    party(29);
    game.progress.guest_a = {.hp = 25, .exp = 1, .level = 2};
    game.progress.guest_b = {.hp = 5, .exp = 2, .level = 3};
    EXPECT_EQ(slot_name(*menu, 2), "Jorvo");
    EXPECT_EQ(*guest_hp(game.progress), 25);
    // Before stage 30 the slot reads guest_a. guest_hp returns the stored 25, but level 2 caps the
    // slot at 2 × 10 = 20.
    EXPECT_EQ(slot_hp(*menu, 2), 20);
    game.progress.stage = 30;
    EXPECT_EQ(slot_name(*menu, 2), "Iluin");
    EXPECT_EQ(guest_level(game.progress), &game.progress.guest_b.level);
    // From stage 30 guest_b is read instead: 5 HP under a maximum of 3 × 10 = 30.
    EXPECT_EQ(slot_hp(*menu, 2), 5);
    EXPECT_EQ(slot_max_hp(*menu, 2), 30);
    EXPECT_EQ(slot_name(*menu, 0), "Tavrin");
}

TEST_F(CampMenuTest, NextSlotPassesOverDruskWhileHeIsAway) {
    // At stage 125 slot 1 is skipped in both directions, so stepping from 0 or 2 lands on the
    // other end.
    party(125);
    struct Case {
        std::int32_t from, step, to;
    };
    for (const Case& c : {Case{0, 1, 2}, Case{2, 1, 0}, Case{0, -1, 2}, Case{2, -1, 0}}) {
        EXPECT_EQ(next_party_slot(*menu, c.from, c.step), c.to) << c.from << " " << c.step;
    }
    // At stage 60 Drusk is present, so slot 1 is reachable again.
    party(60);
    EXPECT_EQ(next_party_slot(*menu, 0, 1), 1);
}

TEST_F(CampMenuTest, RosterCodesTpAndGuestNames) {
    struct Roster {
        std::uint16_t stage;
        std::int32_t code;
    };
    for (const Roster& r :
         {Roster{59, 2}, Roster{60, 4}, Roster{70, 4}, Roster{71, 5}, Roster{81, 6}, Roster{84, 6},
          Roster{85, 5}, Roster{132, 6}, Roster{135, 5}, Roster{147, 6}, Roster{151, 7}}) {
        party(r.stage);
        EXPECT_EQ(stage_roster_code(*menu), r.code) << r.stage;
    }
    game.progress.wear[11] = 5;
    // The result is the limit minus the wear, 8 − 5 = 3; with a limit of 5 the wear uses it all
    // and gives 0.
    EXPECT_EQ(remaining_tp(game.progress, 11, 8), 3);
    EXPECT_EQ(remaining_tp(game.progress, 11, 5), 0);
    // Index 12 is past the wear entries and throws.
    EXPECT_TRUE(raises<std::out_of_range>([&] { remaining_tp(game.progress, 12, 8); }, out_of_range));
    field::BattleSetup setup;
    const std::pair<std::uint16_t, const char*> names[] = {{3, "Lissel"}, {4, "Harrowick"}, {6, "Suvei"},
                                                           {7, "Malvek"}, {1, "Iluin"},     {8, "Jorvo"}};
    for (const auto& [id, name] : names) {
        setup.guest.id = id;
        EXPECT_EQ(guest_name(setup), name);
    }
}

TEST_F(CampMenuTest, ItemReadsAndKinds) {
    const std::pair<std::uint32_t, std::int32_t> kinds[] = {{600, 4}, {120, 6}, {601, 0}, {602, 1},
                                                            {603, 2}, {604, 3}, {500, 2}};
    for (const auto& [item, kind] : kinds) EXPECT_EQ(item_kind(game.glbdata, item), kind) << item;
    EXPECT_EQ(item_name(game.glbdata, 852), "Repair Kit");
    EXPECT_TRUE(is_part_item(game.glbdata, 121));
    EXPECT_TRUE(raises<std::out_of_range>([&] { item_row(game.glbdata, 983); }, out_of_range));
    // Twenty-three bytes are too few for the table header, so item_row reports the HUD table as
    // invalid.
    const Bytes short_image(game.glbdata.begin(), game.glbdata.begin() + 23);
    EXPECT_TRUE(raises<std::runtime_error>([&] { item_row(short_image, 1); }, "Invalid HUD table"));
    const Bytes headed(game.glbdata.begin(), game.glbdata.begin() + 60);
    EXPECT_TRUE(raises<std::runtime_error>([&] { item_price(headed, 1); }, "Invalid HUD table"));
    // With the same 60 bytes, the price read and the name read fail in different ways: one raises
    // runtime_error, the other a vector subscript out_of_range.
    EXPECT_TRUE(raises<std::out_of_range>([&] { item_name(headed, 1); }, "invalid vector subscript"));
    // Reading stops at the first NUL even when the limit allows more, and at the limit when no NUL
    // comes first: reading from offset 1 with a limit of 1 gives "b".
    EXPECT_EQ(read_cstring(Bytes{'a', 'b', 0, 'c'}, 0, 9), "ab");
    EXPECT_EQ(read_cstring(Bytes{'a', 'b', 'c'}, 1, 1), "b");
}

TEST_F(CampMenuTest, ItemDescriptions) {
    EXPECT_EQ(item_description(*menu, 500), "Sharper aim.");
    EXPECT_EQ(item_description(*menu, 601), "");     // table index 9 has an empty text
    EXPECT_EQ(item_description(*menu, 600), "Key");  // not type 0
    // A mounted part is described by the main part it is equipped on, after four spaces.
    EXPECT_EQ(item_description(*menu, 121), "    Equipped on Frame");
    EXPECT_EQ(item_description(*menu, 478), "Salvaged Arm");  // outside party mode
    party(40);
    // In party mode a salvaged item names its holder; a carrier value of 0 reads as Bag and 2 as
    // Drusk.
    EXPECT_EQ(item_description(*menu, 478), "Salvaged Arm    Bag    Change in Equip");
    game.progress.carrier_550 = 2;
    EXPECT_EQ(item_description(*menu, 550), "Salvaged Cannon    Drusk    Change in Equip");
    // Keeps only the 16-bit offset for index 7, so the text at 219'048 lies past the end and the
    // lookup fails.
    menu->layout_table.resize(205'116 + 4 * 7 + 2);
    EXPECT_TRUE(raises<std::runtime_error>([&] { item_description(*menu, 500); }, "Invalid HUD table"));
}

TEST_F(CampMenuTest, ListSyncAndSorting) {
    own(601, 2);
    own(604, 5);
    own(603, 1);
    // Items owned after the last sort are appended in the order they were gained.
    EXPECT_EQ(menu->items, (std::vector<std::uint32_t>{852, 858, 120, 121, 122, 123, 601, 604, 603}));
    menu->sort_order = 7;  // by name; the two Blades keep their order
    sort_items(*menu);
    EXPECT_EQ(menu->items, (std::vector<std::uint32_t>{121, 122, 123, 601, 604, 120, 603, 852, 858}));
    own(500, 1);  // a new item goes to the end until the next sort
    EXPECT_EQ(menu->items.back(), 500u);
    menu->sort_order = 8;
    sort_items(*menu);
    // The two items checked hold the largest counts: 5 of item 604 and 3 of item 852.
    EXPECT_EQ(menu->items.front(), 604u);
    EXPECT_EQ(menu->items[1], 852u);
    menu->sort_order = 2;  // kind 2 first, then by kind, ties as they stood
    sort_items(*menu);
    EXPECT_EQ(menu->items, (std::vector<std::uint32_t>{603, 500, 852, 601, 858, 604, 121, 122, 123, 120}));
    menu->sort_order = 5;  // no kind 5: purely by kind
    sort_items(*menu);
    EXPECT_EQ(menu->items, (std::vector<std::uint32_t>{852, 601, 858, 603, 500, 604, 121, 122, 123, 120}));

    // The cursor sits on the last of ten rows. Dropping 123 leaves nine rows, so the cursor is
    // pulled back to 8. An empty list puts it at 0.
    menu->item_cursor = 9;
    own(123, 0);
    EXPECT_EQ(menu->items.size(), 9u);
    EXPECT_EQ(menu->item_cursor, 8);
    game.inventory = {};
    sync_inventory_list(*menu);
    EXPECT_EQ(menu->item_cursor, 0);
    menu->items = {983};
    // Resyncing a list that names an item outside the table throws, as granting one does.
    EXPECT_TRUE(raises<std::out_of_range>([&] { sync_inventory_list(*menu); }, out_of_range));
}

TEST_F(CampMenuTest, TopMenuRefusesWhatCannotOpen) {
    // Cue 306 marks the menu opening, and state 1 is the top page.
    EXPECT_EQ(keys({'m'}), (std::vector<std::int32_t>{306}));
    EXPECT_EQ(menu->state, 1);
    struct Case {
        std::int32_t entry;
        std::int32_t page;
    };
    // With no progress block, entries 1, 2 and 4 stay on the top page with cue 255. Entry 3 opens
    // page 5 and entry 0 opens the item page, both with cue 253. In party mode entries 2 and 4
    // open the parts and formation pages.
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{4, 1}, Case{3, 5}, Case{0, 2}}) {
        menu->state = 1;
        menu->top_cursor = c.entry;
        const auto heard = keys({key_confirm});
        EXPECT_EQ(menu->state, c.page) << c.entry;
        EXPECT_EQ(heard, (std::vector<std::int32_t>{c.page == 1 ? 255 : 253})) << c.entry;
    }
    game.inventory = {};
    sync_inventory_list(*menu);
    menu->state = 1;
    menu->top_cursor = 0;
    // With nothing owned, the item entry is refused.
    EXPECT_EQ(keys({key_confirm}), (std::vector<std::int32_t>{255}));
    // Up from entry 0 wraps to entry 5. Two cancels take the menu back to state 0, each with cue
    // 254.
    EXPECT_EQ(keys({key_up, key_cancel, key_cancel}), (std::vector<std::int32_t>{252, 254, 254}));
    EXPECT_EQ(menu->top_cursor, 5);
    EXPECT_EQ(menu->state, 0);
}

TEST_F(CampMenuTest, TwoColumnItemList) {
    game.inventory = {};
    for (std::uint32_t item : {601u, 602u, 603u, 604u, 500u}) game.inventory.counts[item] = 1;
    menu->items.clear();
    sync_inventory_list(*menu);
    menu->state = 2;
    struct Case {
        std::int32_t from, key, to;
    };
    // Five items in two columns fill rows {0,1}, {2,3} and {4}. Down from 3 finds no item 5 and
    // wraps to the top of its column, giving 1. Down from 4 wraps to 0, and up from 0 wraps to 4.
    // Right from 4 finds no item and stays silent.
    for (const Case c : {Case{4, key_down, 0}, Case{4, key_right, 4}, Case{3, key_down, 1},
                         Case{0, key_up, 4}, Case{1, key_left, 0}}) {
        menu->item_cursor = c.from;
        const auto heard = keys({c.key});
        EXPECT_EQ(menu->item_cursor, c.to) << c.from;
        EXPECT_EQ(heard, c.from == c.to ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{252});
    }
    // The sort page keeps the cursor on its item.
    menu->item_cursor = 2;  // 602, kind 1
    EXPECT_EQ(keys({key_tab, key_down, key_down, key_confirm}),
              (std::vector<std::int32_t>{253, 252, 252, 253}));
    EXPECT_EQ(menu->state, 2);
    EXPECT_EQ(menu->items, (std::vector<std::uint32_t>{500, 603, 601, 602, 604}));
    // The list is re-sorted and the cursor follows item 602 from index 2 to index 3.
    EXPECT_EQ(menu->item_cursor, 3);
}

TEST_F(CampMenuTest, UsingItems) {
    struct Case {
        const char* what;
        std::uint32_t item;
        std::uint16_t leader_hp;
        const char* message;
        std::uint16_t hp_after;
        std::uint8_t level_after;
    };
    const Case cases[] = {
        {"a repair kit heals 150 up to the maximum", 852, 20, "", 54, 1},
        {"a repair kit on a wreck is refused", 852, 0, "HP is already full.", 0, 1},
        {"a revive kit brings back 50", 858, 0, "", 50, 1},
        {"a revive kit on a running machine is refused", 858, 20, "No immobilized Vectorframe.", 20, 1},
        {"medicine never works here", 877, 20, "No pilot is Hurt.", 20, 1},
        {"an upgrade raises the level", 888, 20, "", 20, 2},
        {"other items describe themselves", 500, 20, "Sharper aim.", 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        party(20);
        game.progress.leader_hp = c.leader_hp;
        game.progress.member2 = {.hp = 50, .exp = 0, .level = 5};  // Drusk at his maximum
        game.leader_level = 1;
        game.inventory.counts[c.item] = 1;
        sync_inventory_list(*menu);
        menu->state = 2;
        // Points the cursor at the case's item wherever the resync placed it.
        menu->item_cursor = static_cast<std::int32_t>(
            std::find(menu->items.begin(), menu->items.end(), c.item) - menu->items.begin());
        const bool refused = *c.message != 0;
        // An accepted item gives cue 253 and moves on to slot choice. A refused one gives 255,
        // stays on the list and sets the message.
        EXPECT_EQ(keys({key_confirm}), (std::vector<std::int32_t>{refused ? 255 : 253}));
        EXPECT_EQ(menu->message, c.message);
        if (!refused) {
            EXPECT_EQ(menu->state, 4);
            EXPECT_EQ(menu->slot_cursor, 0);
            // The first confirm applies the item to slot 0 and consumes it, reaching state 6. The
            // next confirm returns to the item list.
            EXPECT_EQ(keys({key_confirm}), (std::vector<std::int32_t>{253}));
            EXPECT_EQ(menu->state, 6);
            EXPECT_EQ(game.inventory.counts[c.item], 0);
            EXPECT_EQ(keys({key_confirm}), (std::vector<std::int32_t>{253}));
            EXPECT_EQ(menu->state, 2);
        }
        EXPECT_EQ(game.progress.leader_hp, c.hp_after);
        EXPECT_EQ(game.leader_level, c.level_after);
    }
}

TEST_F(CampMenuTest, UpgradesOnEachSlot) {
    party(40);
    // Guest id 2 makes slot 2 read guest_d.
    game.progress.guest_id = 2;
    game.progress.member2 = {.hp = 900, .exp = 0, .level = 3};
    game.progress.guest_d = {.hp = 7, .exp = 0, .level = 4};
    for (std::int32_t slot : {0, 1, 2}) {
        game.inventory.counts[888] = 1;
        sync_inventory_list(*menu);
        menu->state = 4;
        menu->chosen_item = 888;
        menu->item_cursor = static_cast<std::int32_t>(
            std::find(menu->items.begin(), menu->items.end(), 888u) - menu->items.begin());
        // Each pass grants one upgrade and applies it to the next slot, so each of the three is
        // raised once.
        menu->slot_cursor = slot;
        keys({key_confirm});
        EXPECT_EQ(menu->state, 6) << slot;
    }
    EXPECT_EQ(game.leader_level, 2);
    EXPECT_EQ(game.progress.member2.hp, 30);  // the stored HP drops to the old maximum
    EXPECT_EQ(game.progress.member2.level, 4);
    // Seven HP is already under the old maximum, so it is kept as it stands.
    EXPECT_EQ(game.progress.guest_d.hp, 7);
    EXPECT_EQ(game.progress.guest_d.level, 5);
}

TEST_F(CampMenuTest, PartsPage) {
    party(125);  // Drusk away
    game.progress.carrier_478 = 1;
    menu->state = 1;
    menu->top_cursor = 2;
    keys({key_confirm});
    EXPECT_EQ(menu->state, 7);
    // Entering the page starts on owner 1. Stepping right reaches Drusk, who is away at stage 125,
    // so confirm is refused there.
    EXPECT_EQ(menu->parts_owner, 1);
    EXPECT_EQ(keys({key_right, key_confirm}), (std::vector<std::int32_t>{252, 255}));
    EXPECT_EQ(menu->message, "Drusk is away.");
    keys({key_left, key_left, key_confirm});
    // Back on the owner that holds nothing, confirm fails until item 478 is owned.
    EXPECT_EQ(menu->message, "Not in inventory.");
    own(478, 1);
    EXPECT_EQ(keys({key_confirm}), (std::vector<std::int32_t>{253}));
    // Once owned, confirm moves item 478 to carrier 0, and down then steps to the next parts row.
    EXPECT_EQ(game.progress.carrier_478, 0);
    EXPECT_EQ(keys({key_down}), (std::vector<std::int32_t>{252}));
    EXPECT_EQ(menu->parts_row, 1);
}

TEST_F(CampMenuTest, FormationPage) {
    party(125);
    game.progress.formation = 0;
    menu->state = 1;
    menu->top_cursor = 4;
    keys({key_confirm});
    // With Drusk away, the cursor opens on slot 2. Up wraps to 4, and down comes back to 2.
    EXPECT_EQ(menu->slot_cursor, 2);  // Drusk away: third pilots only
    keys({key_up});
    EXPECT_EQ(menu->slot_cursor, 4);
    keys({key_down});
    EXPECT_EQ(menu->slot_cursor, 2);

    party(60);
    game.progress.leader_hp = 0;
    menu->state = 8;
    menu->slot_cursor = 1;
    EXPECT_EQ(keys({key_confirm}), (std::vector<std::int32_t>{255}));
    // With the leader wrecked, Drusk cannot be moved to reserve.
    EXPECT_EQ(menu->message, "Repair the VK before moving Drusk to reserve.");
    game.progress.member2.hp = 0;
    menu->slot_cursor = 3;  // guest 1, whose stored HP is 0xFFFF
    game.progress.guest_c.hp = 0;
    keys({key_confirm});
    // With the leader, Drusk and guest 1 all at 0 HP, this choice would leave no working frame
    // active.
    EXPECT_EQ(menu->message, "Keep a functioning Vectorframe active.");
    game.progress.guest_c.hp = 5;
    EXPECT_EQ(keys({key_confirm}), (std::vector<std::int32_t>{253}));
    EXPECT_EQ(game.progress.guest_id, 1);
    // With HP restored, the choice sets guest_id to 1 and returns to the top page.
    EXPECT_EQ(menu->state, 1);

    // Choice 5 names a different guest by stage.
    for (const auto& [stage, guest] : {std::pair{81, 3}, std::pair{132, 4}, std::pair{147, 5}}) {
        party(static_cast<std::uint16_t>(stage));
        game.progress.leader_hp = 10;
        menu->state = 8;
        menu->slot_cursor = 5;
        keys({key_confirm});
        EXPECT_EQ(game.progress.guest_id, guest) << stage;
    }
}

// The options page over a game.cfg in a test folder.
class OptionsPage : public CampMenuTest {
  protected:
    test_support::TempDir folder;
    // Entry 5's option tables, loaded anew for each options test.
    Bytes entry5 = test_support::option_tables_entry();

    OptionsPage() {
        // Points the global option tables at a game.cfg inside this test's folder.
        load_game_options(entry5, folder / "game.cfg");
        menu->state = 9;
    }
    // The destructor body runs before the members are destroyed, so folder still exists when the
    // options are reloaded with no file.
    ~OptionsPage() override { load_game_options(entry5, {}); }
};

TEST_F(OptionsPage, ApplyingValues) {
    // Rows 1 and 2 on Tab (1) and Q (2).
    ASSERT_TRUE(save_game_settings({1, 1, 2, 0, 1, 1, 0}));
    menu->config_row = 1;
    menu->config_value = 1;
    EXPECT_EQ(keys({key_right, key_confirm}), (std::vector<std::int32_t>{252, 253}));
    // Row 1 takes value 2, which row 2 already held, so row 2 receives row 1's old value 1 and the
    // two swap.
    EXPECT_EQ(g_option_tables.current, (OptionValues{1, 2, 1, 0, 1, 1, 0}));
    EXPECT_EQ(keys({key_confirm}), (std::vector<std::int32_t>{255}));  // already current
    // Two lefts from 2 reach value 0, so row 1 is cleared and no other row changes.
    keys({key_left, key_left, key_confirm});                           // none: nothing moves
    EXPECT_EQ(g_option_tables.current, (OptionValues{1, 0, 1, 0, 1, 1, 0}));

    EXPECT_EQ(keys({key_down}), (std::vector<std::int32_t>{252}));
    EXPECT_EQ(menu->config_row, 2);
    // Moving to a row loads that row's current value into config_value.
    EXPECT_EQ(menu->config_value, 1);
    menu->config_row = 7;
    // Row 7 restores the defaults.
    EXPECT_EQ(keys({key_confirm}), (std::vector<std::int32_t>{253}));
    EXPECT_EQ(g_option_tables.current, g_option_tables.defaults);
    EXPECT_EQ(keys({key_confirm}), (std::vector<std::int32_t>{253}));  // defaults again: no write needed

    // 'c' goes back to the top page, while 'm' closes the menu outright.
    EXPECT_EQ(keys({'c'}), (std::vector<std::int32_t>{254}));
    EXPECT_EQ(menu->state, 1);
    menu->state = 9;
    EXPECT_EQ(keys({'m'}), (std::vector<std::int32_t>{254}));
    EXPECT_EQ(menu->state, 0);
}

TEST_F(OptionsPage, AFailedSaveShowsItsMessage) {
    // A directory sits where the file must go, so the write fails, the current values stay at the
    // defaults and the page stays open.
    std::filesystem::create_directory(folder / "game.cfg");  // cannot be replaced by a file
    menu->config_row = 0;
    menu->config_value = 2;
    EXPECT_EQ(keys({key_confirm}), (std::vector<std::int32_t>{255}));
    EXPECT_EQ(menu->message, "Could not save game settings.");
    EXPECT_EQ(g_option_tables.current, g_option_tables.defaults);
    EXPECT_EQ(menu->state, 9);
}

}  // namespace

namespace {

class CampTextures : public CampMenuTest {
  protected:
    test_support::TempDir folder;
    // The archive file written into this test's folder.
    std::filesystem::path archive = folder / "AFSLIST0.AFS";
    // An 8×8 software target supplies the renderer the textures are created on.
    test_support::SoftwareTarget target = test_support::make_software_target(8, 8);

    void write_archive(const std::map<std::int32_t, Bytes>& entries) {
        test_support::AfsWriter afs;
        // Entry 5 goes first, so a map holding entry 5 replaces it.
        afs.sd0_entry(5, layout_table());
        for (const auto& [entry, bytes] : entries) afs.sd0_entry(static_cast<std::uint32_t>(entry), bytes);
        afs.write(archive);
    }
};

TEST_F(CampTextures, SixtyFiveTexturesInTableOrderOnce) {
    write_archive(test_support::camp_picture_entries());
    menu->renderer = target.renderer.get();
    menu->layout_table.clear();
    load_camp_textures(*menu, archive, {});
    // The picture entries give each picture a width of its position plus one, so a width of k + 1
    // shows the textures kept table order.
    ASSERT_EQ(menu->textures.size(), 65u);
    for (std::size_t k = 0; k < 65; ++k) {
        int width = 0, height = 0;
        ASSERT_EQ(SDL_QueryTexture(menu->textures[k].get(), nullptr, nullptr, &width, &height), 0);
        EXPECT_EQ(width, static_cast<int>(k + 1)) << k;
    }
    // Loading also refills the cleared layout table from entry 5.
    EXPECT_EQ(menu->layout_table, layout_table());

    std::filesystem::remove(archive);  // a second call reads nothing
    // With 65 textures already held, the call loads nothing, so the removed archive is never read.
    load_camp_textures(*menu, archive, {});
    EXPECT_EQ(menu->textures.size(), 65u);
}

TEST_F(CampTextures, AMissingPictureRaisesItsDecodersError) {
    auto entries = test_support::camp_picture_entries();
    // Entry 505 becomes a container of a single 1×1 picture, so the decoder raises its error.
    entries[505] =
        test_support::MrgContainer{.members = {test_support::flat_picture(1, 1, {1, 2, 3, 255})}}.bytes();
    write_archive(entries);
    menu->renderer = target.renderer.get();
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { load_camp_textures(*menu, archive, {}); }, "Missing merged image"));
    // No textures are kept after the failure.
    EXPECT_TRUE(menu->textures.empty());
}

}  // namespace
