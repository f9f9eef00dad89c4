/*
 * Builds the archive entries of a synthetic Vectorframe: a bone-hierarchy Clump at entry 983, then
 * one textured part model for each entry of the standard or alternate list, with that part's
 * texture dictionary at entry + 1. The helpers nest: strip_packet makes the native geometry,
 * part_model wraps one packet in a Clump with one atomic, and the first part of a list is further
 * wrapped in a length-prefixed container together with an extra model. The triangle-count overload
 * only fills a SuitGeometry and defers to the geometry overload, which does all the layout.
 */
#include "support/suit_writer.hpp"

#include <array>
#include <span>
#include <string>

#include "support/clump_writer.hpp"
#include "support/geometry_writer.hpp"
#include "support/model_writer.hpp"
#include "support/picture_writer.hpp"
#include "support/texture_writer.hpp"

namespace test_support {

namespace {

// Part entry numbers in list order; a part's position k here gives its node id 100 + k.
constexpr std::array<std::uint32_t, 6> standard = {984, 1023, 1101, 1062, 1179, 1140};
constexpr std::array<std::uint32_t, 5> alternate_list = {2388, 2427, 2505, 2466, 10110};

Bytes skeleton(bool roots_only) {
    std::vector<ClumpFrame> frames(43);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bones;
    for (std::uint32_t b = 0; b < 42; ++b) bones.emplace_back(100 + b, b);
    for (std::uint32_t i = 0; i < 43; ++i) {
        // Parents form a binary tree: frame 5 hangs on (5 - 1) / 2 = 2, and frames 1 and 2 on
        // frame 0. Frame 42 is an extra child of frame 0, and roots_only makes every parent -1.
        frames[i].parent = i == 0 || roots_only ? -1 : i == 42 ? 0 : static_cast<std::int32_t>((i - 1) / 2);
        // Only frame 0's PLG carries the 42-entry bone table; frame 42 gets no extension at all.
        if (i < 42) frames[i].extension = {hanim_plg(100 + i, i == 0 ? bones : decltype(bones){})};
    }
    return clump_chunk(frame_list_chunk(frames), {}, {});
}

Bytes dictionary() {
    return rw_chunk(0x16, texture_dictionary({rgba_texture_native("part", 2, 1, {1, 2, 3, 4, 5, 6, 7, 8})}));
}

Bytes strip_packet(std::uint32_t triangles, float x) {
    std::vector<StripVertex> vertices;
    // A strip of n vertices draws n - 2 triangles, hence triangles + 2 vertices. The y value
    // alternates 0, 1 to zigzag, so a single triangle at x = 500 spans x 500 to 502.
    for (std::uint32_t v = 0; v < triangles + 2; ++v) {
        vertices.push_back(StripVertex{x + static_cast<float>(v), static_cast<float>(v % 2), 0, 0.5f, 0.5f,
                                       50, 60, 70, 0x80});
    }
    return PacketWriter().batch(vertices).bytes();
}

Bytes part_model(std::vector<ClumpFrame> frames, std::uint32_t frame, const Bytes& packet) {
    const Bytes geometry =
        native_geometry_chunk({{0, packet}}, material_list_chunk({textured_material_chunk("part")}));
    return clump_chunk(frame_list_chunk(frames), {geometry}, {atomic_chunk(frame, 0)});
}

}  // namespace

std::map<std::int64_t, Bytes> vectorframe_entries(bool alternate, std::uint32_t triangles) {
    return vectorframe_entries(alternate, SuitGeometry{.packet =
                                                           [triangles](std::size_t k) {
                                                               return strip_packet(
                                                                   triangles, static_cast<float>(10 * k));
                                                           },
                                                       .extra_packet = strip_packet(1, 500),
                                                       .dictionary = dictionary()});
}

std::map<std::int64_t, Bytes> vectorframe_entries(bool alternate, const SuitGeometry& geometry) {
    std::map<std::int64_t, Bytes> entries;
    entries[983] = skeleton(geometry.roots_only);
    const std::span<const std::uint32_t> list =
        alternate ? std::span<const std::uint32_t>(alternate_list) : std::span<const std::uint32_t>(standard);
    for (std::size_t k = 0; k < list.size(); ++k) {
        ClumpFrame frame;
        frame.extension = {hanim_plg(100 + static_cast<std::uint32_t>(k))};
        Bytes model = part_model({frame}, 0, geometry.packet(k));
        if (k == 0) {
            ClumpFrame holder;
            holder.extension = {hanim_plg(105)};
            ClumpFrame attached;
            attached.parent = 0;
            attached.extension = {hanim_plg(160)};
            MrgContainer container;
            container.length_prefixed = true;
            container.members = {model, part_model({holder, attached}, 1, geometry.extra_packet),
                                 geometry.dictionary, Bytes(4, 0), Bytes(4, 0)};
            model = container.bytes();
        }
        entries[list[k]] = model;
        entries[std::int64_t{list[k]} + 1] = geometry.dictionary;
    }
    return entries;
}

}  // namespace test_support
