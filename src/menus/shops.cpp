/*
 * Runs shop and inn conversations on top of the camp menu. open_shop resets ShopState and sends
 * the innkeeper of the map's inn row to open_inn. Otherwise it loads a greeting from an archive
 * entry picked by map and, for a real shop, reads the shopkeeper's price rate and stock from the
 * disc executable. shop_key then pages the remaining greeting, toggles buy and sell, moves the
 * cursor and, through transact, needs two confirms for each trade. inn_key picks among choice
 * pages whose codes open_inn stored in shop.option_codes, and pays through restore_party. Both
 * rebuild the message record after each key and change the progress block the CampMenu points at.
 */
#include "menus/shops.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <utility>

#include "data/archive.hpp"
#include "data/disc_folder.hpp"
#include "data/inn_sites.hpp"
#include "data/room_classes.hpp"
#include "media/game_audio.hpp"
#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "menus/party.hpp"
#include "menus/shops_detail.hpp"
#include "platform/bytes.hpp"
#include "platform/errors.hpp"
#include "platform/file_names.hpp"
#include "story/event_state.hpp"
#include "story/messages.hpp"

namespace {

// A shop id of talk_only only greets; no stock is read.
constexpr std::uint32_t talk_only = 0xFFFF;
constexpr std::int32_t override_greetings = 25631;
constexpr int courtyard_map = 17939;
constexpr int maevin_row = 11;
// A stay or rest price with this bit set hides that inn option.
constexpr std::uint16_t hidden_option = 0x8000;

constexpr std::int64_t money_limit = 999'999;
constexpr std::uint8_t count_limit = 99;
// These items also count as in use while their carrier field in the progress block is nonzero.
constexpr std::uint32_t salvaged_arm = 478;
constexpr std::uint32_t salvaged_cannon = 550;

constexpr std::int32_t sound_moved = 252;
constexpr std::int32_t sound_back = 254;
constexpr std::int32_t sound_refused = 255;
constexpr std::int32_t sound_sold = 266;

// A paid night moves this event variable from 1 to 2 and leaves any other value alone.
constexpr std::int32_t paid_night_variable = 32;

bool cancel_key(std::int32_t keycode) {
    return keycode == SDLK_z || keycode == SDLK_ESCAPE;
}

// Shops and inns work on the session's progress block, which the session
// hands the camp menu before any key can reach them.
ProgressBlock& progress_of(const CampMenu& menu) {
    if (menu.progress == nullptr) throw std::logic_error("shops and inns need the session's progress block");
    return *menu.progress;
}

[[noreturn]] void cannot_read_shop() {
    throw std::runtime_error("Cannot read US shop records");
}

// The shop's screen, built anew after every key: the money in the header,
// then the mode, the highlighted item's name and its price and count, and a
// last line of status or help.
void show_shop_page(const ShopState& shop, const CampMenu& menu, const std::vector<std::uint32_t>& list,
                    const std::string& status, std::optional<EventRecord>& message) {
    EventRecord& record = reset_event_record(message);
    const auto money = static_cast<std::uint32_t>(progress_of(menu).money);
    record.text = fmt::format("{}   {} G", shop.title, money);
    record.pages.push_back(shop.sell ? "< SELL >" : "< BUY >");
    // Only sell mode can be empty, because browsing never starts on an empty stock.
    if (list.empty()) {
        record.pages.push_back("Nothing to sell.");
    } else {
        // checked_at needs the cursor inside the list; shop_key wraps it and transact clamps it.
        const std::uint32_t item = platform::checked_at(list, static_cast<std::size_t>(shop.cursor));
        record.pages.push_back(
            fmt::format("{}/{}  {}", shop.cursor + 1, list.size(), item_name(menu.glbdata, item)));
        record.pages.push_back(
            fmt::format("{} G    Owned {}", shop_price(shop, menu.glbdata, item), count_of(menu, item)));
    }
    if (shop.confirm_pending) {
        record.pages.push_back("Confirm transaction?");
    } else if (!status.empty()) {
        record.pages.push_back(status);
    } else {
        record.pages.push_back("Up/Down: Browse   Left/Right: Buy/Sell");
    }
}

// The highlighted item changes hands once both confirms are in; the status
// of the key press, if any, is returned.
std::string transact(ShopState& shop, CampMenu& menu, std::vector<std::uint32_t>& list) {
    const std::uint32_t item = platform::checked_at(list, static_cast<std::size_t>(shop.cursor));
    const std::int64_t price = shop_price(shop, menu.glbdata, item);
    std::int32_t& money = progress_of(menu).money;
    std::uint8_t& count = count_of(menu, item);
    // Every refusal is checked before the confirm flag, so a refused trade never arms
    // confirm_pending. The first passing confirm only arms it.
    if (price < 0) return "Unavailable";
    // Selling is refused when the total would pass 999,999, e.g. 999,900 plus a price of 200.
    if (shop.sell && money + price > money_limit) return "Credit limit";
    // A count past the limit can only come from a damaged save; it is as full.
    if (!shop.sell && count >= count_limit) return "Inventory full";
    if (!shop.sell && price > money) return "Insufficient funds";
    if (!shop.confirm_pending) {
        shop.confirm_pending = true;
        return {};
    }
    if (shop.sell) {
        money = static_cast<std::int32_t>(std::min(money + price, money_limit));
        // The sell list only holds items with count above their in-use number, so count is at
        // least 1 here.
        --count;
    } else {
        money = static_cast<std::int32_t>(money - price);
        ++count;
    }
    sync_inventory_list(menu);
    play_sound(sound_sold);
    shop.confirm_pending = false;
    // A sale can drop the item from the list, so the cursor is clamped: selling the last of three
    // entries at cursor 2 leaves cursor 1, and an empty list gives 0.
    list = shop_item_list(shop, menu);
    const auto last = static_cast<std::int64_t>(list.size()) - 1;
    shop.cursor =
        static_cast<std::int32_t>(std::max<std::int64_t>(std::min<std::int64_t>(shop.cursor, last), 0));
    return shop.sell ? "Sold" : "Purchased";
}

// Stay serves every slot; rest only the machines still standing. Every test
// reads the HP words as they were before the first is written.
void restore_party(CampMenu& menu, const EventState& state, bool stay) {
    ProgressBlock& progress = progress_of(menu);
    // Every served test below reads this copy, so restoring one slot cannot change whether another
    // is served.
    ProgressBlock before = progress;
    const auto served = [stay](std::uint16_t hp) { return stay || hp != 0; };
    // The second member is served only in party mode outside the guest stage set.
    const bool drusk = is_party_mode(menu) && !in_guest_stage_set(before);

    if (served(before.leader_hp)) progress.wear[0] = 0;
    if (drusk && served(before.member2.hp)) progress.wear[2] = 0;
    if (stage_25_26_or_30_up(menu) && served(*guest_hp(before))) {
        const std::uint32_t character = guest_record(before);
        // guest_record picks the wear slot, and it is bounds-checked before indexing.
        if (character >= progress.wear.size()) platform::throw_array_subscript();
        progress.wear[character] = 0;
    }

    // HP goes to the maximum from the member's stats and level.
    if (served(before.leader_hp))
        progress.leader_hp = static_cast<std::uint16_t>(max_hp_of(menu.stats[0], state.leader_level));
    if (drusk && served(before.member2.hp))
        progress.member2.hp = static_cast<std::uint16_t>(max_hp_of(menu.stats[1], before.member2.level));
    // The story members repaired by stage; the pilots of the triples at +72
    // and +80 are not among them.
    struct Member {
        std::uint16_t from_stage;
        MemberTriple ProgressBlock::*triple;
        std::size_t stats;
    };
    // Stat rows 2 to 5 belong to guest_a to guest_d, served from stages 147, 30, 60 and 71.
    constexpr std::array<Member, 4> members = {{{147, &ProgressBlock::guest_a, 2},
                                                {30, &ProgressBlock::guest_b, 3},
                                                {60, &ProgressBlock::guest_c, 4},
                                                {71, &ProgressBlock::guest_d, 5}}};
    for (const Member& m : members) {
        const MemberTriple& was = before.*m.triple;
        if (before.stage >= m.from_stage && served(was.hp))
            (progress.*m.triple).hp = static_cast<std::uint16_t>(max_hp_of(menu.stats[m.stats], was.level));
    }
}

}  // namespace

