/*
 * Builds field rooms in memory for tests. typical_room assembles a deterministic scene from
 * add_quad, add_box and field_vertex: fixed-seed patterned textures, a ground grid, boxes, fences,
 * additive glow quads and a many-part figure posed by a palette, plus a camera. WalkRoomBuilder
 * collects floors, walls, triggers and placements through chained calls. set_corners winds each of
 * its triangles for the walker's inside test and computes its plane. posed_triangle moves a part
 * triangle by its palette matrix.
 */
#include "support/room_builder.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace test_support {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Keeps the low 8 bits, so sums past 255 wrap: texture 7 with noise 47 gives 96 + 140 + 47 = 283,
// stored as 27.
std::uint8_t byte(std::uint32_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

// Eight 128 x 128 textures: five patterned opaque ones, a fence with holes
// (alpha 0 between the bars), a soft glow for additive quads and a skin for
// the figure.
std::vector<Atlas> typical_textures() {
    constexpr std::uint32_t size = 128;
    std::vector<Atlas> textures;
    // The fixed seed gives the same textures on every run. Pixels draw from the engine in order,
    // so any change to the loops changes every later texel.
    std::mt19937 random(1234);
    for (std::uint32_t t = 0; t < 8; ++t) {
        Atlas atlas{size, size, std::vector<std::uint8_t>(size * size * 4)};
        for (std::uint32_t y = 0; y < size; ++y) {
            for (std::uint32_t x = 0; x < size; ++x) {
                std::uint8_t* px = &atlas.pixels[(y * size + x) * 4];
                const std::uint32_t noise = random() % 48;
                px[0] = byte(96 + 20 * t + noise);
                px[1] = byte(128 + ((x / 16 + y / 16) % 2) * 64 - noise);
                px[2] = byte(64 + (x ^ y) % 96);
                px[3] = 255;
                // Texture 5 is opaque only on bars 6 pixels wide every 32 pixels and fully clear
                // between them.
                if (t == 5) px[3] = (x % 32 < 6 || y % 32 < 6) ? 255 : 0;
                if (t == 6) {
                    const float dx = (x + 0.5f) / size - 0.5f;
                    const float dy = (y + 0.5f) / size - 0.5f;
                    // Alpha falls from nearly 1 at the centre to 0 at distance 0.5, the middle of
                    // each edge, so the corners are clear. The centre pixel gets about 252.
                    const float glow = std::max(0.0f, 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy));
                    px[3] = static_cast<std::uint8_t>(255 * glow);
                }
            }
        }
        textures.push_back(std::move(atlas));
    }
    return textures;
}

// These are indices into typical_textures' order; textures 0 to 4 are the opaque patterns.
constexpr std::uint32_t fence_texture = 5;
constexpr std::uint32_t glow_texture = 6;
constexpr std::uint32_t skin_texture = 7;

void add_box(std::vector<field::Triangle>& out, float x, float z, float half, float height,
             std::uint32_t texture) {
    const float x0 = x - half, x1 = x + half, z0 = z - half, z1 = z + half;
    auto v = [](float vx, float vy, float vz, float u, float tv) { return field_vertex(vx, vy, vz, u, tv); };
    // Four sides and the top; the bottom lies on the ground.
    add_quad(out, v(x0, height, z1, 0, 0), v(x1, height, z1, 1, 0), v(x1, 0, z1, 1, 1), v(x0, 0, z1, 0, 1),
             texture);
    add_quad(out, v(x1, height, z1, 0, 0), v(x1, height, z0, 1, 0), v(x1, 0, z0, 1, 1), v(x1, 0, z1, 0, 1),
             texture);
    add_quad(out, v(x1, height, z0, 0, 0), v(x0, height, z0, 1, 0), v(x0, 0, z0, 1, 1), v(x1, 0, z0, 0, 1),
             texture);
    add_quad(out, v(x0, height, z0, 0, 0), v(x0, height, z1, 1, 0), v(x0, 0, z1, 1, 1), v(x0, 0, z0, 0, 1),
             texture);
    add_quad(out, v(x0, height, z0, 0, 0), v(x1, height, z0, 1, 0), v(x1, height, z1, 1, 1),
             v(x0, height, z1, 0, 1), texture);
    // A sixth pair of faces, seen from inside, keeps every box at 12
    // triangles like a closed mesh.
    add_quad(out, v(x0, 0, z1, 0, 0), v(x1, 0, z1, 1, 0), v(x1, 0, z0, 1, 1), v(x0, 0, z0, 0, 1), texture);
}

