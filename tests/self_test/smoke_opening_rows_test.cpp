#include <gtest/gtest.h>

#include <SDL.h>
#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <regex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/gpu_backend.hpp"
#include "self_test/opening_rows.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/step_engine.hpp"
#include "session/session.hpp"
#include "story/event_state.hpp"
#include "support/expect_error.hpp"
#include "support/room_builder.hpp"
#include "support/scoped_env.hpp"
#include "support/session_disc.hpp"
#include "support/session_fixture.hpp"
#include "support/smoke_recorder.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc_suite.hpp"

namespace {

// The opening's rows drive the session in this order: the keys F5, c and r,
// the two pictures, the procedures, and the walker's position noted around
// its first steps.
TEST(SmokeOpeningTable, DrivesTheOpeningInOrder) {
    test_support::SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r), true};
    const std::span<const StepRow> rows = smoke_opening_table().rows;
    test_support::plan_answers(r, rows);
    run_step_rows(run, rows);
    const std::vector<std::string> expected = {
        "procedure opening: REF camp",
        "procedure opening: tutorial speakers",
        "procedure opening: SWEF layouts",
        "key 1073741886",
        "procedure opening: tutorial camera",
        "procedure opening: tutorial pages",
        "procedure opening: field camera",
        "procedure opening: frame benchmark",
        "frame 'map-camera.bmp' 0.016666668 none",
        "key 99",
        "procedure opening: near camera limits",
        "procedure opening: far camera limits",
        "frame 'overhead.bmp' 0.016666668 none",
        "key 114",
        "procedure opening: camera reset",
        "procedure opening: wall avoidance",
        "procedure opening: footfall timing",
        "procedure opening: first steps",
    };
    EXPECT_EQ(r.log, expected);
    EXPECT_EQ(r.lines, std::vector<std::string>{"e000101scr: map 0x1D1, marker 0x1292, event 0x4E8"});
    EXPECT_EQ(run.noted[smoke_start_x_slot], 1000);
    EXPECT_EQ(run.noted[smoke_corridor_z_slot], 1200);
    EXPECT_EQ(rows.size(), 17u);
}

// Self-test sessions of a new game on the test disc, in a room built here.
class SmokeOpeningRows : public test_support::OnTestDisc<> {
  protected:
    Session& open(field::Room room) {
        SessionStart start = fixture.start(disc_archive());
        start.self_test = true;
        Session& s = fixture.open(std::move(start), std::move(room));
        s.events.queue.clear();
        return s;
    }

    // A procedure of the opening on the live session, its lines kept.
    std::string play(SmokeContext& context, std::string_view procedure) {
        context.run.ops.write_line = [this](std::string_view text) { lines.emplace_back(text); };
        try {
            context.run.ops.procedure(procedure);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    }

    // Rows `first` to `last` of the opening table on the live session.
    std::string play_rows(SmokeContext& context, std::int32_t first, std::int32_t last) {
        context.run.ops.write_line = [this](std::string_view text) { lines.emplace_back(text); };
        try {
            for (const StepRow& row : smoke_opening_table().rows)
                if (row.number >= first && row.number <= last) run_step_row(context.run, row);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    }

    test_support::SessionFixture fixture;
    std::vector<std::string> lines;
};

// A page of the tutorial's dialogue: message `id` under the speaker tag.
EventRecord opening_page(std::int32_t id, const std::string& speaker) {
    EventRecord page;
    page.message_id = id;
    page.text = speaker;
    page.pages = {"..."};
    return page;
}

// The opening room on a floor of 400 square: arrival at the origin facing
// -z, the orbit camera behind the walker on the +z side.
field::Room opening_floor_room(std::uint32_t id = 3) {
    test_support::WalkRoomBuilder b;
    b.room_id(id).arrival({0, 0, 0}, 3.1415927f).square_floor(-200, -200, 200, 200, 0);
    return b.room();
}

// The camp line: money 200, the leader's TP, maximum HP and EN, then every
// listed item with its count.
TEST_F(SmokeOpeningRows, CampReferenceLine) {
    Session& s = open(opening_floor_room());
    SmokeContext context(s);
    CharacterStats& leader = context.camp.stats[0];
    leader.base_hp = 120;
    leader.hp_growth = 0;
    leader.tp = 7;
    leader.en = 9;
    *context.camp.leader_level = 0;
    context.camp.items = {478, 100};
    s.frame.inventory.counts[478] = 1;
    s.frame.inventory.counts[100] = 12;
    EXPECT_EQ(play(context, "opening: REF camp"), "");
    EXPECT_EQ(lines, std::vector<std::string>{"REF camp 200 7 120 9 478 1 100 12"});

    context.camp.items = {983};
    EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { play(context, "opening: REF camp"); },
                                                        "invalid array<T, N> subscript"));
}

