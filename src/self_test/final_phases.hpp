#pragma once

// The last phases of a new game, on the world map after the world battles:
// the party-slot pages and the party's battle with its kits (party phases),
// then kits in the field, the world-map seam, a migrated inventory in the camp
// menu and the save key (camp phases).

#include <cstdint>
#include <span>
#include <string_view>

#include "self_test/smoke_output.hpp"
#include "self_test/smoke_procedure.hpp"

// A picture of the frame as it stands: no time passes.
constexpr ShotStep smoke_still_shot(std::string_view name) {
    return ShotStep{name, 0.0f, FrameRecord::none};
}
// A picture of a camp-menu frame, which lets its animations move by 1/60 s.
constexpr ShotStep smoke_menu_shot(std::string_view name) {
    return ShotStep{name, smoke_frame_dt, FrameRecord::none};
}

// Plays out a battle turn that uses a kit: the battle must be playing back,
// and must settle within 1500 steps with its leader or a pilot standing.
// Raises "Missing kit turn" or "Lost kit turn".
void smoke_finish_kit_turn(SmokeContext& context);
// Puts the camp menu's item cursor on `item`; raises "No test kit" when the
// item list does not hold it.
void smoke_pick_kit(SmokeContext& context, std::uint32_t item);

// The camp menu's equipment and party-slot pages and the party's battles.
void smoke_party_phases(SmokeContext& context);
// Kits in the field, the seam, the migrated inventory and the save key.
void smoke_camp_phases(SmokeContext& context);

std::span<const SmokeProcedure> smoke_party_procedures();
std::span<const SmokeProcedure> smoke_camp_procedures();
