#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <latch>
#include <random>
#include <span>
#include <system_error>
#include <thread>

#include "render/cpu_raster/draw_triangle.hpp"
#include "render/cpu_raster/raster.hpp"
#include "render/cpu_raster/workers.hpp"
#include "support/covering_frame.hpp"
#include "support/expect_error.hpp"
#include "support/process_memory.hpp"
#include "support/room_builder.hpp"

namespace {

// 1, 2, 3 threads and one per hardware thread.
std::vector<std::uint32_t> thread_counts() {
    return {1, 2, 3, std::max(std::thread::hardware_concurrency(), 1u)};
}

// Bit for bit: every colour word and every depth value's bits.
void expect_same_picture(const CpuBuffers& got, const CpuBuffers& want, const std::string& what) {
    ASSERT_EQ(got.color.size(), want.color.size()) << what;
    std::size_t differing = 0, first = 0;
    for (std::size_t i = 0; i < want.color.size(); ++i) {
        if (got.color[i] != want.color[i] ||
            std::bit_cast<std::uint32_t>(got.depth[i]) != std::bit_cast<std::uint32_t>(want.depth[i])) {
            if (differing++ == 0) first = i;
        }
    }
    EXPECT_EQ(differing, 0u) << what << ": first at pixel " << first % want.width << ", "
                             << first / want.width;
}

// The typical room at 640 x 360: 45 bands of rows, the figure and the fences
// across many band edges, blended glows over them. Drawn into `buffers`
// through the workers, or one triangle after another without them.
void draw_typical_room(const test_support::TypicalRoom& scene, CpuBuffers& buffers,
                       CpuRasterWorkers* workers) {
    const ViewTransform view = make_view_transform(scene.camera, scene.room, false, {});
    clear_cpu_buffers(buffers, scene.room.clear_color);
    test_support::typical_frame(
        scene, [&](const field::Triangle& t, const field::MaterialPass& pass, float near) {
            const CpuDrawContext context{view, near, buffers, scene.camera, scene.room};
            if (workers) {
                queue_cpu_triangle(*workers, context, t, pass_word(pass));
            } else {
                draw_cpu_triangle(context, t, pass_word(pass));
            }
        });
    if (workers) draw_queued_triangles(*workers, buffers);
}

TEST(CpuRasterWorkers, TypicalRoomIsTheOneThreadPictureAtEveryThreadCount) {
    const test_support::TypicalRoom scene = test_support::typical_room();
    CpuBuffers want = make_cpu_buffers(640, 360);
    draw_typical_room(scene, want, nullptr);

    for (const std::uint32_t threads : thread_counts()) {
        CpuRasterWorkers workers = make_cpu_raster_workers(threads);
        CpuBuffers got = make_cpu_buffers(640, 360);
        // Twice: the second frame reuses the queue the first one emptied.
        for (int frame = 0; frame < 2; ++frame) {
            draw_typical_room(scene, got, &workers);
            expect_same_picture(got, want,
                                std::to_string(threads) + " threads, frame " + std::to_string(frame + 1));
        }
    }
}

// A system out of threads (a limit on them, a full process table) refuses
// some: the pool draws with those it got, the caller alone at worst, and the
// picture is the same.
TEST(CpuRasterWorkers, ThreadsTheSystemRefusesAreDoneWithout) {
    const test_support::TypicalRoom scene = test_support::typical_room();
    CpuBuffers want = make_cpu_buffers(640, 360);
    draw_typical_room(scene, want, nullptr);
    struct Case {
        std::uint32_t asked;
        int startable;  // threads the system starts before it refuses
        std::uint32_t threads;
    };
    for (const Case& c : {Case{4, 2, 3}, Case{4, 0, 1}, Case{2, 1, 2}}) {
        int started = 0;
        CpuRasterWorkers workers = make_cpu_raster_workers(c.asked, [&](std::function<void()> body) {
            if (started >= c.startable) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            ++started;
            return std::jthread(std::move(body));
        });
        const std::string what = std::to_string(c.startable) + " of " + std::to_string(c.asked - 1);
        EXPECT_EQ(workers.threads, c.threads) << what;
        EXPECT_EQ(workers.pool != nullptr, c.threads > 1) << what << ": threads besides the caller";
        CpuBuffers got = make_cpu_buffers(640, 360);
        draw_typical_room(scene, got, &workers);
        expect_same_picture(got, want, what);
    }
}

// Random projected triangles of every pass kind, with and without fog, over a
// raster of noise whose height is no whole number of bands: many of them
// overlap, so the order of writes to a pixel shows in its colour.
TEST(CpuRasterWorkers, RandomTrianglesAreTheOneThreadPictureAtEveryThreadCount) {
    const std::uint32_t passes[] = {0, 0x0000'0100, 0x0001'0100, 0x0100'0000, 0x0101'0100};
    field::Room room = test_support::small_room({test_support::solid_texture(3, 5, {200, 120, 40, 90}),
                                                 test_support::solid_texture(1, 1, {9, 250, 70, 255})});
    room.textures[0].pixels[7] = 255;  // one texel opaque enough for the alpha test
    room.fog_color = {30, 200, 90};
    std::mt19937 random(11);
    auto uniform = [&random](float a, float b) {
        return std::uniform_real_distribution<float>(a, b)(random);
    };
    auto vertex = [&] {
        const float x = uniform(-10, 90), y = uniform(-10, 80), z = uniform(1, 8);
        const float w = 1.0f / z, u = uniform(-2, 2), v = uniform(-2, 2);
        const float r = uniform(0, 255), g = uniform(0, 255), b = uniform(0, 255), a = uniform(0, 255);
        return ScreenVertex{x, y, w, u * w, v * w, r * w, g * w, b * w, a * w};
    };
    CpuBuffers start = make_cpu_buffers(80, 67);
    for (std::size_t i = 0; i < start.color.size(); ++i) {
        start.color[i] = static_cast<std::uint32_t>(random()) | 0xFF000000u;
        start.depth[i] = random() % 2 ? 0.0f : uniform(0.1f, 1.0f);
    }
    for (int fog = 0; fog < 2; ++fog) {
        room.fog_start = fog ? 2.0f : 0.0f;
        room.fog_end = fog ? 6.0f : 0.0f;
        std::vector<std::array<ScreenVertex, 3>> triangles(400);
        for (auto& t : triangles) t = {vertex(), vertex(), vertex()};
        CpuBuffers want = start;
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            const auto& t = triangles[i];
            raster_triangle(want, t[0], t[1], t[2], room.textures[i % 2], 50, passes[i % 5], room);
        }
        for (const std::uint32_t threads : thread_counts()) {
            CpuRasterWorkers workers = make_cpu_raster_workers(threads);
            CpuBuffers got = start;
            for (std::size_t i = 0; i < triangles.size(); ++i) {
                const auto& t = triangles[i];
                queue_raster_triangle(workers, got, t[0], t[1], t[2], room.textures[i % 2], 50, passes[i % 5],
                                      room);
            }
            draw_queued_triangles(workers, got);
            expect_same_picture(got, want, std::to_string(threads) + " threads" + (fog ? ", fog" : ""));
        }
    }
}