TEST_F(SmokeOpeningRows, TutorialSpeakers) {
    struct Case {
        const char* name;
        std::vector<EventRecord> queue;
        bool passes;
    };
    const Case cases[] = {
        {"Drusk, then the player",
         {opening_page(1, "Drusk:"), opening_page(2, "Drusk:"), opening_page(21, "Tavrin:")},
         true},
        {"the name left out", {opening_page(1, "Drusk:"), opening_page(21, ":")}, false},
        {"another name", {opening_page(1, "Drusk:"), opening_page(21, "Aavrin:")}, false},
        {"the player first", {opening_page(21, "Tavrin:"), opening_page(1, "Drusk:")}, false},
        {"nothing queued", {}, false},
    };
    Session& s = open(opening_floor_room());
    SmokeContext context(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.events.queue.assign(c.queue.begin(), c.queue.end());
        EXPECT_EQ(play(context, "opening: tutorial speakers"),
                  c.passes ? "" : "Tutorial message order or name substitution failed");
    }
}

// Each switch's layout is loaded for all 64 seeds from the archive's folder
// and its last one played once; the line gives that one's cells and frames.
TEST_F(SmokeOpeningRows, ScreenWipeLayouts) {
    Session& s = open(opening_floor_room());
    SmokeContext context(s);
    EXPECT_EQ(play(context, "opening: SWEF layouts"), "");
    ASSERT_EQ(lines.size(), 4u);
    const char* switches[] = {"0", "3", "4", "5"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(std::string("SWEF ") + switches[i] +
                                                          " cells [1-9][0-9]* frames [1-9][0-9]*")))
            << lines[i];
    }
}

// The tutorial's front page asks for the shot from the marker after 4754;
// its focal length must reach 600 (word 12 of 85 or more).
TEST_F(SmokeOpeningRows, TutorialCameraCue) {
    struct Case {
        const char* name;
        bool record;
        std::int32_t w9, w10, w11, w12;
        bool passes;
    };
    const Case cases[] = {
        {"the cue", true, 1, 4755, 20, 100, true},        {"a shot too wide", true, 1, 4755, 20, 50, false},
        {"no shot asked", true, 0, 4755, 20, 100, false}, {"another marker", true, 1, 4754, 20, 100, false},
        {"another shot", true, 1, 4755, 284, 100, false}, {"no page", false, 1, 4755, 20, 100, false},
    };
    field::Room room = opening_floor_room();
    for (const std::uint32_t id : {4754u, 4755u}) room.arrival_markers.push_back({id, 1, 0, -5, 0});
    const std::streamsize precision = std::cout.precision();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(room);
        SmokeContext context(s);
        if (c.record) {
            EventRecord page = opening_page(1, "Drusk:");
            page.presentation[9] = c.w9;
            page.presentation[10] = c.w10;
            page.presentation[11] = c.w11;
            page.presentation[12] = c.w12;
            s.events.queue.push_back(page);
        }
        lines.clear();
        std::cout.precision(6);
        EXPECT_EQ(play(context, "opening: tutorial camera"), c.passes ? "" : "Missing tutorial camera cue");
        EXPECT_EQ(std::cout.precision(), 9);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(std::regex_match(lines[0], std::regex("REF tutorial 465 4754( \\S+){6}"))) << lines[0];
    }
    std::cout.precision(precision);
}

// The dialogue is confirmed page by page; the first frame is the tutorial's
// picture and the page of message 21 the monitor's.
TEST_F(SmokeOpeningRows, TutorialPagesAndTheirPictures) {
    for (const bool shots : {false, true}) {
        SCOPED_TRACE(shots);
        Session& s = open(opening_floor_room());
        s.scene.screenshots = shots;
        s.events.queue = {opening_page(1, "Drusk:"), opening_page(2, "Drusk:"), opening_page(21, "Tavrin:")};
        SmokeContext context(s);
        const test_support::TempDir folder;
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
        lines.clear();
        const std::string error = play(context, "opening: tutorial pages");
        std::filesystem::current_path(previous);
        EXPECT_EQ(error, "");
        EXPECT_TRUE(s.events.queue.empty());
        EXPECT_EQ(lines, std::vector<std::string>{"scriptdr: three tutorial pages, Drusk and Tavrin"});
        EXPECT_EQ(std::filesystem::exists(folder / "tutorial.bmp"), shots);
        EXPECT_EQ(std::filesystem::exists(folder / "monitor.bmp"), shots);
        std::size_t pictures = 0;
        for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(folder.path())) ++pictures;
        EXPECT_EQ(pictures, shots ? 2u : 0u);
    }
}

