#pragma once

#include <array>
#include <cstdint>

#include "field/room.hpp"
#include "render/cpu_raster/buffers.hpp"
#include "render/cpu_raster/raster.hpp"
#include "render/cpu_raster/transform.hpp"
#include "render/field_camera.hpp"

// What draw_cpu_triangle reads: one frame's view, the near depth of the
// triangles being drawn (the camera's, or the part groups' own), the target
// buffers, the camera (focal length and far depth) and the room being drawn
// (its textures and fog).
struct CpuDrawContext {
    ViewTransform view;
    float near = 0;
    CpuBuffers& buffers;
    FieldCamera camera;
    const field::Room& room;
};

// Transforms, clips against the near depth, fans, projects and rasterises one
// triangle. Triangles are drawn in the caller's order, so blending follows it.
// A fan triangle with any non-finite projected value is dropped. A texture
// index past the room's list raises the standard out-of-range error.
void draw_cpu_triangle(const CpuDrawContext& context, const field::Triangle& triangle, std::uint32_t pass);

// Everything of draw_cpu_triangle before the pixels: the fan triangles left to
// draw (0 to 2) set up in jobs[0] and jobs[1], in drawing order. Raises what
// draw_cpu_triangle raises.
int prepare_cpu_triangle(const CpuDrawContext& context, const field::Triangle& triangle, std::uint32_t pass,
                         RasterJob* jobs);

// The pass word of a triangle group: its four pass bytes as one
// little-endian word.
std::uint32_t pass_word(const field::MaterialPass& pass);
