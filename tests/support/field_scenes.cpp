#include "support/field_scenes.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "platform/errors.hpp"
#include "support/room_builder.hpp"

namespace test_support {

namespace {

constexpr float focal = 280.0f;
// Pixels per unit of x / depth at the raster's height.
constexpr float pixel_scale = scene_height / 384.0f * focal;

constexpr Rgba white = {255, 255, 255, 255};

FieldCamera scene_camera(float near = 0.3f) {
    return {{0, 0, 0}, 0, 0, focal, near, 1000.0f};
}

// The point at depth `depth` that projects onto pixel position (px, py) of
// the camera above, whose view runs down -z.
field::Vertex at_pixel(float px, float py, float depth, float u, float v, Rgba color = white,
                       std::uint16_t bone = 0) {
    return field_vertex((px - scene_width / 2.0f) * depth / pixel_scale,
                        (scene_height / 2.0f - py) * depth / pixel_scale, -depth, u, v, color, bone);
}

// A quad facing the camera that covers pixels [x0, x1) x [y0, y1) at
// `depth`, the whole texture across it.
void pixel_quad(std::vector<field::Triangle>& out, float x0, float y0, float x1, float y1, float depth,
                std::uint32_t texture, Rgba color = white) {
    add_quad(out, at_pixel(x0, y0, depth, 0, 0, color), at_pixel(x1, y0, depth, 1, 0, color),
             at_pixel(x1, y1, depth, 1, 1, color), at_pixel(x0, y1, depth, 0, 1, color), texture);
}

// A texture of one texel column: `top` above, `bottom` below.
Atlas two_rows(Rgba top, Rgba bottom) {
    return Atlas{1, 2, {top[0], top[1], top[2], top[3], bottom[0], bottom[1], bottom[2], bottom[3]}};
}

FieldScene scene(std::string name, std::uint32_t id, std::vector<Atlas> textures) {
    FieldScene s;
    s.name = std::move(name);
    s.room = small_room(std::move(textures));
    s.room.room_id = id;
    s.room.clear_color = {16, 16, 21};
    s.camera = scene_camera();
    return s;
}

FieldScene world_scene(bool fog) {
    FieldScene s = scene(
        fog ? "world_fog" : "world", fog ? 2 : 1,
        {block_texture(), solid_texture(2, 2, {60, 170, 80, 255}), solid_texture(2, 2, {230, 120, 90, 255})});
    // 30 x 15 pixels a texel.
    pixel_quad(s.room.world, 240, 150, 720, 390, 10, 0);
    // A floor in front of it, seen at a slant.
    add_quad(s.room.world, field_vertex(-3, -2, -2.5f, 0, 0), field_vertex(3, -2, -2.5f, 1, 0),
             field_vertex(3, -2, -9.5f, 1, 1), field_vertex(-3, -2, -9.5f, 0, 1), 1);
    // A triangle leaning away, with colours to interpolate.
    field::Triangle t;
    t.v = {field_vertex(-2, 2, -4, 0, 0, {255, 255, 255, 255}),
           field_vertex(1, 2.5f, -8, 1, 0, {90, 200, 255, 255}),
           field_vertex(0, -0.5f, -6, 0, 1, {255, 120, 40, 255})};
    t.texture = 2;
    s.room.world.push_back(t);
    if (fog) {
        s.room.fog_start = 4;
        s.room.fog_end = 12;
        s.room.fog_color = {90, 110, 140};
        s.loose = true;
    }
    return s;
}

FieldScene alpha_test_scene() {
    Atlas edge{2, 1, {255, 200, 0, 79, 255, 200, 0, 80}};
    FieldScene s = scene("alpha_test", 3, {solid_texture(2, 2, {40, 60, 200, 255}), edge});
    pixel_quad(s.room.world, 200, 100, 760, 440, 12, 0);
    // 180 pixels a texel: the left one is dropped, the right one drawn.
    pixel_quad(s.room.world, 300, 170, 660, 370, 8, 1);
    return s;
}

// A part quad of half size `half` round its node's origin.
field::TriangleGroup part(std::uint32_t node, field::MaterialPass pass, std::uint32_t texture, float half) {
    field::TriangleGroup group;
    group.node = node;
    group.pass = pass;
    add_quad(group.triangles, field_vertex(-half, half, 0, 0, 0), field_vertex(half, half, 0, 1, 0),
             field_vertex(half, -half, 0, 1, 1), field_vertex(-half, -half, 0, 0, 1), texture);
    return group;
}

FieldScene parts_scene() {
    FieldScene s =
        scene("parts", 4,
              {solid_texture(2, 2, {20, 90, 100, 255}), two_rows({250, 150, 30, 255}, {120, 40, 160, 255}),
               solid_texture(2, 2, {50, 220, 90, 255}), solid_texture(2, 2, {200, 150, 100, 255})});
    pixel_quad(s.room.world, 100, 60, 860, 480, 14, 0);
    s.room.nodes.resize(4);
    s.room.nodes[0].uv_scroll = 1;
    s.room.nodes[1].frame_keys.assign(60, field::FrameKey{0, 0, 0, 0.5f});
    s.room.nodes[2].frame_keys.assign(60, field::FrameKey{0, 0, 0, 0.0f});
    s.room.part_groups.push_back(part(0, {1, 0, 0, 0}, 1, 1.0f));
    s.room.part_groups.push_back(part(1, {1, 1, 0, 0}, 2, 0.9f));
    s.room.part_groups.push_back(part(2, {1, 0, 0, 0}, 2, 0.8f));
    s.room.part_groups.push_back(part(3, {0, 0, 0, 0}, 3, 0.7f));
    // Turned, scaled and moved: a matrix read the wrong way round lands
    // elsewhere.
    platform::Matrix4 turned = platform::rotation_z(0.3f);
    turned.m[0][0] *= 1.25f;
    turned.m[3] = {-2.5f, 1.0f, -10.0f, 1.0f};
    s.palette = {turned, platform::translation_matrix(1.8f, 1.2f, -9.0f),
                 platform::translation_matrix(0, -1.5f, -8.0f),
                 platform::rotation_y(0.5f) * platform::translation_matrix(-1.8f, -1.6f, -9.0f)};
    s.frame_counter = 9;
    s.loose = true;
    return s;
}

// The parts scene as a cinema frame: the cinema's palette (its camera
// included) poses the parts, its per-bone lists fade one (0.8) and shift
// another's u by a quarter (over a texture of blocks), and the cinema's near
// (0.2) cuts a fifth part that reaches to depth 0.12. The nodes keep what
// shapes parts outside cinemas, a scroll and frame keys of alpha 0.5 and 0,
// which a cinema frame leaves aside.
FieldScene cinema_parts_scene() {
    FieldScene s = parts_scene();
    s.name = "cinema_parts";
    s.room.room_id = 9;
    s.cinema = true;
    s.camera = scene_camera(0.2f);
    s.room.textures[3] = block_texture();
    s.room.textures.push_back(solid_texture(2, 2, {230, 230, 240, 255}));
    s.room.nodes.resize(5);
    field::TriangleGroup close;
    close.node = 4;
    close.pass = {1, 0, 0, 0};
    add_quad(close.triangles, at_pixel(700, 380, 0.5f, 0, 0), at_pixel(900, 380, 0.5f, 1, 0),
             at_pixel(900, 520, 0.12f, 1, 1), at_pixel(700, 520, 0.12f, 0, 1), 4);
    s.room.part_groups.push_back(close);
    s.palette.push_back(platform::identity_matrix());
    s.room.scene_alpha = {1.0f, 0.8f, 1.0f, 1.0f, 1.0f};
    s.room.scene_frame = {0, 0, 0, std::bit_cast<std::uint32_t>(0.25f), 0};
    return s;
}

field::Vertex with_normal(field::Vertex v, std::int8_t x, std::int8_t y, std::int8_t z) {
    v.normal = {x, y, z, 0};
    return v;
}

// Lights 1 and 2 from the sides; light 0 on or off, with a direction that
// faces the normals and must count for nothing. With light 0 on, lit: a part
// of node 1 whose normals differ at each corner (red passes 1 at some of
// them), a turned part of node 2 blended at its vertex alpha, and a world quad
// of bone 4 (skinned), one corner of which has no normal and keeps its
// colour. Never lit, though their normals face the lights: the world backdrop
// (bone 0) and the part of node 0 (bone 1). With light 0 off nothing is lit.
FieldScene lit_scene(bool ambient) {
    FieldScene s = scene(ambient ? "lit" : "lights_without_ambient", ambient ? 10 : 11,
                         {solid_texture(2, 2, {200, 200, 200, 255}), block_texture(),
                          solid_texture(2, 2, {240, 220, 200, 255})});
    if (ambient) s.room.lights[0].color = {0.25f, 0.2f, 0.15f};
    s.room.lights[0].direction = {0, 0, 1};
    s.room.lights[1] = {{0.9f, 0.5f, 0.3f}, {0.3f, 0.5f, 0.8f}};
    s.room.lights[2] = {{0.3f, 0.35f, 0.6f}, {-0.7f, 0.2f, 0.4f}};
    const Rgba grey = {150, 150, 150, 255};
    add_quad(s.room.world, with_normal(at_pixel(100, 60, 14, 0, 0, grey), 0, 0, 127),
             with_normal(at_pixel(860, 60, 14, 1, 0, grey), 0, 0, 127),
             with_normal(at_pixel(860, 480, 14, 1, 1, grey), 0, 0, 127),
             with_normal(at_pixel(100, 480, 14, 0, 1, grey), 0, 0, 127), 0);
    // Bone 4: palette entry 3 turns it and brings it 7 back, at the lower left.
    const Rgba skin = {90, 120, 200, 255};
    add_quad(s.room.world, with_normal(field_vertex(-0.9f, 0.7f, 0, 0, 0, skin, 4), 20, 30, 120),
             with_normal(field_vertex(0.9f, 0.7f, 0, 1, 0, skin, 4), -40, 10, 120),
             with_normal(field_vertex(0.9f, -0.7f, 0, 1, 1, skin, 4), 60, -60, 90),
             field_vertex(-0.9f, -0.7f, 0, 0, 1, skin, 4), 2);
    s.room.nodes.resize(3);
    field::TriangleGroup unlit = part(0, {1, 0, 0, 0}, 0, 1.0f);
    field::TriangleGroup shaded = part(1, {1, 0, 0, 0}, 1, 1.1f);
    field::TriangleGroup turned = part(2, {1, 1, 0, 0}, 2, 0.9f);
    const std::array<std::array<std::int8_t, 3>, 4> corners = {
        {{40, 60, 110}, {-50, 30, 115}, {0, -80, 100}, {70, -20, 105}}};
    for (field::TriangleGroup* g : {&unlit, &shaded, &turned}) {
        for (field::Triangle& t : g->triangles) {
            for (field::Vertex& v : t.v) {
                // The quad's corner from its texture coordinates.
                const std::size_t corner = v.v == 0 ? (v.u == 0 ? 0 : 1) : (v.u == 0 ? 3 : 2);
                v = with_normal(v, corners[corner][0], corners[corner][1], corners[corner][2]);
                v.r = 160;
                v.g = 140;
                v.b = 220;
                v.alpha = g == &turned ? 170 : 255;
            }
        }
    }
    s.room.part_groups = {unlit, shaded, turned};
    s.palette = {platform::translation_matrix(-2.4f, 1.1f, -9.0f),
                 platform::translation_matrix(1.9f, 1.0f, -8.5f),
                 platform::rotation_x(0.4f) * platform::rotation_y(-0.9f) *
                     platform::translation_matrix(1.6f, -1.7f, -8.0f),
                 platform::rotation_y(0.7f) * platform::translation_matrix(-1.9f, -1.6f, -7.0f)};
    if (ambient) s.cpu_room = lit_by_vertex_lighting(s.room, s.palette);
    return s;
}

FieldScene effects_scene() {
    FieldScene s =
        scene("effects", 5,
              {block_texture(), solid_texture(2, 2, {255, 255, 255, 160}),
               solid_texture(2, 2, {60, 120, 255, 200}), solid_texture(2, 2, {180, 180, 60, 255})});
    pixel_quad(s.room.world, 160, 90, 800, 450, 12, 0);
    add_quad(s.room.world, field_vertex(-3, -1, -7, 0, 0), field_vertex(-1, -1.2f, -6, 1, 0),
             field_vertex(-1, -2.5f, -6.5f, 1, 1), field_vertex(-3, -2.4f, -7.5f, 0, 1), 3);
    field::TriangleGroup blended;
    blended.pass = {0, 1, 0, 0};
    add_quad(blended.triangles, at_pixel(250, 150, 9, 0, 0, {200, 60, 60, 255}),
             at_pixel(600, 150, 9, 1, 0, {200, 60, 60, 255}), at_pixel(600, 380, 9, 1, 1, {200, 60, 60, 120}),
             at_pixel(250, 380, 9, 0, 1, {200, 60, 60, 255}), 1);
    field::TriangleGroup additive;
    additive.pass = {0, 1, 1, 1};
    add_quad(additive.triangles, at_pixel(450, 200, 8, 0, 0, {255, 255, 255, 180}),
             at_pixel(750, 200, 8, 1, 0, {255, 255, 255, 180}),
             at_pixel(750, 420, 8, 1, 1, {255, 255, 255, 180}),
             at_pixel(450, 420, 8, 0, 1, {255, 255, 255, 40}), 2);
    s.room.effect_groups = {blended, additive};
    s.loose = true;
    return s;
}

FieldScene cinema_scene() {
    FieldScene s = scene(
        "cinema", 6,
        {solid_texture(2, 2, {70, 70, 90, 255}), block_texture(), solid_texture(2, 2, {240, 200, 60, 255})});
    s.cinema = true;
    // Bone 0 is drawn as it stands.
    pixel_quad(s.room.world, 60, 40, 900, 500, 14, 0);
    // Bone 1: 8 pixels a texel at depth 8, shifted a quarter turn of u.
    add_quad(s.room.world, at_pixel(200, 150, 8, 0, 0, white, 1), at_pixel(328, 150, 8, 1, 0, white, 1),
             at_pixel(328, 278, 8, 1, 1, white, 1), at_pixel(200, 278, 8, 0, 1, white, 1), 1);
    for (field::Triangle& t : s.room.world) {
        for (field::Vertex& v : t.v) {
            if (v.bone == 1) v.z = 0;
        }
    }
    // Bone 2, turned, blended at half its alpha.
    field::TriangleGroup glass;
    glass.pass = {0, 1, 0, 0};
    add_quad(glass.triangles, field_vertex(-1, 1, 0, 0, 0, white, 2), field_vertex(1, 1, 0, 1, 0, white, 2),
             field_vertex(1, -1, 0, 1, 1, white, 2), field_vertex(-1, -1, 0, 0, 1, white, 2), 2);
    s.room.effect_groups = {glass};
    s.palette = {platform::translation_matrix(0, 0, -8.0f),
                 platform::rotation_y(0.4f) * platform::translation_matrix(1.5f, -0.5f, -10.0f)};
    s.room.scene_alpha = {1.0f, 0.5f};
    s.room.scene_frame = {std::bit_cast<std::uint32_t>(0.25f), std::bit_cast<std::uint32_t>(0.0f)};
    s.loose = true;
    return s;
}

FieldScene near_scene() {
    FieldScene s = scene("near", 7,
                         {solid_texture(2, 2, {90, 60, 40, 255}), solid_texture(2, 2, {220, 220, 240, 255}),
                          solid_texture(2, 2, {80, 200, 200, 255})});
    s.camera = scene_camera(0.1f);
    pixel_quad(s.room.world, 40, 30, 920, 510, 5, 0);
    pixel_quad(s.room.world, 600, 200, 760, 340, 0.2f, 1);
    field::Triangle cut;
    cut.v = {field_vertex(-0.25f, -0.05f, -0.05f), field_vertex(-0.05f, -0.05f, -0.05f),
             field_vertex(-0.15f, 0.1f, -0.6f)};
    cut.texture = 2;
    s.room.world.push_back(cut);
    return s;
}

}  // namespace

field::Room lit_by_vertex_lighting(const field::Room& room, std::span<const platform::Matrix4> palette) {
    const field::Light& ambient = room.lights[0];
    const bool lights_on = ambient.color[0] + ambient.color[1] + ambient.color[2] > 0;
    const auto light = [&](field::Vertex& v, std::uint32_t bone) {
        if (bone <= 1 || !lights_on || (v.normal[0] == 0 && v.normal[1] == 0 && v.normal[2] == 0))
            return false;
        const platform::Matrix4& m = platform::checked_at(palette, bone - 1u);
        std::array<float, 3> n{};
        for (std::size_t row = 0; row < 3; ++row) {
            const float component = std::max(static_cast<float>(v.normal[row]) / 127.0f, -1.0f);
            for (std::size_t column = 0; column < 3; ++column) n[column] += component * m.m[row][column];
        }
        const float length = std::sqrt(std::max(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1e-12f));
        for (float& c : n) c /= length;
        std::array<float, 3> lit = ambient.color;
        for (std::size_t j = 1; j < 3; ++j) {
            const std::array<float, 3>& d = room.lights[j].direction;
            const float facing = std::max(0.0f, n[0] * d[0] + n[1] * d[1] + n[2] * d[2]);
            for (std::size_t c = 0; c < 3; ++c) lit[c] += room.lights[j].color[c] * facing;
        }
        const auto byte = [](float c) {
            return static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
        };
        v.r = byte(lit[0]);
        v.g = byte(lit[1]);
        v.b = byte(lit[2]);
        return true;
    };
    field::Room out = room;
    for (field::Triangle& t : out.world) {
        for (field::Vertex& v : t.v) light(v, v.bone);
    }
    for (field::TriangleGroup& g : out.effect_groups) {
        for (field::Triangle& t : g.triangles) {
            for (field::Vertex& v : t.v) light(v, v.bone);
        }
    }
    for (field::TriangleGroup& g : out.part_groups) {
        for (field::Triangle& t : g.triangles) {
            for (field::Vertex& v : t.v) {
                // The CPU paints a part without vertex colours grey over
                // whatever colour is written here.
                if (light(v, g.node + 1) && g.pass.vertex_colors == 0)
                    throw std::logic_error("a lit part needs its vertex colours");
            }
        }
    }
    return out;
}

Atlas block_texture() {
    constexpr std::uint32_t size = 16;
    Atlas atlas{size, size, std::vector<std::uint8_t>(size * size * 4)};
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
            const std::uint32_t block = (y / 4) * 4 + x / 4;
            std::uint8_t* px = &atlas.pixels[(y * size + x) * 4];
            px[0] = static_cast<std::uint8_t>(30 + 13 * block);
            px[1] = static_cast<std::uint8_t>(240 - 11 * block);
            px[2] = static_cast<std::uint8_t>((block % 3) * 100 + 20);
            px[3] = 255;
        }
    }
    return atlas;
}

FieldScene upright_scene() {
    FieldScene s = scene("upright", 8, {two_rows({250, 40, 40, 255}, {40, 40, 250, 255})});
    pixel_quad(s.room.world, 0, 0, scene_width, scene_height, 10, 0);
    return s;
}

std::vector<FieldScene> comparison_scenes() {
    return {world_scene(false), world_scene(true), alpha_test_scene(),   parts_scene(),
            effects_scene(),    cinema_scene(),    cinema_parts_scene(), lit_scene(true),
            lit_scene(false),   near_scene(),      upright_scene()};
}

}  // namespace test_support