// Only with OSTRANE_BENCH set are frames timed: 5 to warm up, then 60 on the
// clock, between two waits for the graphics card when it draws the field.
TEST_F(SmokeOpeningRows, FrameBenchmarkOnlyWithItsVariable) {
    struct Case {
        const char* name;
        const char* bench;
        bool gpu;
        std::vector<std::string> timeline;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"no variable", nullptr, true, {}, {}},
        {"the CPU backend", "", false, {"65 frames"}, {"60 field frames including present: 16 ms/frame"}},
        // The second wait's 2 ms are timed, the first's are not.
        {"the graphics card",
         "1",
         true,
         {"5 frames", "wait", "60 frames", "wait"},
         {"60 field frames including present: 16.0333333 ms/frame"}},
    };
    const std::streamsize precision = std::cout.precision();
    std::cout.precision(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test_support::ScopedEnv env("OSTRANE_BENCH", c.bench);
        Session& s = open(opening_floor_room());
        std::uint64_t now = 0;
        s.services.now = [&now] { return now; };
        std::vector<std::string> timeline;
        std::int32_t frames = 0;
        const auto frames_done = [&] {
            if (frames > 0) timeline.push_back(fmt::format("{} frames", frames));
            frames = 0;
        };
        // A stand-in card: the frames below never reach it, only the waits.
        std::int32_t token = 0;
        if (c.gpu) s.frame.gpu = GpuRendererPtr(reinterpret_cast<GpuRenderer*>(&token), GpuRendererDeleter{});
        s.frame.gpu_backend.wait = [&](GpuRenderer&) {
            frames_done();
            timeline.emplace_back("wait");
            now += 2'000'000;
        };
        SmokeContext context(s);
        context.run.ops.frame_step = [&](std::string_view, float, FrameRecord) {
            ++frames;
            now += 16'000'000;
        };
        lines.clear();
        EXPECT_EQ(play(context, "opening: frame benchmark"), "");
        frames_done();
        s.frame.gpu.reset();
        EXPECT_EQ(timeline, c.timeline);
        EXPECT_EQ(lines, c.lines);
    }
    std::cout.precision(precision);
}

// The camera and walker rows on a plain floor: the orbit camera's limits and
// reset, a wall behind the walker, the footsteps and the first steps.
TEST_F(SmokeOpeningRows, CameraAndWalkerRows) {
    Session& s = open(opening_floor_room());
    SmokeContext context(s);
    EXPECT_EQ(play_rows(context, 12, 17), "");
    EXPECT_EQ(lines, std::vector<std::string>{
                         "Camera: tutorial marker, orbit limits, reset, wall avoidance and recovery passed"});
    EXPECT_EQ(context.run.noted[smoke_start_x_slot], 0);
    EXPECT_EQ(context.run.noted[smoke_start_z_slot], 0);
    EXPECT_EQ(context.run.noted[smoke_corridor_z_slot], s.walker.z);
    EXPECT_LE(s.walker.z, -1);
}

TEST_F(SmokeOpeningRows, CameraAndWalkerFailures) {
    struct Case {
        const char* name;
        std::int32_t first, last;
        std::function<void(Session&)> arrange;
        field::Room room;
        std::string error;
    };
    test_support::WalkRoomBuilder tiny;
    tiny.room_id(3).arrival({0, 0, 0}, 3.1415927f).square_floor(-0.5f, -0.5f, 0.5f, 0.5f, 0);
    test_support::WalkRoomBuilder huge;
    huge.room_id(3).arrival({0, 0, 0}, 3.1415927f).square_floor(-2000, -2000, 2000, 2000, 0);
    const Case cases[] = {
        {"reset without a baseline", 14, 14, [](Session&) {}, opening_floor_room(), "Camera reset failed"},
        {"a camera that does not come back", 12, 14, [](Session& s) { s.walker.camera_distance = 30; },
         opening_floor_room(), "Camera reset failed"},
        {"a camera drawn in closer than it recovers", 15, 15,
         [](Session& s) { s.walker.camera_distance = 15; }, opening_floor_room(),
         "Camera obstruction or recovery failed"},
        {"no room to walk", 17, 17, [](Session&) {}, tiny.room(),
         "Starting room movement or floor test failed"},
        {"a floor reaching 1000 away", 17, 17, [](Session&) {}, huge.room(),
         "Starting room movement or floor test failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(c.room);
        SmokeContext context(s);
        c.arrange(s);
        EXPECT_EQ(play_rows(context, c.first, c.last), c.error);
    }
}

}  // namespace
