#pragma once

#include <span>

#include "field/room.hpp"
#include "platform/math.hpp"
#include "render/field_camera.hpp"

// A vertex in view space: x right, y up, z the depth along the view
// direction; colour and alpha 0-255.
struct ViewVertex {
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;
    float r = 0, g = 0, b = 0, a = 0;
};

// What transform_vertex reads for one frame.
struct ViewTransform {
    bool cinema = false;
    std::span<const platform::Matrix4> palette;  // the cinema's matrices, camera included
    const field::Room* room = nullptr;           // its per-bone offsets and alpha factors
    platform::Vector3 eye;
    ViewAngles angles;
};

// The angles' sines come from the standard library once per frame.
ViewTransform make_view_transform(const FieldCamera& camera, const field::Room& room, bool cinema,
                                  std::span<const platform::Matrix4> palette);

// Camera path: the viewing convention around the eye. Cinema path: bone n
// (n >= 1) goes through palette matrix n - 1, which already holds the camera,
// with that entry's u offset and alpha factor; bone 0 is world geometry, drawn
// untransformed as the graphics-card path draws it. A bone past the palette,
// or past a non-empty per-bone list, raises the standard out-of-range error.
ViewVertex transform_vertex(const ViewTransform& view, const field::Vertex& vertex);
