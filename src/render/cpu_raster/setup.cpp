#include "render/cpu_raster/setup.hpp"

#include <algorithm>

namespace {

// A box bound: limited to [low, high] as a float first (NaN goes low), then
// truncated.
std::int32_t bound(float value, std::int32_t low, std::int32_t high) {
    if (!(value >= static_cast<float>(low))) return low;
    if (value >= static_cast<float>(high)) return high;
    return static_cast<std::int32_t>(value);
}

Attributes attributes_of(const ScreenVertex& s) {
    return {s.inv_z, s.u, s.v, s.r, s.g, s.b, s.a};
}

// The weight c + kx dx + ky dy >= 0, solved for dx.
EdgeBound edge_bound(double c, double kx, double ky) {
    if (kx == 0) return {0, 0, ky, c};
    return {kx > 0 ? 1 : -1, -c / kx, -ky / kx, 0};
}

}  // namespace

bool setup_triangle(const ScreenVertex& p, const ScreenVertex& q, const ScreenVertex& r, std::int32_t width,
                    std::int32_t height, TriangleSetup& s) {
    s.x0 = p.x;
    s.y0 = p.y;
    const float e1x = q.x - p.x, e1y = q.y - p.y;  // Q - P
    const float e2x = r.x - p.x, e2y = r.y - p.y;  // R - P
    s.area = e2y * e1x - e2x * e1y;
    // A non-finite area (a position at infinity, or so far out that the area
    // overflows) gives no usable weights: nothing is drawn, as for a
    // degenerate triangle.
    if (!(std::abs(s.area) >= 0.01f) || !std::isfinite(s.area)) return false;
    if (width <= 0 || height <= 0) return false;

    s.min_x = bound(std::min({p.x, q.x, r.x}), 0, width - 1);
    s.max_x = bound(std::max({p.x, q.x, r.x}), 0, width - 1);
    s.min_y = bound(std::min({p.y, q.y, r.y}), 0, height - 1);
    s.max_y = bound(std::max({p.y, q.y, r.y}), 0, height - 1);
    // Clamping raises a far side below 0 to 0; such a triangle lies left of
    // or above every pixel centre.
    if (std::max({p.x, q.x, r.x}) < 0 || std::max({p.y, q.y, r.y}) < 0) return false;
    if (s.min_x > s.max_x || s.min_y > s.max_y) return false;

    // The weights' numerators with dx, dy measured from P: Q's is
    // dx e2y - dy e2x, R's dy e1x - dx e1y, P's the area minus both. Their
    // signs, taken in double and turned by the area's sign, bound each row.
    const double sign = s.area > 0 ? 1.0 : -1.0;
    s.edges = {edge_bound(0, sign * e2y, -sign * e2x), edge_bound(0, -sign * e1y, sign * e1x),
               edge_bound(sign * s.area, -sign * (static_cast<double>(e2y) - e1y),
                          -sign * (static_cast<double>(e1x) - e2x))};

    const Attributes ap = attributes_of(p);
    const Attributes aq = attributes_of(q);
    const Attributes ar = attributes_of(r);
    // Per pixel along a row Q's weight grows by e2y / area and R's by
    // -e1y / area; per row by -e2x / area and e1x / area.
    const double d1x = static_cast<double>(q.x) - p.x, d1y = static_cast<double>(q.y) - p.y;
    const double d2x = static_cast<double>(r.x) - p.x, d2y = static_cast<double>(r.y) - p.y;
    const double area = d2y * d1x - d2x * d1y;
    const double qx = d2y / area, rx = -d1y / area;
    const double qy = -d2x / area, ry = d1x / area;
    for (int i = 0; i < attribute_count; ++i) {
        const double to_q = static_cast<double>(aq[i]) - ap[i];
        const double to_r = static_cast<double>(ar[i]) - ap[i];
        s.base[i] = ap[i];
        s.step_x[i] = qx * to_q + rx * to_r;
        s.step_y[i] = qy * to_q + ry * to_r;
    }
    return true;
}

bool row_span(const TriangleSetup& s, std::int32_t y, std::int32_t& first, std::int32_t& last) {
    const double dy = static_cast<double>(y) + 0.5 - s.y0;
    double low = s.min_x + 0.5 - s.x0;  // in dx
    double high = s.max_x + 0.5 - s.x0;
    for (const EdgeBound& e : s.edges) {
        if (e.side == 0) {
            if (!(e.flat + e.beta * dy >= 0)) return false;
            continue;
        }
        const double at = e.alpha + e.beta * dy;
        if (e.side > 0) {
            low = std::max(low, at);
        } else {
            high = std::min(high, at);
        }
    }
    if (!(low <= high)) return false;
    // Back from dx to pixel indices: the centre of pixel x is at x + 0.5.
    // Kept inside the box as doubles first: far off-screen vertices leave
    // little precision in the sum.
    first = static_cast<std::int32_t>(std::max(std::ceil(low + s.x0 - 0.5), static_cast<double>(s.min_x)));
    last = static_cast<std::int32_t>(std::min(std::floor(high + s.x0 - 0.5), static_cast<double>(s.max_x)));
    return first <= last;
}