// One part of the figure: a tube of 29 segments round its own y axis, 0.5
// long, in the part's local space.
std::vector<field::Triangle> figure_part(std::uint16_t bone) {
    std::vector<field::Triangle> out;
    // 29 quads of two triangles give 58 triangles per part, or 2,494 over the figure's 43 parts.
    constexpr int segments = 29;
    for (int s = 0; s < segments; ++s) {
        // In the last segment a1 is 2 pi and u1 is 1, so the tube closes and its texture runs once
        // round without wrapping back at the seam.
        const float a0 = 2 * pi * s / segments;
        const float a1 = 2 * pi * (s + 1) / segments;
        const float u0 = static_cast<float>(s) / segments;
        const float u1 = static_cast<float>(s + 1) / segments;
        auto v = [bone](float a, float y, float u, float tv) {
            return field_vertex(0.15f * std::cos(a), y, 0.15f * std::sin(a), u, tv, {200, 180, 160, 255},
                                bone);
        };
        add_quad(out, v(a0, 0.5f, u0, 0), v(a1, 0.5f, u1, 0), v(a1, 0, u1, 1), v(a0, 0, u0, 1), skin_texture);
    }
    return out;
}

}  // namespace

Atlas solid_texture(std::uint32_t width, std::uint32_t height, Rgba color) {
    Atlas atlas{width, height, {}};
    // Appends one RGBA copy per texel; a zero width or height leaves the pixels empty.
    for (std::uint32_t i = 0; i < width * height; ++i)
        atlas.pixels.insert(atlas.pixels.end(), color.begin(), color.end());
    return atlas;
}

field::Vertex field_vertex(float x, float y, float z, float u, float v, Rgba color, std::uint16_t bone) {
    field::Vertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.z = z;
    vertex.u = u;
    vertex.v = v;
    vertex.r = color[0];
    vertex.g = color[1];
    vertex.b = color[2];
    vertex.alpha = color[3];
    vertex.bone = bone;
    return vertex;
}

void add_quad(std::vector<field::Triangle>& out, const field::Vertex& a, const field::Vertex& b,
              const field::Vertex& c, const field::Vertex& d, std::uint32_t texture) {
    // Both triangles share the diagonal a-c and keep the quad's corner order, so they face the
    // same way.
    out.push_back({{a, b, c}, texture});
    out.push_back({{a, c, d}, texture});
}

field::Room small_room(std::vector<Atlas> textures) {
    field::Room room;
    room.clear_color = {0, 0, 0};
    room.textures = std::move(textures);
    return room;
}

CoveringTriangle covering_triangle() {
    // The corners lie 30 units out at depth 2, fifteen times the depth, so the triangle reaches
    // far past the view.
    return {small_room({solid_texture(1, 1, {255, 255, 255, 255})}),
            {{0, 0, 0}, 0, 0, 384, 1, 100},
            {{field_vertex(-30, 30, -2), field_vertex(30, 30, -2), field_vertex(0, -30, -2)}, 0}};
}

