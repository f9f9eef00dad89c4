// One field triangle through the CPU rasteriser into a small raster, with
// every input taken from the fuzz bytes: positions, coordinates and depths as
// raw float bits (NaN, infinities, 1e30 and the like), the camera, the fog,
// the pass word, a two-entry palette whose w the input sets, and a texture
// index into a list holding a 1 x 1, a 0 x 4, a 4 x 0, a short and a 3 x 2
// texture. The only error allowed is the out-of-range one; the buffers are
// exactly the raster's size, so any write outside them is caught. The
// triangle is drawn once directly and once by two threads, which must agree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "fuzz_input.hpp"
#include "fuzz_seeds.hpp"
#include "render/cpu_raster/draw_triangle.hpp"
#include "render/cpu_raster/workers.hpp"
#include "support/byte_writer.hpp"

namespace {

using fuzz_input::Input;

field::Vertex vertex(Input& in) {
    field::Vertex v;
    v.x = in.take<float>();
    v.y = in.take<float>();
    v.z = in.take<float>();
    v.u = in.take<float>();
    v.v = in.take<float>();
    v.r = in.take<std::uint8_t>();
    v.g = in.take<std::uint8_t>();
    v.b = in.take<std::uint8_t>();
    v.alpha = in.take<std::uint8_t>();
    v.bone = in.take<std::uint8_t>() % 4;
    return v;
}

field::Room fuzz_room(Input& in) {
    field::Room room;
    room.textures.push_back({1, 1, {10, 20, 30, 200}});
    room.textures.push_back({0, 4, {}});
    room.textures.push_back({4, 0, std::vector<std::uint8_t>(16)});
    room.textures.push_back({2, 2, std::vector<std::uint8_t>(15)});
    room.textures.push_back({3, 2, std::vector<std::uint8_t>(24, 0x90)});
    room.fog_start = in.take<float>();
    room.fog_end = in.take<float>();
    room.fog_color = {in.take<std::uint8_t>(), in.take<std::uint8_t>(), in.take<std::uint8_t>()};
    const std::uint8_t lists = in.take<std::uint8_t>();
    if (lists & 1) room.scene_frame.assign(lists >> 4, in.take<std::uint32_t>());
    if (lists & 2) room.scene_alpha.assign(lists >> 4, in.take<float>());
    return room;
}

// A seed in the input's own order; the camera sits at the origin looking
// along -z with focal 384, so the triangles land on the raster.
struct SeedCase {
    std::uint8_t flags;
    std::uint32_t pass;
    std::uint8_t lists;  // scene frame and alpha lists of lists >> 4 entries
    std::uint8_t bone;
    std::uint8_t texture;
    float depths[3];
};

std::vector<std::uint8_t> seed(const SeedCase& c) {
    test_support::ByteWriter w;
    w.u8(c.flags).u32(c.pass).f32(2).f32(50).u8(40).u8(50).u8(60).u8(c.lists);
    if (c.lists & 1) w.u32(0);
    if (c.lists & 2) w.f32(0.5f);
    w.f32(0).f32(0).f32(0).f32(0).f32(0).f32(384).f32(1).f32(100);  // eye, yaw, pitch, focal, near, far
    w.f32(0.5f).f32(1).f32(1);                                      // palette shift and w
    const float xy[3][2] = {{-1.05f, 0.95f}, {1.1f, 1.02f}, {-0.9f, -1.1f}};
    const float uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
        w.f32(xy[i][0]).f32(xy[i][1]).f32(c.depths[i]).f32(uv[i][0]).f32(uv[i][1]);
        w.u8(200).u8(150).u8(100).u8(128).u8(c.bone);
    }
    w.u8(c.texture);
    return w.take();
}

fuzz_seeds::Seeds seeds() {
    return {
        // Opaque and textured, in front of the camera.
        seed({0, 0, 0, 0, 4, {-2, -4, -2}}),
        // In a cinema, moved by the second palette entry, with vertex colours,
        // alpha and additive blending, crossing the fixed near plane.
        seed({0x13, 0x00010101, 0x23, 1, 0, {-0.1f, -3, -2}}),
        // Far into the fog, without depth writes, on the wider raster.
        seed({0x40, 0x01000100, 0x01, 0, 4, {-40, -45, -60}}),
    };
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    const std::uint8_t flags = in.take<std::uint8_t>();
    const std::uint32_t pass = in.take<std::uint32_t>();
    const field::Room room = fuzz_room(in);

    FieldCamera camera;
    camera.eye = {in.take<float>(), in.take<float>(), in.take<float>()};
    camera.yaw = in.take<float>();
    camera.pitch = in.take<float>();
    camera.focal = in.take<float>();
    camera.near = in.take<float>();
    camera.far = in.take<float>();

    std::vector<platform::Matrix4> palette = {platform::identity_matrix(),
                                              platform::translation_matrix(in.take<float>(), 0, -5)};
    palette[0].m[3][3] = in.take<float>();
    palette[1].m[3][3] = in.take<float>();

    field::Triangle triangle;
    for (field::Vertex& v : triangle.v) v = vertex(in);
    triangle.texture = in.take<std::uint8_t>() % 7;

    CpuBuffers buffers = make_cpu_buffers(16 + (flags >> 4), 12);
    clear_cpu_buffers(buffers, room.fog_color);
    const bool cinema = (flags & 1) != 0;
    const float near = (flags & 2) ? 0.3f : camera.near;
    const CpuDrawContext context{make_view_transform(camera, room, cinema, palette), near, buffers, camera,
                                 room};
    // The same triangle through two threads, each filling its own rows, must
    // give the same picture and the same fault.
    static CpuRasterWorkers workers = make_cpu_raster_workers(2);
    CpuBuffers threaded = buffers;
    const CpuDrawContext threaded_context{context.view, near, threaded, camera, room};
    bool faulted = false;
    try {
        draw_cpu_triangle(context, triangle, pass);
    } catch (const std::out_of_range& e) {
        if (std::string_view(e.what()) != "invalid vector subscript") std::abort();
        faulted = true;
    }
    try {
        queue_cpu_triangle(workers, threaded_context, triangle, pass);
        draw_queued_triangles(workers, threaded);
        if (faulted) std::abort();
    } catch (const std::out_of_range& e) {
        if (std::string_view(e.what()) != "invalid vector subscript" || !faulted) std::abort();
    }
    for (const std::uint32_t word : buffers.color) {
        if (word >> 24 != 0xFF) std::abort();
    }
    if (threaded.color != buffers.color ||
        std::memcmp(threaded.depth.data(), buffers.depth.data(), buffers.depth.size() * sizeof(float)) != 0) {
        std::abort();
    }
    return 0;
}
