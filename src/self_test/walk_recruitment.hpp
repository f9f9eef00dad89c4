#pragma once

#include <cstdint>
#include <string_view>

#include "self_test/step_engine.hpp"

// A guest joins in four steps, one a row: the party-slot page, the switch
// into the third slot, the status page, closing the menu. Rows that drive
// something first put their own steps before these (`then`).

// Switch the guest in: it must be character record `record` at full hit
// points, and the game must save and read back the same.
constexpr StepList recruitment_slot(std::string_view shot, std::int32_t record) {
    return {ShotStep{shot, 0}, key(smoke_key::enter), require(SmokeValue::guest_record, record),
            require(SmokeValue::slot_hp_at_max, 2, 1), RoundTripStep{}};
}

// The saved game's progress back, then the guest's status page.
constexpr StepList recruitment_status(std::string_view shot, std::string_view guest) {
    return {ImportStep{true, 0}, ShotStep{shot, 0}, StatusPageStep{guest}};
}

// The status page's picture, then the menu closed.
constexpr StepList recruitment_close(std::string_view shot) {
    return {ShotStep{shot, 0}, key(smoke_key::m), CloseMenuStep{}};
}

// `first`'s steps, then `second`'s.
constexpr StepList then(StepList first, const StepList& second) {
    for (const Step& s : second.list()) first.steps.at(first.count++) = s;
    return first;
}