std::int32_t inn_option_code(const ShopState& shop, std::uint64_t option) {
    // An index beyond the option table throws instead of reading past it.
    if (option >= shop.option_codes.size()) platform::throw_array_subscript();
    return shop.option_codes[static_cast<std::size_t>(option)];
}

namespace shop_detail {

ExecutableReader executable_reader(const std::filesystem::path& archive) {
    std::filesystem::path folder = archive.parent_path();
    // A bare archive name means the current folder.
    if (folder.empty()) folder = ".";
    const std::filesystem::path path = platform::find_name_ignoring_case(folder, disc_executable_name);
    return [path](std::uint64_t offset, std::span<std::uint8_t> out) {
        // An offset too large for streamoff fails before the cast.
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max())) return false;
        // The file is reopened for each read, so the reader keeps no open stream.
        std::ifstream in = platform::open_regular_file(path, std::ios::binary);
        if (!in.seekg(static_cast<std::streamoff>(offset))) return false;
        in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
        // Succeeds only when the whole span was filled.
        return in && in.gcount() == static_cast<std::streamsize>(out.size());
    };
}

std::int32_t greeting_entry(int map, std::uint32_t shop) {
    const auto m = static_cast<std::uint32_t>(map);
    // Ranges are tested in order and the first match wins.
    if (odd_within(m, 17803, 17823)) return 25689;
    if (odd_within(m, 17719, 17769)) return 25677;
    if (odd_within(m, 17771, 17793)) return 25683;
    if (odd_within(m, 17531, 17567)) return 25653;
    if (odd_within(m, 17569, 17663)) return 25659;
    // In these ranges shop 0 gets its own greeting entry.
    if (odd_within(m, 17489, 17505) || odd_within(m, 17519, 17529)) return shop == 0 ? 25579 : 25647;
    if (shop != talk_only) return 25595;
    // A talk-only greeting outside the ranges depends on whether the map is 5 or at least
    // courtyard_map.
    return map == 5 || map >= courtyard_map ? 25725 : 25671;
}

