/*
 * Implements the step helpers. Every check fails through require, which raises the event-data
 * error. Both grants clamp at their caps rather than wrap.
 */
#include "story/story_effects.hpp"

#include <algorithm>

#include "platform/bytes.hpp"
#include "platform/errors.hpp"
#include "story/event_state.hpp"
#include "story/script_patterns.hpp"
#include "world/session_records.hpp"

void check_rows(const CheckTable& table, std::initializer_list<EventBytes> files) {
    require(files.size() == table.files.size());
    for (const CheckRow& row : table.rows) {
        // Finds the index of the table file whose letter matches the row's file. An unmatched
        // letter leaves `file` equal to the file count, and the require below rejects that.
        std::size_t file = 0;
        while (file < table.files.size() && table.files[file].letter != row.file) ++file;
        require(file < files.size());
        const EventBytes member = mrg_entry(files.begin()[file], row.entry);
        // A length row only needs the member to hold at least min_length bytes; it compares no
        // bytes.
        if (row.is_length()) {
            require(member.size() >= row.min_length);
            continue;
        }
        require(platform::in_bounds(member, row.offset, row.size));
        // Bytes whose compared flag is clear are skipped, so one row can check a pattern that has
        // gaps in it.
        for (std::size_t i = 0; i < row.size; ++i)
            if (row.compared[i]) require(member[row.offset + i] == row.bytes[i]);
    }
}

std::uint8_t event_byte(EventBytes file, std::uint32_t entry, std::uint64_t offset) {
    return script_byte(mrg_entry(file, entry), offset);
}

std::int32_t story_stage(const EventState& state) {
    return state.progress.stage;
}

void set_story_stage(EventState& state, std::int32_t stage) {
    // Both copies are written so that story_stage, which reads the progress word, and scripts that
    // read variable 6 agree.
    state.progress.stage = static_cast<std::uint16_t>(stage);
    state.vars[6] = stage;
}

void require_stage(const EventState& state, std::int32_t stage) {
    require(story_stage(state) == stage);
}

void grant_item(InventoryBlock& inventory, std::uint32_t item, std::uint32_t count) {
    if (item >= inventory.counts.size()) platform::throw_array_subscript();
    std::uint8_t& owned = inventory.counts[item];
    // The sum is taken in 64 bits before clamping. Example: 95 owned plus 10 gives min(105, 99) =
    // 99, with no wrap of the byte.
    owned = static_cast<std::uint8_t>(std::min<std::uint64_t>(std::uint64_t{owned} + count, max_item_count));
}

void grant_money(ProgressBlock& progress, std::uint64_t amount) {
    constexpr std::int64_t cap = 999999;
    // Example: with 999,000 held and 5,000 granted, cap - old is 999, which is below 5,000, so
    // money becomes 999,999. A stored amount already over the cap gives a negative distance and is
    // also set to the cap.
    const std::int64_t old = progress.money;
    // Compared as the cap's distance so that no sum can pass the word.
    if (cap - old < 0 || static_cast<std::uint64_t>(cap - old) < amount) {
        progress.money = cap;
    } else {
        progress.money = static_cast<std::int32_t>(old + static_cast<std::int64_t>(amount));
    }
}
