/*
 * Tests FrameRenderer construction, the CPU field raster, present_frame's screenshot and
 * set_relative_mouse. make_frame_renderer sizes the raster from the render height and prints its
 * choice of backend. It tries the graphics-card backend only on an OpenGL SDL renderer; otherwise,
 * or if make throws, it keeps colour and depth buffers and a streaming texture for the CPU.
 * draw_field_raster hands a frame to the card, or rasterises it on the CPU from the room's world,
 * part and effect groups posed by a matrix palette. A failed card draw destroys the card renderer
 * and redraws the frame on the CPU for good. CountingBackend records what the renderer asks of a
 * backend; the raster helpers build quads, a textured room and read the centre pixel.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "render/frame_renderer.hpp"
#include "support/expect_error.hpp"
#include "support/frame_fixture.hpp"
#include "support/gl_required.hpp"
#include "support/gl_target.hpp"
#include "support/sdl_target.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::Rgb;
using test_support::ScopedRenderHeight;

// A graphics-card backend that counts what the frame renderer asks of it. The
// renderer never looks inside a GpuRenderer, so a stand-in address serves.
struct CountingBackend {
    int made = 0;
    int drawn = 0;
    int destroyed = 0;
    std::string make_error;  // raised by make when not empty
    std::string draw_error;  // raised by draw when not empty
    int token = 0;

    // The lambdas capture this, so the CountingBackend must outlive any renderer that holds the
    // returned backend.
    GpuBackend backend() {
        GpuBackend b;
        b.make = [this](SDL_Renderer*, SDL_Texture*) {
            ++made;
            if (!make_error.empty()) throw std::runtime_error(make_error);
            return reinterpret_cast<GpuRenderer*>(&token);
        };
        b.draw = [this](GpuRenderer&, SDL_Renderer*, const field::Room&, const FieldCamera&,
                        std::span<const platform::Matrix4>, std::int32_t, bool) {
            ++drawn;
            if (!draw_error.empty()) throw std::runtime_error(draw_error);
        };
        b.destroy = [this](GpuRenderer*) { ++destroyed; };
        return b;
    }
};

// Returns the texture's access mode, or -1 if SDL_QueryTexture leaves it unset.
int texture_access(SDL_Texture* texture) {
    int access = -1;
    SDL_QueryTexture(texture, nullptr, &access, nullptr, nullptr);
    return access;
}

struct Built {
    std::unique_ptr<FrameRenderer> renderer;
    std::string out;
    std::string err;
};

// Standard output and error are captured across construction so tests can compare the printed
// backend, raster size and any failure text.
Built build(SDL_Renderer* sdl, GpuBackend backend, std::uint32_t raster_threads = 1) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Built built;
    built.renderer = make_frame_renderer(sdl, nullptr, {}, std::move(backend), raster_threads);
    built.out = testing::internal::GetCapturedStdout();
    built.err = testing::internal::GetCapturedStderr();
    return built;
}

TEST(FrameRenderer, TheRasterFollowsTheRenderHeight) {
    struct Case {
        std::int32_t height;
        std::int32_t width;
    };
    auto target = test_support::make_software_target(16, 16);
    // The width is the height times 16 / 9: 900 gives 1600, 540 gives 960 and 54 gives 96.
    for (const Case& c : {Case{900, 1600}, Case{540, 960}, Case{54, 96}}) {
        const ScopedRenderHeight height(c.height);
        const Built built = build(target.renderer.get(), {});
        EXPECT_EQ(built.out, fmt::format("Field backend: CPU\nField raster: {} x {}\n", c.width, c.height));
        const FrameRenderer& r = *built.renderer;
        EXPECT_EQ(r.raster_width, c.width);
        EXPECT_EQ(r.raster_height, c.height);
        EXPECT_EQ(r.cpu.color.size(), std::size_t(c.width) * std::size_t(c.height));
        EXPECT_EQ(r.cpu.depth.size(), r.cpu.color.size());
        // The CPU backend writes its colour buffer into a streaming texture.
        EXPECT_EQ(texture_access(r.field_texture.get()), SDL_TEXTUREACCESS_STREAMING);
    }
}

TEST(FrameRenderer, TheCpuFieldDrawsOnTheRenderersThreads) {
    // The default is the hardware thread count clamped to 1 through 8.
    EXPECT_EQ(default_raster_threads(), std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    struct Case {
        std::uint32_t asked;
        std::uint32_t threads;
    };
    const ScopedRenderHeight height(54);
    auto target = test_support::make_software_target(16, 16);
    // Asking for 0 threads takes the default. A pool exists only above one thread, since the
    // calling thread counts as one of them.
    for (const Case& c : {Case{1, 1}, Case{3, 3}, Case{0, default_raster_threads()}}) {
        const Built built = build(target.renderer.get(), {}, c.asked);
        const FrameRenderer& r = *built.renderer;
        EXPECT_EQ(r.raster_threads, c.threads) << c.asked;
        EXPECT_EQ(r.cpu_workers.threads, c.threads) << c.asked;
        EXPECT_EQ(r.cpu_workers.pool != nullptr, c.threads > 1) << c.asked << ": threads besides the caller";
    }
}

TEST(FrameRenderer, AnyRendererButOpenglNeverTriesTheGraphicsCard) {
    const ScopedRenderHeight height(54);
    auto target = test_support::make_software_target(16, 16);
    CountingBackend gpu;
    // On a software SDL renderer make is never called, even though a backend with make is
    // supplied.
    const Built built = build(target.renderer.get(), gpu.backend());
    EXPECT_EQ(gpu.made, 0);
    EXPECT_EQ(built.renderer->gpu, nullptr);
    EXPECT_EQ(built.out, "Field backend: CPU\nField raster: 96 x 54\n");
    EXPECT_EQ(built.err, "");
}

TEST(FrameRenderer, TheGraphicsCardIsTriedOnOpenglAndFallsBackToTheCpu) {
    [[maybe_unused]] const test_support::DriverAllocations driver;
    const ScopedRenderHeight height(54);
    std::string why;
    const std::optional<test_support::OpenGlTarget> gl = test_support::make_opengl_target(why, 64, 36);
    if (!gl) OSTRANE_SKIP_WITHOUT_GL(why);
    SDL_Renderer* sdl = gl->renderer.get();

    {
        CountingBackend gpu;
        // On success the field texture is a render target and no CPU buffers are allocated.
        const Built built = build(sdl, gpu.backend());
        EXPECT_EQ(gpu.made, 1);
        EXPECT_NE(built.renderer->gpu, nullptr);
        EXPECT_EQ(built.out, "Field backend: OpenGL\nField raster: 96 x 54\n");
        EXPECT_EQ(built.err, "");
        EXPECT_EQ(texture_access(built.renderer->field_texture.get()), SDL_TEXTUREACCESS_TARGET);
        EXPECT_TRUE(built.renderer->cpu.color.empty());
    }
    {
        CountingBackend gpu;
        gpu.make_error = "no shader compiler";
        // When make throws, its message goes to standard error under a fixed prefix. The renderer
        // then takes the CPU path with full 96 x 54 buffers.
        const Built built = build(sdl, gpu.backend());
        EXPECT_EQ(gpu.made, 1);
        EXPECT_EQ(built.renderer->gpu, nullptr);
        EXPECT_EQ(built.err, "GPU initialization failed: no shader compiler\n");
        EXPECT_EQ(built.out, "Field backend: CPU\nField raster: 96 x 54\n");
        EXPECT_EQ(texture_access(built.renderer->field_texture.get()), SDL_TEXTUREACCESS_STREAMING);
        EXPECT_EQ(built.renderer->cpu.color.size(), 96u * 54u);
    }
    {
        // A build without a graphics-card backend goes to the CPU quietly.
        const Built built = build(sdl, GpuBackend{});
        EXPECT_EQ(built.renderer->gpu, nullptr);
        EXPECT_EQ(built.out, "Field backend: CPU\nField raster: 96 x 54\n");
        EXPECT_EQ(built.err, "");
    }
    {
        // The build's own backend draws on OpenGL.
        const Built built = build(sdl, default_gpu_backend());
        EXPECT_NE(built.renderer->gpu, nullptr);
        EXPECT_EQ(built.err, "");
        EXPECT_TRUE(built.out.starts_with("OpenGL adapter: ")) << built.out;
        EXPECT_TRUE(built.out.ends_with("\nField backend: OpenGL\nField raster: 96 x 54\n")) << built.out;
    }
    {
        CountingBackend gpu;
        // Three raster threads were asked for, but the card was taken, so no pool exists until
        // use_cpu_backend builds one with the remembered count.
        Built built = build(sdl, gpu.backend(), 3);
        FrameRenderer& r = *built.renderer;
        EXPECT_EQ(r.cpu_workers.pool, nullptr) << "no raster threads for the graphics card";
        testing::internal::CaptureStdout();
        use_cpu_backend(r, sdl);
        EXPECT_EQ(r.cpu_workers.threads, 3u);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Field backend: CPU\n");
        EXPECT_EQ(gpu.destroyed, 1);
        EXPECT_EQ(r.gpu, nullptr);
        EXPECT_EQ(texture_access(r.field_texture.get()), SDL_TEXTUREACCESS_STREAMING);
        EXPECT_EQ(r.cpu.color.size(), 96u * 54u);
        EXPECT_EQ(r.cpu.depth.size(), 96u * 54u);
        field::Room room;
        // After the switch, drawing three frames never calls the card backend again.
        for (int frame = 0; frame < 3; ++frame)
            draw_field_raster(r, sdl, room, {{}, 0, 0, 280, 1, 100}, {}, frame, false);
        EXPECT_EQ(gpu.made, 1) << "the CPU stays for the renderer's life";
        EXPECT_EQ(gpu.drawn, 0);
    }
}

TEST(PresentFrame, WritesThePendingShotOnceAndKeepsTheNameWhenTheSaveFails) {
    test_support::FrameFixture fixture;
    test_support::TempDir dir;
    FrameRenderer& r = *fixture.renderer;
    SDL_Renderer* sdl = fixture.sdl();
    SDL_SetRenderDrawColor(sdl, 200, 10, 20, 255);
    SDL_RenderClear(sdl);

    const std::filesystem::path shot = dir / "shot.bmp";
    // A non-empty pending_screenshot makes present_frame save the frame under that name and then
    // clear it.
    r.pending_screenshot = shot.string();
    present_frame(r, sdl);
    EXPECT_TRUE(r.pending_screenshot.empty());
    const platform::SurfacePtr saved(SDL_LoadBMP(shot.string().c_str()));
    ASSERT_NE(saved, nullptr);
    // The saved file is converted to RGB888 before its pixels are read.
    const platform::SurfacePtr rgb(SDL_ConvertSurfaceFormat(saved.get(), SDL_PIXELFORMAT_RGB888, 0));
    EXPECT_EQ(test_support::rgb_at(rgb.get(), 5, 5), (Rgb{200, 10, 20}));
    // Removed, so the second present can only recreate it if the name were still pending.
    std::filesystem::remove(shot);
    present_frame(r, sdl);
    EXPECT_FALSE(std::filesystem::exists(shot)) << "one shot per name";

    const std::string unwritable = (dir / "no such folder" / "shot.bmp").string();
    r.pending_screenshot = unwritable;
    // A failed save throws and leaves the name pending, so a later present tries it again.
    EXPECT_THROW(present_frame(r, sdl), std::runtime_error);
    EXPECT_EQ(r.pending_screenshot, unwritable);
}

TEST(SetRelativeMouse, CallsSdlOnlyForAChangeAndRecordsAFailureAsOff) {
    // Without a video driver that offers it, switching relative mode on fails.
    if (SDL_SetRelativeMouseMode(SDL_TRUE) == 0) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        GTEST_SKIP() << "relative mouse mode works here";
    }
    // set_relative_mouse keeps its own record of the mode: it calls SDL only when the request
    // differs from the record, and a failed call leaves the record off.
    RelativeMouse mouse;
    set_relative_mouse(mouse, true);
    EXPECT_FALSE(mouse.on) << "the call failed";
    // Already on in the record: no call, which would have failed.
    mouse.on = true;
    set_relative_mouse(mouse, true);
    EXPECT_TRUE(mouse.on);
    set_relative_mouse(mouse, false);
    EXPECT_FALSE(mouse.on);
}

// ---- The field raster on the CPU ----

// Eye at the origin looking along -z; focal 384 on a 54-line raster puts
// (x, y, -z) at pixel (48 + 54 x / z, 27 - 54 y / z).
FieldCamera raster_camera(float near = 1) {
    return FieldCamera{{0, 0, 0}, 0, 0, 384, near, 1000};
}

field::Vertex vertex(float x, float y, float z, Rgb colour, std::uint8_t alpha, std::uint16_t bone,
                     float v = 0.25f) {
    field::Vertex out;
    out.x = x, out.y = y, out.z = z;
    out.u = 0.5f, out.v = v;
    out.r = colour[0], out.g = colour[1], out.b = colour[2];
    out.alpha = alpha;
    out.bone = bone;
    return out;
}

// Two triangles covering the whole view at depth `depth` (z = depth, so
// negative in front of the eye for an unmoved quad).
std::vector<field::Triangle> quad(float z, float reach, Rgb colour, std::uint8_t alpha = 255,
                                  std::uint16_t bone = 0, std::uint32_t texture = 0) {
    // The four corners span -reach to reach in x and y at one z, split into two triangles along
    // the a–c diagonal.
    const float r = reach;
    const auto a = vertex(-r, -r, z, colour, alpha, bone), b = vertex(r, -r, z, colour, alpha, bone),
               c = vertex(r, r, z, colour, alpha, bone), d = vertex(-r, r, z, colour, alpha, bone);
    return {field::Triangle{{a, b, c}, texture}, field::Triangle{{a, c, d}, texture}};
}

// A white texture, then one 1 x 2 texture: red above green.
field::Room raster_room() {
    // The clear colour is black, so a hidden part reads (0, 0, 0). Texture 0 is one white texel,
    // so a vertex colour passes through unchanged. Texture 1 scales it by red or green: vertex
    // (40, 80, 120) on the red row gives (40, 0, 0).
    field::Room room;
    room.clear_color = {0, 0, 0};
    room.textures.push_back(Atlas{1, 1, {255, 255, 255, 255}});
    room.textures.push_back(Atlas{1, 2, {255, 0, 0, 255, 0, 255, 0, 255}});
    return room;
}

platform::Matrix4 moved_back(float distance) {
    return platform::translation_matrix(0, 0, -distance);
}

Rgb centre_pixel(const FrameRenderer& r) {
    // The packed word holds red in its low byte, then green, then blue; at() bounds-checks the
    // row-major index.
    const std::uint32_t word = r.cpu.color.at(std::size_t(r.cpu.width) * std::size_t(r.cpu.height / 2) +
                                              std::size_t(r.cpu.width / 2));
    return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word >> 16)};
}

TEST(FieldRaster, PartsArePosedByTheirNodeAndFollowTheirPassRules) {
    struct Case {
        const char* what;
        field::MaterialPass pass;
        std::uint8_t scroll;
        std::vector<float> key_alphas;  // the node's frame keys; empty: none
        std::int32_t frame_counter;
        std::uint32_t texture;
        Rgb expected;
    };
    const Rgb vertex_colour{40, 80, 120};
    // Key 1 has alpha 0, so counter 61 (61 mod 60 = 1) hides the part while 62 shows it.
    std::vector<float> second_key_off(60, 1.0f);
    second_key_off[1] = 0;
    std::vector<float> half(60, 0.5f);
    const Case cases[] = {
        {"no vertex colours: grey 225", {0, 0, 0, 0}, 0, {}, 0, 0, {225, 225, 225}},
        {"grey ignores the node's alpha", {0, 0, 0, 0}, 0, half, 0, 0, {225, 225, 225}},
        {"vertex colours kept", {1, 0, 0, 0}, 0, {}, 0, 0, vertex_colour},
        {"hidden at frame key 61 mod 60 = 1", {1, 0, 0, 0}, 0, second_key_off, 61, 0, {0, 0, 0}},
        {"shown at frame key 2", {1, 0, 0, 0}, 0, second_key_off, 62, 0, vertex_colour},
        // 200 x 0.5 + 0.5 cut to 100; blended over black: 120 * 100 / 255.
        {"alpha times the node's", {1, 1, 0, 0}, 0, half, 0, 0, {16, 31, 47}},
        {"no scroll samples the red row", {1, 0, 0, 0}, 0, {}, 30, 1, {40, 0, 0}},
        // v 0.25 - 0.016383333 * 31 wraps to 0.742: the green row.
        {"scrolled by the frame counter", {1, 0, 0, 0}, 1, {}, 30, 1, {0, 80, 0}},
        {"grey parts do not scroll", {0, 0, 0, 0}, 1, {}, 30, 1, {225, 0, 0}},
    };
    test_support::FrameFixture fixture;
    for (const Case& c : cases) {
        field::Room room = raster_room();
        // The part's vertices name bone 2, which the two-entry palette lacks. Parts are placed by
        // their group's node instead, and node 1's entry moves the quad from z 5 to -5.
        room.nodes.resize(2);
        room.nodes[1].uv_scroll = c.scroll;
        for (const float a : c.key_alphas) room.nodes[1].frame_keys.push_back({0, 0, 0, a});
        field::TriangleGroup group;
        group.node = 1;
        // As the cases show, the pass's first flag keeps vertex colours (without it the part is
        // grey 225) and its second blends by alpha.
        group.pass = c.pass;
        // Behind the eye until node 1's matrix moves it 10 back; nearer than
        // the camera's near, which parts do not use.
        group.triangles = quad(5, 20, vertex_colour, 200, 2, c.texture);
        room.part_groups.push_back(group);
        const std::vector<platform::Matrix4> palette{platform::identity_matrix(), moved_back(10)};
        draw_field_raster(*fixture.renderer, fixture.sdl(), room, raster_camera(8), palette, c.frame_counter,
                          false);
        EXPECT_EQ(centre_pixel(*fixture.renderer), c.expected) << c.what;
    }
}

TEST(FieldRaster, InACinemaPartsAreShadedByTheirPaletteEntryAndCutAtTheCamerasNear) {
    struct Case {
        const char* what;
        field::MaterialPass pass;
        std::uint8_t scroll;
        float key_alpha;  // every frame key of the node
        float entry_alpha;
        float entry_u_offset;
        std::uint32_t texture;
        float near;
        Rgb expected;
    };
    const Rgb vertex_colour{40, 80, 120};
    const Case cases[] = {
        {"a node alpha of 0 hides nothing", {1, 0, 0, 0}, 0, 0, 1, 0, 0, 1, vertex_colour},
        {"no scroll: the red row", {1, 0, 0, 0}, 1, 1, 1, 0, 1, 1, {40, 0, 0}},
        // u 0.5 + 0.5 wraps to the left texel.
        {"the entry's u offset: blue", {1, 0, 0, 0}, 0, 1, 1, 0.5f, 2, 1, {0, 0, 120}},
        // 200 x 0.25 = 50 over black: each channel by 50 / 255, not by the node's 0.5.
        {"the entry's alpha factor", {1, 1, 0, 0}, 0, 0.5f, 0.25f, 0, 0, 1, {8, 16, 24}},
        {"grey stays grey", {0, 0, 0, 0}, 0, 0.5f, 1, 0, 0, 1, {225, 225, 225}},
        {"the camera's near cuts the part at depth 5", {1, 0, 0, 0}, 0, 1, 1, 0, 0, 8, {0, 0, 0}},
    };
    test_support::FrameFixture fixture;
    for (const Case& c : cases) {
        field::Room room = raster_room();
        // Blue on the left, yellow on the right.
        room.textures.push_back(Atlas{2, 1, {0, 0, 255, 255, 255, 255, 0, 255}});
        room.nodes.resize(2);
        room.nodes[1].uv_scroll = c.scroll;
        room.nodes[1].frame_keys.assign(60, {0, 0, 0, c.key_alpha});
        // In a cinema each palette entry has its own alpha factor and frame word; entry 1 serves
        // node 1.
        room.scene_alpha = {1, c.entry_alpha};
        // The u offset travels as the bit pattern of a float inside a 32-bit word.
        room.scene_frame = {0, std::bit_cast<std::uint32_t>(c.entry_u_offset)};
        field::TriangleGroup group;
        group.node = 1;
        group.pass = c.pass;
        group.triangles = quad(5, 20, vertex_colour, 200, 0, c.texture);
        room.part_groups.push_back(group);
        const std::vector<platform::Matrix4> palette{platform::identity_matrix(), moved_back(10)};
        // Counter 30 with cinema on. Here the camera's near applies to parts, unlike the field
        // case before.
        draw_field_raster(*fixture.renderer, fixture.sdl(), room, raster_camera(c.near), palette, 30, true);
        EXPECT_EQ(centre_pixel(*fixture.renderer), c.expected) << c.what;
    }
}

TEST(FieldRaster, BonedWorldAndEffectVerticesAreSkinnedOutsideACinema) {
    test_support::FrameFixture fixture;
    const Rgb colour{30, 60, 90};
    for (const bool effect : {false, true}) {
        field::Room room = raster_room();
        // Bone 2: palette entry 1 brings the quad from behind the eye to 5 in front.
        std::vector<field::Triangle> triangles = quad(5, 20, colour, 255, 2);
        if (effect) {
            room.effect_groups.push_back({0, triangles, {1, 0, 0, 0}});
        } else {
            room.world = triangles;
        }
        const std::vector<platform::Matrix4> palette{platform::identity_matrix(), moved_back(10)};
        draw_field_raster(*fixture.renderer, fixture.sdl(), room, raster_camera(), palette, 0, false);
        EXPECT_EQ(centre_pixel(*fixture.renderer), colour) << (effect ? "effect" : "world");
    }
}

TEST(FieldRaster, EffectsAreDrawnAfterTheParts) {
    test_support::FrameFixture fixture;
    field::Room room = raster_room();
    room.nodes.resize(1);
    // An opaque red part 10 away behind a half-transparent green effect 5 away.
    room.part_groups.push_back({0, quad(-10, 40, {255, 0, 0}, 255, 1), {1, 0, 0, 0}});
    room.effect_groups.push_back({0, quad(-5, 20, {0, 255, 0}, 128), {1, 1, 0, 0}});
    const std::vector<platform::Matrix4> palette{platform::identity_matrix()};
    draw_field_raster(*fixture.renderer, fixture.sdl(), room, raster_camera(), palette, 0, false);
    EXPECT_EQ(centre_pixel(*fixture.renderer), (Rgb{127, 128, 0}));

    // The upload: the field texture shows the buffer.
    SDL_RenderCopy(fixture.sdl(), fixture.renderer->field_texture.get(), nullptr, nullptr);
    fixture.read();
    const Rgb shown = fixture.at(426, 240);
    EXPECT_NEAR(shown[0], 127, 2);
    EXPECT_NEAR(shown[1], 128, 2);
}

TEST(FieldRaster, IndexesPastTheirListsAreOutOfRange) {
    struct Case {
        const char* what;
        std::function<void(field::Room&)> edit;
        // Ten frame keys read at counter 30 go past the node's keys.
        std::int32_t frame_counter;
    };
    const Case cases[] = {
        {"world bone past the palette",
         [](field::Room& r) {
             r.world = quad(-5, 1, {1, 1, 1}, 255, 3);
         },
         0},
        {"effect bone past the palette",
         [](field::Room& r) {
             r.effect_groups.push_back({0, quad(-5, 1, {1, 1, 1}, 255, 3), {}});
         },
         0},
        {"part node past the nodes",
         [](field::Room& r) {
             r.part_groups.push_back({2, quad(-5, 1, {1, 1, 1}), {}});
         },
         0},
        {"part node past the palette",
         [](field::Room& r) {
             r.nodes.resize(3);
             r.part_groups.push_back({2, quad(-5, 1, {1, 1, 1}), {}});
         },
         0},
        {"frame key past the node's keys",
         [](field::Room& r) {
             r.nodes[0].frame_keys.resize(10, {0, 0, 0, 1});
             r.part_groups.push_back({0, quad(-5, 1, {1, 1, 1}), {}});
         },
         30},
    };
    test_support::FrameFixture fixture;
    for (const Case& c : cases) {
        field::Room room = raster_room();
        room.nodes.resize(1);
        c.edit(room);
        // Two palette entries make bone 3 and node 2 the first indexes past them.
        const std::vector<platform::Matrix4> palette{platform::identity_matrix(),
                                                     platform::identity_matrix()};
        EXPECT_TRUE(test_support::raises<std::out_of_range>(
            [&] {
                draw_field_raster(*fixture.renderer, fixture.sdl(), room, raster_camera(), palette,
                                  c.frame_counter, false);
            },
            "invalid vector subscript"))
            << c.what;
    }
}

// A frame that raises, while its triangles are queued or while they are set
// up, is abandoned on every thread count: the next frame is drawn as if it
// had never been. The abandoned frames hold a nearer quad of their own
// colour, which would show through if any of their triangles were kept.
TEST(FieldRaster, AFaultAbandonsTheFrameOnEveryThreadCount) {
    field::Room good = raster_room();
    good.nodes.resize(1);
    // Enough quads that the set-up is shared out in several runs.
    for (int i = 0; i < 300; ++i) {
        const std::vector<field::Triangle> q = quad(-10, 2, {20, 120, 220});
        good.world.insert(good.world.end(), q.begin(), q.end());
    }
    field::Room queued_fault = good;  // a part's node past the nodes
    // A nearer red triangle goes first in the world, so any triangle kept from an abandoned frame
    // would show red at the centre.
    queued_fault.world.insert(queued_fault.world.begin(), quad(-5, 2, {250, 0, 0}).front());
    queued_fault.part_groups.push_back({3, quad(-5, 1, {1, 1, 1}), {}});
    field::Room set_up_fault = queued_fault;  // a texture past the list
    set_up_fault.part_groups.clear();
    // Texture 7 lies past the room's two textures, so this frame fails while its triangles are set
    // up, not while they are queued.
    set_up_fault.world.push_back(quad(-5, 1, {1, 1, 1}, 255, 0, 7).front());
    const std::vector<platform::Matrix4> palette{platform::identity_matrix()};

    for (const std::uint32_t threads : {1u, 3u}) {
        test_support::FrameFixture fixture(54, 854, 480, threads);
        FrameRenderer& r = *fixture.renderer;
        draw_field_raster(r, fixture.sdl(), good, raster_camera(), palette, 0, false);
        const std::vector<std::uint32_t> picture = r.cpu.color;
        EXPECT_EQ(centre_pixel(r), (Rgb{20, 120, 220}));
        for (const field::Room* faulty : {&queued_fault, &set_up_fault}) {
            EXPECT_TRUE(test_support::raises<std::out_of_range>(
                [&] { draw_field_raster(r, fixture.sdl(), *faulty, raster_camera(), palette, 0, false); },
                "invalid vector subscript"))
                << threads;
            draw_field_raster(r, fixture.sdl(), good, raster_camera(), palette, 0, false);
            // After each fault the good frame must match the first picture bit for bit, on one
            // thread and on three.
            EXPECT_EQ(r.cpu.color, picture) << threads;
        }
    }
}

TEST(FieldRaster, AFailedGraphicsCardDrawIsDrawnAgainOnTheCpu) {
    test_support::FrameFixture cpu_only;
    test_support::FrameFixture failing;
    CountingBackend gpu;
    gpu.draw_error = "device lost";
    // As if the graphics card had been chosen at construction.
    FrameRenderer& r = *failing.renderer;
    r.gpu_backend = gpu.backend();
    // The deleter wraps the backend's destroy, so freeing the card renderer during fallback shows
    // up in gpu.destroyed.
    r.gpu =
        GpuRendererPtr(reinterpret_cast<GpuRenderer*>(&gpu.token), GpuRendererDeleter{r.gpu_backend.destroy});

    field::Room room = raster_room();
    room.clear_color = {9, 9, 9};
    room.world = quad(-5, 1, {200, 100, 50});
    room.nodes.resize(1);
    room.part_groups.push_back({0, quad(-6, 2, {10, 20, 30}), {1, 0, 0, 0}});
    const std::vector<platform::Matrix4> palette{platform::identity_matrix()};
    // The same room drawn on a CPU-only fixture is the picture the fallback must reproduce.
    draw_field_raster(*cpu_only.renderer, cpu_only.sdl(), room, raster_camera(), palette, 0, false);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    draw_field_raster(r, failing.sdl(), room, raster_camera(), palette, 0, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "GPU field draw failed: device lost\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Field backend: CPU\n");
    EXPECT_EQ(gpu.drawn, 1);
    EXPECT_EQ(gpu.destroyed, 1);
    EXPECT_EQ(r.gpu, nullptr);
    // The failed frame is drawn again on the CPU within the same call, giving the CPU-only picture
    // exactly.
    EXPECT_EQ(r.cpu.color, cpu_only.renderer->cpu.color);
    draw_field_raster(r, failing.sdl(), room, raster_camera(), palette, 1, false);
    EXPECT_EQ(gpu.drawn, 1) << "the next frame goes straight to the CPU";
}

}  // namespace
