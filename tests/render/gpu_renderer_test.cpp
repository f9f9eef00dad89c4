/*
 * Tests the OpenGL field renderer against the CPU path and against SDL's own drawing. Fixtures
 * build an SDL renderer on OpenGL with a 96 x 54 render-target texture, pin the launcher's
 * sampling settings and the raster height, and capture stdout or stderr so the renderer's log
 * lines can be checked or silenced. Pure tests check how a room becomes a GPU mesh and how scene
 * and pose values are packed into float blocks. GL tests check uploads, the limits on bones,
 * textures and materials, falling back to the CPU when the shader or a draw fails, and that SDL's
 * later drawing and the field's orientation come out as expected.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/debug_text.hpp"
#include "render/battle_hud.hpp"
#include "render/field_shader.hpp"
#include "render/frame_renderer.hpp"
#include "render/gpu_renderer.hpp"
#include "settings/launcher_settings.hpp"
#include "support/expect_error.hpp"
#include "support/field_pictures.hpp"
#include "support/field_scenes.hpp"
#include "support/frame_fixture.hpp"
#include "support/gl_required.hpp"
#include "support/gl_target.hpp"
#include "support/room_builder.hpp"
#include "support/sdl_target.hpp"

namespace {

using test_support::field_vertex;
using test_support::raises_by_message;

// Launcher settings the renderer reads, for the life of the guard.
struct ScopedSampling {
    // The saved values are copied in the initialiser list, before the new ones are written, so the
    // destructor restores whatever was in force, and nested guards unwind in reverse order.
    std::int32_t msaa;
    bool bilinear;
    ScopedSampling(std::int32_t samples, bool filtering)
        : msaa(g_launcher_settings.msaa_samples), bilinear(g_launcher_settings.bilinear_filtering) {
        g_launcher_settings.msaa_samples = samples;
        g_launcher_settings.bilinear_filtering = filtering;
    }
    ~ScopedSampling() {
        g_launcher_settings.msaa_samples = msaa;
        g_launcher_settings.bilinear_filtering = bilinear;
    }
    // Copying is deleted so that two destructors can never write the same saved settings back.
    ScopedSampling(const ScopedSampling&) = delete;
    ScopedSampling& operator=(const ScopedSampling&) = delete;
};

// An "opengl" SDL renderer with a 96 x 54 target texture to draw the field
// into.
struct GlFixture {
    std::optional<test_support::OpenGlTarget> gl;
    platform::TexturePtr target;

    // The window is 160 x 90 by default, but the target texture is always 96 x 54. When
    // make_opengl_target returns nothing, why holds the reason, gl stays empty and no texture is
    // made, so callers must check gl first.
    explicit GlFixture(std::string& why, int width = 160, int height = 90) {
        gl = test_support::make_opengl_target(why, width, height);
        if (!gl) return;
        target.reset(SDL_CreateTexture(sdl(), SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, 96, 54));
    }
    // This dereferences gl, so it may only be called once the fixture has found OpenGL.
    SDL_Renderer* sdl() const { return gl->renderer.get(); }
};

// Runs action with stdout captured and returns what it printed. The catch ends the capture before
// rethrowing, so the capture never stays open past this call and later output is not swallowed.
template <typename Action>
std::string captured_stdout(Action&& action) {
    testing::internal::CaptureStdout();
    try {
        action();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

// Builds a GPU renderer on the fixture's renderer and target and throws away the adapter and
// sampling lines that construction prints.
GpuRendererPtr make_quietly(const GlFixture& f) {
    GpuRendererPtr gpu;
    captured_stdout([&] { gpu = make_gpu_renderer(f.sdl(), f.target.get()); });
    return gpu;
}

// Tests on a GL fixture, with the raster at 96 x 54, one sample and nearest
// texels; skipped (or failed where OpenGL is required) without OpenGL.
class OpenGlField : public testing::Test {
  protected:
    // Settings guards are members declared before f, so they are in force before the fixture
    // exists. Declaring f last means it is destroyed first, so the GL objects go before the guards
    // put the settings back.
    void SetUp() override {
        f.emplace(why);
        if (!f->gl) OSTRANE_SKIP_WITHOUT_GL(why);
    }
    SDL_Renderer* sdl() const { return f->sdl(); }

    [[no_unique_address]] test_support::DriverAllocations driver;
    // A raster height of 54 matches the 96 x 54 target texture.
    test_support::ScopedRenderHeight height{54};
    ScopedSampling sampling{1, false};
    std::string why;
    std::optional<GlFixture> f;
};

// One square facing the camera at depth 5, in texture 0.
field::Room square_room(std::uint32_t id = 7) {
    // The 2 x 2 texture is a single colour, so any covered pixel reads (200, 100, 50). Later tests
    // look for exactly that value.
    field::Room room = test_support::small_room({test_support::solid_texture(2, 2, {200, 100, 50, 255})});
    room.room_id = id;
    // The quad goes in as two triangles, which the upload log reports as "2 triangles".
    test_support::add_quad(room.world, field_vertex(-1, 1, -5), field_vertex(1, 1, -5),
                           field_vertex(1, -1, -5), field_vertex(-1, -1, -5), 0);
    return room;
}

// Sits at the origin with both angles zero. The context test below checks that square_room's quad
// then covers the centre pixel of the target.
const FieldCamera camera{{0, 0, 0}, 0, 0, 280, 0.3f, 100};

// For each case, the renderer's first two printed lines are the adapter and the sampling summary.
// A request of 8 samples comes out as the largest count that works, and 0 is treated as 1. The
// multisample colour buffer and the resolve framebuffer exist only when more than one sample is
// used.
TEST_F(OpenGlField, NamesTheAdapterAndTakesTheLargestSampleCountThatWorks) {
    struct Case {
        std::int32_t configured;
        bool bilinear;
        std::int32_t samples;
        const char* line;
    };
    // Mesa's software rasteriser stops at 4 samples.
    for (const Case& c :
         {Case{1, false, 1, "Field sampling: 1x, nearest"}, Case{8, true, 4, "Field sampling: 4x, bilinear"},
          Case{2, false, 2, "Field sampling: 2x, nearest"},
          Case{0, false, 1, "Field sampling: 1x, nearest"}}) {
        SCOPED_TRACE(c.configured);
        // Overrides the fixture's 1-sample, nearest setting for this case only; the fixture's own
        // guard restores it afterwards.
        const ScopedSampling configured(c.configured, c.bilinear);
        GpuRendererPtr gpu;
        const std::string out = captured_stdout([&] { gpu = make_gpu_renderer(sdl(), f->target.get()); });
        std::istringstream lines(out);
        std::string adapter, sampling_line;
        std::getline(lines, adapter);
        std::getline(lines, sampling_line);
        // Expects one particular software adapter name, so the test assumes that driver.
        EXPECT_TRUE(adapter.starts_with("OpenGL adapter: llvmpipe")) << adapter;
        EXPECT_EQ(sampling_line, c.line);
        EXPECT_EQ(gpu->samples, c.samples);
        EXPECT_EQ(static_cast<bool>(gpu->multisample_color), c.samples > 1);
        EXPECT_EQ(static_cast<bool>(gpu->resolve_framebuffer), c.samples > 1);
    }
}

// A texture from SDL's software renderer has no OpenGL object behind it, so construction must
// throw with exactly this message.
TEST(GpuRenderer, NeedsATargetOfSdlsOpenglRenderer) {
    auto software = test_support::make_software_target(96, 54);
    const platform::TexturePtr target(SDL_CreateTexture(software.renderer.get(), SDL_PIXELFORMAT_ABGR8888,
                                                        SDL_TEXTUREACCESS_TARGET, 96, 54));
    EXPECT_TRUE(raises_by_message([&] { make_gpu_renderer(software.renderer.get(), target.get()); },
                                  "SDL did not expose an OpenGL target"));
}

// A second SDL renderer made later leaves its own context current, and SDL
// has nothing queued to flush on the first one.
TEST_F(OpenGlField, BuildsOnItsOwnRenderersContextWhateverIsCurrent) {
    std::string other_why;
    const std::optional<test_support::OpenGlTarget> other = test_support::make_opengl_target(other_why);
    ASSERT_TRUE(other) << other_why;
    // Proves that another window's context is current, so the draw only works if the renderer
    // makes its own renderer's context current first.
    ASSERT_NE(SDL_GL_GetCurrentWindow(), f->gl->window.get());
    GpuRendererPtr gpu = make_quietly(*f);
    const field::Room room = square_room();
    EXPECT_NO_THROW(captured_stdout([&] { draw_room(*gpu, sdl(), room, camera, {}, 0, false); }));
    // Clears the 160 x 90 window to black, stretches the 96 x 54 target over it and reads it back.
    // Pixel (80, 45), index 45 * 160 + 80, is the window centre.
    SDL_SetRenderDrawColor(sdl(), 0, 0, 0, 255);
    SDL_RenderClear(sdl());
    platform::check_sdl(SDL_RenderCopy(sdl(), f->target.get(), nullptr, nullptr));
    std::vector<std::uint32_t> shown(160 * 90);
    platform::check_sdl(
        SDL_RenderReadPixels(sdl(), nullptr, SDL_PIXELFORMAT_ABGR8888, shown.data(), 160 * 4));
    EXPECT_EQ(shown[45 * 160 + 80], pack_color(200, 100, 50)) << "the square reached this renderer's target";
}

// Uploads are cached by room id and variant. The first draw of room 7 logs its counts. Drawing
// again with nothing changed prints nothing. Changing the variant uploads again. Room 8's second
// quad doubles the triangles to 4 but shares texture 0 and the pass, so it stays one batch.
TEST_F(OpenGlField, UploadsOncePerRoomAndVariantAndReportsTheArea) {
    GpuRendererPtr gpu = make_quietly(*f);
    field::Room room = square_room();
    const auto frame = [&] { draw_room(*gpu, sdl(), room, camera, {}, 0, false); };
    EXPECT_EQ(captured_stdout(frame), "GPU area 7: 2 triangles, 1 batches\n");
    EXPECT_EQ(captured_stdout(frame), "") << "the same room and variant draw from the first upload";
    room.variant = 3;
    EXPECT_EQ(captured_stdout(frame), "GPU area 7: 2 triangles, 1 batches\n");
    field::Room other = square_room(8);
    test_support::add_quad(other.world, field_vertex(-1, 1, -6), field_vertex(1, 1, -6),
                           field_vertex(1, -1, -6), field_vertex(-1, -1, -6), 0);
    other.variant = 3;
    EXPECT_EQ(captured_stdout([&] { draw_room(*gpu, sdl(), other, camera, {}, 0, false); }),
              "GPU area 8: 4 triangles, 1 batches\n");
    EXPECT_NO_THROW(wait_for_gpu(*gpu));
}

// The square's first vertex names bone 1024. A palette of 1024 matrices is the most a draw
// accepts, and one more fails before any vertex is read. With 1023 matrices the draw gets past
// that limit, so the failure comes from the vertex's bone instead.
TEST_F(OpenGlField, DrawsAFullPaletteAndRefusesOneMatrixMore) {
    GpuRendererPtr gpu = make_quietly(*f);
    field::Room room = square_room();
    room.world[0].v[0].bone = 1024;
    std::vector<platform::Matrix4> palette(1024, platform::identity_matrix());
    EXPECT_NO_THROW(captured_stdout([&] { draw_room(*gpu, sdl(), room, camera, palette, 0, false); }));
    palette.push_back(platform::identity_matrix());
    EXPECT_TRUE(raises_by_message([&] { draw_room(*gpu, sdl(), room, camera, palette, 0, false); },
                                  "Too many field bones"));
    // A bone past the palette is the CPU's fault too.
    palette.resize(1023);
    EXPECT_TRUE(raises_by_message([&] { draw_room(*gpu, sdl(), room, camera, palette, 0, false); },
                                  "invalid vector subscript"));
}

// The last case builds a texture one texel wider than GL_MAX_TEXTURE_SIZE. Each case uses a fresh
// room id (101, 102, ...) so every draw uploads instead of reusing a cached room. After each
// failure, GL's error flag must be clear so SDL does not trip over a stale error.
TEST_F(OpenGlField, ChecksTexturesAsTheCpuDoesAndRefusesOnesLargerThanGlTakes) {
    GpuRendererPtr gpu = make_quietly(*f);
    GLint largest = 0;
    gpu->gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    const auto wide = static_cast<std::uint32_t>(largest) + 1;
    struct Case {
        const char* what;
        std::function<void(field::Room&)> edit;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no pixels",
         [](field::Room& r) {
             // An atlas 0 wide and 4 high with no pixel data.
             r.textures[0] = Atlas{0, 4, {}};
         },
         "invalid vector subscript"},
        {"too few bytes", [](field::Room& r) { r.textures[0].pixels.resize(15); },
         "invalid vector subscript"},
        {"index past the list", [](field::Room& r) { r.world[1].texture = 1; }, "invalid vector subscript"},
        {"wider than GL takes",
         [&](field::Room& r) {
             // No triangle refers to index 1 here, yet the draw still fails on this texture.
             r.textures.push_back(test_support::solid_texture(wide, 1, {1, 2, 3, 255}));
         },
         "Upload field texture failed (0x501)"},
    };
    std::uint32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        field::Room room = square_room(++id);
        c.edit(room);
        EXPECT_TRUE(raises_by_message([&] { draw_room(*gpu, sdl(), room, camera, {}, 0, false); }, c.error));
        GLenum pending = gpu->gl.GetError();
        EXPECT_EQ(pending, static_cast<GLenum>(GL_NO_ERROR)) << "nothing is left for SDL";
    }
}

// World triangles merge into one batch only while the texture and pass stay the same as the
// previous triangle's. The four world triangles 0, 0, 1, 0 therefore give batches covering
// vertices 0-5, 6-8 and 9-11. Parts follow the world triangles and effects follow the parts, with
// first and count measured in vertices, three per triangle. The total is 9 triangles, or 27
// vertices.
TEST(GpuMesh, BatchesFollowTheTextureAndThePassBytes) {
    const auto triangle = [](std::uint32_t texture) {
        field::Triangle t;
        t.texture = texture;
        return t;
    };
    field::Room room;
    room.world = {triangle(0), triangle(0), triangle(1), triangle(0)};
    room.nodes.resize(2);
    field::TriangleGroup coloured;
    coloured.node = 1;
    coloured.pass = {1, 0, 0, 0};
    coloured.triangles = {triangle(0), triangle(0)};
    field::TriangleGroup blended_group = coloured;
    blended_group.pass = {1, 1, 0, 0};
    field::TriangleGroup effect;
    effect.pass = {1, 1, 0, 0};
    effect.triangles = {triangle(0)};
    room.part_groups = {coloured, blended_group};
    room.effect_groups = {effect};
    const GpuMesh mesh = build_gpu_mesh(room);
    struct Expected {
        std::uint32_t texture, first, count;
        field::MaterialPass pass;
    };
    const std::vector<Expected> expected = {
        {0, 0, 6, {}},
        {1, 6, 3, {}},
        {0, 9, 3, {}},
        {0, 12, 6, {1, 0, 0, 0}},
        {0, 18, 9, {1, 1, 0, 0}},  // the effect continues the blended part's batch
    };
    ASSERT_EQ(mesh.batches.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mesh.batches[i].texture, expected[i].texture);
        EXPECT_EQ(mesh.batches[i].first, expected[i].first);
        EXPECT_EQ(mesh.batches[i].count, expected[i].count);
        EXPECT_EQ(mesh.batches[i].pass, expected[i].pass);
    }
    EXPECT_EQ(mesh.vertices.size(), 27u);
}

// The vertices come out in the order world, coloured part, grey part, effect, three of each. A
// world vertex keeps its own bone and its normal's fourth byte stays 0. A part vertex takes its
// group's node + 1 as its bone: node 2 gives 3 and node 0 gives 1. Its fourth normal byte is 1 for
// the coloured pass and 2 for the all-zero pass. The grey group's vertices also lose their RGB to
// 225 but keep their alpha. largest_bone is the highest over all of them, here the world and
// effect bone 9.
TEST(GpuMesh, PartVerticesTakeTheirNodesBoneAndMarkAndGreyWithoutColours) {
    field::Room room;
    room.nodes.resize(3);
    field::Triangle t;
    t.v = {field_vertex(1, 2, 3, 0.5f, 0.25f, {10, 20, 30, 40}, 9), field_vertex(0, 0, 0),
           field_vertex(0, 0, 0, 0, 0, {10, 20, 30, 40}, 0)};
    t.v[0].normal = {100, -100, 5, 0};
    field::TriangleGroup coloured;
    coloured.node = 2;
    coloured.pass = {1, 0, 0, 0};
    coloured.triangles = {t};
    field::TriangleGroup grey = coloured;
    grey.node = 0;
    grey.pass = {0, 0, 0, 0};
    room.part_groups = {coloured, grey};
    field::TriangleGroup effect;
    effect.triangles = {t};
    room.effect_groups = {effect};
    room.world = {t};

    const GpuMesh mesh = build_gpu_mesh(room);
    ASSERT_EQ(mesh.vertices.size(), 12u);
    const GpuVertex& world = mesh.vertices[0];
    EXPECT_EQ(world.bone, 9u);
    EXPECT_EQ(world.normal, (std::array<std::int8_t, 4>{100, -100, 5, 0}));
    EXPECT_EQ(mesh.vertices[2].bone, 0u);
    const GpuVertex& part = mesh.vertices[3];
    EXPECT_EQ(part.bone, 3u) << "a part takes its node + 1 over its own bone";
    EXPECT_EQ(part.normal, (std::array<std::int8_t, 4>{100, -100, 5, 1}));
    EXPECT_EQ((std::array<std::uint8_t, 4>{part.r, part.g, part.b, part.a}),
              (std::array<std::uint8_t, 4>{10, 20, 30, 40}));
    EXPECT_EQ(part.u, 0.5f);
    const GpuVertex& grey_part = mesh.vertices[6];
    EXPECT_EQ(grey_part.bone, 1u);
    EXPECT_EQ(grey_part.normal[3], 2);
    EXPECT_EQ((std::array<std::uint8_t, 4>{grey_part.r, grey_part.g, grey_part.b, grey_part.a}),
              (std::array<std::uint8_t, 4>{225, 225, 225, 40}));
    EXPECT_EQ(mesh.vertices[9].bone, 9u);
    EXPECT_EQ(mesh.vertices[9].normal[3], 0) << "effects are no parts";
    EXPECT_EQ(mesh.largest_bone, 9u);

    // Node 3 does not exist among three nodes. The check applies to every group, even one without
    // triangles.
    field::TriangleGroup stray;
    stray.node = 3;
    room.part_groups.push_back(stray);
    EXPECT_TRUE(raises_by_message([&] { build_gpu_mesh(room); }, "Unknown suit bone"))
        << "also for a group without triangles";
}

// Row r of the Scene block.
std::array<float, 4> row(const SceneValues& scene, std::size_t r) {
    return {scene[r * 4], scene[r * 4 + 1], scene[r * 4 + 2], scene[r * 4 + 3]};
}

using Row = std::array<float, 4>;

// Row 0 is the camera position with the near value. Row 1 holds the cosines and sines of both
// angles. Row 2 scales its first 1.5 by the 540 / 960 aspect and carries the far value. Row 3
// holds min(0.3, near), 0.3, fog start and the cinema flag. Row 4 is the fog colour over 255 (51
// becomes 0.2, 102 becomes 0.4) with 1 / (60 - 20). Light colours start at row 1029 with their
// channel sum as w (0.25 + 0.5 + 0.125 = 0.875). Light directions start at row 1032, so light 2's
// direction is row 1034.
TEST(SceneValues, CameraFogAndLightRows) {
    field::Room room;
    room.fog_start = 20;
    room.fog_end = 60;
    room.fog_color = {51, 102, 255};
    room.lights[0].color = {0.25f, 0.5f, 0.125f};
    room.lights[2].color = {1, 0, 0.5f};
    room.lights[2].direction = {0, -1, 0.5f};
    const FieldCamera eye{{1, 2, 3}, 0.5f, -0.25f, 288, 2.5f, 900};
    auto scene = std::make_unique<SceneValues>();
    fill_scene_values(room, eye, 0, false, 960, 540, *scene);
    EXPECT_EQ(row(*scene, 0), (Row{1, 2, 3, 2.5f}));
    EXPECT_EQ(row(*scene, 1), (Row{std::cos(0.5f), std::sin(0.5f), std::cos(-0.25f), std::sin(-0.25f)}));
    EXPECT_EQ(row(*scene, 2), (Row{540.0f / 960.0f * 1.5f, 1.5f, 900, 1}));
    EXPECT_EQ(row(*scene, 3), (Row{0.3f, 0.3f, 20, 0})) << "the numerator is the smaller of 0.3 and near";
    EXPECT_EQ(row(*scene, 4), (Row{0.2f, 0.4f, 1.0f, 1.0f / 40}));
    EXPECT_EQ(row(*scene, 1029), (Row{0.25f, 0.5f, 0.125f, 0.875f}));
    EXPECT_EQ(row(*scene, 1031), (Row{1, 0, 0.5f, 1.5f}));
    EXPECT_EQ(row(*scene, 1034), (Row{0, -1, 0.5f, 0}));

    // With fog end equal to fog start, 1 / (end - start) would divide by zero, so the whole fog
    // row is zeroed instead.
    room.fog_end = 20;
    const FieldCamera close{{0, 0, 0}, 0, 0, 280, 0.1f, 50};
    fill_scene_values(room, close, 0, false, 960, 540, *scene);
    EXPECT_EQ(row(*scene, 3), (Row{0.1f, 0.3f, 20, 0}));
    EXPECT_EQ(row(*scene, 4), (Row{0, 0, 0, 0})) << "no fog where it would end at its start";
}

// Outside a cinema, node n fills row 5 + n, and rows 5 through 1028 give room for 1024 nodes. At
// frame 69 the uv scroll value is multiplied by frame + 1 = 70. The frame key read is 69 mod 60 =
// 9, which is where node 1's alpha of 0.5 sits. Rows past the last node default to {0, 1, 0, 0}.
TEST(SceneValues, NodeRowsOutsideCinemasAndSceneRowsInThem) {
    field::Room room;
    room.nodes.resize(3);
    room.nodes[0].uv_scroll = 1;
    room.nodes[1].frame_keys.assign(60, field::FrameKey{});
    room.nodes[1].frame_keys[9].alpha = 0.5f;
    room.nodes[2].frame_keys.assign(60, field::FrameKey{});
    room.scene_alpha = {0.75f};
    // scene_frame holds raw float bits; in a cinema they come back as the float in each row's
    // third column.
    room.scene_frame = {std::bit_cast<std::uint32_t>(0.5f), std::bit_cast<std::uint32_t>(-0.25f)};
    auto scene = std::make_unique<SceneValues>();

    fill_scene_values(room, camera, 69, false, 960, 540, *scene);
    EXPECT_EQ(row(*scene, 5), (Row{-0.016383333f * 70, 1, 0, 0}));
    EXPECT_EQ(row(*scene, 6), (Row{0, 0.5f, 0, 0}));
    EXPECT_EQ(row(*scene, 7), (Row{0, 0, 0, 1})) << "alpha 0 hides the part";
    EXPECT_EQ(row(*scene, 8), (Row{0, 1, 0, 0}));
    EXPECT_EQ(row(*scene, 1028), (Row{0, 1, 0, 0}));
    EXPECT_EQ(row(*scene, 3)[3], 0.0f);

    // In a cinema, rows 5 onwards come from scene_alpha and scene_frame instead of the nodes.
    // Where those lists run short, alpha defaults to 1 and the offset to 0.
    fill_scene_values(room, camera, 69, true, 960, 540, *scene);
    EXPECT_EQ(row(*scene, 3)[3], 1.0f) << "the cinema flag";
    EXPECT_EQ(row(*scene, 5), (Row{0, 0.75f, 0.5f, 0}));
    EXPECT_EQ(row(*scene, 6), (Row{0, 1, -0.25f, 0}));
    EXPECT_EQ(row(*scene, 7), (Row{0, 1, 0, 0}));

    // Five keys cannot supply key 9 for frame 69.
    room.nodes[1].frame_keys.resize(5);
    EXPECT_TRUE(raises_by_message([&] { fill_scene_values(room, camera, 69, false, 960, 540, *scene); },
                                  "invalid vector subscript"));
    // 1025 nodes is one more than rows 5 to 1028 can hold.
    room.nodes.resize(1025);
    EXPECT_TRUE(raises_by_message([&] { fill_scene_values(room, camera, 0, false, 960, 540, *scene); },
                                  "Too many field materials"));
    room.scene_alpha.resize(1025, 1.0f);
    EXPECT_TRUE(raises_by_message([&] { fill_scene_values(room, camera, 0, true, 960, 540, *scene); },
                                  "Too many scene materials"));
}

// Each matrix fills 16 consecutive floats in m[r][c] order, at index 16k + 4r + c. Everything
// after the palette is overwritten with zeros, which is why the block is first filled with 7.
TEST(PoseValues, EachMatrixRowByRowThenZeros) {
    platform::Matrix4 uneven;
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) uneven.m[r][c] = static_cast<float>(r * 4 + c + 1);
    }
    const std::vector<platform::Matrix4> palette = {platform::identity_matrix(), uneven};
    auto pose = std::make_unique<PoseValues>();
    pose->fill(7.0f);
    fill_pose_values(palette, *pose);
    EXPECT_EQ((*pose)[0], 1.0f);
    EXPECT_EQ((*pose)[5], 1.0f);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ((*pose)[16 + i], static_cast<float>(i + 1)) << i;
    EXPECT_TRUE(std::all_of(pose->begin() + 32, pose->end(), [](float v) { return v == 0.0f; }));
}

// The same frame through a renderer made with the build's backend.
struct Frame {
    std::unique_ptr<FrameRenderer> renderer;
    std::string out;
    std::string err;
};

// Captures both streams while make_frame_renderer runs, so that a test can read the backend and
// raster lines and any initialization error.
Frame frame_renderer(SDL_Renderer* sdl, GpuBackend backend) {
    Frame f;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f.renderer = make_frame_renderer(sdl, nullptr, {}, std::move(backend));
    f.out = testing::internal::GetCapturedStdout();
    f.err = testing::internal::GetCapturedStderr();
    return f;
}

TEST_F(OpenGlField, ABrokenShaderLeavesTheFieldToTheCpuWithTheCompilersLog) {
    std::string log;
    {
        // For this scope the renderer compiles the given text instead of the built-in field
        // shader.
        const ScopedFieldShaderSource broken("void main() { this is not a shader }\n");
        Frame built = frame_renderer(sdl(), opengl_gpu_backend());
        EXPECT_EQ(built.renderer->gpu, nullptr);
        ASSERT_TRUE(built.err.starts_with("GPU initialization failed: ")) << built.err;
        // What follows the prefix is the shader compiler's log, which must mention an error.
        log = built.err.substr(std::string("GPU initialization failed: ").size());
        EXPECT_NE(log.find("error"), std::string::npos) << log;
        // The raster of 96 x 54 comes from the fixture's render-height guard.
        EXPECT_TRUE(built.out.ends_with("Field backend: CPU\nField raster: 96 x 54\n")) << built.out;
    }
    const Frame fixed = frame_renderer(sdl(), opengl_gpu_backend());
    EXPECT_NE(fixed.renderer->gpu, nullptr) << "the built-in source is back";
}

// A palette of 1025 matrices is over the GPU's limit but not the CPU's. draw_field_raster logs the
// failure to stderr, switches to the CPU for good (gpu becomes null) and draws the same frame
// there. Its colour buffer must therefore equal a CPU-only renderer's and contain the square.
TEST_F(OpenGlField, AFailedDrawHandsTheSameFrameToTheCpu) {
    Frame gpu = frame_renderer(sdl(), opengl_gpu_backend());
    Frame cpu = frame_renderer(sdl(), GpuBackend{});
    ASSERT_NE(gpu.renderer->gpu, nullptr);
    const field::Room room = square_room();
    const std::vector<platform::Matrix4> palette(1025, platform::identity_matrix());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    draw_field_raster(*gpu.renderer, sdl(), room, camera, palette, 0, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "GPU field draw failed: Too many field bones\n");
    EXPECT_EQ(out, "Field backend: CPU\n");
    EXPECT_EQ(gpu.renderer->gpu, nullptr);
    draw_cpu_field(*cpu.renderer, room, camera, palette, 0, false);
    EXPECT_EQ(gpu.renderer->cpu.color, cpu.renderer->cpu.color);
    EXPECT_NE(
        std::count(gpu.renderer->cpu.color.begin(), gpu.renderer->cpu.color.end(), pack_color(200, 100, 50)),
        0);
}

// Each case is run on both backends at frame 30, and the two must fail with the same message or
// both succeed. Outside a cinema, 10 frame keys are too few for frame 30. In a cinema the frame
// keys are not read, but the per-bone alpha and offset lists must cover node 1 wherever the part
// has triangles. The palette must cover node 1 even when the part has no triangles.
TEST_F(OpenGlField, PartsInACinemaFailWhereTheCpuFails) {
    Frame cpu = frame_renderer(sdl(), GpuBackend{});
    GpuRendererPtr gpu = make_quietly(*f);
    struct Case {
        const char* what;
        bool cinema;
        std::size_t frame_keys;  // of node 1, which the part hangs on
        std::size_t palette;
        std::size_t alpha_entries;
        std::size_t offset_entries;
        bool triangles;
        std::string error;
    };
    const std::string past = "invalid vector subscript";
    const std::vector<Case> cases = {
        {"short frame keys outside cinemas", false, 10, 2, 0, 0, true, past},
        {"a cinema reads no frame keys", true, 10, 2, 0, 0, true, ""},
        {"node 1 past a per-bone alpha list", true, 60, 2, 1, 0, true, past},
        {"node 1 past a per-bone offset list", true, 60, 2, 2, 1, true, past},
        {"a part without triangles reads no per-bone list", true, 60, 2, 1, 1, false, ""},
        {"node 1 past the palette, even without triangles", true, 60, 1, 0, 0, false, past},
        {"both lists long enough", true, 60, 2, 2, 2, true, ""},
    };
    std::uint32_t id = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The ids start at 201 so no room reuses another's upload.
        field::Room room = square_room(++id);
        room.nodes.resize(2);
        room.nodes[1].frame_keys.assign(c.frame_keys, {0, 0, 0, 1});
        room.scene_alpha.assign(c.alpha_entries, 1.0f);
        room.scene_frame.assign(c.offset_entries, 0);
        field::TriangleGroup part;
        part.node = 1;
        part.pass = {1, 0, 0, 0};
        if (c.triangles) part.triangles = {room.world[0]};
        room.part_groups = {part};
        const std::vector<platform::Matrix4> palette(c.palette, platform::identity_matrix());
        const auto on_cpu = [&] { draw_cpu_field(*cpu.renderer, room, camera, palette, 30, c.cinema); };
        const auto on_gl = [&] {
            captured_stdout([&] { draw_room(*gpu, sdl(), room, camera, palette, 30, c.cinema); });
        };
        // An empty expected error means both backends must finish without throwing.
        if (c.error.empty()) {
            EXPECT_NO_THROW(on_cpu()) << "CPU";
            EXPECT_NO_THROW(on_gl()) << "OpenGL";
        } else {
            EXPECT_TRUE(test_support::raises_by_message(on_cpu, c.error)) << "CPU";
            EXPECT_TRUE(test_support::raises_by_message(on_gl, c.error)) << "OpenGL";
        }
    }
}

// What SDL draws over a field frame: a cleared target, a texture, text, a
// clipped polygon, a gradient and a fade, read back.
std::vector<std::uint32_t> sdl_drawing(SDL_Renderer* sdl, SDL_Texture* picture) {
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl, 30, 40, 50, 255);
    SDL_RenderClear(sdl);
    const SDL_Rect where{4, 4, 32, 32};
    SDL_RenderCopy(sdl, picture, nullptr, &where);
    SDL_SetRenderDrawColor(sdl, 250, 250, 120, 255);
    platform::render_debug_text(sdl, 40, 6, "Field 7");
    const SDL_Rect clip{40, 20, 60, 40};
    // The polygon reaches beyond this rectangle, so the clipped edges are part of what gets
    // compared.
    SDL_RenderSetClipRect(sdl, &clip);
    const std::array<SDL_Vertex, 3> polygon = {SDL_Vertex{{30, 15}, {255, 0, 0, 255}, {0, 0}},
                                               SDL_Vertex{{120, 30}, {0, 255, 0, 200}, {0, 0}},
                                               SDL_Vertex{{50, 80}, {0, 0, 255, 255}, {0, 0}}};
    SDL_RenderGeometry(sdl, nullptr, polygon.data(), 3, nullptr, 0);
    // Clipping is turned off again so that the gradient and the fade are not cut.
    SDL_RenderSetClipRect(sdl, nullptr);
    platform::CanvasScratch scratch;  // unused on the graphics card
    fill_gradient_rect(sdl, scratch, SDL_FRect{100, 10, 50, 30}, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u,
                       0x80FFFFFFu);
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 128);
    const SDL_Rect fade{0, 45, 160, 45};
    SDL_RenderFillRect(sdl, &fade);
    std::vector<std::uint32_t> pixels(160 * 90);
    platform::check_sdl(SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels.data(), 160 * 4));
    return pixels;
}

TEST_F(OpenGlField, SdlDrawsAfterAnOpenglFieldFrameAsAfterACpuOne) {
    // Written directly rather than through a guard; the fixture's ScopedSampling, which saved the
    // values at construction, restores them.
    g_launcher_settings.msaa_samples = 4;
    Frame gpu = frame_renderer(sdl(), opengl_gpu_backend());
    Frame cpu = frame_renderer(sdl(), GpuBackend{});
    ASSERT_NE(gpu.renderer->gpu, nullptr);
    const Atlas checks = test_support::block_texture();
    const platform::TexturePtr picture(
        SDL_CreateTexture(sdl(), SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 16, 16));
    // A pitch of 64 bytes is 16 pixels at 4 bytes each.
    platform::check_sdl(SDL_UpdateTexture(picture.get(), nullptr, checks.pixels.data(), 64));
    const field::Room room = square_room();

    std::vector<std::vector<std::uint32_t>> after;
    // The CPU renderer runs first and its result is the reference. For each renderer, SDL draws,
    // the field frame is drawn, and SDL's drawing is repeated and kept for comparison.
    for (FrameRenderer* r : {cpu.renderer.get(), gpu.renderer.get()}) {
        sdl_drawing(sdl(), picture.get());
        testing::internal::CaptureStdout();
        draw_field_raster(*r, sdl(), room, camera, {}, 0, false);
        testing::internal::GetCapturedStdout();
        after.push_back(sdl_drawing(sdl(), picture.get()));
    }
    // Confirms the GPU renderer did not fall back to the CPU during its frame, which would make
    // the comparison meaningless.
    EXPECT_EQ(gpu.renderer->gpu != nullptr, true);
    EXPECT_TRUE(after[0] == after[1]) << "SDL's drawing changed after the OpenGL frame";
}

// upright_scene puts red above blue. OpenGL framebuffer rows run bottom-up, so if the field were
// not flipped, SDL's copy would show blue at the top. Row 8 and row 80 at column 80 sample the top
// and bottom of the stretched field texture.
TEST_F(OpenGlField, SdlShowsTheFieldUpright) {
    const test_support::ScopedRenderHeight raster(test_support::scene_height);
    Frame gpu = frame_renderer(sdl(), opengl_gpu_backend());
    ASSERT_NE(gpu.renderer->gpu, nullptr);
    const test_support::FieldScene s = test_support::upright_scene();
    testing::internal::CaptureStdout();
    draw_field_raster(*gpu.renderer, sdl(), s.room, s.camera, s.palette, 0, false);
    testing::internal::GetCapturedStdout();
    SDL_RenderClear(sdl());
    platform::check_sdl(SDL_RenderCopy(sdl(), gpu.renderer->field_texture.get(), nullptr, nullptr));
    std::vector<std::uint32_t> shown(160 * 90);
    platform::check_sdl(
        SDL_RenderReadPixels(sdl(), nullptr, SDL_PIXELFORMAT_ABGR8888, shown.data(), 160 * 4));
    EXPECT_EQ(shown[8 * 160 + 80], pack_color(250, 40, 40)) << "red on top";
    EXPECT_EQ(shown[80 * 160 + 80], pack_color(40, 40, 250)) << "blue below";
}

}  // namespace
