#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "field/cinema.hpp"
#include "field/cinema/actor_models.hpp"
#include "field_errors.hpp"
#include "model_fixtures.hpp"
#include "support/anim_writer.hpp"
#include "support/expect_error.hpp"

namespace {

using field_test::Bytes;
using field_test::raises_room_data;
using test_support::ClumpFrame;
using test_support::PlainGeometry;
using test_support::PlainTriangle;
using test_support::SectorMesh;
using test_support::weight_word;

using field_test::payload;

Bytes alpha_user_data() {
    test_support::UserDataEntry alpha;
    alpha.name = "Alpha";
    alpha.values = {1};
    return test_support::user_data_plg({alpha});
}

Bytes vertices_packet(float x, std::uint8_t tag_id) {
    return field_test::triangle_packet(x, tag_id);
}

// Four frames: a root (node 100, which also carries the hierarchy list
// 100 -> 2, 101 -> 0, 102 -> 1, 103 -> 4), a child (node 101, user data Alpha),
// a grandchild (node 102 with an eye scale) and a second child of the root
// whose node 7 is not in the list.
std::vector<ClumpFrame> skeleton() {
    ClumpFrame root;
    root.rotation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    root.position = {1, 2, 3};
    root.extension = {test_support::hanim_plg(100, {{100, 2}, {101, 0}, {102, 1}, {103, 4}})};
    ClumpFrame child;
    child.parent = 0;
    child.position = {0, 5, 0};
    child.extension = {test_support::hanim_plg(101), alpha_user_data()};
    ClumpFrame grandchild;
    grandchild.parent = 1;
    grandchild.position = {0, 0, 4};
    grandchild.extension = {test_support::eye_scale_plg(1.5f, 0.5f, 2.0f), test_support::hanim_plg(102)};
    ClumpFrame other;
    other.parent = 0;
    other.extension = {test_support::hanim_plg(7)};
    return {root, child, grandchild, other};
}

const std::array<std::uint32_t, 4> record1 = {weight_word(0, 0.25f), weight_word(1, 0.75f), 0, 0};
const std::array<std::uint32_t, 4> record2 = {weight_word(2, 1.0f), 0, 0, 0};
const std::array<std::uint32_t, 4> record3 = {weight_word(1, 0.5f), weight_word(2, 0.5f), 0, 0};

// A skinned packet: three records named (record 1 twice) for the first
// triangle, three for the second (records 2, 3 and 1), then a reference tag
// naming none, whose following triangle gets no bone map. The records lie
// after the closing packet.
Bytes skinned_packet() {
    const Bytes first = vertices_packet(0, 1);
    const Bytes second = vertices_packet(10, 1);
    const Bytes third = vertices_packet(20, 6);
    const auto records_at =
        static_cast<std::uint32_t>((16 * 3 + first.size() + second.size() + third.size()) / 16);
    return test_support::concat({test_support::dma_reference_tag(3, records_at), first,
                                 test_support::dma_reference_tag(3, records_at + 3), second,
                                 test_support::dma_reference_tag(0, 0), third,
                                 test_support::weight_record(record1), test_support::weight_record(record2),
                                 test_support::weight_record(record1), test_support::weight_record(record2),
                                 test_support::weight_record(record3), test_support::weight_record(record1)});
}

std::array<float, 12> bind(float k) {
    return {1, 0, 0, 0, 1, 0, 0, 0, 1, k, 2 * k, 3 * k};
}

// The skinned actor: a skinned native geometry on frame 0 (Skin PLG of three
// bones after a two-byte list), a rigid native mesh on frame 3, plain prelit
// geometry on frame 1 (whose frame asks for alpha) and plain geometry without
// prelit colours on frame 2.
Bytes skinned_clump(std::optional<std::uint8_t> bone_count = std::nullopt) {
    const Bytes materials = field_test::textured_materials({"skin"});
    const Bytes skin = test_support::skin_plg({bind(1), bind(2), bind(3)}, {9, 9}, bone_count);
    const Bytes skinned =
        test_support::native_geometry_chunk({{0, skinned_packet()}}, materials, 0x0101'004F, 1, 3, {skin});
    const Bytes rigid = test_support::native_geometry_chunk({{0, vertices_packet(30, 6)}}, materials);

    PlainGeometry prelit;
    prelit.positions = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    prelit.colours = {{10, 20, 30, 100}, {40, 50, 60, 255}, {70, 80, 90, 0}};
    prelit.uvs = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}};
    prelit.triangles = {PlainTriangle{2, 0, 1, 0}};
    const Bytes see_through =
        test_support::material_list_chunk({test_support::textured_material_chunk("skin", 128)});
    PlainGeometry bare = prelit;
    bare.flags = 0x10007;
    return test_support::clump_chunk(test_support::frame_list_chunk(skeleton()),
                                     {skinned, rigid, test_support::plain_geometry_chunk(prelit, see_through),
                                      test_support::plain_geometry_chunk(bare, see_through)},
                                     {test_support::atomic_chunk(0, 0), test_support::atomic_chunk(3, 1),
                                      test_support::atomic_chunk(1, 2), test_support::atomic_chunk(2, 3)});
}

