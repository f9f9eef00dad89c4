/*
 * Opens a shop or an inn over executable tables taken from the input, then feeds the remaining
 * bytes to the menu as keys. The input's table bytes stand in for the executable through the
 * `executable` reader, which answers a read only when it lies wholly inside one of the three
 * tables at that table's known offset. A static game-data image prices the eight counted items,
 * and after each key `check` holds the money within 0 to 999,999 and each counted item at 99 or
 * fewer. Any exception outside `expected_error`'s list aborts.
 */
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/inn_sites.hpp"
#include "fuzz_seeds.hpp"
#include "menus/camp_menu.hpp"
#include "menus/shops.hpp"
#include "menus/shops_detail.hpp"
#include "story/event_state.hpp"
#include "support/event_data_writer.hpp"
#include "support/glbdata_writer.hpp"
#include "support/message_writer.hpp"
#include "support/shop_writer.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t shops = 4;
constexpr std::size_t header = 7;  // flags, shop, row, money
constexpr std::size_t counted_items = 8;
// Four 8-byte shop records, four 24-byte stock records and one 10-byte record per inn site; with n
// sites that is 32 + 96 + 10n bytes.
constexpr std::size_t tables_size = shops * 8 + shops * 24 + inn_sites.size() * 10;

// The items the counts and the stock draw on: prices negative, odd, zero,
// large and plain, two mounted parts and the two salvaged weapons.
constexpr std::uint16_t counted[counted_items] = {200, 201, 202, 203, 120, 121, 478, 550};

