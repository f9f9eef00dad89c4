// parse_caption_cards over random tables, set ids and player names. The table
// is mostly wrapped as member 0 of a container, and the id mostly taken from
// its own index, so that the decoder gets past the lookup; only the event-data
// error and a set's missing end may come out.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "fuzz_seeds.hpp"
#include "platform/bytes.hpp"
#include "story/caption_cards.hpp"
#include "story/event_state.hpp"
#include "support/caption_writer.hpp"
#include "support/event_data_writer.hpp"

namespace {

constexpr std::int32_t known_ids[] = {22, 23, 123, 124, 193, 358, 906, 926, 1842};

// The input's head: the pick (bit 0: the table is a script file's; bit 1:
// the bytes are the whole container; the rest: which id), the name's length
// and the name; the table follows.
std::vector<std::uint8_t> input(std::uint8_t pick, std::string_view player,
                                const std::vector<std::uint8_t>& table) {
    std::vector<std::uint8_t> out = {pick, static_cast<std::uint8_t>(player.size())};
    out.insert(out.end(), player.begin(), player.end());
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

fuzz_seeds::Seeds seeds() {
    using test_support::CaptionText;
    test_support::MessageTableWriter opening;
    opening.messages = test_support::opening_caption_sets();
    test_support::MessageTableWriter later;
    later.messages = {
        {193, CaptionText()
                  .card("One")
                  .hold(10)
                  .fade_in_step(0.0625f)
                  .name_card(" returns")
                  .blank()
                  .separator()
                  .hold(20)
                  .fade_out_step(0.125f)
                  .end()},
        {124, CaptionText().green().card("Hush").close_colour().hold(40).end()},
    };
    return {input(0, "Rook", opening.bytes()), input(1, "Ann", later.bytes()), input(5, "", later.bytes())};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t pick = data[0];
    const std::size_t name_length = data[1] % 16;
    if (size < 2 + name_length) return 0;
    const std::string_view player(reinterpret_cast<const char*>(data + 2), name_length);
    const std::vector<std::uint8_t> table(data + 2 + name_length, data + size);
    const bool whole_container = (pick & 2) != 0;
    const std::vector<std::uint8_t> container =
        whole_container ? table : test_support::event_container({table});

    // Mostly an id of the table's own index; some picks take a listed id, or
    // the raw pick, as they are.
    std::int32_t id = known_ids[(pick >> 2) % std::size(known_ids)];
    if ((pick >> 6) == 3) id = pick;
    if ((pick >> 6) == 0 && !whole_container && table.size() >= 8) {
        const std::uint64_t count = platform::load_u16le(table.data() + 4);
        const std::uint64_t at = 8 + 2 * count + 2 * (count ? (pick >> 2) % count : 0);
        if (platform::in_bounds(table, at, 2)) id = platform::load_u16le(table.data() + at);
    }

    EventState state{EventState::NoDisc{}};
    const bool from_file = (pick & 1) != 0;
    if (!from_file) state.event_messages = container;
    try {
        const CaptionSet set = parse_caption_cards(
            state, id, from_file ? std::optional(std::span<const std::uint8_t>(container)) : std::nullopt,
            player);
        if (set.cards.empty() || set.hold < 0 || set.fade_out < 0) std::abort();
        for (const CaptionCard& card : set.cards) {
            if (card.start < 0 || card.start > set.hold || card.fade_in < 0 || card.fade_in > 1000)
                std::abort();
        }
    } catch (const std::runtime_error& e) {
        const std::string_view message = e.what();
        if (message != "Unsupported Khoros 01 event data" && message != "Missing end of intro card")
            std::abort();
    }
    return 0;
}
