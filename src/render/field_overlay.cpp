/*
 * Projects walk and trigger triangles onto the 853.33 x 480 canvas as closed outlines, and draws
 * one textured panel of the split view. Both outline entry points share one template. It rebuilds
 * each corner's height from the triangle's plane, moves the corner into view space with the
 * frame's camera and scales it by focal length over depth. The public overloads only tie that
 * template to the two triangle record types.
 */
#include "render/field_overlay.hpp"

#include "platform/canvas.hpp"
#include "platform/sdl_handles.hpp"

namespace {

// The canvas is 480 units high where focal lengths count in a 384-unit view.
constexpr float canvas_focal_scale = 1.25f;
// Half the canvas width and half its height, so a point straight ahead lands mid-canvas.
constexpr float canvas_centre_x = 426.66666f;
constexpr float canvas_centre_y = 240.0f;

// Heights come from the plane a·x + b·y + c·z + d = 0 solved for y. The negated range test also
// turns down a NaN depth. For example, focal 384 and depth 10 give scale 384 × 1.25 / 10 = 48, so
// right 1 lands at x 474.67. Canvas y grows downward, which is why up is subtracted.
template <typename Record>
std::optional<std::array<SDL_FPoint, 4>> outline_points(const FieldCamera& camera, const Record& t) {
    const ViewAngles angles = view_angles(camera);
    const std::array<std::array<float, 2>, 3> corners = {{{t.x0, t.z0}, {t.x1, t.z1}, {t.x2, t.z2}}};
    std::array<SDL_FPoint, 4> points{};
    for (int i = 0; i < 3; ++i) {
        const float x = corners[i][0];
        const float z = corners[i][1];
        const float y = -(t.a * x + t.c * z + t.d) / t.b;
        const ViewPoint p = view_point(angles, camera.eye, {x, y, z});
        if (!(p.depth >= camera.near && p.depth <= camera.far)) return std::nullopt;
        const float scale = camera.focal * canvas_focal_scale / p.depth;
        points[i] = {p.right * scale + canvas_centre_x, canvas_centre_y - p.up * scale};
    }
    // Repeating the first corner lets four points draw three segments that close the triangle.
    points[3] = points[0];
    return points;
}

template <typename Record>
void draw_outline(SDL_Renderer* renderer, const FieldCamera& camera, const Record& triangle, std::uint8_t red,
                  std::uint8_t green, std::uint8_t blue) {
    const auto points = outline_points(camera, triangle);
    if (!points) return;
    SDL_SetRenderDrawColor(renderer, red, green, blue, 255);
    SDL_RenderDrawLinesF(renderer, points->data(), static_cast<int>(points->size()));
}

}  // namespace

void draw_background_strip(SDL_Renderer* renderer, SDL_Texture* texture, float top_left_x, float top_right_x,
                           float bottom_right_x, float bottom_left_x, float centre_x) {
    const float bottom = platform::canvas_height;
    // u is 0.5 at centre_x and changes by 1 per 853.33 units, so x = centre_x − 426.67 samples the
    // texture's left edge; v runs from 0 at the top to 1 at the bottom.
    auto corner = [centre_x](float x, float y, float v) {
        return SDL_Vertex{{x, y}, {255, 255, 255, 255}, {(x - centre_x) / 853.3333f + 0.5f, v}};
    };
    const SDL_Vertex vertices[4] = {corner(top_left_x, 0, 0), corner(top_right_x, 0, 0),
                                    corner(bottom_right_x, bottom, 1), corner(bottom_left_x, bottom, 1)};
    // Two triangles, 0-1-2 and 0-2-3, cover the quadrilateral.
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    if (platform::render_geometry(renderer, texture, vertices, 4, indices, 6) != 0)
        platform::raise_sdl_error();
}

std::optional<std::array<SDL_FPoint, 4>> triangle_outline_points(const FieldCamera& camera,
                                                                 const field::WalkTriangle& triangle) {
    return outline_points(camera, triangle);
}

std::optional<std::array<SDL_FPoint, 4>> triangle_outline_points(const FieldCamera& camera,
                                                                 const field::TriggerTriangle& triangle) {
    return outline_points(camera, triangle);
}

void draw_triangle_outline(SDL_Renderer* renderer, const FieldCamera& camera,
                           const field::WalkTriangle& triangle, std::uint8_t red, std::uint8_t green,
                           std::uint8_t blue) {
    draw_outline(renderer, camera, triangle, red, green, blue);
}

void draw_triangle_outline(SDL_Renderer* renderer, const FieldCamera& camera,
                           const field::TriggerTriangle& triangle, std::uint8_t red, std::uint8_t green,
                           std::uint8_t blue) {
    draw_outline(renderer, camera, triangle, red, green, blue);
}
