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

// A white triangle that covers the whole of any raster, seen from a camera at
// the origin (focal length 384, near 1, far 100) at depth 2, in a room of one
// white texel: a frame of many of them is as large as frames get.
struct CoveringTriangle {
    field::Room room;
    FieldCamera camera;
    field::Triangle triangle;
};
CoveringTriangle covering_triangle();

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

// A walking room: floors, walls, trigger shapes and placed actors, with the
// arrival point the walker starts from. Triangles are given by their corners in
// any order; the builder winds them the way the walker's inside test (every
// edge value (x1 - x0)(pz - z0) - (z1 - z0)(px - x0) at most 0) accepts, and
// sets the plane a x + b y + c z + d = 0 through the three corners.
class WalkRoomBuilder {
  public:
    WalkRoomBuilder& room_id(std::uint32_t id);
    WalkRoomBuilder& arrival(field::Point at, float yaw = 0);
    // A floor through three corners (x, y, z).
    WalkRoomBuilder& floor(field::Point a, field::Point b, field::Point c, std::uint32_t region = 1,
                           std::uint8_t flag = 0);
    // A level square from (x0, z0) to (x1, z1), as two floor triangles.
    WalkRoomBuilder& square_floor(float x0, float z0, float x1, float z1, float height,
                                  std::uint32_t region = 1, std::uint8_t flag = 0);
    WalkRoomBuilder& wall(field::Point a, field::Point b, field::Point c);
    WalkRoomBuilder& trigger_circle(field::Point at, float radius, std::uint32_t id);
    WalkRoomBuilder& event_circle(field::Point at, float radius, std::uint32_t id);
    WalkRoomBuilder& trigger_triangle(field::Point a, field::Point b, field::Point c, std::uint32_t id);
    // A placed actor whose body blocks within `radius` and who is talked to
    // within `reach` of `interaction`.
    WalkRoomBuilder& placement(std::uint32_t id, field::Point body, float radius, field::Point interaction,
                               float reach);
    // The player's clip for a gait (0 standing, 1 walking, 2 running).
    WalkRoomBuilder& clip(std::size_t gait, float duration);

    const field::Room& room() const { return room_; }

  private:
    field::Room room_;
};

// A triangle through three corners as the builder makes it; `wound` false
// keeps the corners in the other winding, which holds no interior point.
field::WalkTriangle walk_triangle(field::Point a, field::Point b, field::Point c, std::uint32_t region = 1,
                                  std::uint8_t flag = 0, bool wound = true);

// A part group triangle as the frame renderer hands it over: each vertex
// moved by its group's palette matrix.
field::Triangle posed_triangle(const field::Triangle& t, const platform::Matrix4& m);

// One frame of the typical room in the renderer's order, as draw(triangle,
// its group's pass, near depth): world (an all-zero pass), the figure's parts
// (near 0.3), then the blended effect groups.
template <typename Draw>
void typical_frame(const TypicalRoom& scene, Draw&& draw) {
    for (const field::Triangle& t : scene.room.world) draw(t, field::MaterialPass{}, scene.camera.near);
    for (const field::TriangleGroup& g : scene.room.part_groups) {
        for (const field::Triangle& t : g.triangles)
            draw(posed_triangle(t, scene.palette[g.node]), g.pass, 0.3f);
    }
    for (const field::TriangleGroup& g : scene.room.effect_groups) {
        for (const field::Triangle& t : g.triangles) draw(t, g.pass, scene.camera.near);
    }
}

}  // namespace test_support