void open_shop(ShopState& shop, const EntryReader& entries, const ExecutableReader& executable,
               const field::InteractionPoint& interaction, int map, CampMenu& menu,
               std::optional<EventRecord>& message, int message_override) {
    shop = ShopState{};
    const int row = inn_row_for_map(map);
    if (row >= 0 && inn_sites[static_cast<std::size_t>(row)].innkeeper == interaction.id) {
        // In the courtyard an innkeeper with a message greets first and marks the inn for
        // afterwards.
        if (map != courtyard_map || interaction.message == 0) {
            open_inn(shop, executable, message, row);
            return;
        }
        shop.inn_after_greeting = true;
    }

    const bool overridden = message_override != 0;
    const std::vector<std::uint8_t> file =
        entries(overridden ? override_greetings : greeting_entry(map, interaction.shop));
    const auto id = overridden ? message_override : static_cast<std::int32_t>(interaction.message);
    shop.greeting = load_message(file, id, *menu.player_name, {});
    // A greeting that decodes to no record is damaged event data like any other.
    require(!shop.greeting.empty());
    // The first record is shown now; shop_key pages through the rest.
    message = std::move(shop.greeting.front());
    shop.greeting.pop_front();
    // The first record's text becomes the title in every shop header.
    shop.title = message->text;
    if (interaction.shop == talk_only) return;

    const std::uint64_t s = interaction.shop;
    std::array<std::uint8_t, shop_record_size> record{};
    if (!executable(shop_records_at + shop_record_size * s, record)) cannot_read_shop();
    // Bytes 4–5 must name this shopkeeper, and bytes 2–3 hold the rate as a percentage.
    if (platform::load_u16le(record.data() + 4) != interaction.id)
        throw std::runtime_error("Wrong shopkeeper");
    shop.rate = platform::load_u16le(record.data() + 2);
    std::array<std::uint8_t, stock_record_size> stock{};
    if (!executable(stock_records_at + stock_record_size * s, stock)) cannot_read_shop();
    for (std::size_t i = 0; i < stock.size(); i += 2) {
        const std::uint16_t item = platform::load_u16le(stock.data() + i);
        // Entries at item_count or above are skipped.
        if (item < item_count) shop.stock.push_back(item);
    }
}

