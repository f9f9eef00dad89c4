#include "render/cpu_raster/clip.hpp"

namespace {

ViewVertex crossing(const ViewVertex& a, const ViewVertex& b, float near) {
    const float t = (near - a.z) / (b.z - a.z);
    auto at = [t](float from, float to) { return from + (to - from) * t; };
    return {at(a.x, b.x), at(a.y, b.y), at(a.z, b.z), at(a.u, b.u), at(a.v, b.v),
            at(a.r, b.r), at(a.g, b.g), at(a.b, b.b), at(a.a, b.a)};
}

}  // namespace

ClippedPolygon clip_to_near(const std::array<ViewVertex, 3>& triangle, float near) {
    ClippedPolygon polygon;
    for (int i = 0; i < 3; ++i) {
        const ViewVertex& a = triangle[i];
        const ViewVertex& b = triangle[(i + 1) % 3];
        const bool a_in = a.z >= near;
        const bool b_in = b.z >= near;
        // Each test is a plain yes or no (NaN depths count as outside), so the
        // walk round the triangle crosses the plane an even number of times:
        // three kept vertices and no crossing, or two crossings and at most
        // two kept vertices. The four slots always suffice.
        if (a_in) polygon.vertices[polygon.count++] = a;
        if (a_in != b_in) polygon.vertices[polygon.count++] = crossing(a, b, near);
    }
    return polygon;
}
