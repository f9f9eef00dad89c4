// One field triangle through the CPU rasteriser into a small raster, with
// every input taken from the fuzz bytes: positions, coordinates and depths as
// raw float bits (NaN, infinities, 1e30 and the like), the camera, the fog,
// the pass word, a two-entry palette whose w the input sets, and a texture
// index into a list holding a 1 x 1, a 0 x 4, a 4 x 0, a short and a 3 x 2
// texture. The only error allowed is the out-of-range one; the buffers are
// exactly the raster's size, so any write outside them is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "render/cpu_raster/draw_triangle.hpp"

namespace {

struct Input {
    const std::uint8_t* data;
    std::size_t size;

    template <typename T>
    T take() {
        T value{};
        const std::size_t n = std::min(size, sizeof(T));
        std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }
};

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

}  // namespace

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
    try {
        draw_cpu_triangle(context, triangle, pass);
    } catch (const std::out_of_range& e) {
        if (std::string_view(e.what()) != "invalid vector subscript") std::abort();
    }
    for (const std::uint32_t word : buffers.color) {
        if (word >> 24 != 0xFF) std::abort();
    }
    return 0;
}
