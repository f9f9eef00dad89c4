#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/atlas.hpp"

// The loaded 3D room and the small value types it is made of. Member order and
// widths are what the renderer, the walker, the story code and the cinemas are
// written against; every record is a plain value, copied deep and moved
// member-wise. Element records start zeroed: their loaders set every member,
// including the -1 and 0xFFFF that mean "none" (the one exception: a placed
// actor starts as talk-only, shop 0xFFFF).
namespace field {

struct Point {
    float x = 0;
    float y = 0;
    float z = 0;

    bool operator==(const Point&) const = default;
};

struct Arrival {
    std::uint32_t room = 0;    // archive entry of the room, or a small special room number
    std::uint32_t marker = 0;  // arrival marker id; 0 = the room's default marker

    bool operator==(const Arrival&) const = default;
};

struct Vertex {
    float x = 0;
    float y = 0;
    float z = 0;
    float u = 0;  // texture coordinates repeat
    float v = 0;
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint16_t bone = 0;               // 0 = drawn untransformed, else 1 + skin palette entry
    std::uint8_t alpha = 0;               // 0..255 as stored
    std::array<std::int8_t, 4> normal{};  // x, y, z and an always-zero fourth byte

    bool operator==(const Vertex&) const = default;
};

struct Triangle {
    std::array<Vertex, 3> v{};  // in drawing order
    std::uint32_t texture = 0;  // index into the owning Room's textures

    bool operator==(const Triangle&) const = default;
};

struct MaterialPass {
    std::uint8_t vertex_colors = 0;
    std::uint8_t alpha = 0;
    std::uint8_t additive = 0;
    std::uint8_t no_depth_write = 0;

    bool operator==(const MaterialPass&) const = default;
};

struct Light {
    std::array<float, 3> color{};  // 0..1 a channel
    std::array<float, 3> direction{};

    bool operator==(const Light&) const = default;
};

struct TriggerCircle {
    float x = 0;
    float y = 0;
    float z = 0;
    float radius = 0;
    std::uint32_t id = 0;

    bool operator==(const TriggerCircle&) const = default;
};

struct ArrivalMarker {
    std::uint32_t id = 0;
    float x = 0;
    float y = 0;
    float z = 0;
    float yaw = 0;  // radians

    bool operator==(const ArrivalMarker&) const = default;
};

struct WalkTriangle {
    std::uint32_t region = 0;  // 0 = none
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0, x2 = 0, z2 = 0;
    // The plane: the height at (x, z) is -(a x + c z + d) / b.
    float a = 0, b = 0, c = 0, d = 0;
    std::uint8_t flag = 0;

    bool operator==(const WalkTriangle&) const = default;
};

struct TriggerTriangle {
    std::uint32_t region = 0;
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0, x2 = 0, z2 = 0;
    float a = 0, b = 0, c = 0, d = 0;
    std::uint8_t flag = 0;
    std::uint32_t id = 0;
    std::uint32_t kind = 0;  // kind code of the disc record that made it

    bool operator==(const TriggerTriangle&) const = default;
};

struct Exit {
    std::uint32_t marker = 0;          // exit marker in this room
    std::uint32_t room = 0;            // destination room number
    std::uint32_t arrival_marker = 0;  // marker id in the destination room

    bool operator==(const Exit&) const = default;
};

struct TriangleGroup {
    std::uint32_t node = 0;  // index into nodes for part groups; the vertices' bone is node + 1
    std::vector<Triangle> triangles;
    MaterialPass pass;

    bool operator==(const TriangleGroup&) const = default;
};

struct FrameKey {
    float x = 0;
    float y = 0;
    float z = 0;
    float alpha = 0;

    bool operator==(const FrameKey&) const = default;
};

struct FieldNode {
    std::int32_t parent = 0;  // -1 = root, else an earlier index into nodes
    std::int32_t track = 0;   // -1 = none
    std::uint8_t pulse = 0;
    std::uint8_t uv_scroll = 0;
    std::vector<FrameKey> frame_keys;  // a 60-frame cycle, or empty

    bool operator==(const FieldNode&) const = default;
};

struct Key {
    float time = 0;                   // seconds from the clip start
    std::array<float, 4> rotation{};  // quaternion x, y, z, w as stored
    std::array<float, 3> translation{};

    bool operator==(const Key&) const = default;
};

struct Clip {
    float duration = 0;  // seconds; an empty clip has 0 and no tracks
    std::vector<std::vector<Key>> tracks;

