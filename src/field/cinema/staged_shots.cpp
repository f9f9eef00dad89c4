#include <algorithm>
#include <array>
#include <cmath>

#include "field/cinema/actor_models.hpp"
#include "field/cinema/mrg_member.hpp"
#include "field/cinema/scene.hpp"
#include "field/field_scene.hpp"

namespace field::detail {

namespace {

constexpr std::uint64_t placement_table = 522480;
constexpr std::uint64_t clip_table = 536264;
constexpr float shot_fov = 39.598f;  // the f32 nearest 39.598
constexpr float shot_near = 0.2f;
constexpr std::uint32_t shot_room_base = 196624;

struct ShotModels {
    std::int32_t cinema_number;
    std::uint32_t first, second;
};
constexpr std::array<ShotModels, 19> shot_models = {{{1042, 19764, 19824},
                                                     {1007, 19768, 19792},
                                                     {46, 19772, 19796},
                                                     {40, 19764, 19809},
                                                     {39, 19764, 19793},
                                                     {37, 19768, 19826},
                                                     {36, 19762, 19789},
                                                     {35, 19768, 19790},
                                                     {33, 19764, 19825},
                                                     {31, 19764, 19794},
                                                     {30, 19764, 19841},
                                                     {29, 19764, 19787},
                                                     {21, 19772, 19829},
                                                     {16, 19770, 19797},
                                                     {8, 19764, 19822},
                                                     {11, 19766, 19788},
                                                     {9, 19762, 19786},
                                                     {10, 19762, 19786},
                                                     {12, 19762, 19786}}};

std::uint32_t default_clip(std::int32_t n) {
    switch (n) {
        case 8:
            return 8948;
        case 11:
            return 6024;
        case 12:
            return 5865;
        case 9:
            return 5852;
        default:
            return 5876;
    }
}

// The archive entry of the second actor's clip: through entry 2's clip table
// for most shots, at a fixed distance from the clip id for the others.
std::int64_t clip_entry(SceneBuild& build, std::int32_t n, std::int64_t g) {
    if (n == 8) return 23797;
    if (n == 11) return g + 14917;
    if (n == 9 || n == 10 || n == 12) return g + 14921;
    return half(build.entry2, clip_table + 2 * static_cast<std::uint64_t>(g));
}

}  // namespace

void staged_shot(Cinema& cinema, SceneBuild& build, std::int32_t shot_index, std::int32_t shot_clip) {
    const std::int32_t n = build.cinema_number;
    const std::int64_t m = shot_index == -1 ? (n == 8 ? 22 : 16) : shot_index;
    // The index comes from event data. Records count from the table's start,
    // so a negative index (other than the default's -1) is out of range like
    // one past the entry's end, instead of reading what lies before the table.
    const ByteSpan table = build.entry2.subspan(std::min<std::size_t>(placement_table, build.entry2.size()));
    const ByteSpan record = slice(table, 32 * static_cast<std::uint64_t>(m), 32);
    platform::Quaternion q;
    q.w = real(record, 28);
    q.z = real(record, 24);
    q.y = real(record, 20);
    q.x = real(record, 16);
    const float z = real(record, 8);
    const float y = real(record, 4);
    const float x = real(record, 0);
    // The quaternion is used as stored, unit length or not.
    cinema.data->placement = platform::quaternion_matrix(q);
    const float dy = n == 8 ? 0.0f : -0.02f;
    cinema.data->placement.m[3] = {x, y + dy, z + 0.08f, 1.0f};

    cinema.room.fov = shot_fov;
    cinema.near = shot_near;
    // The room id counts the index as given: -1 stays -1 here.
    cinema.room.room_id = static_cast<std::uint32_t>(shot_room_base + 16 * std::int64_t{shot_index} + n - 3);
    cinema.skin.assign(1, platform::Matrix4{});

    const auto models = std::find_if(shot_models.begin(), shot_models.end(),
                                     [n](const ShotModels& s) { return s.cinema_number == n; });
    verify(models != shot_models.end());
    for (int a = 0; a < 2; ++a) {
        Actor& actor = cinema.data->actors.emplace_back();
        actor.placement = platform::identity_matrix();
        if (a == 1) {
            const std::int64_t g = shot_clip != 0 ? shot_clip : default_clip(n);
            const ByteSpan clip_file = member0(load_bytes(build, clip_entry(build, n, g)));
            // The file's own number is in the low 15 bits.
            verify((half(clip_file, 22) & 0x7FFF) == g);
            actor.clip = animation(clip_file, true);
            cinema.frame_count = std::max(1, static_cast<int>(std::round(30.0f * actor.clip.duration)));
        }
        load_actor(cinema, actor, member0(load_bytes(build, a == 0 ? models->first : models->second)));
    }
}

}  // namespace field::detail
