#include "menus/hud_drawing.hpp"

using platform::check_sdl;

platform::TexturePtr make_texture(SDL_Renderer* renderer, const Atlas& atlas) {
    const int width = static_cast<int>(atlas.width);
    platform::TexturePtr texture(SDL_CreateTexture(
        renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, width, static_cast<int>(atlas.height)));
    if (!texture) platform::raise_sdl_error();
    check_sdl(SDL_UpdateTexture(texture.get(), nullptr, atlas.pixels.data(), width * 4));
    check_sdl(SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND));
    return texture;
}

namespace {

void set_draw_colour(SDL_Renderer* renderer, SDL_Color colour) {
    check_sdl(SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND));
    check_sdl(SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, colour.a));
}

}  // namespace

void fill_canvas_rect(SDL_Renderer* renderer, const SDL_FRect& rect, SDL_Color colour) {
    set_draw_colour(renderer, colour);
    check_sdl(SDL_RenderFillRectF(renderer, &rect));
}

void outline_canvas_rect(SDL_Renderer* renderer, const SDL_FRect& rect, SDL_Color colour) {
    set_draw_colour(renderer, colour);
    check_sdl(SDL_RenderDrawRectF(renderer, &rect));
}

void clear_glyph_tint(SDL_Texture* glyphs) {
    check_sdl(SDL_SetTextureColorMod(glyphs, 255, 255, 255));
    check_sdl(SDL_SetTextureAlphaMod(glyphs, 255));
}
