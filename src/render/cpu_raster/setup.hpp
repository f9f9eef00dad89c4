#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "render/cpu_raster/transform.hpp"

// A projected vertex: screen position, then 1/z and every attribute divided
// by z, so that all of them interpolate linearly across the screen.
struct ScreenVertex {
    float x = 0, y = 0;
    float inv_z = 0;
    float u = 0, v = 0;
    float r = 0, g = 0, b = 0, a = 0;
};

// Focal lengths are relative to a view 384 units high.
inline float projection_scale(std::int32_t height, float focal) {
    return static_cast<float>(height) / 384.0f * focal;
}

inline ScreenVertex project_vertex(const ViewVertex& p, float scale, std::int32_t width,
                                   std::int32_t height) {
    const float inv_z = 1.0f / p.z;
    return {static_cast<float>(width) * 0.5f + scale * p.x / p.z,
            static_cast<float>(height) * 0.5f - scale * p.y / p.z,
            inv_z,
            p.u * inv_z,
            p.v * inv_z,
            p.r * inv_z,
            p.g * inv_z,
            p.b * inv_z,
            p.a * inv_z};
}

inline bool is_finite(const ScreenVertex& s) {
    return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.inv_z) && std::isfinite(s.u) &&
           std::isfinite(s.v) && std::isfinite(s.r) && std::isfinite(s.g) && std::isfinite(s.b) &&
           std::isfinite(s.a);
}

// The interpolated values, in this order: 1/z, u/z, v/z, r/z, g/z, b/z, a/z.
enum Attribute { attr_inv_z, attr_u, attr_v, attr_r, attr_g, attr_b, attr_a, attribute_count };
using Attributes = std::array<float, attribute_count>;

// One weight's sign along a row: with dx, dy the pixel centre's offset from
// P, the weight is >= 0 where dx >= (or <=) alpha + beta * dy.
struct EdgeBound {
    int side = 0;  // +1: dx at least the bound, -1: at most, 0: the weight does not change along a row
    double alpha = 0;
    double beta = 0;
    double flat = 0;  // side 0: the row is covered where flat + beta * dy >= 0
};

// Everything a triangle needs before its pixels: the clipped bounding box,
// the bounds of the barycentric weights and the attributes' planes.
struct TriangleSetup {
    std::int32_t min_x = 0, max_x = -1, min_y = 0, max_y = -1;
    float x0 = 0, y0 = 0;  // the first vertex, P
    float area = 0;
    std::array<EdgeBound, 3> edges{};
    // The planes in double, so that a row's first value is exact to float
    // precision however far P lies from it.
    std::array<double, attribute_count> base{};    // at P
    std::array<double, attribute_count> step_x{};  // change from one pixel to the next along a row
    std::array<double, attribute_count> step_y{};  // change from one row to the next
};

// False when nothing can be drawn: a degenerate (|area| < 0.01) or
// non-finite triangle, or an empty box.
bool setup_triangle(const ScreenVertex& p, const ScreenVertex& q, const ScreenVertex& r, std::int32_t width,
                    std::int32_t height, TriangleSetup& setup);

// The attributes at the centre of pixel (x, y), from the planes.
inline Attributes attributes_at(const TriangleSetup& s, std::int32_t x, std::int32_t y) {
    const double dx = static_cast<double>(x) + 0.5 - s.x0;
    const double dy = static_cast<double>(y) + 0.5 - s.y0;
    Attributes a;
    for (int i = 0; i < attribute_count; ++i)
        a[i] = static_cast<float>(s.base[i] + dx * s.step_x[i] + dy * s.step_y[i]);
    return a;
}

// The per-pixel steps along a row, in float for the inner loop.
inline Attributes row_steps(const TriangleSetup& s) {
    Attributes a;
    for (int i = 0; i < attribute_count; ++i) a[i] = static_cast<float>(s.step_x[i]);
    return a;
}

// The pixels of row y whose centres every weight reaches with 0 or more
// (edges inclusive), inside the box; false when there are none.
bool row_span(const TriangleSetup& setup, std::int32_t y, std::int32_t& first, std::int32_t& last);
