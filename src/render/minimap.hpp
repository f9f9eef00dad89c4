#pragma once

#include <SDL.h>

#include <span>
#include <vector>

#include "field/room.hpp"
#include "render/hud_resources.hpp"

struct Walker;

// What one minimap draw binds: the room and walker it shows, the panel on the
// canvas, and the HUD whose renderer draws it.
struct MinimapContext {
    const field::Room& room;
    const Walker& walker;
    SDL_FRect panel;
    HudResources& hud;
};

// The minimap panel on the canvas, and its clip rectangle in whole units.
inline constexpr SDL_FRect minimap_panel{622.0833f, 316.0714f, 201.25f, 138.21428f};

// The triangles placed around `origin`, turned by `angle` and scaled, seen
// from the walker at the panel's centre with the room's minimap yaw, as one
// vertex list (three vertices a triangle). Triangles with a corner that maps
// to no finite point are left out.
std::vector<SDL_Vertex> minimap_vertices(const MinimapContext& context,
                                         std::span<const field::Triangle> triangles,
                                         const field::Point& origin, float scale, float angle,
                                         float alpha_factor);

// Draws those vertices with one geometry call. Raises SDL's error text.
void draw_polygons(const MinimapContext& context, std::span<const field::Triangle> triangles,
                   const field::Point& origin, float scale, float angle, float alpha_factor);

// The overlay (always), then, when in-game option 5 is not 0, the panel with
// the floor plan, the arrival marker (not on the world map) and the player's
// arrow, clipped to the panel.
void draw_minimap(HudResources& hud, const field::Room& room, const Walker& walker, float frame_time);
