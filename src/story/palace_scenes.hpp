#pragma once

// Staged talks of the middle chapters: the palace and the report rooms, the
// black ticket handed over, and the admission to the black market. Each
// arranges people around the player, puts the room back as it was and moves
// the story on.

struct StoryContext;

// The palace talk of the stage it starts at (87 to 92, 138 and 139).
void play_palace_scene(StoryContext& context);
// The black ticket, in room 5 (which ends on the world map) or elsewhere.
void play_black_ticket_scene(StoryContext& context);
// The question at the market gate: in, or away to the gate's marker.
void play_market_admission(StoryContext& context);