// A frame of many more triangles than a slice holds is drawn slice after
// slice, and no slice boundary changes which triangle wins a pixel: the first
// triangle covers the raster nearest of all opaque ones, so every later
// opaque one at its depth loses the tie to it wherever it lies, and blended
// triangles over it show the order of their writes. The last triangle of each
// slice and the first of the next blend alone over the raster's last two
// rows, which nothing else reaches, so that losing, repeating or reordering
// either shows there. Some triangles go through the camera, so that slices
// also begin with a context of their own. What the workers keep afterwards
// stays within one slice's bound.
TEST(CpuRasterWorkers, FramesOfManySlicesAreTheOneThreadPicture) {
    const std::uint32_t passes[] = {0, 0x0100'0100, 0x0101'0100, 0x0100'0000};
    const field::Room room = test_support::small_room({test_support::solid_texture(2, 2, {200, 120, 40, 160}),
                                                       test_support::solid_texture(1, 1, {9, 250, 70, 255})});
    const FieldCamera camera{{0, 0, 0}, 0, 0, 30, 1, 100};
    std::mt19937 random(77);
    auto uniform = [&random](float a, float b) {
        return std::uniform_real_distribution<float>(a, b)(random);
    };
    auto screen_vertex = [&](float x, float y, float z) {
        const float w = 1.0f / z;
        return ScreenVertex{x,
                            y,
                            w,
                            uniform(-2, 2) * w,
                            uniform(-2, 2) * w,
                            uniform(0, 255) * w,
                            uniform(0, 255) * w,
                            uniform(0, 255) * w,
                            uniform(0, 255) * w};
    };
    struct Queued {
        std::array<ScreenVertex, 3> projected;
        field::Triangle triangle;  // drawn through the camera where `through_camera`
        bool through_camera = false;
        std::uint32_t pass = 0;
    };
    std::vector<Queued> frame(5 * slice_triangles / 2 + 101);
    frame[0].projected = {screen_vertex(-5, -5, 3), screen_vertex(200, -5, 3), screen_vertex(-5, 200, 3)};
    for (std::size_t i = 1; i < frame.size(); ++i) {
        Queued& q = frame[i];
        q.pass = passes[i % 4];
        if (i % 7 == 0) {
            const auto corner = [&] {
                return test_support::field_vertex(uniform(-3, 3), uniform(-2, 2), uniform(-8, -1), 0, 0,
                                                  {90, 90, 200, 120});
            };
            q.triangle = {{corner(), corner(), corner()}, static_cast<std::uint32_t>(i % 2)};
            q.through_camera = true;
        } else {
            // Opaque ones at the first one's depth, the rest nearer or
            // farther; none below row 24.
            const float z = q.pass == 0 ? 3 : uniform(1, 6);
            q.projected = {screen_vertex(uniform(-8, 56), uniform(-8, 24), z),
                           screen_vertex(uniform(-8, 56), uniform(-8, 24), z),
                           screen_vertex(uniform(-8, 56), uniform(-8, 24), z)};
        }
    }
    // Rows 25 and 26, from below 24.6 down, at depth 2: projected, and
    // through the camera, whose focal length of 30 at 27 rows puts view
    // (x, y) at screen (24 + 1.0546875 x, 13.5 - 1.0546875 y).
    for (std::size_t k = slice_triangles; k < frame.size(); k += slice_triangles) {
        Queued& last = frame[k - 1];
        last = {};
        last.pass = passes[1];
        last.projected = {screen_vertex(-5, 24.6f, 2), screen_vertex(200, 24.6f, 2),
                          screen_vertex(-5, 200, 2)};
        Queued& first = frame[k];
        first = {};
        first.pass = passes[1];
        first.through_camera = true;
        const test_support::Rgba tint{static_cast<std::uint8_t>(k / 512), 90, 200, 120};
        first.triangle = {{test_support::field_vertex(-27.5f, -10.5f, -2, 0, 0, tint),
                           test_support::field_vertex(167, -10.5f, -2, 0, 0, tint),
                           test_support::field_vertex(-27.5f, -177, -2, 0, 0, tint)},
                          0};
    }

    // 27 rows: three bands and part of a fourth.
    CpuBuffers want = make_cpu_buffers(48, 27);
    clear_cpu_buffers(want, {0, 0, 0});
    const CpuBuffers cleared = want;
    const ViewTransform view = make_view_transform(camera, room, false, {});
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const Queued& q = frame[i];
        if (q.through_camera) {
            draw_cpu_triangle({view, camera.near, want, camera, room}, q.triangle, q.pass);
        } else {
            raster_triangle(want, q.projected[0], q.projected[1], q.projected[2], room.textures[i % 2], 50,
                            q.pass, room);
        }
    }
    for (const std::uint32_t threads : {1u, 2u, thread_counts().back()}) {
        CpuRasterWorkers workers = make_cpu_raster_workers(threads);
        CpuBuffers got = cleared;
        for (std::size_t i = 0; i < frame.size(); ++i) {
            const Queued& q = frame[i];
            if (q.through_camera) {
                queue_cpu_triangle(workers, {view, camera.near, got, camera, room}, q.triangle, q.pass);
            } else {
                queue_raster_triangle(workers, got, q.projected[0], q.projected[1], q.projected[2],
                                      room.textures[i % 2], 50, q.pass, room);
            }
        }
        draw_queued_triangles(workers, got);
        const std::string what = std::to_string(threads) + " threads";
        expect_same_picture(got, want, what);
        EXPECT_LE(workers.queue.capacity(), slice_triangles) << what;
        EXPECT_LE(kept_bytes(workers), kept_bytes_bound(got.height)) << what;
    }
}

