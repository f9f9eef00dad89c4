/*
 * Draws filled and outlined canvas rectangles, each first setting blending and the colour on the
 * renderer, with every SDL call checked.
 */
#include "render/canvas_drawing.hpp"

#include "platform/canvas.hpp"
#include "platform/sdl_handles.hpp"

using platform::check_sdl;

namespace {

// The blend mode is set with each colour so its alpha mixes over the canvas whatever mode earlier
// drawing left behind.
void set_draw_colour(SDL_Renderer* renderer, SDL_Color colour) {
    check_sdl(SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND));
    check_sdl(SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, colour.a));
}

}  // namespace

void fill_canvas_rect(SDL_Renderer* renderer, const SDL_FRect& rect, SDL_Color colour) {
    set_draw_colour(renderer, colour);
    check_sdl(platform::fill_rect(renderer, rect));
}

void outline_canvas_rect(SDL_Renderer* renderer, const SDL_FRect& rect, SDL_Color colour) {
    set_draw_colour(renderer, colour);
    check_sdl(platform::outline_rect(renderer, rect));
}
