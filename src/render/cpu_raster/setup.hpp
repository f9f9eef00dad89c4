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

// Everything a triangle needs before its pixels: the clipped bounding box,
// the terms of the barycentric weights and the attributes' planes.
struct TriangleSetup {
    std::int32_t min_x = 0, max_x = -1, min_y = 0, max_y = -1;
    float x0 = 0, y0 = 0;    // the first vertex, P
    float e1x = 0, e1y = 0;  // Q - P
    float e2x = 0, e2y = 0;  // R - P
    float area = 0;
    Attributes base{};  // at P
    Attributes to_q{};  // Q's value minus P's
    Attributes to_r{};  // R's value minus P's
    Attributes step{};  // change from one pixel to the next along a row
};

// False when nothing can be drawn: a degenerate (|area| < 0.01) or
// non-finite triangle, or an empty box.
bool setup_triangle(const ScreenVertex& p, const ScreenVertex& q, const ScreenVertex& r, std::int32_t width,
                    std::int32_t height, TriangleSetup& setup);

// The weights of Q and R at a pixel centre; P's is 1 minus both.
struct Weights {
    float q = 0;
    float r = 0;
};

inline Weights pixel_weights(const TriangleSetup& s, float px, float py) {
    const float dx = px - s.x0;
    const float dy = py - s.y0;
    return {(dx * s.e2y - dy * s.e2x) / s.area, (dy * s.e1x - dx * s.e1y) / s.area};
}

inline bool covers(Weights w) {
    return w.q >= 0 && w.r >= 0 && 1.0f - w.q - w.r >= 0;
}

inline Attributes attributes_at(const TriangleSetup& s, Weights w) {
    Attributes a;
    for (int i = 0; i < attribute_count; ++i) a[i] = s.base[i] + w.q * s.to_q[i] + w.r * s.to_r[i];
    return a;
}

// The pixels of row y whose centres every weight reaches with 0 or more,
// inside the box; false when there are none.
bool row_span(const TriangleSetup& setup, std::int32_t y, std::int32_t& first, std::int32_t& last);
