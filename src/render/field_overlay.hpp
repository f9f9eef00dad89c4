#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <optional>

#include "field/room.hpp"
#include "render/field_camera.hpp"

// Two small 2D routines of the field: one textured panel of the split view
// and the projected outline of a floor, wall or trigger triangle, both on the
// 853.33 x 480 canvas.

// Draws the texture across the quadrilateral with top corners at the given x
// (y 0) and bottom corners at y 480, as a 853.33-wide picture centred on
// centre_x. Raises SDL's error text when the geometry call fails.
void draw_background_strip(SDL_Renderer* renderer, SDL_Texture* texture, float top_left_x, float top_right_x,
                           float bottom_right_x, float bottom_left_x, float centre_x);

// The closed outline of a triangle lying on its plane, as canvas points (the
// first corner repeated), or nothing when any corner's depth is outside
// [near, far].
std::optional<std::array<SDL_FPoint, 4>> triangle_outline_points(const FieldCamera& camera,
                                                                 const field::WalkTriangle& triangle);
std::optional<std::array<SDL_FPoint, 4>> triangle_outline_points(const FieldCamera& camera,
                                                                 const field::TriggerTriangle& triangle);

// Draws that outline in the colour given; SDL's results are not checked, as
// a missing overlay line is harmless.
void draw_triangle_outline(SDL_Renderer* renderer, const FieldCamera& camera,
                           const field::WalkTriangle& triangle, std::uint8_t red, std::uint8_t green,
                           std::uint8_t blue);
void draw_triangle_outline(SDL_Renderer* renderer, const FieldCamera& camera,
                           const field::TriggerTriangle& triangle, std::uint8_t red, std::uint8_t green,
                           std::uint8_t blue);
