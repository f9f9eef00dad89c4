/*
 * Builds the player's skeleton and its part models into a Room. load_suit first turns the skeleton
 * entry's frames into FieldNodes, appended after any nodes already there, and records the node
 * number each HAnim node id received. add_part_model then reads each part entry, or a member of a
 * part container, and files every atomic as a TriangleGroup under the node number its frame's id
 * maps to. All nodes are built before any part is read, because each part's lookup relies on that
 * map. Each part model appends its own texture dictionary, and material_list may append more
 * textures for untextured materials.
 */
#include "field/field_scene/suit.hpp"

#include <array>
#include <map>
#include <vector>

#include "field/field_scene.hpp"
#include "field/field_scene/chunks.hpp"
#include "field/field_scene/strips.hpp"
#include "field/field_scene/textures.hpp"
#include "platform/errors.hpp"

namespace field {

namespace detail {

namespace {

constexpr std::int64_t skeleton_entry = 983;
// These are the default part lists when the caller passes none; each part's texture dictionary is
// the entry right after it.
constexpr std::array<std::uint32_t, 6> standard_parts = {984, 1023, 1101, 1062, 1179, 1140};
constexpr std::array<std::uint32_t, 5> alternate_parts = {2388, 2427, 2505, 2466, 10110};
// This is the highest track a skeleton HAnim entry may give a node; a larger value fails verify.
constexpr std::uint32_t max_bone = 42;
// The extra model of a five-member part hangs on its frame's parent.
constexpr std::uint32_t attached_node_id = 160;

using NodeNumbers = std::map<std::uint32_t, std::uint32_t>;

// Appends one part model's textures to the Room, then one TriangleGroup per atomic, tied to the
// node number that `numbers` gives the HAnim id of the atomic's frame. With attach_to_parent, that
// frame must carry node id 160, and the group goes to the node of the frame's parent instead.
void add_part_model(Room& room, ByteSpan model, ByteSpan textures, bool attach_to_parent,
                    const NodeNumbers& numbers) {
    const TextureMap names = load_textures(room, chunk(textures, chunk_id::texture_dictionary));
    const ByteSpan clump = chunk(model, chunk_id::clump);
    const ByteSpan frame_list = chunk(clump, chunk_id::frame_list);
    const std::vector<ByteSpan> extensions = chunks(frame_list, chunk_id::extension);
    const std::vector<ByteSpan> geometries =
        chunks(chunk(clump, chunk_id::geometry_list), chunk_id::geometry);

    for (const ByteSpan atomic : chunks(clump, chunk_id::atomic)) {
        const ByteSpan atomic_header = chunk(atomic, chunk_id::struct_data);
        // The atomic header holds its frame index at offset 0 and its geometry index at 4; both
        // are bounds-checked against the clump's lists.
        const ByteSpan geometry = platform::checked_at(geometries, word(atomic_header, 4));
        const std::uint32_t frame = word(atomic_header, 0);
        std::uint32_t node_id = word(chunk(platform::checked_at(extensions, frame), chunk_id::hanim), 4);
        if (attach_to_parent) {
            const ByteSpan frames = chunk(frame_list, chunk_id::struct_data);
            verify(frame < word(frames, 0) && node_id == attached_node_id);
            // Frame records are 56 bytes apart, so frame 2's parent word is at 56*2+52 = 164.
            const std::uint32_t parent = word(frames, 56 * std::uint64_t{frame} + 52);
            // Since parent is unsigned, a root's -1 is huge and fails here. The checked lookup
            // above already proved frame is inside `extensions`, so parent < frame keeps the
            // unchecked extensions[parent] in range.
            verify(parent < frame);
            node_id = word(chunk(extensions[parent], chunk_id::hanim), 4);
        }
        const auto node = numbers.find(node_id);
        if (node == numbers.end()) platform::throw_map_key();

        // The group is pushed before its strips are decoded so the lambda can append into back();
        // an atomic with no meshes still leaves an empty group.
        room.part_groups.push_back(TriangleGroup{node->second, {}, {}});
        const std::vector<std::uint32_t> materials = material_list(room, geometry, names);
        each_native_mesh(geometry, [&](const NativeMesh& mesh) {
            const std::uint32_t texture = platform::checked_at(materials, mesh_material(mesh));
            // A one-pixel texture is a flat colour: no coordinates to read.
            const bool uv = room.textures[texture].pixels.size() != 4;
            strips(room.part_groups.back().triangles, mesh_packet(mesh), texture, {}, uv);
        });
    }
}

}  // namespace

// The member's offset is read from the table that starts at byte 12. Requiring it to be at or past
// the table's end keeps offset-4, where the member's length sits, from reaching back into the
// table. For a five-member container the table ends at 12+4*5 = 32.
ByteSpan part_member(ByteSpan container, std::uint64_t k, std::uint64_t table_end) {
    const std::uint64_t offset = word(container, 12 + 4 * k);
    verify(offset >= table_end);
    return slice(container, offset, word(container, offset - 4));
}

void load_suit(Room& room, EntryReader& entries, bool alternate, std::span<const std::uint32_t> parts) {
    const ByteSpan skeleton = entry_bytes(entries, skeleton_entry);
    const ByteSpan frame_list = chunk(chunk(skeleton, chunk_id::clump), chunk_id::frame_list);
    const ByteSpan frames = chunk(frame_list, chunk_id::struct_data);
    const std::vector<ByteSpan> extensions = chunks(frame_list, chunk_id::extension);

    // Node numbers made by this call start after the Room's existing nodes, so both parents and
    // `numbers` are shifted by base.
    const std::size_t base = room.nodes.size();
    // Shared across frames: a hierarchy listed on one frame supplies the tracks that the ids of
    // later frames are looked up in.
    std::map<std::uint32_t, std::uint32_t> bones;  // node id -> HAnim node index
    NodeNumbers numbers;                           // node id -> node number of this call
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        // Read as signed so -1 marks a root; parent < i means each parent node is pushed before
        // its children.
        const auto parent = static_cast<std::int32_t>(word(frames, 56 * std::uint64_t{i} + 52));
        verify(parent >= -1 && parent < static_cast<std::int64_t>(i));
        std::int32_t track = -1;
        // Of several HAnim PLGs on a frame the first one counts.
        const std::vector<ByteSpan> hanims = chunks(extensions[i], chunk_id::hanim);
        if (!hanims.empty()) {
            const ByteSpan hanim = hanims.front();
            const std::uint32_t id = word(hanim, 4);
            // The entry count is at offset 8, and each 12-byte entry from offset 20 holds a node
            // id, then a track.
            for (std::uint64_t j = 0; j < word(hanim, 8); ++j) {
                // The entry's node id is read before its track: an assignment
                // would read its right side first.
                const std::uint32_t entry_id = word(hanim, 20 + 12 * j);
                bones[entry_id] = word(hanim, 24 + 12 * j);
            }
            numbers[id] = static_cast<std::uint32_t>(base + i);
            const auto bone = bones.find(id);
            // A frame's own id must appear in some hierarchy read so far, or this raises a map-key
            // fault.
            if (bone == bones.end()) platform::throw_map_key();
            verify(bone->second <= max_bone);
            track = static_cast<std::int32_t>(bone->second);
        }
        FieldNode node;
        // Parent -1 stays -1; otherwise it is shifted by base, e.g. base 10 and parent 3 give node
        // 13.
        node.parent = parent < 0 ? -1 : static_cast<std::int32_t>(base) + parent;
        node.track = track;
        room.nodes.push_back(node);
    }