void open_inn(ShopState& shop, const ExecutableReader& executable, std::optional<EventRecord>& message,
              int row) {
    shop = ShopState{};
    EventRecord& record = reset_event_record(message);
    if (row < 0 || static_cast<std::size_t>(row) >= inn_sites.size()) platform::throw_array_subscript();
    const InnSite& site = inn_sites[static_cast<std::size_t>(row)];
    std::array<std::uint8_t, inn_record_size> bytes{};
    // Bytes 0–1 hold the stay price and bytes 2–3 the rest price; bytes 6–7 and 8–9 must match the
    // site's innkeeper and code.
    if (!executable(inn_records_at + inn_record_size * static_cast<std::uint64_t>(row), bytes) ||
        platform::load_u16le(bytes.data() + 6) != site.innkeeper ||
        platform::load_u16le(bytes.data() + 8) != site.code) {
        throw std::runtime_error("Invalid inn row");
    }
    shop.inn = true;
    const std::uint16_t stay = platform::load_u16le(bytes.data());
    const std::uint16_t rest = platform::load_u16le(bytes.data() + 2);
    shop.stay_price = stay;
    shop.rest_price = rest;
    record.text = row == maevin_row ? "Maevin" : "Inn";
    // Options are added in the order stay, rest, save, cancel, and a hidden option is simply left
    // out.
    if ((stay & hidden_option) == 0)
        add_inn_option(shop, record, inn_stay, fmt::format("Stay and repair   {} G", stay));
    if ((rest & hidden_option) == 0) add_inn_option(shop, record, inn_rest, fmt::format("Rest   {} G", rest));
    add_inn_option(shop, record, inn_save, "Save");
    add_inn_option(shop, record, inn_cancel, "Cancel");
}

}  // namespace shop_detail

std::int64_t shop_price(const ShopState& shop, std::span<const std::uint8_t> glbdata, std::uint32_t item) {
    const std::int32_t base = item_price(glbdata, item);
    if (base < 0) return -1;
    // Selling pays half the base price rounded down (75 gives 37); buying charges the rate as a
    // percentage (rate 120 on 75 gives 90).
    if (shop.sell) return base / 2;
    return std::int64_t{shop.rate} * base / 100;
}

void open_shop(ShopState& shop, const std::filesystem::path& archive, const std::filesystem::path& mods,
               const field::InteractionPoint& interaction, int map, CampMenu& menu,
               std::optional<EventRecord>& message, int message_override) {
    // Greeting entries come from read_asset, which takes the mods folder into account.
    shop_detail::open_shop(
        shop, [&](std::int32_t entry) { return read_asset(archive, mods, entry).bytes; },
        shop_detail::executable_reader(archive), interaction, map, menu, message, message_override);
}

void open_inn(ShopState& shop, const std::filesystem::path& archive, std::optional<EventRecord>& message,
              int row) {
    shop_detail::open_inn(shop, shop_detail::executable_reader(archive), message, row);
}

std::vector<std::uint32_t> shop_item_list(const ShopState& shop, const CampMenu& menu) {
    // Buying offers the fixed stock in the executable's order.
    if (!shop.sell) return shop.stock;
    const ProgressBlock* progress = menu.progress;
    const auto& mounted = menu.stats[0].parts;
    std::vector<std::uint32_t> list;
    for (const std::uint32_t item : menu.items) {
        const std::uint8_t count = count_of(menu, item);
        // In-use copies are the mounted parts of stats[0] plus any carrier. Only spare copies with
        // a positive price are offered, e.g. two owned with one mounted.
        auto in_use = std::count(mounted.begin(), mounted.end(), item);
        if (progress != nullptr && item == salvaged_arm && progress->carrier_478 != 0) ++in_use;
        if (progress != nullptr && item == salvaged_cannon && progress->carrier_550 != 0) ++in_use;
        if (count > in_use && item_price(menu.glbdata, item) > 0) list.push_back(item);
    }
    return list;
}