// A full slice on a tall raster keeps long band lists; a frame on a lower
// raster keeps no more than its own bound.
TEST(CpuRasterWorkers, WhatAFrameKeepsShrinksToALowerRaster) {
    const test_support::CoveringTriangle covering = test_support::covering_triangle();
    CpuRasterWorkers workers = make_cpu_raster_workers(2);
    for (const std::int32_t height : {2160, 540}) {
        CpuBuffers buffers = make_cpu_buffers(1, height);
        test_support::queue_covering(workers, buffers, covering, slice_triangles);
        draw_queued_triangles(workers, buffers);
        EXPECT_LE(kept_bytes(workers), kept_bytes_bound(height)) << height << " lines";
    }
}

// A thread that the rest of the machine keeps from starting holds no frame
// up: the others draw without it, and it joins the frames after it starts.
// The pool may end before it has done anything.
TEST(CpuRasterWorkers, AThreadThatStartsLateHoldsNothingUp) {
    const test_support::TypicalRoom scene = test_support::typical_room();
    CpuBuffers want = make_cpu_buffers(640, 360);
    draw_typical_room(scene, want, nullptr);
    for (const bool starts_before_the_end : {true, false}) {
        std::latch go(1);
        int started = 0;
        CpuRasterWorkers workers = make_cpu_raster_workers(3, [&](std::function<void()> body) {
            if (started++ == 0) return std::jthread(std::move(body));
            return std::jthread([&go, body = std::move(body)] {
                go.wait();
                body();
            });
        });
        // Declared after the pool, so that the held thread goes before the
        // pool's end waits for it.
        struct Release {
            std::latch& go;
            ~Release() {
                if (go.try_wait() == false) go.count_down();
            }
        } release{go};
        ASSERT_EQ(workers.threads, 3u);
        CpuBuffers got = make_cpu_buffers(640, 360);
        for (int frame = 0; frame < 3; ++frame) {
            if (frame == 2 && starts_before_the_end) go.count_down();
            draw_typical_room(scene, got, &workers);
            expect_same_picture(got, want, "frame " + std::to_string(frame + 1));
        }
    }
}

