#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "field/battle_setup.hpp"

struct BattleScene;

// The presentation words every message starts from: word 2 = -1, word 4 =
// 5852, the rest 0.
inline constexpr std::array<std::int32_t, 16> default_presentation{0, 0, -1, 0, 5852};

// One queued story event: a message page to show or a battle request. Copies
// are deep and moves take the lists; the two battle pointers own nothing (they
// point at the session's battle scene or the event state's scripted one, both
// of which outlive every record).
struct EventRecord {
    std::array<std::int32_t, 16> presentation = default_presentation;
    bool is_battle = false;
    field::UnitStatus leader_status;
    BattleScene* battle_scene = nullptr;          // input goes here while the record is at the front
    BattleScene* host_battle = nullptr;           // the battle a page is shown over
    std::int32_t message_id = 0;                  // -2 for a field battle's request
    std::int32_t value = 0;                       // the speaker code of a dialogue page
    std::vector<std::uint64_t> choice_pages;      // one page index per answer
    std::uint64_t selected = 0;                   // the highlighted answer
    std::vector<std::vector<bool>> page_colours;  // per page; a set bit is a highlighted character
    bool cyan = false;
    std::string text;                // the header line, such as a speaker tag
    std::vector<std::string> pages;  // one line of text each

    bool operator==(const EventRecord&) const = default;
};

// The on-screen message slot of conversations, shops and inns: a new message
// always starts from the default record.
EventRecord& reset_event_record(std::optional<EventRecord>& message);
void clear_message(std::optional<EventRecord>& message);
