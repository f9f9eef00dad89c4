#pragma once

// Pictures of the two field backends and the rule they are compared by.
// Header only: the test kit's library does not link the game's, and the
// programs that include this do.

#include <SDL.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "platform/sdl_handles.hpp"
#include "render/cpu_raster/clip.hpp"
#include "render/cpu_raster/setup.hpp"
#include "render/cpu_raster/transform.hpp"
#include "render/frame_renderer.hpp"
#include "support/field_scenes.hpp"

namespace test_support {

// The field raster of either backend as W * H colour words in image order
// (rows from the top, red in the low byte): the CPU's buffer as it stands,
// or the graphics card's target read back through SDL.
inline std::vector<std::uint32_t> read_field_raster(FrameRenderer& renderer, SDL_Renderer* sdl) {
    if (!renderer.gpu) return renderer.cpu.color;
    std::vector<std::uint32_t> words(static_cast<std::size_t>(renderer.raster_width) *
                                     static_cast<std::size_t>(renderer.raster_height));
    SDL_Texture* previous = SDL_GetRenderTarget(sdl);
    platform::check_sdl(SDL_SetRenderTarget(sdl, renderer.field_texture.get()));
    const int read =
        SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_ABGR8888, words.data(), renderer.raster_width * 4);
    platform::check_sdl(SDL_SetRenderTarget(sdl, previous));
    platform::check_sdl(read);
    return words;
}

// Calls draw(triangle, near) for every triangle of the scene's frame as the
// CPU backend draws it: world (skinned outside cinemas), the parts posed by
// their node's matrix (outside cinemas the shown ones at near 0.3, in a
// cinema frame all at the camera's near), then the effect groups.
template <typename Draw>
void scene_triangles(const FieldScene& s, Draw&& draw) {
    const auto posed = [&](field::Triangle t, const platform::Matrix4* pose) {
        for (field::Vertex& v : t.v) {
            const platform::Matrix4* m = pose;
            if (m == nullptr && !s.cinema && v.bone != 0) m = &platform::checked_at(s.palette, v.bone - 1u);
            if (m == nullptr) continue;
            const platform::Vector3 p = platform::transform_point({v.x, v.y, v.z}, *m);
            v.x = p.x;
            v.y = p.y;
            v.z = p.z;
            v.bone = 0;
        }
        return t;
    };
    for (const field::Triangle& t : s.room.world) draw(posed(t, nullptr), s.camera.near);
    for (const field::TriangleGroup& g : s.room.part_groups) {
        const field::FieldNode& node = s.room.nodes.at(g.node);
        const bool hidden =
            !s.cinema && !node.frame_keys.empty() && !(node.frame_keys.at(s.frame_counter % 60).alpha > 0);
        if (hidden) continue;
        for (const field::Triangle& t : g.triangles)
            draw(posed(t, &s.palette.at(g.node)), s.cinema ? s.camera.near : 0.3f);
    }
    for (const field::TriangleGroup& g : s.room.effect_groups) {
        for (const field::Triangle& t : g.triangles) draw(posed(t, nullptr), s.camera.near);
    }
}