// Consecutive triangles queued with contexts that differ in one value each
// are drawn each by its own, as draw_cpu_triangle draws them: the queue keeps
// one context for a row of triangles that share it, and must tell any two
// apart. The pass adds without writing depth, so every triangle shows.
TEST(CpuRasterWorkers, EveryTriangleIsDrawnWithItsOwnContext) {
    const field::Room red = test_support::small_room({test_support::solid_texture(1, 1, {250, 20, 20, 255})});
    const field::Room blue =
        test_support::small_room({test_support::solid_texture(1, 1, {20, 20, 250, 255})});
    const std::vector<platform::Matrix4> identity{platform::identity_matrix()};
    const std::vector<platform::Matrix4> moved{platform::translation_matrix(0.5f, 0, 0)};
    struct Context {
        FieldCamera camera{{0, 0, 0}, 0, 0, 384, 1, 100};
        float near = 1;
        const field::Room* room = nullptr;
        bool cinema = false;
        std::span<const platform::Matrix4> palette;
    };
    const Context base{.room = &red, .palette = {}};
    auto with = [&](auto change) {
        Context c = base;
        change(c);
        return c;
    };
    struct Case {
        const char* what;
        Context first;
        Context second;
    };
    const Case cases[] = {
        {"near", base, with([](Context& c) { c.near = 4.5f; })},
        {"focal length", base, with([](Context& c) { c.camera.focal = 200; })},
        {"far", base, with([](Context& c) { c.camera.far = 4; })},
        {"eye", base, with([](Context& c) { c.camera.eye.x = 0.5f; })},
        {"yaw", base, with([](Context& c) { c.camera.yaw = 0.2f; })},
        {"pitch", base, with([](Context& c) { c.camera.pitch = 0.15f; })},
        {"cinema", base, with([&](Context& c) {
             c.cinema = true;
             c.palette = moved;
         })},
        {"palette", with([&](Context& c) {
             c.cinema = true;
             c.palette = identity;
         }),
         with([&](Context& c) {
             c.cinema = true;
             c.palette = moved;
         })},
        {"room", base, with([&](Context& c) { c.room = &blue; })},
    };
    const field::Triangle triangle{{test_support::field_vertex(-3, -2, -2, 0, 0, {60, 60, 60, 255}, 1),
                                    test_support::field_vertex(3, -1, -6, 0, 0, {60, 60, 60, 255}, 1),
                                    test_support::field_vertex(0, 3, -4, 0, 0, {60, 60, 60, 255}, 1)},
                                   0};
    const std::uint32_t adding = 0x0101'0100;
    for (const Case& c : cases) {
        auto draw = [&](CpuBuffers& buffers, CpuRasterWorkers* workers, const Context& second) {
            clear_cpu_buffers(buffers, {0, 0, 0});
            for (const Context& k : {c.first, second}) {
                const CpuDrawContext context{make_view_transform(k.camera, *k.room, k.cinema, k.palette),
                                             k.near, buffers, k.camera, *k.room};
                if (workers) {
                    queue_cpu_triangle(*workers, context, triangle, adding);
                } else {
                    draw_cpu_triangle(context, triangle, adding);
                }
            }
            if (workers) draw_queued_triangles(*workers, buffers);
        };
        CpuBuffers want = make_cpu_buffers(48, 36);
        draw(want, nullptr, c.second);
        CpuBuffers first_twice = make_cpu_buffers(48, 36);
        draw(first_twice, nullptr, c.first);
        EXPECT_NE(want.color, first_twice.color) << c.what << ": the second context shows";
        for (const std::uint32_t threads : {1u, thread_counts().back()}) {
            CpuRasterWorkers workers = make_cpu_raster_workers(threads);
            CpuBuffers got = make_cpu_buffers(48, 36);
            draw(got, &workers, c.second);
            expect_same_picture(got, want, std::string(c.what) + ", " + std::to_string(threads) + " threads");
        }
    }
}

