#pragma once

// The black market's lifts: a floor menu in the field, the ride to the room
// and marker the chosen floor leads to, and the market briefing the first
// time a lift brings the player to the market hall.

#include <array>
#include <cstdint>

#include "world/event_record.hpp"

struct StoryContext;

// The lift that trigger `trigger` (2894 to 2897) calls.
std::int32_t market_lift_number(std::int32_t trigger);

// The floor menu over the five floor values: every floor but the one the
// lift stands at (-9999) offered, in order, the first highlighted.
EventRecord lift_menu(const std::array<std::int32_t, 5>& floors);

// Rides the lift of trigger `trigger`. A closed window during the menu
// leaves the player where he stood.
void ride_market_lift(StoryContext& context, std::int32_t trigger);
