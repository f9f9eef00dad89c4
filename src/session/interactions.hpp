#pragma once

// What a confirm press does at the placed actor in front of the player: a
// few story talks, else a shop or inn in a town, a treasure chest or a save
// point elsewhere. The result shows as the session's on-screen message.

#include "field/room.hpp"

struct Session;

// Chest ids run from 2000 to 2689; any other actor outside a town is a save
// point.
inline constexpr std::uint32_t first_chest_id = 2000;
inline constexpr std::uint32_t last_chest_id = 2689;

// Handles the actor `point` of the session's room, as `nearest_interaction`
// returned it. The point is copied first: the scenes it starts may move the
// room's actors. Raises the shops', inns', story steps' and dialogues' own
// errors, and "invalid array<T, N> subscript" for a chest whose key item id
// is 983 or more.
void handle_interaction(Session& session, const field::InteractionPoint& point);
