#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "field/room.hpp"
#include "platform/math.hpp"
#include "render/field_camera.hpp"
#include "support/rgba.hpp"

namespace test_support {

// Field frames that both field backends draw, for comparing their pictures:
// a room, the camera, the palette, the frame counter and whether it is a
// cinema frame. All are made for a 960 x 540 raster at focal length 280, so
// that most corners and texel edges fall on pixel edges, never on a pixel
// centre; no two surfaces are coplanar, and light 0 is zero (nothing lit)
// except in the lit scene. Lights 1 and 2 are zero too, except in the lit
// scene and its copy with light 0 off.
struct FieldScene {
    std::string name;
    field::Room room;
    FieldCamera camera;
    std::vector<platform::Matrix4> palette;
    std::int32_t frame_counter = 0;
    bool cinema = false;
    bool loose = false;  // fog or blending: a channel may differ by 2
    // The room the CPU backend draws, where it is not `room`: only the
    // graphics card lights vertices, so the lit scene's CPU picture is drawn
    // from the lit colours written into the vertices.
    std::optional<field::Room> cpu_room;
};

inline constexpr std::int32_t scene_width = 960;
inline constexpr std::int32_t scene_height = 540;

// World triangles with flat and 4 x 4-block textures, without fog and with
// it; texels of alpha 79 and 80 on an opaque pass; posed part groups (pass
// byte 0 on and off, a scrolling part, node alphas 0 and 0.5); alpha and
// additive effects over opaque geometry; a cinema frame with bone 0 and
// posed bones; part groups in a cinema frame (posed by the cinema's palette,
// shaded by its per-bone lists, cut at its near); a lit frame, and the same
// with light 0 off, which leaves it unlit whatever lights 1 and 2 are; near
// 0.1 with geometry at depth 0.2 and a triangle cut by the near plane; and a
// picture whose top and bottom differ. Each room has its own room id.
std::vector<FieldScene> comparison_scenes();

// The last of them: red above the middle row, blue below.
FieldScene upright_scene();

// The room with the colour the graphics card's vertex lighting gives each
// vertex written into it. A vertex is lit when its bone (a part's node + 1)
// is above 1, light 0's channels add up to more than 0 and its normal is not
// zero: the normal (bytes / 127, at least -1) turned by the bone's palette
// matrix and made unit; light 0, plus lights 1 and 2 each as far as the
// normal faces its direction; each channel held to 0 to 1, to the nearest
// byte. Raises std::logic_error for a lit part without vertex colours, which
// the CPU paints grey.
field::Room lit_by_vertex_lighting(const field::Room& room, std::span<const platform::Matrix4> palette);

// A 16 x 16 texture of 4 x 4-texel blocks, each block its own colour.
Atlas block_texture();

}  // namespace test_support
