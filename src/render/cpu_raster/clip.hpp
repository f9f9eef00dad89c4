#pragma once

#include <array>

#include "render/cpu_raster/transform.hpp"

// A triangle clipped against the near depth: three or four vertices when
// anything is left, in the order the edges 0->1, 1->2, 2->0 produce them.
struct ClippedPolygon {
    std::array<ViewVertex, 4> vertices{};
    int count = 0;
};

// Keeps what lies at depth >= near. A plane through a triangle cuts at most
// two edges, so at most one vertex is added.
ClippedPolygon clip_to_near(const std::array<ViewVertex, 3>& triangle, float near);

// Fan triangle i of a clipped polygon (i from 2 to count - 1): vertices 0, i - 1, i.
inline std::array<ViewVertex, 3> fan_triangle(const ClippedPolygon& polygon, int i) {
    return {polygon.vertices[0], polygon.vertices[i - 1], polygon.vertices[i]};
}