void shop_key(ShopState& shop, std::int32_t keycode, bool confirm, CampMenu& menu,
              std::optional<EventRecord>& message) {
    bool cancelled = false;
    if (cancel_key(keycode)) {
        // Cancel while a trade awaits confirmation only drops the confirmation; otherwise it
        // leaves the shop.
        if (!shop.confirm_pending) {
            shop = ShopState{};
            clear_message(message);
            play_sound(sound_back);
            return;
        }
        cancelled = true;
    }
    bool opening = false;
    if (!shop.browsing) {
        // Before browsing, confirm pages the greeting. With no stock left it closes the message;
        // otherwise it starts browsing, and that same press does not trade.
        if (!confirm) return;
        if (!shop.greeting.empty()) {
            message = std::move(shop.greeting.front());
            shop.greeting.pop_front();
            return;
        }
        if (shop.stock.empty()) {
            clear_message(message);
            return;
        }
        shop.browsing = true;
        opening = true;
    }
    // Mode is locked while a confirmation is pending.
    if (!shop.confirm_pending && (keycode == SDLK_RIGHT || keycode == SDLK_LEFT)) {
        shop.sell = !shop.sell;
        shop.cursor = 0;
    }
    std::vector<std::uint32_t> list = shop_item_list(shop, menu);
    const auto n = static_cast<std::int64_t>(list.size());
    if (!shop.confirm_pending && n > 0 && (keycode == SDLK_DOWN || keycode == SDLK_UP)) {
        const std::int64_t step = keycode == SDLK_DOWN ? 1 : -1;
        // The double modulo wraps negatives: cursor 0 moving up with n = 4 gives 3.
        shop.cursor = static_cast<std::int32_t>(((shop.cursor + step) % n + n) % n);
    }
    std::string status;
    if (cancelled) {
        shop.confirm_pending = false;
    } else if (confirm && !opening && n > 0) {
        status = transact(shop, menu, list);
    }
    show_shop_page(shop, menu, list, status, message);
}

void add_inn_option(ShopState& shop, EventRecord& record, std::int32_t code, std::string text) {
    // Each option's index is the page it is pushed as, which matches the choice index only when
    // the record has no other pages.
    const std::size_t option = record.pages.size();
    if (option >= shop.option_codes.size()) platform::throw_array_subscript();
    shop.option_codes[option] = code;
    record.choice_pages.push_back(option);
    record.pages.push_back(std::move(text));
}

void inn_key(ShopState& shop, std::int32_t keycode, bool confirm, CampMenu& menu, EventState& state,
             std::optional<EventRecord>& message) {
    // The menu is its message record: once that is gone there is nothing to
    // choose, and nothing is paid.
    if (!message) {
        shop.inn = false;
        return;
    }
    EventRecord& record = *message;
    // Either the cancel key or confirming the Cancel option closes the inn without paying.
    if (cancel_key(keycode) || (confirm && inn_option_code(shop, record.selected) == inn_cancel)) {
        clear_message(message);
        shop.inn = false;
        play_sound(sound_back);
        return;
    }
    if (keycode == SDLK_UP || keycode == SDLK_DOWN) {
        const std::uint64_t count = record.choice_pages.size();
        if (count > 0) {
            record.selected =
                keycode == SDLK_UP ? (record.selected + count - 1) % count : (record.selected + 1) % count;
        }
        play_sound(sound_moved);
    }
    if (!confirm) return;
    const std::int32_t code = inn_option_code(shop, record.selected);
    if (code != inn_stay && code != inn_rest) platform::throw_array_subscript();
    const std::int64_t price = code == inn_stay ? shop.stay_price : shop.rest_price;
    std::int32_t& money = progress_of(menu).money;
    // Short money refuses with a changed title and leaves the menu open.
    if (money < price) {
        record.text = "Inn - Not enough G";
        play_sound(sound_refused);
        return;
    }
    // Stay serves every slot, while rest serves only members whose HP is nonzero.
    restore_party(menu, state, code == inn_stay);
    money = static_cast<std::int32_t>(money - price);
    if (state.vars[paid_night_variable] == 1) state.vars[paid_night_variable] = 2;
    sync_inventory_list(menu);
    clear_message(message);
    shop.inn = false;
}
