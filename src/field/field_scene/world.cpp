/*
 * Reads a model file's texture dictionary and world section into the Room and turns the world's
 * sector tree into triangles on `room.world`. The header word at 124 gives the dictionary's
 * length, the word at 128 gives the world's length, and both sections follow each other from
 * offset 132. `sectors` walks plane sections recursively and unpacks each atomic section's meshes
 * through `strips`. For room 5 only, `add_rim_band` then scans the finished triangle list, so it
 * must run after every sector has been appended.
 */
#include "field/field_scene/world.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "field/field_scene/chunks.hpp"
#include "field/field_scene/strips.hpp"

namespace field::detail {

namespace {

constexpr std::string_view band_texture = "t_m01013";

// Builds the far end of the band past one end of the rim: the vertex pushed 60
// along z and one texture step along u, with two triangles down to the floor.
Vertex band_end(Room& room, std::uint32_t texture, float bottom, const Vertex& start, float u_step) {
    Vertex end = start;
    end.z = start.z + 60.0f;
    end.u = start.u + u_step;
    Vertex start_low = start;
    start_low.y = bottom;
    start_low.v = 0.998f;
    Vertex end_low = end;
    end_low.y = bottom;
    end_low.v = 0.998f;
    // The two triangles make a quad that hangs from the rim vertex and its pushed copy down to the
    // lowest y of the texture.
    room.world.push_back(Triangle{{start, end, start_low}, texture});
    room.world.push_back(Triangle{{start_low, end, end_low}, texture});
    return end;
}

// Room 5 closes the top edge of one texture's geometry with a strip in the
// background colour.
void add_rim_band(Room& room, std::uint32_t texture) {
    // The extreme start values let the first matching vertex set both bounds. With no triangles in
    // this texture they stay as they are, and the `top > bottom` test below returns before
    // anything is added.
    float top = -1e6f;
    float bottom = 1e6f;
    for (const Triangle& t : room.world) {
        if (t.texture != texture) continue;
        for (const Vertex& v : t.v) {
            top = std::max(top, v.y);
            bottom = std::min(bottom, v.y);
        }
    }
    // Triangles share corners, so the same rim vertex can be collected several times; the loop
    // further down skips those repeats.
    std::vector<Vertex> rim;
    for (const Triangle& t : room.world) {
        if (t.texture != texture) continue;
        for (const Vertex& v : t.v) {
            // The bound is 0.01 itself: the nearest float lies just below it
            // and would leave out a difference of exactly that float.
            if (std::fabs(v.y - top) < 0.01) rim.push_back(v);
        }
    }
    // Sorting by x makes the band run from left to right, and `stable_sort` keeps vertices with
    // equal x in the order the triangles listed them.
    std::stable_sort(rim.begin(), rim.end(), [](const Vertex& a, const Vertex& b) { return a.x < b.x; });
    // With fewer than two rim vertices, or flat geometry, the room is left unchanged: no textures
    // and no triangles are added.
    if (rim.size() < 2 || !(top > bottom)) return;

    // The leftmost vertex is extended with u stepping back and the rightmost with u stepping
    // forward. Each extension is added as the new first or last rim point, so the band also covers
    // these two end pieces.
    const Vertex first = band_end(room, texture, bottom, rim.front(), -1.0f);
    const Vertex last = band_end(room, texture, bottom, rim.back(), 1.0f);
    rim.insert(rim.begin(), first);
    rim.push_back(last);

    // The band gets its own 1x1 white texture, appended last so its index is size - 1; only the
    // vertex colours give the band its colour.
    room.textures.push_back(Atlas{1, 1, {255, 255, 255, 255}});
    const auto white = static_cast<std::uint32_t>(room.textures.size() - 1);
    const auto& clear = room.clear_color;
    // Each rim colour is scaled by the clear colour in int arithmetic, then truncated. For
    // example, r 200 with a clear red of 16 gives 3200 / 255 = 12.
    for (Vertex& v : rim) {
        v.r = static_cast<std::uint8_t>(v.r * clear[0] / 255);
        v.g = static_cast<std::uint8_t>(v.g * clear[1] / 255);
        v.b = static_cast<std::uint8_t>(v.b * clear[2] / 255);
    }
    // The raised copy sits 18 above the rim and takes exactly the clear colour, so the band's top
    // edge matches the background.
    const auto raised = [&clear](Vertex v) {
        v.y += 18.0f;
        v.r = clear[0];
        v.g = clear[1];
        v.b = clear[2];
        return v;
    };
    for (std::size_t i = 0; i + 1 < rim.size(); ++i) {
        const Vertex& a = rim[i];
        const Vertex& b = rim[i + 1];
        // Neighbours at the same x and z, such as repeated shared corners, would make a zero-width
        // quad, so they are skipped.
        if (a.x == b.x && a.z == b.z) continue;
        const Vertex a_up = raised(a);
        const Vertex b_up = raised(b);
        room.world.push_back(Triangle{{a, b, a_up}, white});
        room.world.push_back(Triangle{{a_up, b, b_up}, white});
    }
}

}  // namespace

void world(Room& room, ByteSpan model_file, TextureMap names) {
    const std::uint64_t dictionary_length = word(model_file, 124);
    const ByteSpan dictionary_section = slice(model_file, 132, dictionary_length);
    const std::vector<ByteSpan> dictionaries = chunks(dictionary_section, chunk_id::texture_dictionary);
    // The file must hold exactly one texture dictionary and, further down, exactly one world;
    // anything else fails the verify.
    verify(dictionaries.size() == 1);
    TextureMap textures = load_textures(room, dictionaries.front());
    // The room's own dictionary wins over names loaded before it.
    textures.merge(names);

    const std::uint64_t world_length = word(model_file, 128);
    // The world section starts right where the dictionary ends.
    const ByteSpan world_section = slice(model_file, 132 + dictionary_length, world_length);
    const std::vector<ByteSpan> worlds = chunks(world_section, chunk_id::world);
    verify(worlds.size() == 1);
    const std::vector<std::uint32_t> materials = material_list(room, worlds.front(), textures);
    // The walk starts at depth 0; `sectors` counts up from there.
    sectors(room, worlds.front(), materials, 0);

    // The band is added only when the merged texture names include `band_texture`.
    if (room.room_id == 5) {
        const auto band = textures.find(std::string(band_texture));
        if (band != textures.end()) add_rim_band(room, band->second);
    }
}

void sectors(Room& room, ByteSpan payload, const std::vector<std::uint32_t>& materials, std::int32_t depth) {
    // The depth cap bounds the recursion, so a file with deeply nested plane sections fails the
    // verify rather than recursing without limit.
    verify(depth < 64);
    // Plane sections are walked first, so their triangles come before this level's atomic sections
    // in `room.world`.
    for (const ByteSpan plane : chunks(payload, chunk_id::plane_section))
        sectors(room, plane, materials, depth + 1);
    for (const ByteSpan atomic : chunks(payload, chunk_id::atomic_section)) {
        const ByteSpan extension = chunk(atomic, chunk_id::extension);
        const ByteSpan meshes = chunk(extension, chunk_id::bin_mesh);
        const ByteSpan native = chunk(extension, chunk_id::native_data);
        const std::uint32_t count = word(meshes, 4);
        // The header checks apply only when there is at least one mesh. An atomic section with a
        // count of 0 adds nothing.
        if (count != 0) verify(word(meshes, 0) == 1 && word(native, 12) == 4);
        // Each native record is a length word at g and a word at g + 4 that must be 1, followed by
        // the data from g + 8. For example, a first mesh of length 100 has its data at 24..123,
        // and the next header is at 124.
        std::uint64_t g = 16;
        for (std::uint64_t i = 0; i < count; ++i) {
            // Mesh i's material index is at 16 + 8 i in the bin mesh chunk and must index into
            // `materials`.
            const std::uint32_t material = word(meshes, 16 + 8 * i);
            const std::uint64_t length = word(native, g);
            verify(material < materials.size() && word(native, g + 4) == 1);
            strips(room.world, slice(native, g + 8, length), materials[material], {}, true);
            g += 8 + length;
        }
    }
}

}  // namespace field::detail
