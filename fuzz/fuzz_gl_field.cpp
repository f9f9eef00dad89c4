// Rooms built from the fuzz bytes, uploaded and drawn by the OpenGL field
// renderer on SDL's "opengl" renderer (offscreen video, Mesa's software GL):
// textures of any size up to past GL's limit, 0 x N and short ones, texture
// indexes past the list, up to 1,100 nodes and bones, raw float bits in
// vertices and camera (NaN, infinities), any pass bytes, part groups of any
// node, per-bone lists, frame keys and palettes of 0 to 1,025 matrices. Each
// input draws or raises a standard exception, and leaves no GL error pending
// for SDL. The only errors allowed are the renderer's own checks of its
// input.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "field_fuzz.hpp"
#include "fuzz_input.hpp"
#include "fuzz_seeds.hpp"
#include "render/gpu_renderer.hpp"
#include "settings/launcher_settings.hpp"
#include "support/byte_writer.hpp"
#include "support/gl_target.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define OSTRANE_LSAN 1
#endif
#endif

namespace {

using fuzz_input::Input;

Atlas texture(Input& in) {
    const std::uint8_t shape = in.take<std::uint8_t>();
    Atlas atlas;
    // Wide textures are one row high, which keeps every one of them small
    // while it can still pass GL's largest size.
    atlas.width = in.take<std::uint16_t>() % 20000u;
    atlas.height = atlas.width > 64 ? 1u : in.take<std::uint8_t>() % 65u;
    std::size_t bytes = std::size_t{atlas.width} * atlas.height * 4;
    if (shape & 1) bytes = bytes > 0 ? bytes - 1 : 0;
    atlas.pixels.assign(bytes, in.take<std::uint8_t>());
    return atlas;
}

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
    v.bone = in.take<std::uint16_t>() % 1100u;
    for (std::int8_t& n : v.normal) n = in.take<std::int8_t>();
    return v;
}

std::vector<field::Triangle> triangles(Input& in, std::size_t most) {
    std::vector<field::Triangle> out(in.take<std::uint8_t>() % (most + 1));
    for (field::Triangle& t : out) {
        for (field::Vertex& v : t.v) v = vertex(in);
        t.texture = in.take<std::uint8_t>() % 6u;
    }
    return out;
}

field::TriangleGroup group(Input& in, std::size_t nodes) {
    field::TriangleGroup g;
    g.node = static_cast<std::uint32_t>(in.take<std::uint16_t>() % (nodes + 2));
    g.pass = {in.take<std::uint8_t>(), in.take<std::uint8_t>(), in.take<std::uint8_t>(),
              in.take<std::uint8_t>()};
    g.triangles = triangles(in, 3);
    return g;
}

field::Room room(Input& in, std::uint32_t id) {
    field::Room r;
    r.room_id = id;
    r.variant = in.take<std::int32_t>();
    r.fog_start = in.take<float>();
    r.fog_end = in.take<float>();
    r.fog_color = {in.take<std::uint8_t>(), in.take<std::uint8_t>(), in.take<std::uint8_t>()};
    r.clear_color = {in.take<std::uint8_t>(), in.take<std::uint8_t>(), in.take<std::uint8_t>()};
    for (field::Light& light : r.lights) {
        light.color = {in.take<float>(), in.take<float>(), in.take<float>()};
        light.direction = {in.take<float>(), in.take<float>(), in.take<float>()};
    }
    const std::uint8_t texture_count = in.take<std::uint8_t>() % 5u;
    for (std::uint8_t i = 0; i < texture_count; ++i) r.textures.push_back(texture(in));
    r.nodes.resize(in.take<std::uint16_t>() % 1100u);
    const std::uint8_t keyed = in.take<std::uint8_t>();
    for (std::size_t i = 0; i < r.nodes.size() && i < 8; ++i) {
        r.nodes[i].uv_scroll = keyed & (1u << i) ? 1 : 0;
        const std::uint8_t keys = in.take<std::uint8_t>() % 61u;
        r.nodes[i].frame_keys.assign(keys, field::FrameKey{0, 0, 0, in.take<float>()});
    }
    r.world = triangles(in, 12);
    const std::uint8_t groups = in.take<std::uint8_t>();
    for (int i = 0; i < (groups & 3); ++i) r.part_groups.push_back(group(in, r.nodes.size()));
    for (int i = 0; i < (groups >> 2 & 3); ++i) r.effect_groups.push_back(group(in, r.nodes.size()));
    if (groups & 0x10) r.scene_alpha.assign(in.take<std::uint16_t>() % 1030u, in.take<float>());
    if (groups & 0x20) r.scene_frame.assign(in.take<std::uint16_t>() % 1030u, in.take<std::uint32_t>());
    return r;
}

#ifdef OSTRANE_LSAN
struct DriverCalls {
    DriverCalls() { __lsan_disable(); }
    ~DriverCalls() { __lsan_enable(); }
    DriverCalls(const DriverCalls&) = delete;
    DriverCalls& operator=(const DriverCalls&) = delete;
};
#endif

struct Renderer {
    std::optional<test_support::OpenGlTarget> gl;
    platform::TexturePtr target;
    GpuRendererPtr gpu;
};