// The room holds 13,440 ground, 3,600 box, 400 fence, 80 glow and 2,494 figure triangles, 20,014
// in all.
TypicalRoom typical_room() {
    TypicalRoom scene;
    field::Room& room = scene.room;
    room.textures = typical_textures();
    room.fog_start = 200;
    room.fog_end = 500;
    room.fog_color = {150, 160, 180};
    room.clear_color = {150, 160, 180};
    // Every uniform call draws from this one engine in call order, so moving any draw changes
    // everything generated after it.
    std::mt19937 random(20240601);
    auto uniform = [&random](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };

    // The ground: 96 x 70 cells of 6 units, from 40 behind the figure to 380
    // in front of it, a texture repeat every cell.
    constexpr int columns = 96, rows = 70;
    // left is -288, so the grid spans x from -288 to 288, and rows run from z 40 toward -380.
    constexpr float cell = 6.0f, left = -columns * cell / 2, back = 40.0f;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const float x0 = left + column * cell, x1 = x0 + cell;
            const float z0 = back - row * cell, z1 = z0 - cell;
            // Blocks of 4 x 4 cells share one of the five opaque textures: row 5, column 9 gives
            // (1 + 2) % 5 = 3.
            const auto texture = static_cast<std::uint32_t>((row / 4 + column / 4) % 5);
            add_quad(room.world, field_vertex(x0, 0, z0, 0, 1), field_vertex(x1, 0, z0, 1, 1),
                     field_vertex(x1, 0, z1, 1, 0), field_vertex(x0, 0, z1, 0, 0), texture);
        }
    }
    // Boxes scattered in front of the camera, none on the figure's spot,
    // drawn from the far ones to the near ones as an unsorted room often
    // happens to be, so that nearer boxes overdraw farther ones.
    std::vector<float> box_z(300);
    for (float& z : box_z) z = uniform(-160, -8);
    // The sort is ascending, so the most negative z, the box farthest from the camera at positive
    // z, is added first.
    std::sort(box_z.begin(), box_z.end());
    for (int i = 0; i < 300; ++i) {
        float x = uniform(-70, 70);
        const float z = box_z[i];
        // An x inside (-4, 4) is pushed 4 further out: 1 becomes 5 and -3 becomes -7.
        if (std::abs(x) < 4) x += x < 0 ? -4 : 4;
        add_box(room.world, x, z, uniform(1.5f, 5), uniform(3, 14), static_cast<std::uint32_t>(i % 5));
    }
    // Fences: upright quads 8 wide and 3 high.
    for (int i = 0; i < 200; ++i) {
        // Each fence stands 4 high, and u runs from 0 to 2, so the fence texture repeats twice
        // across its 8-unit width.
        const float x = uniform(-40, 40), z = uniform(-80, -8), h = 4;
        add_quad(room.world, field_vertex(x - 4, h, z, 0, 0), field_vertex(x + 4, h, z, 2, 0),
                 field_vertex(x + 4, 0, z, 2, 1), field_vertex(x - 4, 0, z, 0, 1), fence_texture);
    }
    // Glowing additive quads, hovering, drawn without depth writes.
    field::TriangleGroup glow;
    glow.pass = {1, 1, 1, 1};
    for (int i = 0; i < 40; ++i) {
        const float x = uniform(-40, 40), y = uniform(1, 5), z = uniform(-80, -5), s = uniform(1, 3);
        add_quad(glow.triangles, field_vertex(x - s, y + s, z, 0, 0, {255, 220, 120, 200}),
                 field_vertex(x + s, y + s, z, 1, 0, {255, 220, 120, 200}),
                 field_vertex(x + s, y - s, z, 1, 1, {255, 220, 120, 200}),
                 field_vertex(x - s, y - s, z, 0, 1, {255, 220, 120, 200}), glow_texture);
    }
    room.effect_groups.push_back(std::move(glow));

    // The figure: 43 parts stacked in a loose column 2.15 high at the origin,
    // each turned a little, as a pose would.
    for (std::uint16_t part = 0; part < 43; ++part) {
        field::TriangleGroup group;
        // node equals the part index, which is also the part's slot in palette, where
        // typical_frame looks it up.
        group.node = part;
        group.pass = {1, 0, 0, 0};
        group.triangles = figure_part(static_cast<std::uint16_t>(part + 1));
        room.part_groups.push_back(std::move(group));
        // Parts cycle through columns at x -0.3, 0 and 0.3 and rise 0.15 every three parts: part
        // 42 has its base at height 2.1.
        const float column = static_cast<float>(part % 3) - 1.0f;
        const float height = static_cast<float>(part / 3) * 0.15f;
        scene.palette.push_back(platform::rotation_y(0.3f * part) *
                                platform::translation_matrix(0.3f * column, height, 0.0f));
    }

    const float pitch = -0.34f, distance = 25.5f;
    // The eye lies 25.5 from (0, 1, 0) along the pitch, at about (0, 9.50, 24.04).
    scene.camera.eye = {0.0f, 1.0f + distance * std::sin(-pitch), distance * std::cos(pitch)};
    scene.camera.yaw = 0.0f;
    scene.camera.pitch = pitch;
    scene.camera.focal = 280.0f;
    scene.camera.near = 1.0f;
    scene.camera.far = 600.0f;
    return scene;
}

field::Triangle posed_triangle(const field::Triangle& t, const platform::Matrix4& m) {
    // Only positions move; uv, colour and bone are copied unchanged.
    field::Triangle out = t;
    for (field::Vertex& v : out.v) {
        const platform::Vector3 p = platform::transform_point({v.x, v.y, v.z}, m);
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
    }
    return out;
}

}  // namespace test_support

