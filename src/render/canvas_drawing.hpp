#pragma once

#include <SDL.h>

// Rectangles of the canvas that the field's HUD, the battle's and the menus
// all draw: filled, or outlined, in a colour blended over what is there.
// Raise SDL's error text.
void fill_canvas_rect(SDL_Renderer* renderer, const SDL_FRect& rect, SDL_Color colour);
void outline_canvas_rect(SDL_Renderer* renderer, const SDL_FRect& rect, SDL_Color colour);