// One renderer for the whole run: making a GL context per input would
// spend the run on start-up.
Renderer* renderer() {
    static Renderer* made = [] {
        static Renderer r;
        // The "GPU area" lines of every upload are of no interest here.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
#ifdef OSTRANE_LSAN
        // The GL driver keeps what it allocates at start-up until exit.
        __lsan_disable();
#endif
        std::string why;
        r.gl = test_support::make_opengl_target(why);
        if (r.gl) {
            r.target.reset(SDL_CreateTexture(r.gl->renderer.get(), SDL_PIXELFORMAT_ABGR8888,
                                             SDL_TEXTUREACCESS_TARGET, 64, 36));
            g_launcher_settings.msaa_samples = 1;
            try {
                r.gpu = make_gpu_renderer(r.gl->renderer.get(), r.target.get());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "no OpenGL field renderer: %s\n", e.what());
            }
        } else {
            std::fprintf(stderr, "no OpenGL: %s\n", why.c_str());
        }
#ifdef OSTRANE_LSAN
        __lsan_enable();
#endif
        if (!r.gpu && std::getenv("OSTRANE_REQUIRE_GL") != nullptr) std::abort();
        return &r;
    }();
    return made;
}

// A seed in the input's own order: a room of one textured world triangle in
// front of the camera, `nodes` nodes, and the part and effect groups that
// `groups` counts, each one triangle of node 0.
std::vector<std::uint8_t> seed(std::uint8_t flags, std::uint16_t palette, std::uint16_t nodes,
                               std::uint8_t groups) {
    test_support::ByteWriter w;
    w.u8(flags).u16(palette).i32(5).f32(2).f32(40).u8(40).u8(50).u8(60).u8(0).u8(0).u8(0);
    for (int light = 0; light < 3; ++light) w.f32(0.2f).f32(0.3f).f32(0.4f).f32(0).f32(-1).f32(0);
    w.u8(1).u8(0).u16(4).u8(4).u8(0xC0);  // one 4 x 4 texture
    w.u16(nodes).u8(0x01);
    for (std::uint16_t i = 0; i < nodes && i < 8; ++i) w.u8(i == 1 ? 60 : 0).f32(0.5f);
    const float corners[3][3] = {{-1, 1, -5}, {1, 1, -5}, {0, -1, -5}};
    w.u8(1);
    for (const auto& c : corners) {
        w.f32(c[0]).f32(c[1]).f32(c[2]).f32(0.25f).f32(0.75f).u8(200).u8(100).u8(50).u8(255).u16(0);
        w.u8(0).u8(127).u8(0).u8(0);
    }
    w.u8(0);
    w.u8(groups);
    // One part group of node 0 with one triangle, then one effect group.
    for (int g = 0; g < (groups & 3) + (groups >> 2 & 3); ++g) {
        w.u16(0).u8(1).u8(static_cast<std::uint8_t>(g)).u8(0).u8(0).u8(1);
        for (const auto& c : corners) {
            w.f32(c[0]).f32(c[1]).f32(0).f32(0).f32(0).u8(255).u8(255).u8(255).u8(128).u16(1);
            w.u8(0).u8(0).u8(127).u8(0);
        }
        w.u8(0);
    }
    if (palette > 0) w.f32(0).f32(0).f32(0);  // the first matrix's shift
    w.f32(0).f32(0).f32(0).f32(0).f32(0).f32(280).f32(0.3f).f32(100).i32(3);
    return w.take();
}

fuzz_seeds::Seeds seeds() {
    return {seed(0, 4, 2, 0x05), seed(1, 4, 0, 0x04), seed(0, 1025, 1025, 0x01)};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Renderer* r = renderer();
    if (!r->gpu) return 0;
    static std::uint32_t next_room = 0;
    Input in{data, size};
    const std::uint8_t flags = in.take<std::uint8_t>();
    const std::uint16_t palette_size = in.take<std::uint16_t>() % 1030u;
    const field::Room drawn = room(in, ++next_room);
    std::vector<platform::Matrix4> palette(palette_size, platform::identity_matrix());
    if (!palette.empty()) palette[0].m[3] = {in.take<float>(), in.take<float>(), in.take<float>(), 1.0f};
    FieldCamera camera;
    camera.eye = {in.take<float>(), in.take<float>(), in.take<float>()};
    camera.yaw = in.take<float>();
    camera.pitch = in.take<float>();
    camera.focal = in.take<float>();
    camera.near = in.take<float>();
    camera.far = in.take<float>();
    const std::int32_t frame = in.take<std::int32_t>();
#ifdef OSTRANE_LSAN
    // llvmpipe keeps compiled shader variants in memory the leak checker
    // cannot scan; what they own would read as leaked.
    const DriverCalls driver;
#endif
    try {
        draw_room(*r->gpu, r->gl->renderer.get(), drawn, camera, palette, frame, (flags & 1) != 0);
    } catch (const std::exception& e) {
        // A GL error of ours ("Record room draws failed", say) is a fault.
        const std::string_view message = e.what();
        if (!field_fuzz::expected_error(
                message, {"Unknown suit bone", "Too many field bones", "Too many scene materials",
                          "Too many field materials", "Upload field texture failed (0x501)"})) {
            std::fprintf(stderr, "unexpected: %s\n", e.what());
            std::abort();
        }
    }
    if (r->gpu->gl.GetError() != GL_NO_ERROR) std::abort();
    // The driver frees some of what a draw used only once the draw is done,
    // which may be after the input has returned. Waiting for it here keeps
    // those frees inside the input: one that ends with more allocations than
    // frees is run a second time for the leak check, which cost more than the
    // draw itself.
    wait_for_gpu(*r->gpu);
    return 0;
}
