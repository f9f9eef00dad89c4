#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "self_test/smoke_procedure.hpp"

struct SmokeContext;

// The procedures the Iluin table's rows name, and the noted-value slots they
// hand to the rows' checks and lines.
inline constexpr std::string_view iluin_leash_procedure = "Iluin leash";
inline constexpr std::string_view iluin_release_procedure = "Iluin release";
inline constexpr std::string_view iluin_battle_start_procedure = "Iluin battle start";
inline constexpr std::string_view battle_input_step_procedure = "battle frame 0.2 s";
inline constexpr std::string_view iluin_battle_procedure = "Iluin battle";
inline constexpr std::string_view durnhelm_kit_repair_procedure = "Durnhelm kit repair";
inline constexpr std::string_view guardian_contact_procedure = "Guardian contact";
inline constexpr std::string_view guardian_battle_procedure = "Guardian battle";
inline constexpr std::string_view guardian_replay_procedure = "Guardian replay";
inline constexpr std::string_view jorvo_transfer_procedure = "Jorvo transfer walk";
inline constexpr std::string_view durnhelm_bridge_procedure = "Durnhelm bridge walk";
inline constexpr std::string_view dn13_audit_procedure = "DN13 audit";
inline constexpr std::string_view dock_meeting_procedure = "Dock meeting walk";
inline constexpr std::string_view confirm_messages_procedure = "confirm messages";
inline constexpr std::string_view pirate_preparation_procedure = "Pirate preparation";
inline constexpr std::string_view jorvo_supplies_expected_procedure = "Jorvo supplies expected";
inline constexpr std::string_view jorvo_supplies_check_procedure = "Jorvo supplies check";

// Jorvo's experience and Iluin's hit points in the checkpoint the release
// starts from, until the battle's settlement.
inline constexpr std::int32_t jorvo_exp_slot = 0;
inline constexpr std::int32_t iluin_hp_slot = 1;
inline constexpr std::int32_t guardian_moves_slot = 0;  // n of the guardian walk
inline constexpr std::int32_t transfer_moves_slot = 1;  // m of Jorvo's transfer
inline constexpr std::int32_t bridge_moves_slot = 2;    // k of the bridge walk
inline constexpr std::int32_t dn13_links_slot = 0;      // the DN13 audit's link count
inline constexpr std::int32_t dock_moves_slot = 2;      // d of the dock walk
inline constexpr std::int32_t bounty_money_slot = 3;    // the money before the bounty

// The leash test: from the walker as it stands, each of 16 headings (pi/8
// apart, in order) runs up to 400 steps of 1/30 s until one reaches the
// world map's leash, whose scene must leave the walker exactly where the
// step started and no farther than 100.001 from the room's reference point
// ("World limit rollback"). No heading reaching it raises "Iluin recruitment".
void smoke_leash_test(SmokeContext& context);

// Moves the walker by (dx, dz) while it does not stand in `trigger` and the
// move succeeds, at most `limit` successful moves; returns how many it made.
std::int32_t smoke_walk_to_trigger(SmokeContext& context, float dx, float dz, std::int32_t trigger,
                                   std::int32_t limit);

// Counts the links between the 31 DN13 rooms, loading each room and each
// DN13 room its gates lead to with a walker in it; the loaders' and walkers'
// errors pass through.
std::int32_t smoke_dn13_links(SmokeContext& context);
