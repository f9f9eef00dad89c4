#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "field/room.hpp"
#include "world/event_record.hpp"

struct CampMenu;
struct EventState;

// A conversation, shop or inn the player has open. Its screen is the
// session's on-screen message record; the state itself is reused for every
// shop and inn of the session.
struct ShopState {
    std::deque<EventRecord> greeting;  // greeting records not yet shown
    std::vector<std::uint32_t> stock;  // item ids for sale, at most 12
    std::int32_t rate = 0;             // buying price in percent of the base price
    std::int32_t cursor = 0;           // into the current item list
    bool sell = false;
    bool confirm_pending = false;  // the next confirm completes the highlighted transaction
    bool browsing = false;         // the greeting is over and the list shows
    std::string title;             // the first greeting's header: the shopkeeper's tag
    bool inn = false;              // the inn menu is open
    std::int32_t stay_price = 0;
    std::int32_t rest_price = 0;
    std::array<std::int32_t, 4> option_codes{};  // inn option code by option index
    bool inn_after_greeting = false;             // the inn menu follows this greeting

    bool operator==(const ShopState&) const = default;
};

// Inn option codes.
inline constexpr std::int32_t inn_stay = 0;
inline constexpr std::int32_t inn_rest = 1;
inline constexpr std::int32_t inn_save = 2;
inline constexpr std::int32_t inn_cancel = 3;

// What the shop pays or asks for an item: -1 for an item not for sale (a
// negative base price), half the base price when selling, the shop's rate of
// it when buying. 64 bits wide: a large base price times the rate does not
// fit 32.
std::int64_t shop_price(const ShopState& shop, std::span<const std::uint8_t> glbdata, std::uint32_t item);

// Opens what the interaction leads to: an innkeeper's inn, or a greeting and,
// for a shopkeeper, the shop's list. The disc executable is read from the
// archive's folder. `message_override` (0 for none) names a message of the
// event greetings in place of the interaction's own. Raises the event-data
// error for a greeting that is missing or decodes to nothing, "Wrong
// shopkeeper" and "Cannot read US shop records".
void open_shop(ShopState& shop, const std::filesystem::path& archive, const std::filesystem::path& mods,
               const field::InteractionPoint& interaction, int map, CampMenu& menu,
               std::optional<EventRecord>& message, int message_override);

// One key press while a shop (not an inn) is open; `confirm` marks the
// confirm keys.
void shop_key(ShopState& shop, std::int32_t keycode, bool confirm, CampMenu& menu,
              std::optional<EventRecord>& message);

// The items on offer: the stock when buying; when selling the owned items
// beyond those in use (the leader's mounted parts, a carried salvaged
// weapon) that have a price.
std::vector<std::uint32_t> shop_item_list(const ShopState& shop, const CampMenu& menu);

// The code of the inn menu's option `option`; past the four options it raises
// "invalid array<T, N> subscript".
std::int32_t inn_option_code(const ShopState& shop, std::uint64_t option);

// Appends one inn option as the record's next page and choice.
void add_inn_option(ShopState& shop, EventRecord& record, std::int32_t code, std::string text);

// Opens the inn menu of an inn site row. Raises "invalid array<T, N>
// subscript" for a row outside the inn sites, "Invalid inn row" when the
// executable's record cannot be read or names another innkeeper or inn.
void open_inn(ShopState& shop, const std::filesystem::path& archive, std::optional<EventRecord>& message,
              int row);

// One key press while the inn menu is open. The session sends confirm on the
// save option to the save screen instead: here it raises the out-of-range
// error, as any option but staying and resting does.
void inn_key(ShopState& shop, std::int32_t keycode, bool confirm, CampMenu& menu, EventState& state,
             std::optional<EventRecord>& message);
