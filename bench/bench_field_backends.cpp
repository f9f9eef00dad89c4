// The two field backends on the typical room (light 0 at zero): first their
// pictures compared by the rule of the scene tests, then whole frames of our
// CPU rasteriser (clear and triangles) against the OpenGL renderer's
// draw_room and wait_for_gpu (upload outside), one sample and nearest texels,
// at 540, 1080 and 2160 lines; then upload_room and the CPU cost of draw_room
// alone. Both draw on the same number of threads: "--lp-threads=N" gives it
// (by default the CPU raster's own default), and since Mesa's llvmpipe takes
// its count from LP_NUM_THREADS when the GL context starts, that is set
// before anything else. field_compare.sh runs this with one thread and with
// one per core.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quiet_stdout.hpp"
#include "render/frame_renderer.hpp"
#include "render/gpu_renderer.hpp"
#include "settings/launcher_settings.hpp"
#include "support/field_pictures.hpp"
#include "support/gl_target.hpp"
#include "support/room_builder.hpp"

namespace {

// Shared by the registrations, the comparisons in main and the summary table; with width 16 * h /
// 9 these are 960, 1920 and 3840 pixels wide.
constexpr std::int32_t heights[] = {540, 1080, 2160};

// Builds the typical room once for both backends: room id 1, one node per part group, the lights
// emptied and loose set, with the typical camera and palette carried over.
test_support::FieldScene typical_scene() {
    test_support::TypicalRoom typical = test_support::typical_room();
    test_support::FieldScene s;
    s.name = "typical";
    s.room = std::move(typical.room);
    s.room.room_id = 1;
    s.room.nodes.resize(s.room.part_groups.size());
    s.room.lights = {};
    s.camera = typical.camera;
    s.palette = std::move(typical.palette);
    s.loose = true;
    return s;
}

// The two renderers at one raster height, on one SDL "opengl" renderer.
struct Pair {
    std::unique_ptr<FrameRenderer> cpu;
    std::unique_ptr<FrameRenderer> gpu;
};

// Process-wide state. main sets threads before anything else and makes gl after the benchmark
// flags are parsed. pairs caches one Pair per raster height. adapter holds the GL_RENDERER string
// for the table.
struct Bench {
    std::uint32_t threads = 1;  // the CPU raster's and llvmpipe's alike
    std::optional<test_support::OpenGlTarget> gl;
    test_support::FieldScene scene = typical_scene();
    std::map<std::int32_t, Pair> pairs;
    std::string adapter;
};

// A function-local static, built on first use and shared by main and every benchmark.
Bench& bench() {
    static Bench b;
    return b;
}

// Returns the cached pair for a height, building it on first request. The launcher settings are
// written before both make_frame_renderer calls, so both renderers are built at that height with
// one sample and no bilinear filtering. gl must already be made, as main ensures before its first
// call.
Pair& pair(std::int32_t height) {
    Bench& b = bench();
    auto found = b.pairs.find(height);
    if (found != b.pairs.end()) return found->second;
    g_launcher_settings.render_height = height;
    g_launcher_settings.msaa_samples = 1;
    g_launcher_settings.bilinear_filtering = false;
    const bench_support::QuietStdout quiet;
    Pair p;
    SDL_Renderer* sdl = b.gl->renderer.get();
    // Only the CPU renderer is handed the thread count; the GPU one gets llvmpipe's count through
    // the environment instead.
    p.cpu = make_frame_renderer(sdl, nullptr, {}, GpuBackend{}, b.threads);
    p.gpu = make_frame_renderer(sdl, nullptr, {}, opengl_gpu_backend());
    return b.pairs.emplace(height, std::move(p)).first->second;
}

// The width is computed in integers before the multiplication: 1080 gives 1920 * 1080 / 1e6 =
// 2.0736 and 540 gives 0.5184.
double megapixels(std::int32_t height) {
    return static_cast<double>(16 * height / 9) * height / 1e6;
}

void BM_CpuFrame(benchmark::State& state) {
    const auto height = static_cast<std::int32_t>(state.range(0));
    FrameRenderer& r = *pair(height).cpu;
    const test_support::FieldScene& s = bench().scene;
    for (auto _ : state) {
        draw_cpu_field(r, s.room, s.camera, s.palette, 0, false);
        benchmark::DoNotOptimize(r.cpu.color.data());
    }
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["Mpixel/s"] =
        benchmark::Counter(megapixels(height), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CpuFrame)->Arg(540)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlFrame(benchmark::State& state) {
    const auto height = static_cast<std::int32_t>(state.range(0));
    FrameRenderer& r = *pair(height).gpu;
    SDL_Renderer* sdl = bench().gl->renderer.get();
    const test_support::FieldScene& s = bench().scene;
    {
        const bench_support::QuietStdout quiet;
        draw_room(*r.gpu, sdl, s.room, s.camera, s.palette, 0, false);
        wait_for_gpu(*r.gpu);
    }
    for (auto _ : state) {
        draw_room(*r.gpu, sdl, s.room, s.camera, s.palette, 0, false);
        // Waiting inside the timed loop charges each iteration for the whole rendered frame, not
        // just for issuing it.
        wait_for_gpu(*r.gpu);
    }
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["Mpixel/s"] =
        benchmark::Counter(megapixels(height), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GlFrame)->Arg(540)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UploadRoom(benchmark::State& state) {
    FrameRenderer& r = *pair(1080).gpu;
    const bench_support::QuietStdout quiet;
    for (auto _ : state) {
        upload_room(*r.gpu, bench().scene.room);
        // Only the upload is timed; the wait is paused out so each upload starts with no earlier
        // GPU work pending.
        state.PauseTiming();
        wait_for_gpu(*r.gpu);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UploadRoom)->Unit(benchmark::kMillisecond)->UseRealTime();

// What draw_room costs the calling thread: the blocks and the replayed
// draws, with the frame's rendering waited for outside the timing.
void BM_DrawRoomCall(benchmark::State& state) {
    FrameRenderer& r = *pair(1080).gpu;
    SDL_Renderer* sdl = bench().gl->renderer.get();
    const test_support::FieldScene& s = bench().scene;
    for (auto _ : state) {
        draw_room(*r.gpu, sdl, s.room, s.camera, s.palette, 0, false);
        state.PauseTiming();
        wait_for_gpu(*r.gpu);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DrawRoomCall)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both pictures of the typical room at one height, by the scene tests' rule.
void compare_at(std::int32_t height) {
    Pair& p = pair(height);
    SDL_Renderer* sdl = bench().gl->renderer.get();
    const test_support::FieldScene& s = bench().scene;
    std::vector<std::uint32_t> cpu, gpu;
    {
        const bench_support::QuietStdout quiet;
        draw_cpu_field(*p.cpu, s.room, s.camera, s.palette, 0, false);
        // The colour buffer is copied before the GPU draw, so the two pictures come from separate
        // buffers.
        cpu = p.cpu->cpu.color;
        draw_field_raster(*p.gpu, sdl, s.room, s.camera, s.palette, 0, false);
        gpu = test_support::read_field_raster(*p.gpu, sdl);
    }
    const std::int32_t width = 16 * height / 9;
    const std::vector<std::uint8_t> edges = test_support::edge_mask(s, width, height);
    const std::uint32_t clear =
        pack_color(s.room.clear_color[0], s.room.clear_color[1], s.room.clear_color[2]);
    const test_support::PictureComparison c = test_support::compare_pictures(cpu, gpu, edges, clear, 2);
    // The percentage of covered pixels that differ on or off the edges, e.g. 100 of 200,000 gives
    // 0.050%. If nothing is covered it is 0 rather than a division by zero.
    const double share =
        c.covered > 0 ? 100.0 * static_cast<double>(c.outside_differ + c.edge_differ) / c.covered : 0.0;
    fmt::print("{} lines: pictures {} ({:.3f}% of {} covered pixels differ: {} off the edges, {} on them)\n",
               height, c.agree ? "agree" : "differ", share, c.covered, c.outside_differ, c.edge_differ);
}

// Collects the figures for the table printed after the runs.
class TableReporter : public benchmark::ConsoleReporter {
  public:
    // Records each successful run's adjusted real time under its full name, then lets the console
    // reporter print as usual. These times are in milliseconds because every benchmark here is
    // registered with kMillisecond.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            ms_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Rows are looked up by names such as "BM_CpuFrame/1080/real_time", the form UseRealTime
    // gives. A height missing either figure is skipped. A 20 ms CPU frame at 1080 shows 50.0 fps
    // and 2.0736 * 1000 / 20 = 103.7 Mpixel/s. A CPU/GL ratio above 1 means the CPU frame took
    // longer.
    void print_table(const std::string& adapter) const {
        fmt::print("\nField frames, typical room, one sample, nearest; GL_RENDERER: {}\n", adapter);
        fmt::print("{:>6} | {:>10} {:>8} {:>10} | {:>10} {:>8} {:>10} | {:>7}\n", "lines", "CPU ms", "fps",
                   "Mpixel/s", "GL ms", "fps", "Mpixel/s", "CPU/GL");
        for (const std::int32_t h : heights) {
            const double cpu = figure(fmt::format("BM_CpuFrame/{}/real_time", h));
            const double gl = figure(fmt::format("BM_GlFrame/{}/real_time", h));
            if (cpu <= 0 || gl <= 0) continue;
            fmt::print("{:>6} | {:>10.2f} {:>8.1f} {:>10.1f} | {:>10.2f} {:>8.1f} {:>10.1f} | {:>7.2f}\n", h,
                       cpu, 1000 / cpu, megapixels(h) * 1000 / cpu, gl, 1000 / gl, megapixels(h) * 1000 / gl,
                       cpu / gl);
        }
        const double upload = figure("BM_UploadRoom/real_time");
        const double call = figure("BM_DrawRoomCall/real_time");
        if (upload > 0) fmt::print("upload_room: {:.2f} ms\n", upload);
        if (call > 0) fmt::print("draw_room on the CPU: {:.3f} ms\n", call);
    }

  private:
    // A name that never ran reads as 0, which print_table takes to mean absent.
    double figure(const std::string& name) const {
        const auto found = ms_.find(name);
        return found == ms_.end() ? 0.0 : found->second;
    }
    std::map<std::string, double> ms_;
};

}  // namespace

int main(int argc, char** argv) {
    // Collects every argument except --lp-threads, argv[0] included, for benchmark::Initialize.
    std::vector<char*> args;
    Bench& b = bench();
    b.threads = default_raster_threads();
    for (int i = 0; i < argc; ++i) {
        constexpr const char* option = "--lp-threads=";
        if (std::strncmp(argv[i], option, std::strlen(option)) == 0) {
            // strtol stops at the first non-digit, so "--lp-threads=x" parses as 0 and is rejected
            // by the range check.
            const long threads = std::strtol(argv[i] + std::strlen(option), nullptr, 10);
            if (threads < 1 || threads > 1024) {
                fmt::print(stderr, "--lp-threads takes a thread count from 1 to 1024\n");
                return 1;
            }
            b.threads = static_cast<std::uint32_t>(threads);
            continue;
        }
        args.push_back(argv[i]);
    }
    // Must come before make_opengl_target creates the context. The last argument 1 replaces any
    // value already in the environment.
    setenv("LP_NUM_THREADS", std::to_string(b.threads).c_str(), 1);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    // Any argument the benchmark library did not consume ends the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    std::string why;
    b.gl = test_support::make_opengl_target(why);
    if (!b.gl) {
        fmt::print(stderr, "no OpenGL: {}\n", why);
        return 1;
    }
    // This first call also builds both 540-line renderers; a null gpu member means the OpenGL
    // field renderer failed.
    if (!pair(heights[0]).gpu->gpu) {
        fmt::print(stderr, "the OpenGL field renderer could not be made\n");
        return 1;
    }
    const auto* renderer =
        reinterpret_cast<const char*>(pair(heights[0]).gpu->gpu->gl.GetString(GL_RENDERER));
    // GetString may return null, in which case the adapter name is left empty.
    b.adapter = renderer != nullptr ? renderer : "";
    fmt::print("GL_RENDERER: {}; LP_NUM_THREADS: {}; CPU raster threads: {}\n", b.adapter,
               std::getenv("LP_NUM_THREADS"), pair(heights[0]).cpu->cpu_workers.threads);
    // The picture comparisons print before any timing; the flush keeps them ahead of the
    // reporter's output.
    for (const std::int32_t h : heights) compare_at(h);
    std::fflush(stdout);

    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_table(b.adapter);
    // The renderers are destroyed here, while the GL target in b.gl still exists, rather than at
    // static destruction.
    b.pairs.clear();
    benchmark::Shutdown();
    return 0;
}
