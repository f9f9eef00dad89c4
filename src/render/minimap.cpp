/*
 * Draws the field HUD's minimap: the overlay first, then, when option 5 is set, a tinted panel
 * with three triangle sets clipped to it. minimap_vertices maps each corner through two turns. The
 * first is the set's own angle and scale about its origin, taken relative to the walker. The
 * second is the room's minimap yaw, which places the walker at the panel's centre. A triangle with
 * a non-finite corner is dropped whole, so the list stays a multiple of three for
 * SDL_RenderGeometry.
 */
#include "render/minimap.hpp"

#include <cmath>

#include "platform/sdl_handles.hpp"
#include "render/canvas_drawing.hpp"
#include "settings/option_tables.hpp"
#include "world/walker.hpp"

using platform::check_sdl;

namespace {

// On the world map the overlay follows the encounter gauge, the floor plan is fainter, the arrival
// marker is left out and the arrow is larger.
constexpr std::int32_t world_map = 4;
// Field units across the minimap panel's width and height.
constexpr float minimap_span_x = 456.85202f;
constexpr float minimap_span_z = 391.138f;

}  // namespace

std::vector<SDL_Vertex> minimap_vertices(const MinimapContext& context,
                                         std::span<const field::Triangle> triangles,
                                         const field::Point& origin, float scale, float angle,
                                         float alpha_factor) {
    const float cos_a = std::cos(angle);
    const float sin_a = std::sin(angle);
    const float cos_g = std::cos(context.room.minimap_yaw);
    const float sin_g = std::sin(context.room.minimap_yaw);
    const float offset_x = origin.x - context.walker.x;
    const float offset_z = origin.z - context.walker.z;
    const SDL_FRect& panel = context.panel;
    std::vector<SDL_Vertex> vertices;
    vertices.reserve(3 * triangles.size());
    for (const field::Triangle& triangle : triangles) {
        std::array<SDL_Vertex, 3> corners{};
        bool finite_corners = true;
        for (std::size_t k = 0; k < 3; ++k) {
            const field::Vertex& v = triangle.v[k];
            // Turns by the set's angle, scales, and shifts by origin minus walker, so the walker
            // becomes the point (0, 0).
            const float px = (v.x * cos_a + v.z * sin_a) * scale + offset_x;
            const float pz = (v.z * cos_a - v.x * sin_a) * scale + offset_z;
            // After the yaw turn, dividing by the span gives a panel fraction and 0.5 centres it:
            // the walker lands at panel.x + panel.w / 2.
            const float sx = ((px * cos_g + pz * sin_g) / minimap_span_x + 0.5f) * panel.w + panel.x;
            const float sy = ((pz * cos_g - px * sin_g) / minimap_span_z + 0.5f) * panel.h + panel.y;
            finite_corners = finite_corners && std::isfinite(sx) && std::isfinite(sy);
            corners[k] = {{sx, sy},
                          {v.r, v.g, v.b, alpha_byte(static_cast<float>(v.alpha) * alpha_factor + 0.5f)},
                          {0, 0}};
        }
        if (finite_corners) vertices.insert(vertices.end(), corners.begin(), corners.end());
    }
    return vertices;
}

void draw_polygons(const MinimapContext& context, std::span<const field::Triangle> triangles,
                   const field::Point& origin, float scale, float angle, float alpha_factor) {
    const std::vector<SDL_Vertex> vertices =
        minimap_vertices(context, triangles, origin, scale, angle, alpha_factor);
    // An empty list makes no SDL call.
    if (vertices.empty()) return;
    check_sdl(SDL_RenderGeometry(context.hud.renderer, nullptr, vertices.data(),
                                 static_cast<int>(vertices.size()), nullptr, 0));
}

namespace {

// Takes the clip rectangle off when a draw under it fails; the normal end
// takes it off itself and checks the result.
struct ClipGuard {
    SDL_Renderer* renderer;
    bool active = true;
    ~ClipGuard() {
        // The result is not checked because this runs while an error is already leaving the
        // function.
        if (active) SDL_RenderSetClipRect(renderer, nullptr);
    }
};

}  // namespace

void draw_minimap(HudResources& hud, const field::Room& room, const Walker& walker, float frame_time) {
    const bool world = room.room_id == world_map;
    draw_minimap_overlay(hud, frame_time, world ? walker.encounter_gauge : 0.0f);
    // The overlay is stepped even with the minimap off, so its animation keeps time.
    if (g_option_tables.current[5] == 0) return;
    fill_canvas_rect(hud.renderer, minimap_panel, SDL_Color{2, 47, 57, 135});
    // The clip takes whole units: the panel's edges rounded inward.
    const SDL_Rect clip{static_cast<int>(std::ceil(minimap_panel.x)),
                        static_cast<int>(std::ceil(minimap_panel.y)), static_cast<int>(minimap_panel.w),
                        static_cast<int>(minimap_panel.h)};
    check_sdl(SDL_RenderSetClipRect(hud.renderer, &clip));
    ClipGuard guard{hud.renderer};
    const MinimapContext context{room, walker, minimap_panel, hud};
    draw_polygons(context, room.minimap_room, {0, 0, 0}, 1.0f, 0.0f, world ? 64.0f / 255.0f : 80.0f / 255.0f);
    if (!world) draw_polygons(context, room.minimap_entrance, room.minimap_origin, 1.5f, 0.0f, 0.88f);
    // The arrow turns by the heading plus π.
    draw_polygons(context, room.minimap_player, {walker.x, walker.y, walker.z}, world ? 2.0f : 1.5f,
                  walker.heading + 3.1415927f, 1.0f);
    // The guard is disarmed first, so a failing reset below raises once without a second,
    // unchecked reset.
    guard.active = false;
    check_sdl(SDL_RenderSetClipRect(hud.renderer, nullptr));
}