// Built once and shared by every run. Items 120 and 121 are made parts first and priced after, and
// character 0 mounts 120 with three 121s.
const Bytes& shop_glbdata() {
    static const Bytes image = [] {
        test_support::GlbdataWriter g;
        g.pilots[8] = {};
        g.characters[8] = {};
        g.items[200] = {.name = "Blade", .price = 101};
        g.items[201] = {.name = "Relic", .price = -5};
        g.items[202] = {.name = "Crown", .price = 2'000'000'000};
        g.items[203] = {.name = "Bead", .price = 7};
        g.part(120, 1, {.hp = 40}).part(121, 2, {});
        g.items[120].price = 500;
        g.items[121].price = 0;
        g.items[478] = {.name = "Salvaged Arm", .price = 300};
        g.items[550] = {.name = "Salvaged Cannon", .price = 400};
        g.characters[0].main_part = 120;
        g.characters[0].required_parts = {121, 121, 121};
        return g.bytes();
    }();
    return image;
}

// Every greeting table: message `id` of two records.
Bytes greetings(std::uint32_t id) {
    test_support::MessageTableWriter table;
    table.messages = {
        {static_cast<std::uint16_t>(id),
         test_support::CodedText().text("Tag").header().text("One.").record_end().text("Two.").end()}};
    return test_support::event_container({table.bytes()});
}

// Only these messages, compared whole, count as the menus' own failures; anything else thrown
// aborts the run.
bool expected_error(const std::exception& e) {
    const std::string_view message = e.what();
    return message == "Wrong shopkeeper" || message == "Cannot read US shop records" ||
           message == "Invalid inn row" || message == "Unsupported Khoros 01 event data" ||
           message == "invalid array<T, N> subscript" || message == "invalid vector subscript";
}

// Return fills two of the eight slots, so it comes a quarter of the time: byte 9 gives 9 % 8 = 1,
// Return, and byte 14 gives Escape.
std::int32_t key_of(std::uint8_t byte) {
    constexpr std::int32_t keys[] = {SDLK_RETURN, SDLK_RETURN, SDLK_UP,     SDLK_DOWN,
                                     SDLK_LEFT,   SDLK_RIGHT,  SDLK_ESCAPE, 'z'};
    return keys[byte % 8];
}

// A seed: the flags, shop, row and money, the counts, the three tables and
// the keys.
Bytes seed(std::uint8_t flags, std::uint8_t shop, std::uint8_t row, const Bytes& keys) {
    test_support::ShopTablesWriter tables;
    for (std::uint32_t s = 0; s < shops; ++s) {
        // Keeper 76 matches the interaction point the target builds, and the rates run 50, 100,
        // 150, 200. Each stock lists the four priced items and 983, which shop_glbdata sets
        // nothing for.
        tables.shops[s] = {.rate = static_cast<std::uint16_t>(50 + 50 * s), .keeper = 76};
        tables.stocks[s] = {200, 201, 202, 203, 983};
    }
    for (std::uint32_t r = 0; r < inn_sites.size(); ++r) {
        // Row 3's rest is 0x8000, only the top bit set; every other row rests at 15.
        tables.inns[r] = {.stay = 40,
                          .rest = static_cast<std::uint16_t>(r == 3 ? 0x8000 : 15),
                          .keeper = static_cast<std::uint16_t>(inn_sites[r].innkeeper),
                          .code = static_cast<std::uint16_t>(inn_sites[r].code)};
    }
    // Money 0x10, 0x27, 0, 0 is 10,000 little-endian, then the eight counts 3, 0, 2, 1, 2, 1, 1,
    // 2.
    Bytes out = {flags, shop, row, 0x10, 0x27, 0, 0, 3, 0, 2, 1, 2, 1, 1, 2};
    // The target slices the tables by position, so records() must yield the stock, shop and inn
    // bytes in that order.
    for (const auto& [offset, bytes] : tables.records()) out.insert(out.end(), bytes.begin(), bytes.end());
    out.insert(out.end(), keys.begin(), keys.end());
    return out;
}

fuzz_seeds::Seeds make_seeds() {
    // Seed 1 has flag bit 0 and row 1, so it opens inn row 0; seed 2 starts in party mode in shop
    // 2.
    return {seed(0, 0, 0, {0, 0, 0, 1, 3, 0, 0, 5, 0, 0, 6, 6}), seed(1, 0, 1, {2, 0, 3, 0, 1, 7}),
            seed(2, 2, 4, {5, 0, 0, 3, 0, 0, 7})};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(make_seeds)

// Byte 0: bit 0 opens the inn of row byte 2 (as a number from -1), else shop
// byte 1 (of four) in town 17529; bit 1 starts in party mode at stage 40.
// Bytes 3 to 6 the money (kept below 1,000,000), then eight counts (below
// 100), then the executable's tables in the order they lie: the four stock
// records, the four shop records, the fourteen inn records. The rest are keys.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Inputs too short for the header, counts and tables do nothing.
    if (size < header + counted_items + tables_size) return 0;
    const std::span<const std::uint8_t> input(data, size);
    const std::span<const std::uint8_t> tables = input.subspan(header + counted_items, tables_size);
    const std::span<const std::uint8_t> stock_table = tables.first(shops * 24);
    const std::span<const std::uint8_t> shop_table = tables.subspan(shops * 24, shops * 8);
    const std::span<const std::uint8_t> inn_table = tables.subspan(shops * 32);
    const auto executable = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
        for (const auto& [at, table] : {std::pair{shop_detail::shop_records_at, shop_table},
                                        std::pair{shop_detail::stock_records_at, stock_table},
                                        std::pair{shop_detail::inn_records_at, inn_table}}) {
            // The offset test comes first so the subtractions cannot wrap. A read of 8 bytes at
            // shop_records_at + 24 fits the last shop record; at + 28 it would run 4 bytes past
            // and falls through, and a read across two tables fails.
            if (offset >= at && offset - at <= table.size() && table.size() - (offset - at) >= out.size()) {
                std::copy_n(table.begin() + static_cast<std::ptrdiff_t>(offset - at), out.size(),
                            out.begin());
                return true;
            }
        }
        return false;
    };

    InventoryBlock inventory;
    // % 100 keeps each count within 0 to 99, the bound `check` demands afterwards.
    for (std::size_t i = 0; i < counted_items; ++i) inventory.counts[counted[i]] = input[header + i] % 100;
    std::uint8_t level = 3;
    const std::string name = "Tavrin";
    ProgressBlock progress;
    progress.money =
        static_cast<std::int32_t>((input[3] | input[4] << 8 | input[5] << 16 | input[6] << 24) % 1'000'000u);
    if ((input[0] & 2) != 0) {
        progress.stage = 40;
        progress.party_mode = 2;
        progress.carrier_478 = 1;
    }
    // Static, so the state survives between runs; only vars[32], set from the flags' top four
    // bits, and the leader level are reset here.
    static EventState state{EventState::NoDisc{}};
    state.vars[32] = input[0] >> 4;
    state.leader_level = level;

    const auto check = [&] {
        if (progress.money < 0 || progress.money > 999'999) std::abort();
        for (const std::uint16_t item : counted) {
            if (inventory.counts[item] > 99) std::abort();
        }
    };
    try {
        CampMenu menu(nullptr, nullptr, shop_glbdata(), &inventory, &level, &name, true);
        menu.progress = &progress;
        ShopState shop;
        std::optional<EventRecord> message;
        if ((input[0] & 1) != 0) {
            // Row byte 4 gives inn 3; the range is -1 to 14.
            shop_detail::open_inn(shop, executable, message, static_cast<int>(input[2] % 16) - 1);
        } else {
            field::InteractionPoint keeper;
            keeper.id = 76;
            keeper.message = 4335;
            // input[1] % 4, so one of the four shop records is always chosen.
            keeper.shop = input[1] % shops;
            shop_detail::open_shop(
                shop, [](std::int32_t) { return greetings(4335); }, executable, keeper, 17529, menu, message,
                0);
        }
        // Keys start right after the tables and stop once message is empty.
        for (std::size_t at = header + counted_items + tables_size; at < size && message; ++at) {
            const std::int32_t key = key_of(input[at]);
            if (shop.inn) {
                inn_key(shop, key, key == SDLK_RETURN, menu, state, message);
            } else {
                shop_key(shop, key, key == SDLK_RETURN, menu, message);
            }
            check();
        }
    } catch (const std::exception& e) {
        if (!expected_error(e)) std::abort();
    }
    // Checked again after a thrown error, so whatever a handler changed before failing must still
    // lie in range.
    check();
    return 0;
}