    if (parts.empty()) {
        parts = alternate ? std::span<const std::uint32_t>(alternate_parts)
                          : std::span<const std::uint32_t>(standard_parts);
    }
    const std::uint32_t first_part = parts.front();
    for (const std::uint32_t part : parts) {
        const ByteSpan model = entry_bytes(entries, part);
        const ByteSpan textures = entry_bytes(entries, std::int64_t{part} + 1);
        // An entry that does not start with mrg_magic is a bare model. Otherwise it is a container
        // whose member count is at offset 8, with one 4-byte offset per member after a 12-byte
        // header.
        if (word(model, 0) != mrg_magic) {
            add_part_model(room, model, textures, false, numbers);
            continue;
        }
        const std::uint64_t count = word(model, 8);
        verify(count != 0);
        add_part_model(room, part_member(model, 0, 12 + 4 * count), textures, false, numbers);
        // A five-member container of the first part carries the extra model
        // that hangs on its frame's parent.
        if (count == 5 && (part == 984 || part == 2388 || part == first_part)) {
            // With five members the table ends at 12+4*5 = 32. Member 2 is the extra model's
            // texture dictionary and member 1 is the model itself.
            const ByteSpan extra_textures = part_member(model, 2, 32);
            const ByteSpan extra = part_member(model, 1, 32);
            add_part_model(room, extra, extra_textures, true, numbers);
        }
    }
}

}  // namespace detail

// Builds an EntryReader over the archive and mods for this one load and hands it to the detail
// overload.
void load_suit(Room& room, const std::filesystem::path& archive, const std::filesystem::path& mods,
               bool alternate, std::span<const std::uint32_t> parts) {
    detail::EntryReader entries{archive, mods, {}};
    detail::load_suit(room, entries, alternate, parts);
}

}  // namespace field
