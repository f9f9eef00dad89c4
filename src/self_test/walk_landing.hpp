#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "self_test/smoke_output.hpp"
#include "self_test/step_engine.hpp"

struct SmokeContext;

// Treasure chests are the interaction ids 2000 to 2689; the key handler takes
// any other interaction of a room outside the towns for a save point. One
// unsigned comparison covers both ends.
constexpr bool is_chest_id(std::uint32_t id) {
    return id - 2000u < 690u;
}

// One room of the Cindral ravine: through the gate, a "Ravine room " line with
// the room and how many objects it places, and its picture.
struct RavineRoom {
    std::int32_t trigger = 0;
    std::int32_t room = 0;
    std::string_view shot;  // "ravine-" and the room number and ".bmp"
};

constexpr std::array<Step, 3> smoke_ravine_room(const RavineRoom& ravine) {
    return {gate(ravine.trigger, ravine.room),
            print("Ravine room ", {{SmokeValue::room_id, 0}, {SmokeValue::placed_objects, 0}}),
            ShotStep{ravine.shot, smoke_frame_dt}};
}

// The procedures the landing's rows name.
inline constexpr std::string_view smoke_roll_back_procedure = "roll-back";
inline constexpr std::string_view smoke_contact_range_procedure = "Kovrin contact range";
inline constexpr std::string_view smoke_rejoined_hp_procedure = "Jorvo rejoined HP";

// The walker one unit outside the room's single trigger circle, toward -x,
// and the current trigger 0, so that a dispatch there must run nothing.
void smoke_stand_outside_circle(SmokeContext& context);

// Jorvo comes back with the HP stored for him, at most his maximum: slot 2's
// HP must equal the smaller of the two, else "Jorvo roster save".
void smoke_check_rejoined_hp(SmokeContext& context);
