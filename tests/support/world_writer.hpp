#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "field/battle_setup.hpp"
#include "support/byte_writer.hpp"
#include "support/disc_writer.hpp"
#include "support/room_writer.hpp"
#include "support/snr1_writer.hpp"

// Fixed places of the field as the archive holds them: the world map, a battle
// arena and its battle module, the farewell room and the opening's event data.
namespace test_support {

// A Clump chunk of `count` plain triangles, triangle i over (x + i, 0, 0),
// (x + i + 1, 0, 0), (x + i, 1, 0) with vertex colours `colour`, drawn with
// the material textured `texture`.
Bytes triangle_clump(float x, std::uint32_t count, const std::string& texture,
                     std::array<std::uint8_t, 4> colour = {10, 20, 30, 255});

// A Texture Dictionary chunk of one 2 x 1 RGBA texture per name.
Bytes named_dictionary(const std::vector<std::string>& names);

// ---- World map ------------------------------------------------------------

// Marker 3534 (the landmark) at (1, 2, 3), marker 3523 (where the developer
// tools arrive) at (3, 0, 3) with yaw 0.5 and marker 3600 at (2, 0, 2) with
// yaw 0.25 (both in section 0, on section 0's floor), and the exits {3501,
// code 686, 7}, {3536, code 1, 9}, {3503, code 2, 8}, {3504, code 5, 4} (which
// leads nowhere) and {3502, code 134, 6}; section s holds entry 17355 + 2000 +
// s.
WorldMapRecord world_map_record();

// Entry 17356: an MRG container of 13 members: member 9 a model file whose
// dictionary section holds the texture "shared", member 10 an FGM minimap of
// 23 one-triangle shapes, member 11 an NPC member whose first record has code
// 1883, interaction radius 40 at (11, 12, 13), member 12 `encounters` or, when
// that is empty, an ENC record (u32 17352 at 12) of 32 bytes.
Bytes world_shared_entry(const Bytes& encounters = {});

// Entry 18412: an MRG container whose members 2, 3 and 4 are 43-track clips.
Bytes world_clips_entry();

// A section container: an MDL model file placed at (0, 0, 0) whose clump has
// `triangles` triangles from x = `x` textured "shared", a HIT member with
// `floors` floor records of id 7 (corners (x, 0), (x, 10), (x + 10, 0) on the
// plane y = 0, wound so that the walker stands on them), and a member of
// another kind; `extra_model`, when given, goes after the first model.
Bytes world_section(float x, std::uint32_t triangles = 1, std::uint32_t floors = 1,
                    const Bytes& extra_model = {});

// Everything `field::load_overworld` reads: the record, the two shared
// entries, the player's Vectorframe and a section at every cell, section s
// drawn from x = 100 s.
std::map<std::int64_t, Bytes> world_entries(const WorldMapRecord& record = world_map_record(),
                                            std::uint32_t triangles = 1, std::uint32_t floors = 1,
                                            const Bytes& encounters = {});

// ---- Battle arena ---------------------------------------------------------

// The arena's MAP entry (2n + 18815): "MAP" and a zero byte, u16 2n + 1461 at
// 164.
Bytes arena_map(std::int32_t n);

// The LFD record: magic, colours 1 and 2 each written twice (at 4, 8 and at 12,
// 16), byte 36 = 2 and byte 37 = 0; 40 bytes.
Bytes lfd_record(std::array<std::uint8_t, 4> colour1, std::array<std::uint8_t, 4> colour2);

// The arena container (2n + 18816): 8 members, member 0 a model file whose
// world has one triangle with vertex colour (127, 128, 3) textured "ground",
// member 7 the LFD record with colours {1, 2, 3, 4} and {5, 6, 7, 8}.
Bytes arena_container();

// The battle module (entry 4) with what the arena reads: party positions
// (10 k, 1, 2) for slot k = 1..3, enemy positions (100 + k, 0, 50) for k = 0..4,
// the shot records 46, 113, 82, 53 (camera clip entry 800, fov 90, near 5, 30
// frames; position x = the shot number), the camera position (0, 40, -90),
// quaternion `camera_rotation`, fov 50 and near 12; the battle HUD's slot
// words of `write_battle_hud_slots`; the layout tables and texts of
// `write_battle_layout`.
Snr1Writer battle_module(std::array<float, 4> camera_rotation = {0, 0, 0, 1});
inline constexpr std::uint32_t battle_positions_offset = 517'696;
inline constexpr std::uint32_t enemy_positions_offset = 517'768;  // five slots of three floats
inline constexpr std::uint32_t battle_shots_offset = 557'112;
inline constexpr std::uint32_t battle_camera_offset = 563'936;

// The rigid model of an enemy: entry `entry` an MRG container of three
// length-prefixed members (member 0 a one-triangle clump at x 1000 textured
// "body", member 1 a one-triangle clump at x 2000 textured "glow", member 2 a
// dictionary of "body" and "trim") and entry + 1 a dictionary of "body".
// Entry 16163 holds a dictionary of "glow" and "trim".
std::map<std::int64_t, Bytes> rigid_model_entries(std::uint32_t entry);

// The model directory: 412 entries of 4 bytes, entry i's first u16 the
// archive entry `entries[i]` (0 where not given).
Bytes model_directory(const std::map<std::uint16_t, std::uint16_t>& entries);
inline constexpr std::uint64_t model_directory_offset = 1'601'664;

// Directory used by `arena_setup`: 1..5 the alternate Vectorframe's parts
// (2388, 2427, 2505, 2466, 10110), 0 and 6 the standard first part (984),
// 297 and 300 the rigid model in entry 20000.
std::map<std::uint16_t, std::uint16_t> arena_directory();

// Everything `field::load_first_arena` reads for arena `n`: the two arena
// entries, the clips, the battle module, the camera clip, both Vectorframes
// and (unless `rigid_model` is false, where entries 20000 and 20001 serve
// other files) the rigid model of entry 20000.
std::map<std::int64_t, Bytes> arena_entries(std::int32_t n = 42, bool rigid_model = true);

// A disc of the entries of arena `n` and `arena_directory` in its executable.
DiscWriter arena_disc(std::int32_t n);

// A set-up for arena 7: Drusk and a five-part guest (words {1, 2, 3, 4, 5,
// 0xFFFF}), enemies in slots 0 (jointed, words {1, 2, 3, 4, 5, 0xFFFF}), 2
// (rigid, 297 first) and 4 (rigid, first word 0xFFFF then 300).
field::BattleSetup arena_setup();

// ---- Farewell room and opening --------------------------------------------

// Entry 18856: 8 members, member 0 a model file of one world triangle
// textured "ground", member 5 the NPC member.
Bytes farewell_entry(const NpcMember& npc);

// The 17-byte transfer instruction with the given operand values, and the
// opening event container (entry 17220) whose member 1 ends in it and a u32 1.
Bytes transfer_instruction(std::uint16_t destination, std::uint16_t marker);
Bytes opening_entry(const Bytes& instruction);

}  // namespace test_support
