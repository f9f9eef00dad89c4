/*
 * Turns a room's FGM or DGM minimap asset into flat triangle lists and a yaw. minimap_layout uses
 * the room id to choose where the MRG container starts in the asset and, for DGM, which variant
 * member to show. load_minimap flattens member 0 as the player shape, then member 12 for FGM, or
 * members 1 and variant + 20 for DGM, whose yaw it reads from a per-variant quaternion.
 * flat_member builds each frame's world matrix, emits every atomic's mesh strips, and transforms
 * each vertex before dropping it to y = 0.
 */
#include "field/field_scene/minimap.hpp"

#include <cmath>
#include <vector>

#include "data/room_classes.hpp"
#include "field/cinema/matrices.hpp"
#include "field/field_scene.hpp"
#include "field/field_scene/chunks.hpp"
#include "field/field_scene/strips.hpp"
#include "platform/errors.hpp"

namespace field {

namespace detail {

namespace {

constexpr std::uint32_t fgm_magic = 0x004D'4746;  // "FGM" and a zero byte
constexpr std::uint32_t dgm_magic = 0x004D'4744;  // "DGM" and a zero byte
constexpr std::uint64_t min_members = 23;

// One member of the minimap container as a flat list: every vertex placed by
// its frame's world matrix, then laid on the ground.
std::vector<Triangle> flat_member(ByteSpan container, std::uint64_t index) {
    const std::uint64_t offset = word(container, 12 + 4 * index);
    // The member spans the word at offset + 4 plus 12 bytes: offset 100 with word 500 covers bytes
    // 100 to 611.
    const ByteSpan member = slice(container, offset, std::uint64_t{word(container, offset + 4)} + 12);
    const ByteSpan clump = chunk(member, chunk_id::clump);
    const ByteSpan frames = chunk(chunk(clump, chunk_id::frame_list), chunk_id::struct_data);

    // A root frame stands at the origin whatever its own rows say.
    std::vector<platform::Matrix4> worlds;
    for (std::uint64_t f = 0; f < word(frames, 0); ++f) {
        const platform::Matrix4 local = matrix(frames, 4 + 56 * f, 12);
        const auto parent = static_cast<std::int32_t>(word(frames, 52 + 56 * f));
        // Each 56-byte frame record has 12 matrix floats from 4 + 56f and its parent at 52 + 56f.
        // A parent must precede its child, so worlds[parent] exists when local * worlds[parent] is
        // formed.
        verify(parent >= -1 && parent < static_cast<std::int64_t>(f));
        worlds.push_back(parent < 0 ? platform::identity_matrix()
                                    : local * worlds[static_cast<std::size_t>(parent)]);
    }

    const std::vector<ByteSpan> geometries =
        chunks(chunk(clump, chunk_id::geometry_list), chunk_id::geometry);
    std::vector<Triangle> list;
    for (const ByteSpan atomic : chunks(clump, chunk_id::atomic)) {
        const ByteSpan header = chunk(atomic, chunk_id::struct_data);
        const ByteSpan geometry = platform::checked_at(geometries, word(header, 4));
        // Only the triangles this atomic appended, from first on, take its frame's matrix.
        const std::size_t first = list.size();
        // The meshes' materials are never read: the shapes are drawn untextured.
        each_native_mesh(geometry,
                         [&](const NativeMesh& mesh) { strips(list, mesh_packet(mesh), 0, {}, false); });
        const platform::Matrix4& m = platform::checked_at(worlds, word(header, 0));
        for (std::size_t t = first; t < list.size(); ++t) {
            for (Vertex& v : list[t].v) {
                const platform::Vector3 p = platform::transform_point({v.x, v.y, v.z}, m);
                v.x = p.x;
                v.y = 0.0f;
                v.z = p.z;
            }
        }
    }
    verify(!list.empty());
    return list;
}

}  // namespace

// A room that one of the override ranges accepts, such as 18003, gets variant (18003 - 18001) / 2
// = 1 and header 292; a range overrides an FGM asset's header 8 too. Outside every range, room 3
// gets variant 2 and header 76.
MinimapLayout minimap_layout(bool fgm, std::uint32_t b) {
    MinimapLayout l;
    // Variants of the plain rules first; the later ranges override both.
    if (odd_within(b, 18173, 18177)) {
        l.variant = (b - 18173) / 2;
    } else if (odd_within(b, 17953, 17979)) {
        l.variant = (b - 17953) / 2;
    } else if (b == 7) {
        l.variant = 0;
    } else {
        l.variant = std::uint32_t{b - 1};
    }
    if (fgm) {
        l.header = 8;
    } else if (odd_within(b, 17953, 17979)) {
        l.header = 340;
    } else if (b == 7) {
        l.header = 100;
    } else {
        l.header = 76;
    }
    struct Range {
        std::uint32_t first, last, variant_base;
        std::uint64_t header;
    };
    static constexpr Range overrides[] = {
        {17981, 17999, 17981, 244}, {18001, 18023, 18001, 292}, {18041, 18041, 18041, 340},
        {18191, 18195, 18191, 76},  {18179, 18183, 18179, 76},  {18649, 18653, 18647, 100},
        {18639, 18645, 18639, 100}, {18025, 18039, 18025, 196}, {18197, 18206, 18197, 124},
        {18207, 18257, 18207, 628},
    };
    for (const Range& r : overrides) {
        if (odd_within(b, r.first, r.last)) {
            l.variant = (b - r.variant_base) / 2;
            l.header = r.header;
        }
    }
    return l;
}

}  // namespace detail

void load_minimap(Room& room, std::span<const std::uint8_t> asset) {
    using namespace detail;
    const std::uint32_t magic = word(asset, 0);
    verify(magic == fgm_magic || magic == dgm_magic);
    const bool fgm = magic == fgm_magic;
    const MinimapLayout layout = minimap_layout(fgm, room.room_id);
    verify(layout.header <= asset.size());
    const ByteSpan container = asset.subspan(layout.header);
    verify(word(container, 0) == mrg_magic && word(container, 8) >= min_members);

    room.minimap_player = flat_member(container, 0);
    if (fgm) {
        room.minimap_room = flat_member(container, 12);
        for (Triangle& t : room.minimap_room) {
            for (Vertex& v : t.v) {
                v.x = v.x * 1624.3179931640625f + 3590.0f;
                v.z = v.z * 1402.72314453125f + 2290.0f;
            }
        }
        // FGM stops here, so the entrance and yaw keep whatever the Room already held.
        return;
    }
    room.minimap_entrance = flat_member(container, 1);
    verify(layout.variant + 20 < word(container, 8));
    room.minimap_room = flat_member(container, layout.variant + 20);
    // The quaternions sit in the asset itself, before the container, 24 bytes apart from byte 12.
    const std::uint64_t at = 24 * layout.variant + 12;
    const float x = real(asset, at);
    const float y = real(asset, at + 4);
    const float z = real(asset, at + 8);
    const float w = real(asset, at + 12);
    // Yaw about y: a quaternion with y = w = 0.7071 and x = z = 0 gives atan2(1, 0) = pi / 2.
    room.minimap_yaw = std::atan2(2.0f * (w * y + x * z), 1.0f - 2.0f * (x * x + y * y));
}

}  // namespace field
