#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct SmokeRun;

// Gates the walkthrough takes itself, which the visit loop passes over.
inline constexpr std::array<std::int32_t, 18> smoke_walkthrough_triggers{3500, 3501, 3502, 3503, 3506, 3510,
                                                                         3511, 3512, 3513, 3516, 3517, 3529,
                                                                         3534, 3535, 3536, 3538, 3539, 3540};

// Procedures the visit loop hands a room to.
inline constexpr std::string_view smoke_walkthrough_procedure = "walkthrough";
inline constexpr std::string_view smoke_town_shop_procedure = "town and shop";

// Takes every gate of the current room's gate list (a copy made at the start)
// that leads into a room: from the world map through the gate, a "Visit "
// line, a picture, a step and a frame, then the room's procedure (room 5 the
// walkthrough, room 6 the town and shop) or back out to the world map.
void smoke_visit_loop(SmokeRun& run);
