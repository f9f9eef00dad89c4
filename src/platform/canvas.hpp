#pragma once

#include <SDL.h>

#include <array>

#include "platform/sdl_handles.hpp"

namespace platform {

// The game draws its 2D layers on a 16:9 canvas: a letterboxed logical
// 1920 x 1080 presentation with a render scale of 2.25 on top, so 853.33 x
// 480 units. Pictures laid out for the 512 x 448 console screen fill its
// centred 640 x 480 part.
inline constexpr int canvas_logical_width = 1920;
inline constexpr int canvas_logical_height = 1080;
inline constexpr float canvas_scale = 2.25f;
inline constexpr float canvas_width = canvas_logical_width / canvas_scale;
inline constexpr float canvas_height = canvas_logical_height / canvas_scale;
static_assert(canvas_height == 480.0f);
inline constexpr float console_scale_x = 1.25f;
inline constexpr float console_scale_y = 1.0714285f;  // 480 / 448
inline constexpr float console_left = 106.66666f;

// A point or rectangle of the console screen on the canvas.
SDL_FPoint console_point(float x, float y);
SDL_FRect console_rect(const SDL_FRect& rect);

// The renderer's presentation: logical size (0 x 0 when off) and the render
// scale in force on top of it.
struct Presentation {
    int width = 0;
    int height = 0;
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    SDL_Rect viewport{};
};

// SDL2 keeps either a logical size or a render scale, so the scale is
// multiplied onto the letterbox scale that the logical size sets. SDL2 resets
// that product when the window changes size: call again each frame (it is
// cheap) or after a resize. Returns 0, or -1 with SDL's error set.
int set_logical_presentation(SDL_Renderer* renderer, int width, int height, float scale = 1.0f);

// The canvas presentation above.
int set_canvas_presentation(SDL_Renderer* renderer);

Presentation current_presentation(SDL_Renderer* renderer);
int restore_presentation(SDL_Renderer* renderer, const Presentation& presentation);

// Pictures the canvas draws through on SDL's software renderer where SDL
// would make one for every draw: one renderer's, each made on first use and
// kept. Whoever keeps a renderer's other 2D pictures keeps one beside them.
struct CanvasScratch {
    TexturePtr shaded;  // fill_gradient's tiles
    TexturePtr tinted;  // tinted copies, before they are blended
};

// Draws part of a texture (null: all of it) into a rectangle, both in float
// units. SDL2 copies whole source pixels only, so a source with fractional
// edges is drawn as two textured triangles. On SDL's software renderer every
// part is copied instead, as up to nine copies of whole source pixels whose
// edges fall on the pixels whose centres the target holds. The texture's
// colour and alpha modulation apply either way. Returns 0, or -1 with SDL's
// error set.
int render_texture(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_FRect* source,
                   const SDL_FRect& target);

// The same, except that on SDL's software renderer a blended copy with a
// colour or alpha modulation is tinted and scaled into `scratch` first and
// then blended over its pixels one to one, as the other renderers blend it:
// SDL's blitter would tint it, weigh it by its alpha and blend it, cutting
// toward zero each time, and so come out up to 3 away from their blend,
// rounded once. A copy of more pixels than the scratch holds, or one drawn
// while a render target is set, is left to SDL.
int render_texture(SDL_Renderer* renderer, CanvasScratch& scratch, SDL_Texture* texture,
                   const SDL_FRect* source, const SDL_FRect& target);

// SDL_RenderCopyExF without rotation. On SDL's software renderer the copy
// lands as render_texture's do: every pixel whose centre the target holds
// shows the texel that centre falls on, a mirrored axis drawn texel by texel,
// since SDL mirrors a copy through a temporary picture of its size that lands
// up to a pixel away from where the other renderers put it. There the whole
// texels that fall outside the output are dropped first, because SDL also
// scales a copy that crosses the output's edge through such a picture: a copy
// far larger than the output (a rectangle from bad data, say) costs no more
// than one that fits, and where single texels are still larger than the
// output it is drawn texel by texel. A tinted copy blends as render_texture's
// with `scratch` do. Every other renderer gets the copy unchanged.
int render_copy_ex(SDL_Renderer* renderer, CanvasScratch& scratch, SDL_Texture* texture,
                   const SDL_Rect& source, const SDL_FRect& target, SDL_RendererFlip flip);

// SDL_RenderFillRectF, except that on SDL2's software renderer, which
// truncates a rectangle's scaled corner and size separately, the rectangle
// covers exactly the pixels whose centres it holds, as on the other
// renderers: rectangles that meet at a fractional pixel leave no gap between
// them and do not overlap.
int fill_rect(SDL_Renderer* renderer, const SDL_FRect& rect);

// SDL_RenderDrawRectF: under a render scale SDL draws the outline as four
// one-unit-wide rectangles inside the given one; on the software renderer
// they are filled as fill_rect fills them, so that their corners meet.
int outline_rect(SDL_Renderer* renderer, const SDL_FRect& rect);

// SDL_RenderGeometry (indices may be null), made safe for SDL2's software
// renderer: it computes a textured triangle's texture coordinates in 32-bit
// integers, which overflow once 8 x the triangle's area in output pixels x
// its largest texel coordinate passes 2^31 (a 684-texel-wide picture on a
// full-HD canvas), and then draws garbage or reads outside the texture. There
// each triangle is cut into pieces that stay below that bound (and first
// clipped to a few screens around the output when it is larger still); on
// every other renderer the call goes to SDL unchanged.
int render_geometry(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Vertex* vertices, int count,
                    const int* indices, int index_count);

// A rectangle shaded between its corner colours (top-left, bottom-left,
// top-right, bottom-right), in the renderer's draw blend mode, as SDL draws
// it as the two untextured triangles of corners 0, 1, 2 and 2, 1, 3. SDL's
// software renderer paints each triangle into a new picture the size of the
// rectangle before it blends it over the target, with a division per pixel
// and channel; there the colours it gives the pixels are painted into
// `scratch` a tile at a time, a row or a column once where the colour changes
// along only one axis, and copied over, so that they blend within 2 of
// SDL's own triangles and of the other renderers', over the pixels whose
// centres the rectangle holds, as there. A rectangle of one colour is filled
// as fill_rect fills it. Returns 0, or -1 with SDL's error set.
int fill_gradient(SDL_Renderer* renderer, CanvasScratch& scratch, const SDL_FRect& rect,
                  const std::array<SDL_Color, 4>& corners);

}  // namespace platform
