#include "platform/canvas.hpp"

#include <array>
#include <cmath>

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

namespace {

bool is_whole(float value) {
    return std::floor(value) == value;
}

}  // namespace

int render_texture(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_FRect* source,
                   const SDL_FRect& target) {
    if (source == nullptr) return SDL_RenderCopyF(renderer, texture, nullptr, &target);
    if (is_whole(source->x) && is_whole(source->y) && is_whole(source->w) && is_whole(source->h)) {
        const SDL_Rect whole{static_cast<int>(source->x), static_cast<int>(source->y),
                             static_cast<int>(source->w), static_cast<int>(source->h)};
        return SDL_RenderCopyF(renderer, texture, &whole, &target);
    }
    int texture_w = 0, texture_h = 0;
    if (SDL_QueryTexture(texture, nullptr, nullptr, &texture_w, &texture_h) != 0) return -1;
    const SDL_FRect& to = target;
    SDL_Color colour{255, 255, 255, 255};
    if (SDL_GetTextureColorMod(texture, &colour.r, &colour.g, &colour.b) != 0 ||
        SDL_GetTextureAlphaMod(texture, &colour.a) != 0) {
        return -1;
    }
    const float u0 = source->x / static_cast<float>(texture_w);
    const float v0 = source->y / static_cast<float>(texture_h);
    const float u1 = (source->x + source->w) / static_cast<float>(texture_w);
    const float v1 = (source->y + source->h) / static_cast<float>(texture_h);
    const std::array<SDL_Vertex, 4> corners{{
        {{to.x, to.y}, colour, {u0, v0}},
        {{to.x, to.y + to.h}, colour, {u0, v1}},
        {{to.x + to.w, to.y}, colour, {u1, v0}},
        {{to.x + to.w, to.y + to.h}, colour, {u1, v1}},
    }};
    constexpr std::array<int, 6> indices{0, 1, 2, 2, 1, 3};
    return SDL_RenderGeometry(renderer, texture, corners.data(), 4, indices.data(), 6);
}

}  // namespace platform
