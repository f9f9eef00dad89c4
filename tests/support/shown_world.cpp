#include "support/shown_world.hpp"

#include <algorithm>

#include "support/anim_writer.hpp"
#include "support/chunk_writer.hpp"
#include "support/geometry_writer.hpp"
#include "support/model_writer.hpp"
#include "support/picture_writer.hpp"
#include "support/scene_writer.hpp"
#include "support/suit_writer.hpp"
#include "support/texture_writer.hpp"
#include "support/world_writer.hpp"

namespace test_support {

namespace {

constexpr std::uint8_t white = 255;
constexpr float floor_cell = 50;
// The arena is seen from further off than a room.
constexpr float arena_square = 10;

// A 32-bit texture's pixel of colour `c`, opaque in the console's half range
// of alpha.
void opaque_pixel(ByteWriter& pixels, const Rgba& c) {
    pixels.u8(c[0]).u8(c[1]).u8(c[2]).u8(0x80);
}

// One face of a box: its corners in strip order (the second triangle is the
// third, second and fourth corners), each with the texture corner it takes.
using Face = std::array<StripVertex, 4>;

std::vector<Face> box_faces(const std::vector<Box>& boxes) {
    std::vector<Face> faces;
    for (const Box& box : boxes) {
        const auto& [x0, y0, z0] = box.low;
        const auto& [x1, y1, z1] = box.high;
        const auto corner = [](float x, float y, float z, float u, float v) {
            return StripVertex{x, y, z, u, v, white, white, white, white};
        };
        const auto face = [&](std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c,
                              std::array<float, 3> d) {
            faces.push_back({corner(a[0], a[1], a[2], 0, 0), corner(b[0], b[1], b[2], 1, 0),
                             corner(c[0], c[1], c[2], 0, 1), corner(d[0], d[1], d[2], 1, 1)});
        };
        face({x0, y1, z0}, {x1, y1, z0}, {x0, y0, z0}, {x1, y0, z0});  // front (-z)
        face({x1, y1, z1}, {x0, y1, z1}, {x1, y0, z1}, {x0, y0, z1});  // back (+z)
        face({x0, y1, z1}, {x0, y1, z0}, {x0, y0, z1}, {x0, y0, z0});  // left (-x)
        face({x1, y1, z0}, {x1, y1, z1}, {x1, y0, z0}, {x1, y0, z1});  // right (+x)
        face({x0, y1, z1}, {x1, y1, z1}, {x0, y1, z0}, {x1, y1, z0});  // top
        face({x0, y0, z0}, {x1, y0, z0}, {x0, y0, z1}, {x1, y0, z1});  // bottom
    }
    return faces;
}

// Plain geometry of strip-ordered faces: two triangles per face.
void add_faces(PlainGeometry& g, const std::vector<Face>& faces) {
    for (const Face& face : faces) {
        const auto first = static_cast<std::uint16_t>(g.positions.size());
        for (const StripVertex& v : face) {
            g.positions.push_back({v.x, v.y, v.z});
            g.uvs.push_back({v.u, v.v});
            g.colours.push_back({v.r, v.g, v.b, v.a});
        }
        const auto at = [first](int k) { return static_cast<std::uint16_t>(first + k); };
        g.triangles.push_back({at(0), at(1), at(2), 0});
        g.triangles.push_back({at(2), at(1), at(3), 0});
    }
}

// The floor's rows of cells, each row one strip: the vertices of both of
// its edges in turn, textured by where they lie.
std::vector<std::vector<StripVertex>> floor_rows(float x, float z, float half, float square) {
    const float repeat = 2 * square;
    const auto cells = static_cast<int>(2 * half / floor_cell);
    std::vector<std::vector<StripVertex>> rows;
    for (int row = 0; row < cells; ++row) {
        std::vector<StripVertex> strip;
        for (int column = 0; column <= cells; ++column) {
            const float vx = x - half + floor_cell * static_cast<float>(column);
            for (const int edge : {row, row + 1}) {
                const float vz = z - half + floor_cell * static_cast<float>(edge);
                strip.push_back({vx, 0, vz, vx / repeat, vz / repeat, white, white, white, white});
            }
        }
        rows.push_back(std::move(strip));
    }
    return rows;
}

Bytes floor_material_list() {
    return material_list_chunk({textured_material_chunk("floor")});
}

// A model file's clump of one frame (HAnim node `node`, track 0 of a
// one-track clip, when given) with `geometry` on it.
Bytes one_frame_clump(const Bytes& geometry, std::uint32_t node) {
    ClumpFrame root;
    if (node != 0) root.extension = {hanim_plg(node, {{node, 0}})};
    return clump_chunk(frame_list_chunk({root}), {geometry}, {atomic_chunk(0, 0)});
}

Bytes painted_boxes(const std::vector<Box>& boxes, const std::string& texture) {
    return plain_geometry_chunk(box_geometry(boxes), material_list_chunk({textured_material_chunk(texture)}));
}

// The Vectorframes' parts by position in their part lists, 6.1 high: body,
// head, arms and legs (the alternate frame stands on one wide foot), and the
// first part's extra model, a pack on the body's back (on bone 5).
const std::array<Box, 6> standard_parts{{{{-1.3f, 1.7f, -0.9f}, {1.3f, 4.6f, 0.9f}},
                                         {{-0.7f, 4.7f, -0.7f}, {0.7f, 6.1f, 0.7f}},
                                         {{-2.2f, 2.0f, -0.5f}, {-1.5f, 4.5f, 0.5f}},
                                         {{1.5f, 2.0f, -0.5f}, {2.2f, 4.5f, 0.5f}},
                                         {{-1.1f, 0, -0.5f}, {-0.2f, 1.7f, 0.5f}},
                                         {{0.2f, 0, -0.5f}, {1.1f, 1.7f, 0.5f}}}};
const std::array<Box, 5> alternate_parts{{standard_parts[0],
                                          standard_parts[1],
                                          standard_parts[2],
                                          standard_parts[3],
                                          {{-1.4f, 0, -1.0f}, {1.4f, 1.7f, 1.0f}}}};
const Box pack{{-0.9f, 2.3f, 0.9f}, {0.9f, 4.2f, 1.7f}};
constexpr std::size_t pack_bone = 5;

// The disc's clips (`simple_tracks`) move bone k by k units along x and
// every bone alike along y and z. On a skeleton of roots a part drawn k units
// back along x stands where it belongs, and the clips move the parts
// together.
Bytes part_packet(Box box, std::size_t bone) {
    box.low[0] -= static_cast<float>(bone);
    box.high[0] -= static_cast<float>(bone);
    return box_packet({box});
}

}  // namespace

Bytes checker_dictionary(const std::string& name) {
    constexpr std::uint32_t size = 8;
    ByteWriter pixels;
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x)
            opaque_pixel(pixels, (x / 4 + y / 4) % 2 == 0 ? floor_light : floor_dark);
    }
    return rw_chunk(0x16, texture_dictionary({rgba_texture_native(name, size, size, pixels.take())}));
}