// A Cinema whose palette already holds the scene's own entry.
field::Cinema scene_cinema(std::uint32_t room_id = 100) {
    field::Cinema cinema;
    cinema.room.room_id = room_id;
    cinema.skin.resize(1);
    return cinema;
}

TEST(ActorModels, SkinnedActorFramesBonesAndWeights) {
    field::Cinema cinema = scene_cinema();
    field::Actor actor;
    field::detail::load_clump(cinema, actor, field_test::dictionary_chunk({"skin"}), payload(skinned_clump()),
                              false);

    ASSERT_EQ(actor.node_base, 1u);
    ASSERT_EQ(actor.frames.size(), 4u);
    EXPECT_EQ(actor.frames[0].parent, -1);
    EXPECT_EQ(actor.frames[0].track, 2);
    EXPECT_EQ(actor.frames[0].node_id, 100);
    EXPECT_EQ(actor.frames[1].track, 0);
    EXPECT_EQ(actor.frames[2].parent, 1);
    EXPECT_EQ(actor.frames[2].track, 1);
    EXPECT_EQ(actor.frames[2].eye_scale, (std::array<float, 3>{1.5f, 0.5f, 2.0f}));
    EXPECT_EQ(actor.frames[0].eye_scale, (std::array<float, 3>{1, 1, 1}));
    // A node id missing from the list keeps no track but its id.
    EXPECT_EQ(actor.frames[3].track, -1);
    EXPECT_EQ(actor.frames[3].node_id, 7);
    EXPECT_EQ(actor.frames[0].rest.m[0], (std::array<float, 4>{0, 1, 0, 0}));
    EXPECT_EQ(actor.frames[0].rest.m[1], (std::array<float, 4>{-1, 0, 0, 0}));
    EXPECT_EQ(actor.frames[0].rest.m[3], (std::array<float, 4>{1, 2, 3, 1}));

    // Hierarchy index 4 has no frame, so the map ends at index 2.
    EXPECT_EQ(actor.bone_frames, (std::vector<std::int32_t>{1, 2, 0}));
    ASSERT_EQ(actor.inverse_binds.size(), 3u);
    EXPECT_EQ(actor.inverse_binds[1].m[3], (std::array<float, 4>{2, 4, 6, 1}));
    EXPECT_EQ(actor.inverse_binds[2].m[0], (std::array<float, 4>{1, 0, 0, 0}));

    // Record 1 met three times is one weight set.
    ASSERT_EQ(actor.weight_sets.size(), 3u);
    EXPECT_EQ(actor.weight_sets[0].words, record1);
    EXPECT_EQ(actor.weight_sets[1].words, record2);
    EXPECT_EQ(actor.weight_sets[2].words, record3);
    // The palette: the scene entry, four frames, three weight sets.
    EXPECT_EQ(cinema.skin.size(), 8u);

    // World: the three skinned triangles, the rigid one, the prelit plain one
    // (no effect group without frame passes), the bare plain one.
    const auto& world = cinema.room.world;
    ASSERT_EQ(world.size(), 6u);
    const auto bones = [](const field::Triangle& t) {
        return std::array<std::uint16_t, 3>{t.v[0].bone, t.v[1].bone, t.v[2].bone};
    };
    EXPECT_EQ(bones(world[0]), (std::array<std::uint16_t, 3>{6, 7, 6}));
    EXPECT_EQ(bones(world[1]), (std::array<std::uint16_t, 3>{7, 8, 6}));
    EXPECT_EQ(bones(world[2]), (std::array<std::uint16_t, 3>{0, 0, 0}));
    EXPECT_EQ(bones(world[3]), (std::array<std::uint16_t, 3>{5, 5, 5}));  // frame 3
    for (std::size_t t = 0; t < 4; ++t) {
        EXPECT_EQ(world[t].v[1].r, 235);
        EXPECT_EQ(world[t].v[1].b, 235);
        EXPECT_EQ(world[t].v[1].alpha, 0x80) << "packet alpha kept";
    }
    // Prelit plain geometry keeps its colours and alpha (the material alpha
    // counts only under an Alpha pass), on frame 1.
    EXPECT_EQ(world[4].v[1].r, 10);
    EXPECT_EQ(world[4].v[1].alpha, 100);
    EXPECT_EQ(world[4].v[1].bone, 3);
    // Plain geometry without prelit colours: white and opaque, on frame 2.
    EXPECT_EQ(world[5].v[0].r, 255);
    EXPECT_EQ(world[5].v[0].alpha, 255);
    EXPECT_EQ(world[5].v[0].bone, 4);
    EXPECT_FLOAT_EQ(world[5].v[0].z, 1.0f);
    EXPECT_FLOAT_EQ(world[5].v[0].u, 0.5f);
    EXPECT_TRUE(cinema.room.effect_groups.empty());
}

