#include <fmt/format.h>

#include <cstdio>
#include <exception>

#include "platform/errors.hpp"
#include "render/cpu_raster/blending.hpp"
#include "render/cpu_raster/draw_triangle.hpp"
#include "render/cpu_raster/workers.hpp"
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

// Outside cinemas the parts are clipped at their own near depth; a cinema's
// parts hang in its palette like every other boned vertex of it, and its near
// cuts them all alike.
float parts_near(const FieldCamera& camera, bool cinema) {
    return cinema ? camera.near : part_near;
}

// How a part's node shades it this frame: a part whose alpha is not above 0
// is not drawn. In a cinema the per-bone lists of its palette entry shade it
// instead (the rasteriser's cinema path), so the node adds nothing.
struct PartShade {
    float alpha = 1.0f;
    float scroll = 0.0f;
};

PartShade part_shade(const field::FieldNode& node, std::int32_t frame_counter, bool cinema) {
    if (cinema) return {};
    const float scroll =
        node.uv_scroll != 0 ? part_scroll * static_cast<float>(std::int64_t{frame_counter} + 1) : 0.0f;
    return {node_alpha(node, frame_counter), scroll};
}

// One vertex of a part as the rasteriser takes it: posed here by the node's
// matrix outside cinemas; in a cinema given the node's palette entry as its
// bone, for the cinema path to pose and shade.
void shape_part_vertex(field::Vertex& v, const field::TriangleGroup& group, const platform::Matrix4& pose,
                       const PartShade& shade, bool cinema) {
    if (cinema) {
        v.bone = static_cast<std::uint16_t>(group.node + 1);
    } else {
        move_vertex(v, pose);
    }
    if (group.pass.vertex_colors == 0) {
        v.r = v.g = v.b = 225;
    } else {
        v.v += shade.scroll;
        v.alpha = static_cast<std::uint8_t>(to_channel(static_cast<float>(v.alpha) * shade.alpha + 0.5f));
    }
}

// The frame's triangles in drawing order: world, the figures' parts, effects.
void queue_field(CpuRasterWorkers& workers, CpuBuffers& buffers, const field::Room& room,
                 const FieldCamera& camera, std::span<const platform::Matrix4> palette,
                 std::int32_t frame_counter, bool cinema) {
    const ViewTransform view = make_view_transform(camera, room, cinema, palette);
    const CpuDrawContext world{view, camera.near, buffers, camera, room};
    field::Triangle scratch;
    for (const field::Triangle& t : room.world)
        queue_cpu_triangle(workers, world, skinned(t, palette, cinema, scratch), 0);

    const CpuDrawContext parts{view, parts_near(camera, cinema), buffers, camera, room};
    for (const field::TriangleGroup& group : room.part_groups) {
        const field::FieldNode& node = platform::checked_at(room.nodes, group.node);
        const PartShade shade = part_shade(node, frame_counter, cinema);
        if (!(shade.alpha > 0)) continue;
        const platform::Matrix4& pose = palette_entry(palette, group.node);
        const std::uint32_t pass = pass_word(group.pass);
        for (const field::Triangle& t : group.triangles) {
            scratch = t;
            for (field::Vertex& v : scratch.v) shape_part_vertex(v, group, pose, shade, cinema);
            queue_cpu_triangle(workers, parts, scratch, pass);
        }
    }

    for (const field::TriangleGroup& group : room.effect_groups) {
        const std::uint32_t pass = pass_word(group.pass);
        for (const field::Triangle& t : group.triangles)
            queue_cpu_triangle(workers, world, skinned(t, palette, cinema, scratch), pass);
    }
}

}  // namespace

void draw_cpu_field(FrameRenderer& r, const field::Room& room, const FieldCamera& camera,
                    std::span<const platform::Matrix4> palette, std::int32_t frame_counter, bool cinema) {
    clear_cpu_buffers(r.cpu, room.clear_color);
    try {
        queue_field(r.cpu_workers, r.cpu, room, camera, palette, frame_counter, cinema);
    } catch (...) {
        // Nothing of an abandoned frame may be left for the next one.
        discard_queued_triangles(r.cpu_workers);
        throw;
    }
    draw_queued_triangles(r.cpu_workers, r.cpu);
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
