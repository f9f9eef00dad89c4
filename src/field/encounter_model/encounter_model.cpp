/*
 * Adds the models of one encounter code to a room from the tables of archive entry 2. The code is
 * looked up in a list there; its variant picks texture slots, and six model sets are loaded at the
 * same position: one of kind 0, four of kind 1 with phases from a byte table, and one of kind 2.
 * Each set reads its model, animation and texture entries from a model set row and hands them to
 * field_model. For kinds 0 and 1, each part group node it added may then get a 60-frame table of
 * scale and alpha keys, chosen by the node's hanim id.
 */
#include <array>

#include "field/encounter_model.hpp"
#include "field/encounter_model/encounter_sets.hpp"
#include "field/encounter_model/field_model.hpp"
#include "field/field_scene/chunks.hpp"
#include "platform/bytes.hpp"
#include "platform/errors.hpp"

namespace field {

namespace detail {

namespace {

constexpr std::int64_t tables_entry = 2;
constexpr std::uint64_t encounter_list = 460152;
constexpr std::uint64_t model_entries = 572088;
constexpr std::uint64_t model_entry_count = 434;
constexpr std::uint64_t model_sets = 573400;
constexpr std::uint64_t model_set_rows = 128;
constexpr std::uint64_t model_kinds = 576556;
constexpr std::uint64_t blink_alpha = 579024;
constexpr std::uint64_t blink_keys = 581208;
constexpr std::uint64_t kind1_phases = 581424;
constexpr std::size_t cycle = 60;
constexpr std::uint64_t blink_frames = 18;

// A key's x, y, z as the table stores them: three f32, not checked.
void copy_xyz(FrameKey& key, ByteSpan table, std::uint64_t at) {
    const ByteSpan xyz = slice(table, at, 12);
    key.x = platform::load_f32le(xyz.data());
    key.y = platform::load_f32le(xyz.data() + 4);
    key.z = platform::load_f32le(xyz.data() + 8);
}

// Each kind 0 key table is 60 keys of 12 bytes, 720 bytes apart: 579048 + 720 = 579768, + 720 =
// 580488. Id 2 and id 3 have their own table; any other id uses the third.
std::uint64_t kind0_keys(std::uint32_t id) {
    return id == 2 ? 579048 : id == 3 ? 579768 : 580488;
}

void load_model_set(Room& room, EntryReader& entries, std::uint32_t kind, std::uint64_t animation_slot,
                    std::uint64_t texture_slot, std::int32_t phase, Point position) {
    const ByteSpan entry2 = entry_bytes(entries, tables_entry);
    const std::uint64_t row = word(entry2, model_kinds + 4 * std::uint64_t{kind});
    // A row is 24 bytes, so it holds six 4-byte slots; this is the check model_set_entry leaves to
    // its caller.
    verify(row < model_set_rows && animation_slot < 6 && texture_slot < 6);
    const ByteSpan model = entry_bytes(entries, model_set_entry(entry2, row, 0));
    const ByteSpan animation = entry_bytes(entries, model_set_entry(entry2, row, animation_slot));
    const ByteSpan textures = entry_bytes(entries, model_set_entry(entry2, row, texture_slot));
    // The group count before loading marks where this model's groups start, so the loop below only
    // touches groups this call added.
    const std::size_t first = room.part_groups.size();
    field_model(room, model, animation, textures, position, phase, -1);
    if (kind == 2) return;

    const std::vector<ByteSpan> extensions =
        chunks(chunk(chunk(model, chunk_id::clump), chunk_id::frame_list), chunk_id::extension);
    const std::uint64_t first_node = room.models.back().first_node;
    for (std::size_t g = first; g < room.part_groups.size(); ++g) {
        const std::uint32_t n = room.part_groups[g].node;
        // Extensions are indexed by the node's place within this model, counted from the model's
        // first node.
        const ByteSpan extension = platform::checked_at(extensions, n - first_node);
        const std::uint32_t id = word(chunk(extension, chunk_id::hanim), 4);
        FieldNode& node = room.nodes[n];
        // For kind 0, id 4 nodes scroll their UVs and get no keys.
        if (kind == 0 && id == 4) {
            node.uv_scroll = 1;
            continue;
        }
        if (id != 2 && id != 3 && id != 8) continue;
        for (std::size_t i = 0; i < cycle; ++i) {
            FrameKey key{1, 1, 1, 1};
            if (kind == 0) {
                copy_xyz(key, entry2, kind0_keys(id) + 12 * i);
                // An id 8 node is visible only on frames 16 to 57.
                if (id == 8 && (i < 16 || i > 57)) key.alpha = 0;
            } else {
                // The phase shifts where the blink starts. With phase 5, frame 5 gives j = 0;
                // frame 4 gives j = 59, which is past the 18 blink frames, so its alpha is 0.
                const std::uint64_t j = (i + cycle - static_cast<std::size_t>(phase) % cycle) % cycle;
                if (j < blink_frames) {
                    key.alpha = static_cast<float>(slice(entry2, blink_alpha + j, 1)[0]) / 255.0f;
                    copy_xyz(key, entry2, blink_keys + 12 * j);
                } else {
                    key.alpha = 0;
                }
            }
            node.frame_keys.push_back(key);
        }
    }
}

}  // namespace

std::uint16_t model_set_entry(ByteSpan entry2, std::uint64_t row, std::uint64_t slot) {
    const std::uint64_t index = word(entry2, model_sets + 24 * row + 4 * slot);
    verify(index < model_entry_count);
    return half(entry2, model_entries + 2 * index);
}

void encounter_model(Room& room, EntryReader& entries, std::uint32_t code, Point position) {
    const ByteSpan entry2 = entry_bytes(entries, tables_entry);
    // Records are 4 bytes: a u16 code and then a u16 variant. A code of 0xFFFF ends the list, and
    // only the first matching record is used.
    for (std::uint64_t o = encounter_list; half(entry2, o) != 0xFFFF; o += 4) {
        if (half(entry2, o) != code) continue;
        const auto variant = static_cast<std::int16_t>(half(entry2, o + 2));
        // The variant is read as signed, so 0 or 0xFFFF adds nothing. A variant above 3 is a
        // room-data error.
        if (variant < 1) return;
        verify(variant <= 3);
        const auto v = static_cast<std::uint64_t>(variant);
        // Kind 0 takes texture slot variant + 1, which is 2 to 4. Kind 2 takes slot variant, which
        // is 1 to 3, and animation slot 4.
        load_model_set(room, entries, 0, 1, v + 1, -1, position);
        for (std::uint64_t i = 0; i < 4; ++i) {
            load_model_set(room, entries, 1, 1, 2, slice(entry2, kind1_phases + i, 1)[0], position);
        }
        load_model_set(room, entries, 2, 4, v, -1, position);
        return;
    }
}

}  // namespace detail

void encounter_model(Room& room, const std::filesystem::path& archive, const std::filesystem::path& mods,
                     std::uint32_t code, Point position) {
    detail::EntryReader entries{archive, mods, {}};
    detail::encounter_model(room, entries, code, position);
}

}  // namespace field
