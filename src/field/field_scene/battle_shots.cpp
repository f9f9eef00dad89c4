#include "field/field_scene/battle_shots.hpp"

#include <cmath>

#include "field/field_scene.hpp"
#include "field/field_scene/entries.hpp"
#include "platform/bytes.hpp"

namespace field {

namespace detail {

namespace {

constexpr std::uint64_t record_size = 44;
constexpr std::uint64_t developer_table = 1'009'224;
constexpr std::uint32_t developer_shots = 360;
constexpr std::uint16_t first_camera_clip = 730;
constexpr std::uint16_t last_camera_clip = 981;

}  // namespace

std::uint16_t shot_clip_entry(ByteSpan module, std::uint64_t offset) {
    return half(module, offset);
}

BattleShot battle_shot(ByteSpan module, std::uint64_t offset, ByteSpan clip_entry) {
    BattleShot shot;
    shot.clip = animation(clip_entry, true);
    for (std::uint64_t c = 0; c < 3; ++c) shot.position[c] = real(module, offset + 4 + 4 * c);
    // The rotation goes to the battle camera as stored.
    const ByteSpan rotation = slice(module, offset + 16, 16);
    for (std::size_t c = 0; c < 4; ++c) shot.rotation[c] = platform::load_f32le(rotation.data() + 4 * c);
    const float fov = real(module, offset + 32);
    shot.focal = 256.0f / std::tan(fov * 3.1415927f / 360.0f);
    shot.near = static_cast<float>(static_cast<std::int16_t>(half(module, offset + 36)));
    shot.far = static_cast<float>(static_cast<std::int16_t>(half(module, offset + 38)));
    shot.duration = static_cast<float>(word(module, offset + 40));
    // A field of view of 0 (or one so narrow that 256 / tan overflows) gives an infinite
    // focal length, which would project every vertex to infinity.
    verify(shot.duration > 0 && shot.clip.tracks.size() == 1 && std::isfinite(shot.focal) && shot.focal > 0);
    return shot;
}

}  // namespace detail

BattleShot test_camera(const std::filesystem::path& archive, const std::vector<std::uint8_t>& module,
                       std::uint32_t shot) {
    using namespace detail;
    verify(shot < developer_shots);
    const std::uint64_t offset = developer_table + record_size * shot;
    const std::uint16_t clip = shot_clip_entry(module, offset);
    verify(clip >= first_camera_clip && clip <= last_camera_clip);
    // The developer tool reads the disc as it is, without mods.
    EntryReader entries{archive, {}, {}};
    return battle_shot(module, offset, entry_bytes(entries, clip));
}

}  // namespace field