// A fault while queueing or setting up abandons the whole frame, so that
// nothing of it, textures it points into included, is left for the next
// frame, and nothing of its slice is drawn.
TEST(CpuRasterWorkers, AFaultEmptiesTheQueue) {
    const field::Room room =
        test_support::small_room({test_support::solid_texture(1, 1, {255, 255, 255, 255})});
    const FieldCamera camera{{0, 0, 0}, 0, 0, 384, 1, 100};
    CpuBuffers buffers = make_cpu_buffers(16, 12);
    clear_cpu_buffers(buffers, {0, 0, 0});
    const CpuBuffers cleared = buffers;
    CpuBuffers other = make_cpu_buffers(16, 13);
    const ViewTransform view = make_view_transform(camera, room, false, {});
    const field::Triangle triangle{
        {test_support::field_vertex(-1, 1, -2), test_support::field_vertex(1, 1, -2),
         test_support::field_vertex(-1, -1, -2)},
        0};
    field::Triangle bad_texture = triangle;
    bad_texture.texture = 1;

    struct Case {
        const char* what;
        std::function<void(CpuRasterWorkers&)> fault;
    };
    // Among many good triangles, so that the set-up of several runs, on
    // several threads, comes before and after the bad one.
    auto among_many = [&](CpuRasterWorkers& w) {
        for (int i = 0; i < 700; ++i) queue_cpu_triangle(w, {view, 1, buffers, camera, room}, triangle, 0);
        queue_cpu_triangle(w, {view, 1, buffers, camera, room}, bad_texture, 0);
        for (int i = 0; i < 700; ++i) queue_cpu_triangle(w, {view, 1, buffers, camera, room}, triangle, 0);
        draw_queued_triangles(w, buffers);
    };
    const Case cases[] = {
        {"texture past the list",
         [&](CpuRasterWorkers& w) {
             queue_cpu_triangle(w, {view, 1, buffers, camera, room}, bad_texture, 0);
             draw_queued_triangles(w, buffers);
         }},
        {"texture past the list among many", among_many},
        {"buffers of another size",
         [&](CpuRasterWorkers& w) {
             queue_cpu_triangle(w, {view, 1, other, camera, room}, triangle, 0);
         }},
        {"drawn into buffers of another size", [&](CpuRasterWorkers& w) { draw_queued_triangles(w, other); }},
    };
    for (const Case& c : cases) {
        for (const std::uint32_t threads : {1u, 3u}) {
            CpuRasterWorkers workers = make_cpu_raster_workers(threads);
            queue_cpu_triangle(workers, {view, 1, buffers, camera, room}, triangle, 0);
            EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { c.fault(workers); },
                                                                "invalid vector subscript"))
                << c.what;
            draw_queued_triangles(workers, buffers);
            EXPECT_EQ(buffers.color, cleared.color) << c.what;
            EXPECT_EQ(buffers.depth, cleared.depth) << c.what;
            // The next frame is drawn whole.
            queue_cpu_triangle(workers, {view, 1, buffers, camera, room}, triangle, 0);
            draw_queued_triangles(workers, buffers);
            EXPECT_NE(buffers.color, cleared.color) << c.what;
            buffers = cleared;
        }
    }
}

