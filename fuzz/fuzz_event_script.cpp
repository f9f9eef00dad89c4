// The event-script interpreter over random scripts, entries, modes, saved
// positions and variables, on one event state with small fixed tables (a
// battle game data, the opening's messages and first battle map); then a few
// confirmations of the queue, which resume, retry and end what the script
// left. Last the pattern checks over the same bytes with offsets from the
// input. Only the event-data error, the fixed-table subscript error and the
// battle-table error may come out, and every run ends by itself.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "fuzz_seeds.hpp"
#include "platform/bytes.hpp"
#include "story/event_script.hpp"
#include "story/event_state.hpp"
#include "story/script_patterns.hpp"
#include "support/battle_data.hpp"
#include "support/event_data_writer.hpp"
#include "support/opening_writer.hpp"
#include "world/event_record.hpp"
#include "world/session_records.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The header: entry and mode flags, the saved position, the first ten
// variables and the pattern checks' limit, position, selector and value.
constexpr std::size_t header_size = 20;

void expect_known_error(const std::exception& e) {
    const std::string_view what = e.what();
    if (what != "Unsupported Khoros 01 event data" && what != "invalid array<T, N> subscript" &&
        what != "Invalid battle table in glbdata") {
        std::abort();
    }
}

template <typename Action>
void guarded(Action&& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        expect_known_error(e);
    } catch (const std::out_of_range& e) {
        expect_known_error(e);
    }
}

EventState& fixed_state() {
    static EventState* state = [] {
        auto* s = new EventState(EventState::NoDisc{});
        test_support::install_opening(*s, test_support::opening_files());
        s->glbdata = test_support::battle_glbdata().bytes();
        s->battle_camera_data = test_support::strategy_entry(0, {1, 2, 3, 4});
        return s;
    }();
    return *state;
}

void reset(EventState& state) {
    state.presentation = default_presentation;
    state.saved_position = 0;
    state.next_action = 0;
    state.vars = {};
    state.queue.clear();
    state.script_battle = 0;
    state.script_arena = 0;
    state.battle = BattleScene{};
    state.enemy_ids = {};
    state.progress = ProgressBlock{};
    state.flash_requested = false;
}

// The opening's own scripts, each behind a header that runs it.
fuzz_seeds::Seeds seeds() {
    const test_support::OpeningFiles opening = test_support::opening_files();
    fuzz_seeds::Seeds out;
    for (const Bytes* file : {&opening.event_script, &opening.room_script, &opening.battle_script}) {
        for (std::uint32_t entry : {0u, 1u, 2u}) {
            try {
                const auto member = mrg_entry(*file, entry);
                Bytes seed(header_size, 0);
                seed[0] = static_cast<std::uint8_t>(entry | (file == &opening.room_script ? 4 : 0) |
                                                    (file == &opening.battle_script ? 8 : 0));
                seed[8] = 3;  // variable 6
                seed.insert(seed.end(), member.begin(), member.end());
                out.push_back(seed);
            } catch (const std::runtime_error&) {
            }
        }
    }
    return out;
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < header_size) return 0;
    EventState& state = fixed_state();
    reset(state);
    const std::span<const std::uint8_t> script(data + header_size, size - header_size);
    // Entries 0 to 2 are the script; entry 3 does not exist.
    const Bytes file = test_support::event_container({Bytes(script.begin(), script.end()),
                                                      Bytes(script.begin(), script.end()),
                                                      Bytes(script.begin(), script.end())});
    const std::uint8_t flags = data[0];
    const std::int32_t entry = flags & 3;
    const bool pausable = (flags & 4) != 0;
    const bool battle = (flags & 8) != 0;
    if (flags & 16) state.script_battle = 898;
    state.saved_position = platform::load_u16le(data + 1) % (script.size() + 2);
    for (std::size_t v = 0; v < 10; ++v) state.vars[v] = static_cast<std::int8_t>(data[3 + v]);
    state.event_script = file;
    state.room_script = file;
    state.battle_script = file;

    guarded([&] { run_script(state, entry, "Aldo", pausable, battle); });
    for (int confirm = 0; confirm < 4; ++confirm) {
        if (flags & 32) {
            state.battle.phase = 4;
            state.battle.turn_result.units[0].hp = confirm & 1;
        }
        guarded([&] { advance_event_queue(state, "Aldo"); });
    }

    // The pattern checks: offsets are the script's first bytes, in pairs.
    std::vector<std::uint32_t> offsets;
    for (std::size_t i = 0; i + 1 < script.size() && offsets.size() < 8; i += 2)
        offsets.push_back(platform::load_u16le(script.data() + i) % (script.size() + 16));
    const std::uint64_t limit = platform::load_u16le(data + 13);
    const std::uint64_t p = platform::load_u16le(data + 15) % (script.size() + 16);
    const std::int32_t selector = data[17];
    EventRecord record;
    record.value = data[18];
    InventoryBlock inventory;
    guarded([&] { copy_choice_words(script, record, limit, p, offsets); });
    guarded([&] { copy_value_word(script, record, offsets, limit); });
    guarded([&] { copy_selected_words(script, limit, selector, record, offsets, offsets); });
    guarded([&] { copy_selected_words_short(script, limit, selector, record, offsets, offsets); });
    guarded([&] { give_scripted_item(script, inventory, p, 700 + data[19] * 2, data[18]); });
    return 0;
}
