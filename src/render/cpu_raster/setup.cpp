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

// Narrows [low, high] (pixel centres) to where c + k * px >= 0.
void keep_non_negative(double c, double k, double& low, double& high) {
    if (k > 0) {
        low = std::max(low, -c / k);
    } else if (k < 0) {
        high = std::min(high, -c / k);
    } else if (c < 0) {
        high = low - 1;
    }
}

}  // namespace

bool setup_triangle(const ScreenVertex& p, const ScreenVertex& q, const ScreenVertex& r, std::int32_t width,
                    std::int32_t height, TriangleSetup& s) {
    s.x0 = p.x;
    s.y0 = p.y;
    s.e1x = q.x - p.x;
    s.e1y = q.y - p.y;
    s.e2x = r.x - p.x;
    s.e2y = r.y - p.y;
    s.area = s.e2y * s.e1x - s.e2x * s.e1y;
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

    s.base = attributes_of(p);
    const Attributes aq = attributes_of(q);
    const Attributes ar = attributes_of(r);
    // Along a row the weight of Q grows by e2y / area a pixel and that of R
    // by -e1y / area.
    const float step_q = s.e2y / s.area;
    const float step_r = -s.e1y / s.area;
    for (int i = 0; i < attribute_count; ++i) {
        s.to_q[i] = aq[i] - s.base[i];
        s.to_r[i] = ar[i] - s.base[i];
        s.step[i] = step_q * s.to_q[i] + step_r * s.to_r[i];
    }
    return true;
}

bool row_span(const TriangleSetup& s, std::int32_t y, std::int32_t& first, std::int32_t& last) {
    // Solve each weight >= 0 for the pixel centre in double, widen by a pixel
    // either way, then trim with the very single-precision weights that decide
    // a pixel, so that the span's ends agree with a pixel-by-pixel test.
    const double dy = static_cast<double>(y) + 0.5 - s.y0;
    const double sign = s.area > 0 ? 1.0 : -1.0;
    const double x0 = s.x0;
    double low = s.min_x + 0.5;
    double high = s.max_x + 0.5;
    // Q: (px - x0) e2y - dy e2x; R: dy e1x - (px - x0) e1y; P: area minus both.
    const double cq = sign * (-x0 * s.e2y - dy * s.e2x);
    const double kq = sign * s.e2y;
    const double cr = sign * (dy * s.e1x + x0 * s.e1y);
    const double kr = sign * -static_cast<double>(s.e1y);
    keep_non_negative(cq, kq, low, high);
    keep_non_negative(cr, kr, low, high);
    keep_non_negative(sign * s.area - cq - cr, -kq - kr, low, high);
    if (!(low <= high)) return false;
    first = static_cast<std::int32_t>(std::max(std::ceil(low - 0.5) - 1, static_cast<double>(s.min_x)));
    last = static_cast<std::int32_t>(std::min(std::floor(high - 0.5) + 1, static_cast<double>(s.max_x)));
    const float py = static_cast<float>(y) + 0.5f;
    while (first <= last && !covers(pixel_weights(s, static_cast<float>(first) + 0.5f, py))) ++first;
    while (last >= first && !covers(pixel_weights(s, static_cast<float>(last) + 0.5f, py))) --last;
    return first <= last;
}