Bytes paint_dictionary(const std::string& name, const Rgba& paint) {
    ByteWriter pixels;
    for (int i = 0; i < 4; ++i) opaque_pixel(pixels, paint);
    return rw_chunk(0x16, texture_dictionary({rgba_texture_native(name, 2, 2, pixels.take())}));
}

Bytes box_packet(const std::vector<Box>& boxes) {
    PacketWriter packet;
    for (const Face& face : box_faces(boxes)) packet.batch({face.begin(), face.end()});
    return packet.bytes();
}

PlainGeometry box_geometry(const std::vector<Box>& boxes) {
    PlainGeometry g;
    add_faces(g, box_faces(boxes));
    return g;
}

Bytes floor_world_model(float x, float z, float half, float square) {
    PacketWriter packet;
    for (const std::vector<StripVertex>& row : floor_rows(x, z, half, square)) packet.batch(row);
    Bytes file = model_file(checker_dictionary("floor"),
                            world_chunk(floor_material_list(), atomic_section_chunk({{0, packet.bytes()}})));
    // A room's members are told apart by their magic.
    std::copy_n("MDL", 4, file.begin());
    return file;
}

Bytes floor_clump_model(float x, float z, float half, float square) {
    PlainGeometry g;
    for (const std::vector<StripVertex>& row : floor_rows(0, 0, half, square)) {
        for (std::size_t k = 0; k + 3 < row.size(); k += 2)
            add_faces(g, {Face{row[k], row[k + 1], row[k + 2], row[k + 3]}});
    }
    ModelFile file;
    file.position = {x, 0, z};
    file.textures = checker_dictionary("floor");
    file.clump = one_frame_clump(plain_geometry_chunk(g, floor_material_list()), 0);
    return file.bytes();
}

