// One whole frame of play as the play loop runs it: the frame's events, the
// walk with W held, footsteps, the story triggers and `draw_frame` on the CPU
// backend with SDL's software renderer, at a render height of 1080 (a 1920 x
// 1080 field raster), with the field drawn on 1, 2 or 4 raster threads or the
// renderer's default (threads 0). The room is the rasteriser's typical room
// made walkable and moved into a session of the test disc. The whole frame is
// the benchmark's time, on the clock on the wall: the field is drawn by
// several threads, so the main thread's processor time no longer tells how
// long a frame takes. The counters split the frame into logic, field raster
// and present and give the frames a second, on the same clock; `cpu_ms` is
// the processor time of all the program's threads a frame, what the frame
// costs the machine.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>

#include "quiet_stdout.hpp"
#include "render/draw_frame.hpp"
#include "session/play_loop.hpp"
#include "session/session.hpp"
#include "support/room_builder.hpp"
#include "support/session_fixture.hpp"
#include "support/temp_dir.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds of processor time all of the program's threads have used.
double process_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

double wall_ms() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

constexpr std::uint32_t mining_base_room = 17985;  // on the test disc; neither a town nor the world map
constexpr std::uint64_t frame_step_ns = 16'666'667;
constexpr float frame_step = 1.0f / 60.0f;
// Two seconds of walking (about nine units), then back to the start, so
// that every frame looks at about the same room however long the run.
constexpr std::int64_t frames_per_walk = 120;
constexpr std::int64_t warm_up_frames = 3;

// The typical room with a floor under its ground grid, the player's clips
// for the three gaits, one still node per part of the figure and a few
// trigger circles off the walk that the triggers test every frame.
field::Room walkable_typical_room() {
    test_support::TypicalRoom scene = test_support::typical_room();
    field::Room& room = scene.room;
    test_support::WalkRoomBuilder walk;
    walk.room_id(mining_base_room).arrival({0, 0, 0}).square_floor(-288, -380, 288, 40, 0);
    walk.clip(0, 2.0f).clip(1, 1.0f).clip(2, 0.6f);
    for (int i = 0; i < 8; ++i) {
        walk.trigger_circle({-60.0f + 15.0f * static_cast<float>(i), 0, -200}, 4,
                            static_cast<std::uint32_t>(9000 + i));
    }
    const field::Room& walkable = walk.room();
    room.room_id = walkable.room_id;
    room.arrival = walkable.arrival;
    room.floor = walkable.floor;
    room.room_clips = walkable.room_clips;
    room.trigger_circles = walkable.trigger_circles;
    field::FieldNode still;
    still.parent = -1;
    still.track = -1;
    room.nodes.assign(room.part_groups.size(), still);
    return std::move(scene.room);
}

// A new game's session in that room on the test disc, with W held on the
// scripted keyboard and the scripted clock; what the frame renderer prints
// as it starts is kept off standard output.
struct PlaySession {
    test_support::TempDir disc;
    test_support::SessionFixture fixture{1080, 1920, 1080};
    Session* session = nullptr;

    explicit PlaySession(std::uint32_t raster_threads) {
        test_support::session_disc().write(disc.path());
        fixture.loop->keys[SDL_SCANCODE_W] = 1;
        const bench_support::QuietStdout quiet;
        SessionStart start = fixture.start(disc.path() / "AFSLIST0.AFS");
        start.raster_threads = raster_threads;
        session = &fixture.open(std::move(start), walkable_typical_room());
        // The player's own orbit camera behind the walker, turned to look
        // along -z over the boxes and fences as the typical room's view
        // does, its distance settled as after a few seconds of play.
        session->frame.camera_follow = 0;
        session->frame.camera_distance = session->walker.camera_distance;
        session->walker.camera_yaw = std::numbers::pi_v<float>;
    }

    // Plays frames while `next_frame` says so; each frame's events are none,
    // and its clock a sixtieth of a second on.
    template <typename NextFrame>
    void play(NextFrame&& next_frame) {
        Session& s = *session;
        std::int64_t frame = 0;
        s.services.poll = [&](SDL_Event& event) {
            if (!next_frame()) {
                event = SDL_Event{};
                event.type = SDL_QUIT;
                return true;
            }
            fixture.loop->now_ns += frame_step_ns;
            if (++frame % frames_per_walk == 0) {
                s.walker.x = s.room.arrival.x;
                s.walker.z = s.room.arrival.z;
            }
            return false;
        };
        run_play_loop(s);
    }

    // One field frame drawn as the play loop draws it, or only its 3D field
    // (posed, filmed, rasterised and uploaded).
    void draw(bool field_only) {
        Session& s = *session;
        draw_frame(s.frame, s.renderer, s.room, s.walker, s.player_name, frame_step, nullptr, nullptr, 0,
                   nullptr, field_only ? 1 : 0);
    }
};

// Between two frames of the loop, with the benchmark's timer paused, the
// same frame is drawn twice more, its field alone and whole, so that the
// split comes from the same moments of the run as the frames.
void BM_PlayFrame(benchmark::State& state) {
    PlaySession play(static_cast<std::uint32_t>(state.range(0)));
    std::int64_t left = warm_up_frames;
    play.play([&] { return left-- > 0; });

    double frames_ms = 0;  // the loop's frames
    double frames_cpu_ms = 0;
    double field_ms = 0;  // the field alone
    double draw_ms = 0;   // the whole draw
    double mark = 0;
    double cpu_mark = 0;
    bool started = false;
    play.play([&] {
        const double now = wall_ms();
        const double cpu_now = process_ms();
        if (started) {
            frames_ms += now - mark;
            frames_cpu_ms += cpu_now - cpu_mark;
        }
        started = true;
        if (!state.KeepRunning()) return false;
        state.PauseTiming();
        const double before = wall_ms();
        play.draw(true);
        const double between = wall_ms();
        play.draw(false);
        const double after = wall_ms();
        field_ms += between - before;
        draw_ms += after - between;
        state.ResumeTiming();
        cpu_mark = process_ms();
        mark = wall_ms();
        return true;
    });
    const auto frames = static_cast<double>(state.iterations());
    const double frame_ms = frames_ms / frames;
    const std::uint32_t threads = play.session->frame.cpu_workers.threads;
    state.SetLabel(std::to_string(threads) + (threads == 1 ? " thread" : " threads"));
    state.counters["logic_ms"] = std::max(frame_ms - draw_ms / frames, 0.0);
    state.counters["raster_ms"] = field_ms / frames;
    state.counters["present_ms"] = std::max(draw_ms - field_ms, 0.0) / frames;
    state.counters["cpu_ms"] = frames_cpu_ms / frames;
    state.counters["fps"] = 1000.0 / frame_ms;
}
BENCHMARK(BM_PlayFrame)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
