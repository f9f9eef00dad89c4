/*
 * Turns one room triangle into at most two raster jobs and draws them. prepare_cpu_triangle moves
 * the vertices to view space, clips them against the near depth, splits what is left into fan
 * triangles, projects each and lets prepare_raster set it up. draw_cpu_triangle then fills every
 * row of each job in order on the calling thread. pass_word builds the word that the raster
 * decodes.
 */
#include "render/cpu_raster/draw_triangle.hpp"

#include <algorithm>

#include "platform/errors.hpp"
#include "render/cpu_raster/clip.hpp"
#include "render/cpu_raster/setup.hpp"

int prepare_cpu_triangle(const CpuDrawContext& context, const field::Triangle& triangle, std::uint32_t pass,
                         RasterJob* jobs) {
    const std::array<ViewVertex, 3> view = {transform_vertex(context.view, triangle.v[0]),
                                            transform_vertex(context.view, triangle.v[1]),
                                            transform_vertex(context.view, triangle.v[2])};
    // When every vertex is nearer than the near depth, the triangle is dropped before clipping and
    // before its texture index is checked.
    if (context.near > std::max({view[0].z, view[1].z, view[2].z})) return 0;
    const ClippedPolygon polygon = clip_to_near(view, context.near);
    if (polygon.count < 3) return 0;

    const Atlas& texture = platform::checked_at(context.room.textures, triangle.texture);
    const CpuBuffers& buffers = context.buffers;
    const float scale = projection_scale(buffers.height, context.camera.focal);
    int count = 0;
    // Three clipped vertices give one fan triangle (i = 2) and four give two (i = 2, 3), which
    // fits the two job slots.
    for (int i = 2; i < polygon.count; ++i) {
        const std::array<ViewVertex, 3> fan = fan_triangle(polygon, i);
        const std::array<ScreenVertex, 3> screen = {
            project_vertex(fan[0], scale, buffers.width, buffers.height),
            project_vertex(fan[1], scale, buffers.width, buffers.height),
            project_vertex(fan[2], scale, buffers.width, buffers.height)};
        // A vertex at depth 0 (a near depth of 0, or a palette with w = 0)
        // or beyond float range projects to no place on the screen.
        if (!is_finite(screen[0]) || !is_finite(screen[1]) || !is_finite(screen[2])) continue;
        if (prepare_raster(buffers, screen[0], screen[1], screen[2], texture, context.camera.far, pass,
                           context.room, jobs[count])) {
            // Only jobs with something to draw are counted, so jobs[0 .. count - 1] are all
            // usable.
            ++count;
        }
    }
    return count;
}

void draw_cpu_triangle(const CpuDrawContext& context, const field::Triangle& triangle, std::uint32_t pass) {
    std::array<RasterJob, 2> jobs;
    const int count = prepare_cpu_triangle(context, triangle, pass, jobs.data());
    for (int i = 0; i < count; ++i)
        raster_rows(context.buffers, jobs[i], jobs[i].setup.min_y, jobs[i].setup.max_y);
}

std::uint32_t pass_word(const field::MaterialPass& pass) {
    // Example: alpha 1 and additive 1 give 0x00010100, which pass_kind reads as additive.
    return std::uint32_t{pass.vertex_colors} | std::uint32_t{pass.alpha} << 8 |
           std::uint32_t{pass.additive} << 16 | std::uint32_t{pass.no_depth_write} << 24;
}
