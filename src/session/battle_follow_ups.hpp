#pragma once

// What follows a battle of the session once its result screen is confirmed:
// the party's gains and losses written back after a victory, the story that a
// won story battle leads to, and the clean-up after any battle that is not
// retried. The key handler calls them in the order listed here.

#include <cstdint>

struct Session;

// Writes a won battle back into the party: TP wear, hit points, kit counts,
// experience and money (each saturating), a member left at 0 hit points back
// at 1; after the stage-26 battle its dialogue and story step follow. A wear
// counter of a unit id above 11 raises "invalid array<T, N> subscript".
void settle_victory(Session& session);

// The story that the won story battle's id leads to: dialogues, story steps,
// music and the room reload that shows the battle's outcome. Id 0 (a random
// battle) leads nowhere. Raises "Missing Lissel return marker" when the room
// of battle 1462's return lacks its marker, and the story steps', dialogues'
// and room loader's own errors.
void follow_story_battle(Session& session);

// What follows every won battle of the session after its story follow-up:
// the stage-31 hall, the stage-24 points, the stage-18 scene after the
// Quellspire boss, and the camp menu's item list.
void common_follow_ups(Session& session);

// The battle is over: the story battle values are cleared, its request leaves
// the queue and the arena is dropped. With all five stage-24 points found in
// the courtyard at stage 24, the courtyard battle starts.
void end_session_battle(Session& session);

// The room variant bits of a reload: `variant` masked to its low
// `mask_bits` bits (all 32 for 32 or more) with bit `id - base` set, but only
// when that bit exists (0 <= id - base < 32); any other id sets no bit.
std::uint32_t variant_with_battle_bit(std::int32_t variant, std::uint32_t mask_bits, std::int32_t id,
                                      std::int32_t base);