TEST(ActorModels, FramePassesSendAlphaGeometryToEffectGroups) {
    field::Cinema cinema = scene_cinema();
    field::Actor actor;
    field::detail::load_clump(cinema, actor, field_test::dictionary_chunk({"skin"}), payload(skinned_clump()),
                              true);
    ASSERT_EQ(cinema.room.effect_groups.size(), 1u);
    const field::TriangleGroup& group = cinema.room.effect_groups[0];
    EXPECT_EQ(group.node, 0u);
    EXPECT_EQ(group.pass.alpha, 1);
    ASSERT_EQ(group.triangles.size(), 1u);
    // Vertex alpha (material alpha 128 x prelit alpha + 127) / 255, in the
    // drawing order 2, 0, 1.
    const field::Triangle& t = group.triangles[0];
    EXPECT_EQ(t.v[0].alpha, 0);    // prelit 0
    EXPECT_EQ(t.v[1].alpha, 50);   // prelit 100
    EXPECT_EQ(t.v[2].alpha, 128);  // prelit 255
    EXPECT_EQ(t.v[1].r, 10);
    EXPECT_EQ(t.v[1].bone, 3);  // frame 1
}

TEST(ActorModels, SecondSkinnedGeometryKeepsTheFirstInverseBinds) {
    // The second geometry's Skin PLG claims nine bones: were it read, the bone
    // count check would fail.
    const Bytes materials = field_test::textured_materials({"skin"});
    const Bytes first =
        test_support::native_geometry_chunk({{0, skinned_packet()}}, materials, 0x0101'004F, 1, 3,
                                            {test_support::skin_plg({bind(1), bind(2), bind(3)})});
    const Bytes second = test_support::native_geometry_chunk(
        {{0, skinned_packet()}}, materials, 0x0101'004F, 1, 3, {test_support::skin_plg({bind(7)}, {}, 9)});
    const Bytes clump =
        test_support::clump_chunk(test_support::frame_list_chunk(skeleton()), {first, second},
                                  {test_support::atomic_chunk(0, 0), test_support::atomic_chunk(0, 1)});
    field::Cinema cinema = scene_cinema();
    field::Actor actor;
    field::detail::load_clump(cinema, actor, field_test::dictionary_chunk({"skin"}), payload(clump), false);
    EXPECT_EQ(actor.inverse_binds.size(), 3u);
    EXPECT_EQ(actor.weight_sets.size(), 3u) << "the map spans the whole clump";
    EXPECT_EQ(cinema.room.world[3].v[0].bone, 6);
}

TEST(ActorModels, PassTextureRuleForRigidMeshes) {
    // Frame 0 asks for alpha; only the mesh textured "vk070" takes it when
    // frame passes are off.
    ClumpFrame root;
    root.extension = {alpha_user_data()};
    const Bytes materials = field_test::textured_materials({"vk070", "plain"});
    const Bytes geometry = test_support::native_geometry_chunk(
        {{0, vertices_packet(0, 6)}, {1, vertices_packet(5, 6)}}, materials, 0x0101'004F);
    const Bytes clump = test_support::clump_chunk(test_support::frame_list_chunk({root}), {geometry},
                                                  {test_support::atomic_chunk(0, 0)});
    field::Cinema cinema = scene_cinema();
    field::Actor actor;
    field::detail::load_clump(cinema, actor, field_test::dictionary_chunk({"vk070", "plain"}), payload(clump),
                              false);
    ASSERT_EQ(cinema.room.effect_groups.size(), 1u);
    const field::Triangle& glass = cinema.room.effect_groups[0].triangles.at(0);
    EXPECT_EQ(glass.texture, 0u);
    EXPECT_EQ(glass.v[0].bone, 2);
    EXPECT_EQ(glass.v[0].r, 10) << "effect groups keep their colours";
    ASSERT_EQ(cinema.room.world.size(), 1u);
    EXPECT_EQ(cinema.room.world[0].texture, 1u);
    EXPECT_EQ(cinema.room.world[0].v[0].r, 235);
    EXPECT_EQ(cinema.room.world[0].v[0].bone, 2);
}

TEST(ActorModels, LoadActorReadsTheModelFileSections) {
    test_support::ModelFile file;
    file.animation = test_support::animation_chunk(test_support::simple_tracks(1));
    file.textures = field_test::dictionary_chunk({"skin"});
    file.clump = skinned_clump();
    field::Cinema cinema = scene_cinema();
    field::Actor actor;
    field::detail::load_actor(cinema, actor, file.bytes());
    EXPECT_EQ(actor.frames.size(), 4u);
    EXPECT_EQ(cinema.room.world.size(), 6u);
    EXPECT_EQ(cinema.room.textures.size(), 1u);
    EXPECT_TRUE(actor.clip.tracks.empty()) << "the animation section is not read";
}

// A clump of one frame and no atomics, on a palette already `before` long.
std::string palette_error(std::size_t before, std::uint32_t room_id) {
    field::Cinema cinema = scene_cinema(room_id);
    cinema.skin.resize(before);
    field::Actor actor;
    const Bytes clump = test_support::clump_chunk(test_support::frame_list_chunk({ClumpFrame{}}), {}, {});
    return field_test::error_text([&] {
        field::detail::load_clump(cinema, actor, field_test::dictionary_chunk({"t"}), payload(clump), false);
    });
}

TEST(ActorModels, PaletteBound) {
    EXPECT_EQ(palette_error(1023, 100), "");
    EXPECT_EQ(palette_error(1024, 100), "Town pose size 1025");
    EXPECT_EQ(palette_error(1999, 18855), "");
    EXPECT_EQ(palette_error(1999, 17793), "");
    EXPECT_EQ(palette_error(1999, 17803), "Town pose size 2000");
}

TEST(ActorModels, RejectedModels) {
    field::Cinema cinema = scene_cinema();
    const Bytes textures = field_test::dictionary_chunk({"skin"});
    const auto load = [&](const Bytes& clump) {
        return [&cinema, &textures, clump] {
            field::Actor actor;
            field::detail::load_clump(cinema, actor, textures, payload(clump), false);
        };
    };
    // A skin whose bone count differs from the bone map.
    EXPECT_TRUE(raises_room_data(load(skinned_clump(2)), "native_geometry"));

    // A hierarchy index above 511.
    ClumpFrame deep;
    deep.extension = {test_support::hanim_plg(1, {{1, 512}})};
    EXPECT_TRUE(raises_room_data(
        load(test_support::clump_chunk(test_support::frame_list_chunk({deep}), {}, {})), "load_nodes"));
    ClumpFrame ok;
    ok.extension = {test_support::hanim_plg(1, {{1, 511}})};
    EXPECT_EQ(
        field_test::error_text(load(test_support::clump_chunk(test_support::frame_list_chunk({ok}), {}, {}))),
        "");

    // Plain geometry flags 0x10047 (modulated, not prelit); geometry with a
    // vertex index past the count; an atomic on a frame past the frames.
    PlainGeometry plain;
    plain.positions = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    plain.colours = {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}};
    plain.uvs = {{0, 0}, {0, 0}, {0, 0}};
    plain.triangles = {PlainTriangle{0, 1, 2, 0}};
    const Bytes materials = field_test::textured_materials({"skin"});
    const auto plain_clump = [&](const PlainGeometry& g, std::uint32_t frame) {
        return test_support::clump_chunk(test_support::frame_list_chunk({ClumpFrame{}}),
                                         {test_support::plain_geometry_chunk(g, materials)},
                                         {test_support::atomic_chunk(frame, 0)});
    };
    PlainGeometry modulated = plain;
    modulated.flags = 0x10047;
    EXPECT_TRUE(raises_room_data(load(plain_clump(modulated, 0)), "plain_geometry"));
    EXPECT_TRUE(raises_room_data(load(plain_clump(plain, 1)), "plain_geometry"));
    PlainGeometry past = plain;
    past.triangles = {PlainTriangle{0, 1, 3, 0}};
    EXPECT_TRUE(raises_room_data(load(plain_clump(past, 0)), "plain_geometry"));
    EXPECT_EQ(field_test::error_text(load(plain_clump(plain, 0))), "");

    // A packet tag that is neither data, closing nor reference.
    const Bytes bad_tag = vertices_packet(0, 2);
    const Bytes skinned = test_support::native_geometry_chunk({{0, bad_tag}}, materials, 0x0101'004F, 1, 3,
                                                              {test_support::skin_plg({})});
    EXPECT_TRUE(
        raises_room_data(load(test_support::clump_chunk(test_support::frame_list_chunk({ClumpFrame{}}),
                                                        {skinned}, {test_support::atomic_chunk(0, 0)})),
                         "skinned_mesh"));
}

}  // namespace
