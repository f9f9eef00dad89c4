#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "field/battle_setup.hpp"

struct BattleScene;

// Which record is which, for the renderer's typewriter and confirm press: a
// number no other record holds, so that a page made where the last one stood
// (the session's message slot, a reused place in a queue) is a new page. A
// copy is a new record and takes a new number; a move hands the number on and
// the record moved from takes a new one. It is not part of a record's
// content: records compare equal whatever their numbers, and it is never
// saved.
struct RecordIdentity {
    std::uint64_t number = new_record_number();

    RecordIdentity() = default;
    RecordIdentity(const RecordIdentity&) : number(new_record_number()) {}
    RecordIdentity(RecordIdentity&& other) noexcept : number(other.number) {
        other.number = new_record_number();
    }
    RecordIdentity& operator=(const RecordIdentity& other) {
        if (this != &other) number = new_record_number();
        return *this;
    }
    RecordIdentity& operator=(RecordIdentity&& other) noexcept {
        if (this != &other) {
            number = other.number;
            other.number = new_record_number();
        }
        return *this;
    }
    ~RecordIdentity() = default;

    friend bool operator==(const RecordIdentity&, const RecordIdentity&) { return true; }

    // Never 0, so that 0 can stand for no record; counts up from 1 for the
    // whole process, on any thread.
    static std::uint64_t new_record_number() noexcept;
};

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
    RecordIdentity identity;

    bool operator==(const EventRecord&) const = default;
};

// The on-screen message slot of conversations, shops and inns: a new message
// always starts from the default record.
EventRecord& reset_event_record(std::optional<EventRecord>& message);
void clear_message(std::optional<EventRecord>& message);
