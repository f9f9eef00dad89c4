#include "platform/canvas.hpp"

namespace platform {

SDL_FPoint console_point(float x, float y) {
    return {x * console_scale_x + console_left, y * console_scale_y};
}

SDL_FRect console_rect(const SDL_FRect& rect) {
    const SDL_FPoint corner = console_point(rect.x, rect.y);
    return {corner.x, corner.y, rect.w * console_scale_x, rect.h * console_scale_y};
}

int set_logical_presentation(SDL_Renderer* renderer, int width, int height, float scale) {
    if (SDL_RenderSetLogicalSize(renderer, width, height) != 0) return -1;
    if (scale == 1.0f) return 0;
    float letterbox_x = 1.0f, letterbox_y = 1.0f;
    SDL_RenderGetScale(renderer, &letterbox_x, &letterbox_y);
    return SDL_RenderSetScale(renderer, letterbox_x * scale, letterbox_y * scale);
}

int set_canvas_presentation(SDL_Renderer* renderer) {
    return set_logical_presentation(renderer, canvas_logical_width, canvas_logical_height, canvas_scale);
}

Presentation current_presentation(SDL_Renderer* renderer) {
    Presentation p;
    SDL_RenderGetLogicalSize(renderer, &p.width, &p.height);
    SDL_RenderGetScale(renderer, &p.scale_x, &p.scale_y);
    SDL_RenderGetViewport(renderer, &p.viewport);
    return p;
}

int restore_presentation(SDL_Renderer* renderer, const Presentation& p) {
    if (p.width != 0 && p.height != 0) {
        if (SDL_RenderSetLogicalSize(renderer, p.width, p.height) != 0) return -1;
        return SDL_RenderSetScale(renderer, p.scale_x, p.scale_y);
    }
    if (SDL_RenderSetLogicalSize(renderer, 0, 0) != 0 ||
        SDL_RenderSetScale(renderer, p.scale_x, p.scale_y) != 0) {
        return -1;
    }
    return SDL_RenderSetViewport(renderer, &p.viewport);
}

}  // namespace platform
