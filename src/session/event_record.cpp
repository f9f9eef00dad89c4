/*
 * Fills the optional message slot with a default record, or empties it.
 */
#include "session/event_record.hpp"

EventRecord& reset_event_record(std::optional<EventRecord>& message) {
    return message.emplace();
}

void clear_message(std::optional<EventRecord>& message) {
    message.reset();
}
