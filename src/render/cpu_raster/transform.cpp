/*
 * Moves a room vertex into view space by one of two paths chosen per frame: the camera path runs
 * the position through view_point with the angles fixed in make_view_transform, while the cinema
 * path runs a boned vertex through its palette matrix, negates z, and applies that bone's u offset
 * and alpha factor from the room.
 */
#include "render/cpu_raster/transform.hpp"

#include <bit>

#include "platform/errors.hpp"

ViewTransform make_view_transform(const FieldCamera& camera, const field::Room& room, bool cinema,
                                  std::span<const platform::Matrix4> palette) {
    return {cinema, palette, &room, camera.eye, view_angles(camera)};
}

ViewVertex transform_vertex(const ViewTransform& view, const field::Vertex& vertex) {
    ViewVertex out;
    out.u = vertex.u;
    out.v = vertex.v;
    out.r = vertex.r;
    out.g = vertex.g;
    out.b = vertex.b;
    out.a = vertex.alpha;
    if (!view.cinema) {
        const ViewPoint p = view_point(view.angles, view.eye, {vertex.x, vertex.y, vertex.z});
        out.x = p.right;
        out.y = p.up;
        out.z = p.depth;
        return out;
    }
    // Bone 0 skips the palette. Only z is negated, as on the bone path below, so both give depth
    // with the same sign.
    if (vertex.bone == 0) {
        out.x = vertex.x;
        out.y = vertex.y;
        out.z = -vertex.z;
        return out;
    }
    // Bone 0 has already returned, so this subtraction cannot wrap. Any bone past the palette
    // raises the error.
    const std::size_t entry = vertex.bone - 1u;
    if (entry >= view.palette.size()) platform::throw_vector_subscript();
    const platform::Vector3 p =
        platform::transform_point({vertex.x, vertex.y, vertex.z}, view.palette[entry]);
    out.x = p.x;
    out.y = p.y;
    out.z = -p.z;
    if (view.room != nullptr) {
        const auto& offsets = view.room->scene_frame;
        const auto& alphas = view.room->scene_alpha;
        // The offset is stored as raw bits, so it is reinterpreted as a float before it is added
        // to u.
        if (!offsets.empty()) out.u += std::bit_cast<float>(platform::checked_at(offsets, entry));
        if (!alphas.empty()) out.a *= platform::checked_at(alphas, entry);
    }
    return out;
}
