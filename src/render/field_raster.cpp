#include <fmt/format.h>

#include <cstdio>
#include <exception>

#include "platform/errors.hpp"
#include "render/cpu_raster/blending.hpp"
#include "render/cpu_raster/draw_triangle.hpp"
#include "render/frame_renderer.hpp"

namespace {

// The near depth of the figures' parts, whatever the camera's.
constexpr float part_near = 0.3f;
// How far a scrolling part's texture moves a frame.
constexpr float part_scroll = -0.016383333f;

const platform::Matrix4& palette_entry(std::span<const platform::Matrix4> palette, std::size_t index) {
    if (index >= palette.size()) platform::throw_vector_subscript();
    return palette[index];
}

void move_vertex(field::Vertex& v, const platform::Matrix4& m) {
    const platform::Vector3 p = platform::transform_point({v.x, v.y, v.z}, m);
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    // Posed: what remains is the view.
    v.bone = 0;
}

// A world or effect triangle with every boned vertex moved by its palette
// matrix; a cinema's palette already holds its camera, so there the
// rasteriser's own cinema path does it.
const field::Triangle& skinned(const field::Triangle& t, std::span<const platform::Matrix4> palette,
                               bool cinema, field::Triangle& scratch) {
    if (cinema || (t.v[0].bone == 0 && t.v[1].bone == 0 && t.v[2].bone == 0)) return t;
    scratch = t;
    for (field::Vertex& v : scratch.v) {
        if (v.bone != 0) move_vertex(v, palette_entry(palette, v.bone - 1u));
    }
    return scratch;
}

float node_alpha(const field::FieldNode& node, std::int32_t frame_counter) {
    if (node.frame_keys.empty()) return 1.0f;
    const std::int32_t frame = ((frame_counter % 60) + 60) % 60;
    return platform::checked_at(node.frame_keys, static_cast<std::size_t>(frame)).alpha;
}

}  // namespace

void draw_cpu_field(FrameRenderer& r, const field::Room& room, const FieldCamera& camera,
                    std::span<const platform::Matrix4> palette, std::int32_t frame_counter, bool cinema) {
    clear_cpu_buffers(r.cpu, room.clear_color);
    const ViewTransform view = make_view_transform(camera, room, cinema, palette);
    const CpuDrawContext world{view, camera.near, r.cpu, camera, room};
    field::Triangle scratch;
    for (const field::Triangle& t : room.world)
        draw_cpu_triangle(world, skinned(t, palette, cinema, scratch), 0);

    const CpuDrawContext parts{view, part_near, r.cpu, camera, room};
    for (const field::TriangleGroup& group : room.part_groups) {
        const field::FieldNode& node = platform::checked_at(room.nodes, group.node);
        const float alpha = node_alpha(node, frame_counter);
        if (!(alpha > 0)) continue;
        const platform::Matrix4& pose = palette_entry(palette, group.node);
        const std::uint32_t pass = pass_word(group.pass);
        const float scroll =
            node.uv_scroll != 0 ? part_scroll * static_cast<float>(std::int64_t{frame_counter} + 1) : 0.0f;
        for (const field::Triangle& t : group.triangles) {
            scratch = t;
            for (field::Vertex& v : scratch.v) {
                move_vertex(v, pose);
                if (group.pass.vertex_colors == 0) {
                    v.r = v.g = v.b = 225;
                } else {
                    v.v += scroll;
                    v.alpha =
                        static_cast<std::uint8_t>(to_channel(static_cast<float>(v.alpha) * alpha + 0.5f));
                }
            }
            draw_cpu_triangle(parts, scratch, pass);
        }
    }

    for (const field::TriangleGroup& group : room.effect_groups) {
        const std::uint32_t pass = pass_word(group.pass);
        for (const field::Triangle& t : group.triangles)
            draw_cpu_triangle(world, skinned(t, palette, cinema, scratch), pass);
    }
}

void draw_field_raster(FrameRenderer& renderer, SDL_Renderer* sdl, const field::Room& room,
                       const FieldCamera& camera, std::span<const platform::Matrix4> palette,
                       std::int32_t frame_counter, bool cinema) {
    if (renderer.gpu) {
        try {
            renderer.gpu_backend.draw(*renderer.gpu, sdl, room, camera, palette, frame_counter, cinema);
            return;
        } catch (const std::exception& e) {
            fmt::print(stderr, "GPU field draw failed: {}\n", e.what());
            use_cpu_backend(renderer, sdl);
        }
    }
    draw_cpu_field(renderer, room, camera, palette, frame_counter, cinema);
    platform::check_sdl(SDL_UpdateTexture(renderer.field_texture.get(), nullptr, renderer.cpu.color.data(),
                                          renderer.cpu.width * 4));
}
