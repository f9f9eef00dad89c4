/*
 * Hands out record numbers and resets or empties the session's message slot.
 */
#include "world/event_record.hpp"

#include <atomic>

std::uint64_t RecordIdentity::new_record_number() noexcept {
    static std::atomic<std::uint64_t> next{1};
    // Relaxed order suffices: only uniqueness counts.
    return next.fetch_add(1, std::memory_order_relaxed);
}

EventRecord& reset_event_record(std::optional<EventRecord>& message) {
    return message.emplace();
}

void clear_message(std::optional<EventRecord>& message) {
    message.reset();
}
