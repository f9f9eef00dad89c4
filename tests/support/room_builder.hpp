#pragma once

#include <cstdint>
#include <vector>

#include "data/atlas.hpp"
#include "field/room.hpp"
#include "platform/math.hpp"
#include "render/field_camera.hpp"
#include "support/rgba.hpp"

namespace test_support {

// Rooms built in memory for the field renderers: a few hand-made pieces for
// pictures worked out by hand, and one deterministic room of the size and mix
// a real field frame draws.

// A texture of one colour.
Atlas solid_texture(std::uint32_t width, std::uint32_t height, Rgba color);

field::Vertex field_vertex(float x, float y, float z, float u = 0, float v = 0,
                           Rgba color = {255, 255, 255, 255}, std::uint16_t bone = 0);

// Two triangles (a, b, c) and (a, c, d) of one texture.
void add_quad(std::vector<field::Triangle>& out, const field::Vertex& a, const field::Vertex& b,
              const field::Vertex& c, const field::Vertex& d, std::uint32_t texture);

// A room with the given textures, no fog and a black clear colour.
field::Room small_room(std::vector<Atlas> textures);

// About 20,000 triangles: a 96 x 70 ground grid, 300 boxes and 200
// alpha-tested fence quads as world triangles, 40 additive quads in one effect
// group, and a 43-part figure of 2,494 triangles in part groups (bone = part +
// 1) posed by `palette`; eight 128 x 128 textures; fog from 200 to 500. The
// camera stands 25.5 units from the figure, looking down by 0.34 radians, at
// focal length 280.
struct TypicalRoom {
    field::Room room;
    FieldCamera camera;
    std::vector<platform::Matrix4> palette;
};

TypicalRoom typical_room();

}  // namespace test_support