// Pixels within one pixel of any projected edge of the frame (the edges of
// every near-clipped polygon and its fan diagonals): a 3 x 3 dilation of the
// pixels the edges pass through.
inline std::vector<std::uint8_t> edge_mask(const FieldScene& s, std::int32_t width, std::int32_t height) {
    std::vector<std::uint8_t> through(static_cast<std::size_t>(width) * height, 0);
    const auto mark = [&](float x, float y) {
        const auto px = static_cast<std::int32_t>(std::floor(x));
        const auto py = static_cast<std::int32_t>(std::floor(y));
        if (px >= 0 && py >= 0 && px < width && py < height)
            through[static_cast<std::size_t>(py) * width + px] = 1;
    };
    const auto segment = [&](ScreenVertex a, ScreenVertex b) {
        // Only the part inside the raster (with a margin) is walked.
        float t0 = 0, t1 = 1;
        const float dx = b.x - a.x, dy = b.y - a.y;
        const std::array<float, 4> p = {-dx, dx, -dy, dy};
        const std::array<float, 4> q = {a.x + 2, width + 2 - a.x, a.y + 2, height + 2 - a.y};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (q[i] < 0) return;
                continue;
            }
            const float r = q[i] / p[i];
            if (p[i] < 0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
        }
        if (t0 > t1) return;
        const float length = std::hypot(dx, dy) * (t1 - t0);
        const int steps = static_cast<int>(std::min(length * 4.0f, 1.0e6f)) + 1;
        for (int i = 0; i <= steps; ++i) {
            const float t = t0 + (t1 - t0) * static_cast<float>(i) / static_cast<float>(steps);
            mark(a.x + dx * t, a.y + dy * t);
        }
    };
    const ViewTransform view = make_view_transform(s.camera, s.room, s.cinema, s.palette);
    const float scale = projection_scale(height, s.camera.focal);
    scene_triangles(s, [&](const field::Triangle& t, float near) {
        const std::array<ViewVertex, 3> v = {transform_vertex(view, t.v[0]), transform_vertex(view, t.v[1]),
                                             transform_vertex(view, t.v[2])};
        const ClippedPolygon polygon = clip_to_near(v, near);
        std::array<ScreenVertex, 4> screen{};
        for (int i = 0; i < polygon.count; ++i)
            screen[i] = project_vertex(polygon.vertices[i], scale, width, height);
        for (int i = 0; i < polygon.count; ++i) {
            segment(screen[i], screen[(i + 1) % polygon.count]);
            if (i >= 2) segment(screen[0], screen[i]);
        }
    });
    std::vector<std::uint8_t> mask(through.size(), 0);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            if (!through[static_cast<std::size_t>(y) * width + x]) continue;
            for (std::int32_t my = std::max(0, y - 1); my <= std::min(height - 1, y + 1); ++my) {
                for (std::int32_t mx = std::max(0, x - 1); mx <= std::min(width - 1, x + 1); ++mx)
                    mask[static_cast<std::size_t>(my) * width + mx] = 1;
            }
        }
    }
    return mask;
}

inline int channel_difference(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF));
        worst = std::max(worst, d);
    }
    return worst;
}

struct PictureComparison {
    std::size_t covered = 0;         // pixels either picture drew on
    std::size_t outside_differ = 0;  // off the edges, beyond the tolerance
    std::size_t edge_differ = 0;     // on the edges, beyond the tolerance
    int worst_outside = 0;
    bool agree = false;
    // Off the edges every pixel agrees; on them fewer than 0.5% of the
    // covered pixels differ.
};

inline PictureComparison compare_pictures(const std::vector<std::uint32_t>& cpu,
                                          const std::vector<std::uint32_t>& gpu,
                                          const std::vector<std::uint8_t>& edges, std::uint32_t clear,
                                          int tolerance) {
    PictureComparison c;
    for (std::size_t i = 0; i < cpu.size() && i < gpu.size(); ++i) {
        if (cpu[i] != clear || gpu[i] != clear) ++c.covered;
        const int d = channel_difference(cpu[i], gpu[i]);
        if (d <= tolerance) continue;
        if (edges[i]) {
            ++c.edge_differ;
        } else {
            ++c.outside_differ;
            c.worst_outside = std::max(c.worst_outside, d);
        }
    }
    c.agree = cpu.size() == gpu.size() && c.outside_differ == 0 &&
              static_cast<double>(c.edge_differ) < 0.005 * static_cast<double>(c.covered);
    return c;
}

// Saves colour words as a BMP; what the failure of a comparison leaves to look at.
inline void save_picture(const std::vector<std::uint32_t>& words, std::int32_t width, std::int32_t height,
                         const std::string& path) {
    std::vector<std::uint32_t> copy = words;
    const platform::SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(
        copy.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ABGR8888));
    if (surface) SDL_SaveBMP(surface.get(), path.c_str());
}

// Both pictures and their difference (white where they differ beyond the
// tolerance, grey on the edge mask), as <prefix>-cpu.bmp, -gl.bmp, -diff.bmp.
inline void save_comparison(const std::vector<std::uint32_t>& cpu, const std::vector<std::uint32_t>& gpu,
                            const std::vector<std::uint8_t>& edges, int tolerance, std::int32_t width,
                            std::int32_t height, const std::string& prefix) {
    std::vector<std::uint32_t> difference(cpu.size(), 0xFF000000u);
    for (std::size_t i = 0; i < cpu.size() && i < gpu.size(); ++i) {
        if (channel_difference(cpu[i], gpu[i]) > tolerance)
            difference[i] = 0xFFFFFFFFu;
        else if (edges[i])
            difference[i] = 0xFF404040u;
    }
    save_picture(cpu, width, height, prefix + "-cpu.bmp");
    save_picture(gpu, width, height, prefix + "-gl.bmp");
    save_picture(difference, width, height, prefix + "-diff.bmp");
}

}  // namespace test_support