// A fault in a later slice is still raised, and the frame is abandoned from
// it on; the slices before it stay drawn, as the triangles before a fault do
// on one thread.
TEST(CpuRasterWorkers, AFaultInALaterSliceLeavesTheEarlierSlicesDrawn) {
    const test_support::CoveringTriangle covering = test_support::covering_triangle();
    const ViewTransform view = make_view_transform(covering.camera, covering.room, false, {});
    CpuBuffers cleared = make_cpu_buffers(16, 12);
    clear_cpu_buffers(cleared, {0, 0, 0});
    CpuBuffers want = cleared;
    draw_cpu_triangle({view, 1, want, covering.camera, covering.room}, covering.triangle, 0);
    for (const std::uint32_t threads : {1u, 3u}) {
        CpuRasterWorkers workers = make_cpu_raster_workers(threads);
        CpuBuffers got = cleared;
        EXPECT_TRUE(test_support::raises<std::out_of_range>(
            [&] {
                test_support::queue_covering(workers, got, covering, slice_triangles);
                // A texture past the room's one.
                test_support::queue_covering(workers, got, covering, 1, 1);
                test_support::queue_covering(workers, got, covering, 1);
                draw_queued_triangles(workers, got);
            },
            "invalid vector subscript"));
        expect_same_picture(got, want, std::to_string(threads) + " threads");
        EXPECT_TRUE(workers.queue.empty());
    }
}

// A suite of its own, so that the process's peak is this test's: a room of a
// million triangles, each over the whole raster, grows the process by no more
// than one slice's bound, where an unbounded queue grows it by hundreds of
// megabytes. The allowance covers the allocator's own books and, in the
// sanitizer build, its shadow of every byte. ThreadSanitizer's shadow is
// several times the memory itself, so there only what the workers keep is
// checked.
TEST(CpuRasterMemory, AMillionTrianglesOverTheRasterStayWithinTheBound) {
    const test_support::CoveringTriangle covering = test_support::covering_triangle();
    CpuBuffers buffers = make_cpu_buffers(32, 18);
    clear_cpu_buffers(buffers, {0, 0, 0});
    const long before = test_support::peak_resident_kib();
    CpuRasterWorkers workers = make_cpu_raster_workers(thread_counts().back());
    test_support::queue_covering(workers, buffers, covering, 1'000'000);
    draw_queued_triangles(workers, buffers);
    const std::size_t bound = kept_bytes_bound(buffers.height);
    EXPECT_LE(kept_bytes(workers), bound);
    EXPECT_EQ(buffers.color[0], pack_color(255, 255, 255)) << "the triangle covers the raster";
    if (!test_support::thread_sanitizer) {
        const std::size_t grown = static_cast<std::size_t>(test_support::peak_resident_kib() - before) * 1024;
        EXPECT_LE(grown, bound + bound / 2 + (16u << 20)) << "bound " << bound;
    }
}

}  // namespace