std::map<std::int64_t, Bytes> shown_vectorframe_entries(bool alternate) {
    return vectorframe_entries(
        alternate,
        SuitGeometry{.packet =
                         [alternate](std::size_t k) {
                             return part_packet(alternate ? alternate_parts.at(k) : standard_parts.at(k), k);
                         },
                     .extra_packet = part_packet(pack, pack_bone),
                     .dictionary = paint_dictionary("part", alternate ? partner_paint : player_paint),
                     .roots_only = true});
}

std::map<std::int64_t, Bytes> shown_foe_entries(std::int64_t entry) {
    const std::vector<Box> boxes{{{-3.3f, 0.9f, -2.4f}, {3.3f, 4.2f, 2.4f}},
                                 {{-1.2f, 4.2f, -1.2f}, {1.2f, 5.7f, 1.2f}},
                                 {{-3.6f, 0, -2.7f}, {-2.1f, 1.2f, 2.7f}},
                                 {{2.1f, 0, -2.7f}, {3.6f, 1.2f, 2.7f}}};
    return {{entry, one_frame_clump(painted_boxes(boxes, "foe"), 0)},
            {entry + 1, paint_dictionary("foe", foe_paint)}};
}

Bytes shown_chest_container() {
    ModelFile file;
    file.animation = animation_chunk(simple_tracks(1));
    file.textures = paint_dictionary("chest", chest_paint);
    file.clump = one_frame_clump(painted_boxes({{{-1.2f, 0, -0.9f}, {1.2f, 1.6f, 0.9f}}}, "chest"), 1);
    return MrgContainer{.members = {file.bytes()}}.bytes();
}

std::map<std::int64_t, Bytes> shown_save_point_entries(std::int64_t first) {
    return {{first, one_frame_clump(painted_boxes({{{-0.6f, 0, -0.6f}, {0.6f, 4, 0.6f}}}, "save"), 1)},
            {first + 1, animation_chunk(simple_tracks(1))},
            {first + 2, paint_dictionary("save", save_point_paint)}};
}

Bytes shown_actor_model(std::uint32_t frames, const Rgba& paint) {
    return actor_model(frames,
                       painted_boxes({{{-0.9f, 0, -0.6f}, {0.9f, 4.2f, 0.6f}},
                                      {{-0.55f, 4.3f, -0.55f}, {0.55f, 5.5f, 0.55f}}},
                                     "skin"),
                       paint_dictionary("skin", paint));
}

Bytes shown_arena_container() {
    std::vector<Bytes> members(8, Bytes(4));
    members[0] = floor_world_model(0, 0, 200, arena_square);
    members[7] = lfd_record({0, 0, 0, 0}, {0, 0, 0, 0});
    return MrgContainer{.members = std::move(members)}.bytes();
}

}  // namespace test_support
