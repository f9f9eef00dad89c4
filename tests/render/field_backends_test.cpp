/*
 * Checks that the CPU and OpenGL field renderers draw matching pictures of every comparison scene,
 * and that the CPU picture does not change with its thread count. Backends forces one sample and
 * nearest texels and builds an OpenGL SDL target with one renderer of each backend on it. Its
 * destructor frees the renderers and puts the launcher settings back. draw silences the drawing's
 * printout and reads the raster back. The first test compares the two backends within a tolerance,
 * sparing scene edges. The second compares colour and depth, bit for bit, against the one-thread
 * draw.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "render/frame_renderer.hpp"
#include "render/gpu_renderer.hpp"
#include "settings/launcher_settings.hpp"
#include "support/field_pictures.hpp"
#include "support/field_scenes.hpp"
#include "support/frame_fixture.hpp"
#include "support/gl_required.hpp"
#include "support/gl_target.hpp"

namespace {

using test_support::FieldScene;

// One renderer of each backend on one "opengl" SDL renderer, with the
// raster at 960 x 540, one sample and nearest texels.
struct Backends {
    test_support::ScopedRenderHeight height{test_support::scene_height};
    // Both settings are copied as members are initialised, before the constructor body overwrites
    // them, so the destructor can restore what the caller had.
    std::int32_t saved_msaa = g_launcher_settings.msaa_samples;
    bool saved_bilinear = g_launcher_settings.bilinear_filtering;
    std::optional<test_support::OpenGlTarget> gl;
    std::unique_ptr<FrameRenderer> cpu;
    std::unique_ptr<FrameRenderer> gpu;

    explicit Backends(std::string& why) {
        g_launcher_settings.msaa_samples = 1;
        g_launcher_settings.bilinear_filtering = false;
        // An empty result leaves gl empty, with the reason in why. The constructor then returns
        // with cpu and gpu null, so callers must test gl before touching either renderer.
        gl = test_support::make_opengl_target(why);
        if (!gl) return;
        // Building a renderer prints its backend and raster size; the printout is captured and
        // thrown away to keep the test log quiet.
        testing::internal::CaptureStdout();
        cpu = make_frame_renderer(sdl(), nullptr, {}, GpuBackend{});
        gpu = make_frame_renderer(sdl(), nullptr, {}, opengl_gpu_backend());
        testing::internal::GetCapturedStdout();
    }
    ~Backends() {
        // Both renderers are freed here, before the settings are restored. Declaration order alone
        // would also destroy them before gl, whose SDL renderer they were built on.
        gpu.reset();
        cpu.reset();
        g_launcher_settings.msaa_samples = saved_msaa;
        g_launcher_settings.bilinear_filtering = saved_bilinear;
    }
    // Dereferences gl, so this is valid only after the constructor has made an OpenGL target.
    SDL_Renderer* sdl() const { return gl->renderer.get(); }
};

std::vector<std::uint32_t> draw(FrameRenderer& r, SDL_Renderer* sdl, const FieldScene& s,
                                const field::Room& room) {
    testing::internal::CaptureStdout();
    draw_field_raster(r, sdl, room, s.camera, s.palette, s.frame_counter, s.cinema);
    testing::internal::GetCapturedStdout();
    return test_support::read_field_raster(r, sdl);
}

TEST(FieldBackends, EveryComparisonSceneAgreesByTheRule) {
    [[maybe_unused]] const test_support::DriverAllocations driver;
    std::string why;
    Backends backends(why);
    if (!backends.gl) OSTRANE_SKIP_WITHOUT_GL(why);
    // A null gpu here means the OpenGL backend was never taken, and the loop would compare the CPU
    // with itself.
    ASSERT_NE(backends.gpu->gpu, nullptr);
    for (const FieldScene& s : test_support::comparison_scenes()) {
        SCOPED_TRACE(s.name);
        const std::vector<std::uint32_t> cpu =
            draw(*backends.cpu, backends.sdl(), s, s.cpu_room ? *s.cpu_room : s.room);
        const std::vector<std::uint32_t> gpu = draw(*backends.gpu, backends.sdl(), s, s.room);
        // Checked after the draw because a failing card draw hands the renderer to the CPU. The
        // picture just read would then be a CPU picture and prove nothing.
        ASSERT_NE(backends.gpu->gpu, nullptr) << "the graphics card failed and handed over to the CPU";
        const std::vector<std::uint8_t> edges =
            test_support::edge_mask(s, test_support::scene_width, test_support::scene_height);
        // Scenes marked loose allow a difference of 2 per pixel off the edges instead of 1.
        const int tolerance = s.loose ? 2 : 1;
        const std::uint32_t clear =
            pack_color(s.room.clear_color[0], s.room.clear_color[1], s.room.clear_color[2]);
        const test_support::PictureComparison c =
            test_support::compare_pictures(cpu, gpu, edges, clear, tolerance);
        // Picture files are written only on disagreement, under the field-<name> prefix that the
        // failure message names.
        if (!c.agree) {
            test_support::save_comparison(cpu, gpu, edges, tolerance, test_support::scene_width,
                                          test_support::scene_height, "field-" + s.name);
        }
        EXPECT_TRUE(c.agree) << fmt::format(
            "{} pixels differ off the edges (by up to {}), {} on them, of {} covered; see field-{}-*.bmp",
            c.outside_differ, c.worst_outside, c.edge_differ, c.covered, s.name);
        // The pictures must cover more than 10000 pixels, so a scene that draws almost nothing
        // cannot agree by being empty.
        EXPECT_GT(c.covered, 10000u);
        if (s.cpu_room) {
            // The lighting shows: the scene drawn unlit on the CPU is another picture.
            const std::vector<std::uint32_t> unlit = draw(*backends.cpu, backends.sdl(), s, s.room);
            EXPECT_FALSE(test_support::compare_pictures(unlit, gpu, edges, clear, tolerance).agree)
                << "nothing is lit";
        }
    }
}

// The CPU field's pictures of every comparison scene (cinema frames, their
// parts, blending, fog, lighting) do not depend on its threads: colour and
// depth on 2, 3 and all hardware threads are the one-thread picture, bit for
// bit.
TEST(CpuFieldThreads, EveryComparisonSceneIsTheOneThreadPicture) {
    struct Picture {
        std::vector<std::uint32_t> color;
        std::vector<std::uint32_t> depth;
    };
    // Each draw gets a fresh fixture, so no state from an earlier thread count carries over. Depth
    // floats are compared through their bit patterns, which makes the check exact: 0.0 and -0.0
    // differ, and a NaN equals itself.
    auto draw_on = [](std::uint32_t threads, const FieldScene& s) {
        test_support::FrameFixture fixture(test_support::scene_height, 64, 36, threads);
        const field::Room& room = s.cpu_room ? *s.cpu_room : s.room;
        draw_field_raster(*fixture.renderer, fixture.sdl(), room, s.camera, s.palette, s.frame_counter,
                          s.cinema);
        Picture p{fixture.renderer->cpu.color, {}};
        for (const float d : fixture.renderer->cpu.depth) p.depth.push_back(std::bit_cast<std::uint32_t>(d));
        return p;
    };
    for (const FieldScene& s : test_support::comparison_scenes()) {
        const Picture want = draw_on(1, s);
        // hardware_concurrency may return 0; max with 1 keeps the last count at one thread at
        // least.
        for (const std::uint32_t threads : {2u, 3u, std::max(std::thread::hardware_concurrency(), 1u)}) {
            const Picture got = draw_on(threads, s);
            EXPECT_TRUE(got.color == want.color && got.depth == want.depth) << s.name << ", " << threads;
        }
    }
}

}  // namespace
