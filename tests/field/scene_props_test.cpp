/*
 * Tests how a scene's props turn the emitter blocks in their clumps into particle emitters,
 * palette entries and quad triangle groups. PropFixture extends SceneFixture. model_prop or
 * table_prop writes a prop's files into the entry map and adds a record of the prop's kind to the
 * scene member. build then constructs the Cinema, with quiet capturing its standard output. The
 * cases cover the scatter hash, particle counts and launch frames, placement through the frame
 * tree, checks on malformed blocks, the palette limit, switch files, the value curve of kind
 * 10033, animated props, and the sampling of a whole support scene.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "field/cinema.hpp"
#include "field/cinema/scene_props.hpp"
#include "field_errors.hpp"
#include "scene_fixture.hpp"
#include "support/anim_writer.hpp"
#include "support/expect_error.hpp"
#include "support/prop_writer.hpp"
#include "support/scene_writer.hpp"

namespace {

using field::Cinema;
using field_test::quiet;
using field_test::raises_room_data;
using field_test::SceneFixture;
using field_test::three_key_tracks;
using test_support::Bytes;
using test_support::EmitterBlock;

// Entry 2 maps clip 7 to this entry, so any record asking for clip 7 reads the two-track clip file
// stored here.
constexpr std::uint16_t clip_seven_entry = 30007;

// A scene fixture whose props read their files from entries a test puts in
// place; clip 7 (two tracks) is there for clip by id.
struct PropFixture : SceneFixture {
    // Adds clip 7 next to the base fixture's camera clip 1. Every record made by record() names
    // clip 7, and the animated-props cases expect some kinds to take their actor's clip from it by
    // id.
    PropFixture() {
        test_support::set_clip_entry(entry2, 7, clip_seven_entry);
        entries[clip_seven_entry] =
            test_support::clip_file(7, test_support::animation_chunk(three_key_tracks(2, 1), 1));
    }

    // A record of `kind` at (1, 0, 2) playing clip 7.
    void record(std::uint16_t kind) { member.actors.push_back({kind, 7, {1, 0, 2}}); }

    // A prop of 30000 or above: its model file at `entry`.
    void model_prop(std::uint16_t kind, std::int64_t entry, const Bytes& clump,
                    const std::vector<std::string>& names = {"spark"}) {
        // A model prop keeps its texture dictionary and its clump together, in one file under its
        // own entry.
        entries[entry] = test_support::prop_model_file(test_support::prop_dictionary(names), clump);
        record(kind);
    }

    // A prop below 30000: its textures, clump and switch file.
    void table_prop(std::uint16_t kind, std::int64_t textures, std::int64_t clump, std::int64_t switches,
                    const Bytes& clump_chunk, const Bytes& switch_file = {},
                    const std::vector<std::string>& names = {"spark"}) {
        // A table prop's three files live at separate entries. The switch file defaults to empty
        // bytes, which the switch test shows is built as if there were no switch file.
        entries[textures] = test_support::prop_dictionary(names);
        entries[clump] = clump_chunk;
        entries[switches] = switch_file;
        record(kind);
    }
};

// Builds a clump with a single emitter atomic attached to `frame` of the given frame list. By
// default that is frame 2 of emitter_frames; the block-check cases show frames 0 and 1 are
// refused.
Bytes one_emitter(const EmitterBlock& block, std::uint32_t frame = 2,
                  std::vector<test_support::ClumpFrame> frames = test_support::emitter_frames()) {
    return test_support::prop_clump(frames, {test_support::emitter_atomic(frame, block.bytes())});
}

// A scene of one still-standing model prop (kind 30327, entry 19025).
Cinema model_prop_scene(const EmitterBlock& block, int cinema_number = 0, std::uint32_t frame = 2) {
    PropFixture fixture;
    fixture.model_prop(30327, 19025, one_emitter(block, frame));
    // quiet captures the line the construction prints. A throwing build still releases the capture
    // before rethrowing, which is what lets the error tests wrap this helper.
    return quiet([&] { return fixture.build(cinema_number); });
}

// The expected floats are exact bit patterns, so any change to the hash arithmetic shows up. The
// second call (particle 1, kind 30327, frame 2) is the same scatter the origin test uses for
// particle 1.
TEST(ParticleScatter, HashesWrapAndMapOntoMinusOneToOne) {
    // With everything 0 only the offsets are left: r1 = 3960563 x 2^-23 - 1.
    EXPECT_EQ(field::detail::particle_scatter(0, 0, 0),
              (std::array<float, 4>{-0.5278640985488892f, -0.4428662061691284f, 0.6390674114227295f,
                                    0.3357337713241577f}));
    // 3960563 / 8388608 is about 0.472136; minus 1 that gives the -0.527864 checked here within
    // four ulps.
    EXPECT_FLOAT_EQ(field::detail::particle_scatter(0, 0, 0)[0], -0.527864f);
    // Large factors wrap at 32 bits.
    EXPECT_EQ(field::detail::particle_scatter(1, 30327, 2),
              (std::array<float, 4>{0x1.796d44p-1f, 0x1.789ap-1f, -0x1.a184cp-3f, -0x1.deef9p-3f}));
}

TEST(SceneProps, ParticleCountsPeriodsAndStarts) {
    const struct {
        const char* what;
        int cinema;
        std::int32_t count;
        float lifetime, interval;
        std::uint32_t group;
        std::int32_t length, period;  // length 0: still particles
        std::vector<std::int32_t> starts;
    } cases[] = {
        {"lifetime 1 s, interval 0.5 s, group 3", 0, 50, 1, 0.5f, 3, 30, 30, {0, 0, 0, 15, 15, 15}},
        {"a single particle stands still", 0, 1, 1, 0.5f, 3, 0, 0, {0}},
        {"32 at most, groups of at most 8", 0, 100, 10, 0.1f, 20, 300, 300, {0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 3,
                                                                             3, 3, 3, 3, 3, 6, 6, 6, 6, 6, 6,
                                                                             6, 6, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"group 0 launches one at a time", 0, 5, 1, 0.5f, 0, 30, 30, {0, 15}},
        {"halves go away from zero", 0, 10, 0.15f, 0.05f, 1, 5, 6, {0, 2, 4}},
        {"zero times give one frame", 0, 4, 0, 0, 2, 1, 1, {0, 0}},
        {"scene 27 keeps one", 43, 50, 1, 0.5f, 3, 30, 30, {0}},
        {"scene 25 keeps two", 41, 50, 1, 0.5f, 3, 30, 30, {0, 0}},
        {"scene 11 keeps two", 17, 50, 1, 0.5f, 3, 30, 30, {0, 0}},
        {"scene 10 is not capped", 15, 50, 1, 0.5f, 3, 30, 30, {0, 0, 0, 15, 15, 15}},
    };
    // Each case builds a fresh scene of one model prop. Before any sampling, the skin holds the
    // prop's entry at 0 followed by one identity matrix per particle, on slots 1 upward in order.
    for (const auto& c : cases) {
        EmitterBlock block;
        block.count = c.count;
        block.lifetime = c.lifetime;
        block.interval = c.interval;
        block.group = c.group;
        const Cinema cinema = model_prop_scene(block, c.cinema);
        const auto& emitters = cinema.data->emitters;
        ASSERT_EQ(emitters.size(), c.starts.size()) << c.what;
        ASSERT_EQ(cinema.skin.size(), 1 + c.starts.size()) << c.what;
        for (std::size_t i = 0; i < emitters.size(); ++i) {
            EXPECT_EQ(emitters[i].slot, 1 + i) << c.what;
            EXPECT_EQ(emitters[i].length, c.length) << c.what;
            EXPECT_EQ(emitters[i].period, c.period) << c.what;
            EXPECT_EQ(emitters[i].start, c.starts[i]) << c.what << " particle " << i;
            EXPECT_EQ(cinema.skin[1 + i], platform::identity_matrix()) << c.what;
        }
    }
}

// Worked from frame 0's rows, a vector (x, y, z) turns into (-y, x, z). The root stands at record
// (1,0,2) plus (0,1,0), giving (1,1,2). Frames 1 and 2 each add (0,1,0) in the turned axes, which
// is (-1,0,0), so the origin lands at (-1,1,2). Before the turn the offset reads (r3, 2·r2, 4·r1)
// for extent (1,2,4). The velocity along direction (1,0,0), with speed 2 + 0.5·r4, turns onto y.
TEST(SceneProps, OriginOffsetAndVelocityFollowTheFrame) {
    // Frame 0 turned a quarter about z: its rows are (0, 1, 0), (-1, 0, 0) and
    // (0, 0, 1), and so are frame 2's.
    std::vector<test_support::ClumpFrame> frames = test_support::emitter_frames();
    frames[0].rotation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    EmitterBlock block;
    block.count = 2;
    block.extent = {1, 2, 4};
    block.speed = 2;
    block.speed_scatter = 0.5f;
    block.direction = {1, 0, 0};
    PropFixture fixture;
    fixture.model_prop(30327, 19025, one_emitter(block, 2, frames));
    const Cinema cinema = quiet([&] { return fixture.build(0); });

    // Scatter of particles 0 and 1 of kind 30327 on frame 2 (r1..r4).
    const std::array<std::array<float, 4>, 2> r = {{
        {0x1.88212p-2f, -0x1.576eap-3f, -0x1.be18p-6f, -0x1.11ab6p-4f},
        {0x1.796d44p-1f, 0x1.789ap-1f, -0x1.a184cp-3f, -0x1.deef9p-3f},
    }};
    ASSERT_EQ(cinema.data->emitters.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const field::Emitter& e = cinema.data->emitters[i];
        // Each frame stands (0, 1, 0) up its parent's axes, the root on the
        // record's (1, 0, 2).
        EXPECT_EQ(e.origin, (std::array<float, 3>{-1, 1, 2}));
        EXPECT_EQ(e.offset, (std::array<float, 3>{-2 * r[i][1], r[i][2], 4 * r[i][0]})) << i;
        EXPECT_EQ(e.velocity, (std::array<float, 3>{0, 2 + 0.5f * r[i][3], 0})) << i;
        EXPECT_EQ(e.parent_slot, 0u) << "no actor carries this prop";
    }
}

// Each particle becomes one quad of two triangles in an effect group. Width 2 and height 4 put the
// corners at x ±1 and y ±2, with UVs running from (0,0) to (1,1) and the block's colour bytes on
// every vertex. The triangles wind first-second-third, then second-fourth-third.
TEST(SceneProps, EachParticleIsAQuadOnItsOwnPaletteEntry) {
    EmitterBlock block;
    block.width = 2;
    block.height = 4;
    block.colour = {10, 20, 30, 40};
    const Cinema cinema = model_prop_scene(block);
    ASSERT_EQ(cinema.room.effect_groups.size(), 1u);
    const field::TriangleGroup& group = cinema.room.effect_groups[0];
    EXPECT_EQ(group.node, 0u);
    EXPECT_EQ(group.pass, (field::MaterialPass{1, 1, 0, 0})) << "frame 2 asks for Alpha";
    const auto corner = [](float x, float y, float u, float v) {
        return field::Vertex{x, y, 0, u, v, 10, 20, 30, 2, 40, {}};
    };
    const field::Vertex first = corner(-1, 2, 0, 0), second = corner(1, 2, 1, 0),
                        third = corner(-1, -2, 0, 1), fourth = corner(1, -2, 1, 1);
    // The set's texture comes first.
    EXPECT_EQ(group.triangles,
              (std::vector<field::Triangle>{{{first, second, third}, 1}, {{second, fourth, third}, 1}}));
    // There are two textures: the set's at index 0 and the prop dictionary's "spark", which the
    // triangles use.
    EXPECT_EQ(cinema.room.textures.size(), 2u);
}

// Each case changes one field of a default block, or picks another frame, and names the failure
// expected. Room-data errors must mention "emitter". A texture missing from the dictionary and a
// frame past the list come through as std::out_of_range, with the standard library's message text.
// The default block is a single still particle, so the huge y extent fails only once count is
// raised to 2.
TEST(SceneProps, BlockSearchNamesAndCountsAreChecked) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    enum class Outcome { builds, room_data, missing_key, out_of_range };
    const struct {
        const char* what;
        std::function<void(EmitterBlock&)> change;
        std::uint32_t frame;
        Outcome outcome;
    } cases[] = {
        {"fields found further on", [](EmitterBlock& b) { b.base = 400; }, 2, Outcome::builds},
        {"fields at the second place looked at", [](EmitterBlock& b) { b.base = 152; }, 2, Outcome::builds},
        {"a block shorter than 336 bytes", [](EmitterBlock& b) { b.size = 335; }, 2, Outcome::room_data},
        {"no markers", [](EmitterBlock& b) { b.markers = false; }, 2, Outcome::room_data},
        {"frame 0", [](EmitterBlock&) {}, 0, Outcome::room_data},
        {"frame 1", [](EmitterBlock&) {}, 1, Outcome::room_data},
        {"a frame past the frame list", [](EmitterBlock&) {}, 3, Outcome::out_of_range},
        {"an empty name", [](EmitterBlock& b) { b.name_length = 0; }, 2, Outcome::room_data},
        {"a name longer than its room", [](EmitterBlock& b) { b.name_room = 5; }, 2, Outcome::room_data},
        {"a texture the dictionary lacks", [](EmitterBlock& b) { b.texture = "smoke"; }, 2,
         Outcome::missing_key},
        {"count 0", [](EmitterBlock& b) { b.count = 0; }, 2, Outcome::room_data},
        {"a negative count", [](EmitterBlock& b) { b.count = -1; }, 2, Outcome::room_data},
        {"a width that is not a number", [nan](EmitterBlock& b) { b.width = nan; }, 2, Outcome::room_data},
        {"a scatter extent too large",
         [](EmitterBlock& b) {
             b.count = 2;
             b.extent[1] = 1e7f;
         },
         2, Outcome::room_data},
        {"a still particle's extent is not read", [](EmitterBlock& b) { b.extent[1] = 1e7f; }, 2,
         Outcome::builds},
    };
    for (const auto& c : cases) {
        EmitterBlock block;
        c.change(block);
        // The build is wrapped in a lambda so each outcome check can run it and catch what it
        // throws; the Cinema itself is discarded.
        const auto build = [&] { (void)model_prop_scene(block, 0, c.frame); };
        switch (c.outcome) {
            case Outcome::builds:
                EXPECT_NO_THROW(build()) << c.what;
                break;
            case Outcome::room_data:
                EXPECT_TRUE(raises_room_data(build, "emitter")) << c.what;
                break;
            case Outcome::missing_key:
                EXPECT_TRUE(test_support::raises<std::out_of_range>(build, "invalid map<K, T> key"))
                    << c.what;
                break;
            case Outcome::out_of_range:
                EXPECT_TRUE(test_support::raises<std::out_of_range>(build, "invalid vector subscript"))
                    << c.what;
                break;
        }
    }
}

// Frame 1 names itself as its parent. The test expects a vector-subscript out_of_range, so a
// parent is only usable when it points at a frame already read.
TEST(SceneProps, FramesMustNameEarlierParents) {
    std::vector<test_support::ClumpFrame> frames = test_support::emitter_frames();
    frames[1].parent = 1;
    PropFixture fixture;
    fixture.model_prop(30327, 19025, one_emitter(EmitterBlock{}, 2, frames));
    EXPECT_TRUE(test_support::raises<std::out_of_range>(
        [&] { (void)quiet([&] { return fixture.build(0); }); }, "invalid vector subscript"));
}

// Worked: 31 atomics of 32 particles plus one of 30 give 31×32+30 = 1022 particle slots. Adding
// the set's entry 0 makes 1023, which builds. One more default block adds a particle, reaches
// 1024, and is refused as room data.
TEST(SceneProps, PaletteStaysBelow1024) {
    EmitterBlock full;  // 32 particles: groups of 8, 30 frames shown, launched every 8
    full.count = 32;
    full.group = 8;
    full.interval = 0.25f;
    EmitterBlock thirty = full;
    thirty.count = 30;
    // The set's entry, 31 x 32 and 30 particles: 1023 entries.
    std::vector<Bytes> atomics(31, test_support::emitter_atomic(2, full.bytes()));
    atomics.push_back(test_support::emitter_atomic(2, thirty.bytes()));
    PropFixture fits;
    fits.model_prop(30327, 19025, test_support::prop_clump(test_support::emitter_frames(), atomics));
    EXPECT_EQ(quiet([&] { return fits.build(0); }).skin.size(), 1023u);

    atomics.push_back(test_support::emitter_atomic(2, EmitterBlock{}.bytes()));
    PropFixture over;
    over.model_prop(30327, 19025, test_support::prop_clump(test_support::emitter_frames(), atomics));
    EXPECT_TRUE(raises_room_data([&] { (void)quiet([&] { return over.build(0); }); }, "emitter"));
}

// Frame 2's node id picks the switch entries. Entry 9 is ignored, the first entry with id 3 wins
// over the later one, and its keys keep file order. The key value 7 comes back as 1, and both
// emitters get the same list.
TEST(SceneProps, SwitchesComeFromTheFramesNode) {
    EmitterBlock block;
    block.count = 2;
    const Bytes clump = one_emitter(block);
    // Frame 2 carries node id 3: its first entry wins, keys in file order.
    const Bytes switches =
        test_support::switch_file({{9, {{1, 1}}}, {3, {{5, 1}, {20, 0}, {30, 7}}}, {3, {{99, 1}}}});
    PropFixture fixture;
    fixture.table_prop(10034, 122, 121, 120, clump, switches);
    Cinema cinema = quiet([&] { return fixture.build(0); });
    ASSERT_EQ(cinema.data->emitters.size(), 2u);
    for (const field::Emitter& e : cinema.data->emitters) {
        EXPECT_EQ(e.switches, (std::vector<field::EmitterSwitch>{{5, 1}, {20, 0}, {30, 1}}));
    }

    // A switch file that lacks the frame's node leaves the switches empty, and the prop still
    // builds.
    PropFixture other_node;
    other_node.table_prop(10034, 122, 121, 120, clump, test_support::switch_file({{9, {{1, 1}}}}));
    EXPECT_TRUE(quiet([&] { return other_node.build(0); }).data->emitters[0].switches.empty());

    // A node id is needed only when there is a switch file.
    std::vector<test_support::ClumpFrame> bare = test_support::emitter_frames();
    // Removing frame 2's first extension item takes away its node id.
    bare[2].extension.erase(bare[2].extension.begin());
    PropFixture no_file;
    no_file.table_prop(10034, 122, 121, 120, one_emitter(block, 2, bare));
    EXPECT_NO_THROW((void)quiet([&] { return no_file.build(0); }));
    PropFixture no_node;
    no_node.table_prop(10034, 122, 121, 120, one_emitter(block, 2, bare), switches);
    EXPECT_TRUE(raises_room_data([&] { (void)quiet([&] { return no_node.build(0); }); }, "emitter"));
}

// Kind 10033 reads a curve of 31 pairs, each with threshold i/32 and value i+1. Values are kept as
// float bits, so pair 3 holds threshold 3/32 and value 4.0. With the curve, the single particle
// gets length 30. The texture scale of 1/32 shows up as the u of the second corner, which would
// otherwise be 1.
TEST(SceneProps, Kind10033CarriesItsValueCurve) {
    EmitterBlock block;  // one particle, which the curve makes cycle
    block.texture = "e1002000";
    block.texture_scale = 0.03125f;
    for (int i = 0; i < 31; ++i)
        block.values.emplace_back(static_cast<float>(i) / 32, static_cast<float>(i + 1));
    PropFixture fixture;
    fixture.table_prop(10033, 133, 132, 134, one_emitter(block), {}, {"e1002000"});
    const Cinema cinema = quiet([&] { return fixture.build(0); });
    ASSERT_EQ(cinema.data->emitters.size(), 1u);
    const field::Emitter& e = cinema.data->emitters[0];
    ASSERT_EQ(e.values.size(), 31u);
    EXPECT_EQ(e.values[3].threshold, 3.0f / 32);
    EXPECT_EQ(e.values[3].value, 0x40800000u) << "the bits of 4.0";
    EXPECT_EQ(e.length, 30);
    EXPECT_EQ(cinema.room.effect_groups[0].triangles[0].v[1].u, 0.03125f);

    // The same emitter on another prop has no curve and stands still.
    PropFixture other_kind;
    other_kind.table_prop(10034, 122, 121, 120, one_emitter(block), {}, {"e1002000"});
    const Cinema plain = quiet([&] { return other_kind.build(0); });
    EXPECT_TRUE(plain.data->emitters[0].values.empty());
    EXPECT_EQ(plain.data->emitters[0].length, 0);
    EXPECT_EQ(plain.room.effect_groups[0].triangles[0].v[1].u, 1.0f);

    // A scale of 1/16 and a curve count of 30 are each refused as room data for kind 10033.
    for (const auto& change :
         std::vector<std::function<void(EmitterBlock&)>>{[](EmitterBlock& b) { b.texture_scale = 0.0625f; },
                                                         [](EmitterBlock& b) { b.value_count = 30; }}) {
        EmitterBlock bad = block;
        change(bad);
        PropFixture broken;
        broken.table_prop(10033, 133, 132, 134, one_emitter(bad), {}, {"e1002000"});
        EXPECT_TRUE(raises_room_data([&] { (void)quiet([&] { return broken.build(0); }); }, "emitter"));
    }
}

// Each case gives a prop kind, a cinema and the file entries it uses; clip_entry says where an
// actor's clip comes from. With a clip, one actor starts at node_base 1, right after the prop's
// entry 0. Its three frames take slots 1 to 3, the emitters hang on frame 2 (slot 3) and take
// slots 4 and 5, so the skin has 6 entries. Without a clip there is no actor, and the emitters
// hang on slot 0 and start at slot 1.
TEST(SceneProps, AnimatedPropsGetAnActorThatCarriesTheirEmitters) {
    const struct {
        std::uint16_t kind;
        int cinema;
        std::int64_t textures, clump, switches;  // clump 0: a model file at `textures`
        std::int64_t clip_entry;                 // 0: no actor; 1: clip 7 by id
    } cases[] = {
        {10063, 0, 228, 229, 231, 230},   // the kind table leaves room for a clip
        {10055, 0, 202, 203, 205, 204},   //
        {10057, 0, 210, 211, 212, 0},     // it does not
        {10085, 0, 307, 308, 309, 310},   //
        {10082, 0, 298, 297, 296, 299},   //
        {10050, 0, 185, 186, 188, 0},     //
        {10050, 32, 185, 186, 188, 187},  // every prop of cinema 32 moves
        {10034, 32, 122, 121, 120, 1},    //
        {30448, 0, 19303, 0, 0, 1},       //
        {30327, 0, 19025, 0, 0, 0},       //
    };
    for (const auto& c : cases) {
        PropFixture fixture;
        EmitterBlock block;
        block.count = 2;
        const Bytes clump = one_emitter(block);
        if (c.clump == 0) {
            fixture.model_prop(c.kind, c.textures, clump);
        } else {
            fixture.table_prop(c.kind, c.textures, c.clump, c.switches, clump);
        }
        // Three tracks from the prop's own clip entry, two from clip 7.
        if (c.clip_entry > 1)
            fixture.entries[c.clip_entry] = test_support::animation_chunk(three_key_tracks(3, 1), 1);
        const Cinema cinema = quiet([&] { return fixture.build(c.cinema); });
        const auto& emitters = cinema.data->emitters;
        ASSERT_EQ(emitters.size(), 2u) << c.kind;
        if (c.clip_entry == 0) {
            EXPECT_TRUE(cinema.data->actors.empty()) << c.kind;
            EXPECT_EQ(emitters[0].parent_slot, 0u) << c.kind;
            EXPECT_EQ(emitters[0].slot, 1u) << c.kind;
            continue;
        }
        ASSERT_EQ(cinema.data->actors.size(), 1u) << c.kind;
        const field::Actor& actor = cinema.data->actors[0];
        // Clip 7 carries two tracks, while the prop's own clip file carries three.
        EXPECT_EQ(actor.clip.tracks.size(), c.clip_entry == 1 ? 2u : 3u) << c.kind;
        EXPECT_EQ(actor.placement, platform::translation_matrix(1, 1, 2)) << c.kind;
        EXPECT_EQ(actor.node_base, 1u) << c.kind;
        EXPECT_EQ(actor.frames.size(), 3u) << c.kind;
        // The emitters follow frame 2 of the actor, after its three entries.
        EXPECT_EQ(emitters[0].parent_slot, 3u) << c.kind;
        EXPECT_EQ(emitters[1].parent_slot, 3u) << c.kind;
        EXPECT_EQ(emitters[0].slot, 4u) << c.kind;
        EXPECT_EQ(cinema.skin.size(), 6u) << c.kind;
    }
}

// Builds cinema 4 from the support scene's prepared entries and keeps the construction's printed
// line for comparison. The 17 emitters are the 8 + 1 + 8 described below.
TEST(SceneProps, TestKitSceneBuildsAndSwitchesItsSparksOn) {
    std::string line;
    Cinema cinema = quiet(
        [] {
            return Cinema(field::detail::EntryReader{{}, {}, test_support::prop_scene_entries()}, 4, -1, 0);
        },
        &line);
    // Kind 10063: three frames and eight sparks; kind 10033: one particle on
    // its curve; kind 30448: three frames and eight sparks.
    EXPECT_EQ(line, "Scene 4 frames 60 cues 0 matrices 24\n");
    ASSERT_EQ(cinema.data->actors.size(), 2u);
    ASSERT_EQ(cinema.data->emitters.size(), 17u);
    EXPECT_EQ(cinema.room.effect_groups.size(), 3u);
    const field::Emitter& first = cinema.data->emitters[0];
    // The first spark cycles every 32 frames and hangs on palette slot 3.
    EXPECT_EQ(first.period, 32);
    EXPECT_EQ(first.parent_slot, 3u);
    const field::Emitter& later = cinema.data->emitters[2];
    EXPECT_EQ(later.start, 8);

    // (0,0,1,1) is the translation row a hidden particle is parked at. Frame 3 falls before the
    // switch at frame 5, so the first spark is parked. At frame 6 it shows, while emitter 2,
    // starting 8 frames after the switch, stays parked.
    const std::array<float, 4> parked{0, 0, 1, 1};
    cinema.sample(3);
    EXPECT_EQ(cinema.skin[first.slot].m[3], parked) << "switched on at frame 5";
    cinema.sample(6);
    EXPECT_NE(cinema.skin[first.slot].m[3], parked);
    EXPECT_EQ(cinema.skin[later.slot].m[3], parked) << "starts 8 frames after the switch";
    // The per-entry frame array has 24 entries, matching the 24 matrices in the printed line.
    EXPECT_EQ(cinema.room.scene_frame.size(), 24u) << "the curve's particle";
}

}  // namespace