    bool operator==(const Clip&) const = default;
};

struct BattleShot {
    Clip clip;  // the camera clip, one track
    std::array<float, 3> position{};
    std::array<float, 4> rotation{};  // quaternion as stored
    float focal = 0;                  // 256 / tan(fov / 2)
    float near = 0;
    float far = 0;
    float duration = 0;

    bool operator==(const BattleShot&) const = default;
};

struct FieldModel {
    std::uint64_t first_node = 0;  // the model's nodes are nodes[first_node, end_node)
    std::uint64_t end_node = 0;
    Point position;
    Clip clip;
    std::int32_t phase = 0;      // -1 = none
    std::int32_t placement = 0;  // -1 = none, else the owning placements entry
    std::uint32_t open_id = 0;   // 0 = none

    bool operator==(const FieldModel&) const = default;
};

// One placed NPC or object, which the walker blocks on and talks to.
struct InteractionPoint {
    std::uint32_t id = 0;
    Point position;
    Point interaction_point;
    float interaction_radius = 0;
    float yaw = 0;
    float radius = 0;
    std::uint32_t item = 0;
    std::uint32_t item_count = 0;
    std::uint32_t message = 0;  // an item box keeps its event flag here
    std::string name;
    std::uint32_t model = 0;
    std::uint32_t motion = 0;
    std::uint32_t shop = 0xFFFF;  // 0xFFFF = talk only
    std::uint32_t item_extra = 0;

    bool operator==(const InteractionPoint&) const = default;
};

struct Room {
    float fog_start = 0;
    float fog_end = 0;  // fog is active only when fog_end > fog_start
    std::array<std::uint8_t, 3> fog_color{};
    std::array<std::uint8_t, 3> clear_color{16, 16, 21};
    std::array<Light, 3> lights{};  // ambient, then two directional lights
    std::int32_t variant = -1;
    Point landmark;
    std::vector<std::uint8_t> encounter_data;
    std::vector<Triangle> minimap_room;
    std::vector<Triangle> minimap_player;
    std::vector<Triangle> minimap_entrance;
    float minimap_yaw = 0;
    Point minimap_origin;
    std::uint32_t camera_kind = 0;
    std::uint32_t camera_mode = 0;
    std::array<float, 4> camera_params{};
    std::array<float, 8> camera_limits{};
    std::array<BattleShot, 4> battle_shots{};
    std::uint64_t first_enemy_node = 0;
    std::uint64_t party_node_2 = 0;
    std::uint64_t party_node_3 = 0;
    Point party_position_2;
    Point party_position_3;
    std::array<std::uint64_t, 5> enemy_nodes{};
    std::array<Point, 5> enemy_positions{};
    std::array<std::array<std::uint8_t, 4>, 2> backdrop_colors{};
    Point party_position_1;
    Point arena_focus;
    float camera_yaw = 0;
    float camera_pitch = 0;
    float camera_near = 0;
    TriggerCircle event_circle;
    TriggerCircle npc_circle;
    std::vector<TriggerCircle> trigger_circles;
    std::vector<FieldModel> models;
    std::vector<InteractionPoint> placements;
    Point camera_position;
    // Degrees across a 4:3 view (focal length 256 / tan(fov / 2) over a half
    // width of 256); a wider view keeps the height and shows more at the sides.
    float fov = 0;
    std::vector<ArrivalMarker> arrival_markers;
    std::uint32_t room_id = 0;
    std::vector<TriggerTriangle> trigger_triangles;
    std::vector<Exit> exits;
    std::vector<FieldNode> nodes;  // at most 1024: the skin palette the renderer accepts
    std::vector<TriangleGroup> part_groups;
    std::array<Clip, 3> room_clips{};
    std::array<Clip, 8> extra_clips{};
    std::vector<Atlas> textures;
    std::vector<Triangle> world;
    std::uint32_t story_flags = 0;
    std::uint32_t opening_object = 0;
    float opening_amount = 0;
    std::vector<TriangleGroup> effect_groups;
    std::vector<float> scene_alpha;
    std::vector<std::uint32_t> scene_frame;  // f32 bit patterns, passed on as they are
    std::vector<WalkTriangle> floor;
    std::vector<WalkTriangle> walls;
    Point arrival;
    float arrival_yaw = 0;
};

}  // namespace field
