#pragma once

#include <cstdint>
#include <string_view>

struct BattleScene;
struct SmokeContext;
struct SmokeOps;
struct Walker;
namespace field {
struct Room;
struct BattleSetup;
}  // namespace field

// The procedures the Fort Vessin rows name.
inline constexpr std::string_view smoke_vessin_fixture_procedure = "Vessin defender fixture";
inline constexpr std::string_view smoke_vessin_defenders_procedure = "Vessin defenders";
inline constexpr std::string_view smoke_jorvo_fixture_procedure = "Jorvo status fixture";
inline constexpr std::string_view smoke_guest_restore_procedure = "Guest fixture restore";
inline constexpr std::string_view smoke_vessin_set_aside_procedure = "Vessin set aside";

// The fort's defenders, in the order the script fights them.
inline constexpr std::int32_t smoke_defender_order[] = {1442, 1439, 1443, 1440, 1441};

// Repairs party member `member` (0 the leader, 1 the second member) with a
// Repair Kit from the camp menu when it is below its maximum; raises
// "Vessin inventory", "Vessin kit shortage" or "Vessin repair".
void smoke_vessin_kit_repair(SmokeContext& context, std::int32_t member);

// Stands the walker on the first of 32 places round defender `defender`'s
// circle, at 0.8 of its radius, where the floor holds, the trigger underfoot
// is the defender's and the floor region is 24. False, the walker where it
// was, when none is; raises "Missing defender" for a room without the circle.
bool smoke_defender_stand(Walker& walker, const field::Room& room, std::int32_t defender);

// After defender `defender`'s battle: the save must hold with the walker out
// of the circle ("Vessin defender persistence"); the checkpoint's room,
// loaded apart from the session, must take the saved walker, lack the circle
// and keep as many circles as the session's room ("Defender respawn"). The
// checkpoint's progress is then imported.
void smoke_defender_persistence(SmokeContext& context, std::int32_t defender);

// Plays the five defenders of the courtyard, each repaired for, contacted,
// fought, saved and checked not to come back, and the Brann battle the last
// one starts.
void smoke_vessin_defenders(SmokeContext& context);

// A defender's battle, at most 40 turns: a Repair Kit on the weaker of the
// two pilots between 1 and 144 hit points, an attack otherwise. Raises
// "Defender orders" or "Defender defeat <id>".
void smoke_defender_battle(const SmokeOps& ops, BattleScene& battle, std::int32_t defender);

// The first commands of the Brann battle: the leader and the second member
// each queue a Repair Kit, the guest then sees two kits fewer, and each z
// hands one pilot and its kit back. Raises "Jorvo reserved stock", "Drusk
// reserved stock" or "VK reserved stock".
void smoke_brann_reserved_stock(const SmokeOps& ops, BattleScene& battle, const field::BattleSetup& last);
