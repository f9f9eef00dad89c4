#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/byte_writer.hpp"
#include "support/clump_writer.hpp"
#include "support/rgba.hpp"

// What the test disc shows on screen: a checkered floor under the rooms,
// the world map and the battle arena where its runs arrive, and models of
// painted boxes for the two Vectorframes (the player's and the partners'),
// the world map's foe, the town's figures and room 1's chest and save point. Each paint stands apart from
// the others, from the HUD's colours, from the rooms' clear colour and from
// black, so that a picture of a run tells the floor and each model apart.
namespace test_support {

inline constexpr Rgba floor_light{232, 136, 48, 255};        // orange
inline constexpr Rgba floor_dark{40, 128, 104, 255};         // sea green
inline constexpr Rgba player_paint{240, 64, 200, 255};       // magenta: the player's Vectorframe and figure
inline constexpr Rgba partner_paint{72, 200, 248, 255};      // sky blue: the other Vectorframe
inline constexpr Rgba foe_paint{250, 210, 60, 255};          // gold: the world map's foe
inline constexpr Rgba person_paint{248, 232, 120, 255};      // pale yellow: the town's person
inline constexpr Rgba chest_paint{176, 112, 248, 255};       // violet
inline constexpr Rgba save_point_paint{120, 248, 168, 255};  // mint

// What the renderers make of the paint of a Vectorframe, a battle foe or an
// item box: their parts are drawn without vertex colours, in the flat grey
// 225.
constexpr Rgba in_flat_grey(const Rgba& paint) {
    return {static_cast<std::uint8_t>(paint[0] * 225 / 255), static_cast<std::uint8_t>(paint[1] * 225 / 255),
            static_cast<std::uint8_t>(paint[2] * 225 / 255), paint[3]};
}

// A Texture Dictionary chunk of one 8 x 8 32-bit texture: a 2 x 2 checker of
// `floor_light` and `floor_dark` squares, 4 pixels each.
Bytes checker_dictionary(const std::string& name);

// A Texture Dictionary chunk of one opaque 2 x 2 32-bit texture of `paint`.
Bytes paint_dictionary(const std::string& name, const Rgba& paint);

// A box between its low and high corners.
struct Box {
    std::array<float, 3> low{};
    std::array<float, 3> high{};
};

// The boxes' faces, white, each face the whole texture once: as a geometry
// packet of one four-vertex strip batch per face, and as plain geometry
// (flags 0x1000F) of material 0.
Bytes box_packet(const std::vector<Box>& boxes);
PlainGeometry box_geometry(const std::vector<Box>& boxes);

// A level floor at height 0 from (x - half, z - half) to (x + half, z + half)
// in square cells of 50 units, white, textured "floor" from its own
// `checker_dictionary`, each checker square `square` units wide: as the World
// of a model file (a room's or an arena's) and as a static clump model file
// whose header places it at (x, 0, z) (a world-map section's).
Bytes floor_world_model(float x, float z, float half = 200, float square = 4);
Bytes floor_clump_model(float x, float z, float half = 200, float square = 4);

// The Vectorframes of `vectorframe_entries` on a skeleton of roots, built of
// boxes: a figure 6.1 high of a body, a head, arms and legs (the alternate
// frame a wide foot) with a pack on its back, painted `player_paint` (the
// standard parts) or `partner_paint` (the alternate ones).
std::map<std::int64_t, Bytes> shown_vectorframe_entries(bool alternate);

// A foe's rigid model as the battle arena reads it through the model
// directory: entry `entry` a clump of one frame with a squat body, a turret
// and two treads, 5.7 high, and entry + 1 its dictionary ("foe",
// `foe_paint`).
std::map<std::int64_t, Bytes> shown_foe_entries(std::int64_t entry);

// Room 1's chest: an item box model container whose model file (kind 0) has
// a one-track clip and a box 2.4 wide and 1.6 high painted `chest_paint` on
// a frame of HAnim node id 1.
Bytes shown_chest_container();

// The save point's model set entries from `first`: a clump whose one frame
// has HAnim node id 1 and a pillar 4 high painted `save_point_paint`, its
// one-track clip and its dictionary ("save").
std::map<std::int64_t, Bytes> shown_save_point_entries(std::int64_t first);

// An actor model of `actor_model`'s frames whose frame 0 carries a figure of
// two boxes 5.5 high, body and head, of plain geometry painted `paint`.
Bytes shown_actor_model(std::uint32_t frames, const Rgba& paint);

// An arena container of `arena_container`'s layout whose world is
// `floor_world_model` round the origin in squares of 10 units, with no tint
// (backdrop colours 0).
Bytes shown_arena_container();

}  // namespace test_support