namespace test_support {

namespace {

// The edge value of corner a to b at point p; the inside test wants all three
// edges at most 0.
float edge_value(const field::Point& a, const field::Point& b, const field::Point& p) {
    // This is a 2D cross product in the x-z plane; y plays no part.
    return (b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x);
}

template <typename Triangle>
void set_corners(Triangle& t, field::Point a, field::Point b, field::Point c, bool wound) {
    // The centroid is inside, so its sign on edge a-b shows the current winding, and swapping b
    // and c flips it when it disagrees with wound. A triangle collinear in x-z gives 0, counts as
    // accepted and stays as given when wound.
    const field::Point centre{(a.x + b.x + c.x) / 3, 0, (a.z + b.z + c.z) / 3};
    const bool accepted = edge_value(a, b, centre) <= 0;
    if (accepted != wound) std::swap(b, c);
    t.x0 = a.x;
    t.z0 = a.z;
    t.x1 = b.x;
    t.z1 = b.z;
    t.x2 = c.x;
    t.z2 = c.z;
    // The plane's normal is the cross product of two edges, scaled so that b
    // is 1: a level triangle then gives its height back exactly.
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    double nx = uy * vz - uz * vy;
    double ny = uz * vx - ux * vz;
    double nz = ux * vy - uy * vx;
    // Dividing by ny also cancels the sign flip that a swap gives the cross product. A level floor
    // at height 2 gives (0, 1, 0) and d = -2, so y = 2. Walls with ny 0 keep the raw cross
    // product.
    if (ny != 0) {
        nx /= ny;
        nz /= ny;
        ny = 1;
    }
    t.a = static_cast<float>(nx);
    t.b = static_cast<float>(ny);
    t.c = static_cast<float>(nz);
    t.d = static_cast<float>(-(nx * a.x + ny * a.y + nz * a.z));
}

}  // namespace

field::WalkTriangle walk_triangle(field::Point a, field::Point b, field::Point c, std::uint32_t region,
                                  std::uint8_t flag, bool wound) {
    field::WalkTriangle t;
    t.region = region;
    t.flag = flag;
    set_corners(t, a, b, c, wound);
    return t;
}

// Each setter returns the builder, so calls can be chained.
WalkRoomBuilder& WalkRoomBuilder::room_id(std::uint32_t id) {
    room_.room_id = id;
    return *this;
}

WalkRoomBuilder& WalkRoomBuilder::arrival(field::Point at, float yaw) {
    room_.arrival = at;
    room_.arrival_yaw = yaw;
    return *this;
}

WalkRoomBuilder& WalkRoomBuilder::floor(field::Point a, field::Point b, field::Point c, std::uint32_t region,
                                        std::uint8_t flag) {
    room_.floor.push_back(walk_triangle(a, b, c, region, flag));
    return *this;
}

WalkRoomBuilder& WalkRoomBuilder::square_floor(float x0, float z0, float x1, float z1, float height,
                                               std::uint32_t region, std::uint8_t flag) {
    // The square is split along the diagonal (x0, z0)-(x1, z1). The corner order needs no care,
    // since floor rewinds each triangle.
    floor({x0, height, z0}, {x1, height, z0}, {x1, height, z1}, region, flag);
    return floor({x0, height, z0}, {x1, height, z1}, {x0, height, z1}, region, flag);
}

WalkRoomBuilder& WalkRoomBuilder::wall(field::Point a, field::Point b, field::Point c) {
    room_.walls.push_back(walk_triangle(a, b, c));
    return *this;
}

WalkRoomBuilder& WalkRoomBuilder::trigger_circle(field::Point at, float radius, std::uint32_t id) {
    room_.trigger_circles.push_back({at.x, at.y, at.z, radius, id});
    return *this;
}

WalkRoomBuilder& WalkRoomBuilder::event_circle(field::Point at, float radius, std::uint32_t id) {
    // The room holds one event circle, so a later call replaces an earlier one, unlike trigger
    // circles, which are appended.
    room_.event_circle = {at.x, at.y, at.z, radius, id};
    return *this;
}

WalkRoomBuilder& WalkRoomBuilder::trigger_triangle(field::Point a, field::Point b, field::Point c,
                                                   std::uint32_t id) {
    field::TriggerTriangle t;
    // Trigger triangles always get region 1 and the accepting winding.
    t.region = 1;
    t.id = id;
    set_corners(t, a, b, c, true);
    room_.trigger_triangles.push_back(t);
    return *this;
}

WalkRoomBuilder& WalkRoomBuilder::placement(std::uint32_t id, field::Point body, float radius,
                                            field::Point interaction, float reach) {
    field::InteractionPoint point;
    point.id = id;
    point.position = body;
    point.radius = radius;
    point.interaction_point = interaction;
    point.interaction_radius = reach;
    room_.placements.push_back(point);
    return *this;
}

WalkRoomBuilder& WalkRoomBuilder::clip(std::size_t gait, float duration) {
    // at checks the gait against the room's clip slots before the duration is written.
    room_.room_clips.at(gait).duration = duration;
    return *this;
}

}  // namespace test_support
