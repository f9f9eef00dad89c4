#include "platform/canvas.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/renderer_choice.hpp"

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

bool is_software(SDL_Renderer* renderer) {
    return renderer_name(renderer) == "software";
}

// The software renderer's triangles: SDL2 works in half pixels and multiplies
// twice a triangle's area (so 8 x its area in pixels) by a texel coordinate in
// a 32-bit integer. Pieces are kept below half that range, which leaves room
// for its rounding of the corners.
constexpr double safe_product = 1073741824.0;
// Cutting a triangle in four quarters its area; six rounds (4096 pieces) cover
// any triangle clipped as below with a texture of up to 16384 texels.
constexpr int most_cuts = 6;
// How far around the output (in output sizes) triangles are kept whole.
constexpr double clip_margin = 1.0;

struct Triangle {
    std::array<SDL_Vertex, 3> corners;
};

SDL_Vertex between(const SDL_Vertex& a, const SDL_Vertex& b, float t) {
    auto mix = [t](float x, float y) { return x + (y - x) * t; };
    auto channel = [t](Uint8 x, Uint8 y) {
        return static_cast<Uint8>(std::lround(static_cast<float>(x) + (static_cast<float>(y) - x) * t));
    };
    return {{mix(a.position.x, b.position.x), mix(a.position.y, b.position.y)},
            {channel(a.color.r, b.color.r), channel(a.color.g, b.color.g), channel(a.color.b, b.color.b),
             channel(a.color.a, b.color.a)},
            {mix(a.tex_coord.x, b.tex_coord.x), mix(a.tex_coord.y, b.tex_coord.y)}};
}

// The midpoint of an edge, the same whichever way round the edge is given, so
// that two triangles cut along a shared edge still meet without a seam.
SDL_Vertex midpoint(const SDL_Vertex& a, const SDL_Vertex& b) {
    auto mid = [](float x, float y) { return (x + y) * 0.5f; };
    auto channel = [](Uint8 x, Uint8 y) { return static_cast<Uint8>((x + y + 1) / 2); };
    return {{mid(a.position.x, b.position.x), mid(a.position.y, b.position.y)},
            {channel(a.color.r, b.color.r), channel(a.color.g, b.color.g), channel(a.color.b, b.color.b),
             channel(a.color.a, b.color.a)},
            {mid(a.tex_coord.x, b.tex_coord.x), mid(a.tex_coord.y, b.tex_coord.y)}};
}

// 8 x area in output pixels x largest texel coordinate (at least 1).
double overflow_product(const Triangle& t, float scale_x, float scale_y, float texels_x, float texels_y) {
    const SDL_FPoint& a = t.corners[0].position;
    const SDL_FPoint& b = t.corners[1].position;
    const SDL_FPoint& c = t.corners[2].position;
    const double twice_area = std::fabs((static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                                        (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x)) *
                              scale_x * scale_y;
    double texel = 1.0;
    for (const SDL_Vertex& v : t.corners) {
        texel = std::max({texel, std::fabs(static_cast<double>(v.tex_coord.x) * texels_x),
                          std::fabs(static_cast<double>(v.tex_coord.y) * texels_y)});
    }
    return 4.0 * twice_area * texel;
}

// Clips a triangle to an axis-aligned box, appending the fan of what is left.
void clip_triangle(const Triangle& t, const SDL_FRect& box, std::vector<Triangle>& out) {
    std::vector<SDL_Vertex> polygon(t.corners.begin(), t.corners.end());
    std::vector<SDL_Vertex> next;
    struct Side {
        bool vertical;  // a bound on x, else on y
        float bound;
        bool keep_below;
    };
    const std::array<Side, 4> sides{{{true, box.x, false},
                                     {true, box.x + box.w, true},
                                     {false, box.y, false},
                                     {false, box.y + box.h, true}}};
    for (const Side& side : sides) {
        next.clear();
        auto value = [&side](const SDL_Vertex& v) { return side.vertical ? v.position.x : v.position.y; };
        auto inside = [&](const SDL_Vertex& v) {
            return side.keep_below ? value(v) <= side.bound : value(v) >= side.bound;
        };
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const SDL_Vertex& from = polygon[i];
            const SDL_Vertex& to = polygon[(i + 1) % polygon.size()];
            if (inside(from)) next.push_back(from);
            if (inside(from) != inside(to)) {
                next.push_back(between(from, to, (side.bound - value(from)) / (value(to) - value(from))));
            }
        }
        polygon.swap(next);
        if (polygon.size() < 3) return;
    }
    for (std::size_t i = 1; i + 1 < polygon.size(); ++i)
        out.push_back({{polygon[0], polygon[i], polygon[i + 1]}});
}

void cut_in_four(const Triangle& t, std::vector<Triangle>& out) {
    const SDL_Vertex ab = midpoint(t.corners[0], t.corners[1]);
    const SDL_Vertex bc = midpoint(t.corners[1], t.corners[2]);
    const SDL_Vertex ca = midpoint(t.corners[2], t.corners[0]);
    out.push_back({{t.corners[0], ab, ca}});
    out.push_back({{ab, t.corners[1], bc}});
    out.push_back({{ca, bc, t.corners[2]}});
    out.push_back({{ab, bc, ca}});
}

int render_software_geometry(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Vertex* vertices,
                             int count, const int* indices, int index_count) {
    const int corners = indices != nullptr ? index_count : count;
    if (vertices == nullptr || count < 0 || corners < 0 || corners % 3 != 0)
        return SDL_RenderGeometry(renderer, texture, vertices, count, indices, index_count);
    float scale_x = 1.0f, scale_y = 1.0f;
    SDL_RenderGetScale(renderer, &scale_x, &scale_y);
    int output_w = 0, output_h = 0;
    int texture_w = 1, texture_h = 1;
    if (SDL_GetRendererOutputSize(renderer, &output_w, &output_h) != 0 ||
        (texture != nullptr && SDL_QueryTexture(texture, nullptr, nullptr, &texture_w, &texture_h) != 0) ||
        !(scale_x > 0.0f) || !(scale_y > 0.0f)) {
        return -1;
    }
    // Every coordinate the output can show lies in this box, wherever the
    // viewport puts the origin.
    const float span_x = static_cast<float>(output_w) / scale_x;
    const float span_y = static_cast<float>(output_h) / scale_y;
    const SDL_FRect box{-(1.0f + static_cast<float>(clip_margin)) * span_x,
                        -(1.0f + static_cast<float>(clip_margin)) * span_y,
                        (2.0f + 2.0f * static_cast<float>(clip_margin)) * span_x,
                        (2.0f + 2.0f * static_cast<float>(clip_margin)) * span_y};
    const auto texels_x = static_cast<float>(texture != nullptr ? texture_w : 0);
    const auto texels_y = static_cast<float>(texture != nullptr ? texture_h : 0);

    std::vector<Triangle> triangles;
    triangles.reserve(static_cast<std::size_t>(corners / 3));
    for (int i = 0; i < corners; i += 3) {
        Triangle t;
        for (int k = 0; k < 3; ++k) {
            const int index = indices != nullptr ? indices[i + k] : i + k;
            if (index < 0 || index >= count)
                return SDL_RenderGeometry(renderer, texture, vertices, count, indices, index_count);
            t.corners[static_cast<std::size_t>(k)] = vertices[index];
        }
        bool outside = false;
        for (const SDL_Vertex& v : t.corners) {
            outside = outside || !(v.position.x >= box.x && v.position.x <= box.x + box.w &&
                                   v.position.y >= box.y && v.position.y <= box.y + box.h);
        }
        if (outside) {
            clip_triangle(t, box, triangles);
        } else {
            triangles.push_back(t);
        }
    }
    // One number of cuts for the whole call, so that triangles sharing an edge
    // are cut at the same points.
    double largest = 0.0;
    for (const Triangle& t : triangles) {
        largest = std::max(largest, overflow_product(t, scale_x, scale_y, texels_x, texels_y));
    }
    int cuts = 0;
    while (largest >= safe_product && cuts < most_cuts) {
        largest /= 4.0;
        ++cuts;
    }
    if (cuts == 0 && triangles.size() * 3 == static_cast<std::size_t>(corners))
        return SDL_RenderGeometry(renderer, texture, vertices, count, indices, index_count);
    std::vector<Triangle> pieces;
    for (int round = 0; round < cuts; ++round) {
        pieces.clear();
        for (const Triangle& t : triangles) cut_in_four(t, pieces);
        triangles.swap(pieces);
    }
    // A piece still too large would only be drawn wrongly: it is left out.
    std::vector<SDL_Vertex> drawn;
    drawn.reserve(triangles.size() * 3);
    for (const Triangle& t : triangles) {
        if (overflow_product(t, scale_x, scale_y, texels_x, texels_y) >= safe_product) continue;
        drawn.insert(drawn.end(), t.corners.begin(), t.corners.end());
    }
    if (drawn.empty()) return 0;
    return SDL_RenderGeometry(renderer, texture, drawn.data(), static_cast<int>(drawn.size()), nullptr, 0);
}

// The first output pixel whose centre lies at or after a canvas coordinate.
// Coordinates from bad data may lie anywhere: the pixel is held far beyond
// any output but close enough that the difference of two still fits an int.
int first_pixel_from(float coordinate, float scale) {
    constexpr double limit = 536870912.0;
    const double pixel = std::ceil(static_cast<double>(coordinate) * scale - 0.5);
    if (!(pixel > -limit)) return -static_cast<int>(limit);
    return static_cast<int>(std::min(pixel, limit));
}

// One span of a fractional source edge: the whole source pixels [first,
// first + size) drawn over output pixels [from, to).
struct Span {
    int first = 0;
    int size = 0;
    int from = 0;
    int to = 0;
};

// Splits [start, start + length) of the source at whole source pixels into a
// partial pixel, the whole ones and a partial pixel, each with the output
// pixels whose centres map into it.
int source_spans(float start, float length, float target_start, float target_length, float scale,
                 std::array<Span, 3>& spans) {
    const float end = start + length;
    const float inner_start = std::ceil(start);
    const float inner_end = std::floor(end);
    std::array<float, 4> cuts{start, inner_start, inner_end, end};
    if (inner_start > inner_end) cuts = {start, end, end, end};
    auto output = [&](float source) {
        return first_pixel_from(target_start + (source - start) * target_length / length, scale);
    };
    int n = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (!(cuts[i + 1] > cuts[i])) continue;
        const bool whole = is_whole(cuts[i]) && is_whole(cuts[i + 1]);
        Span span;
        span.first = static_cast<int>(std::floor(cuts[i]));
        span.size = whole ? static_cast<int>(cuts[i + 1] - cuts[i]) : 1;
        span.from = output(cuts[i]);
        span.to = output(cuts[i + 1]);
        if (span.to > span.from) spans[static_cast<std::size_t>(n++)] = span;
    }
    return n;
}

// SDL's software copy truncates the scaled position and size of its target
// separately, toward zero; a quarter pixel beyond each pixel edge, away from
// zero, lands both on that edge.
float canvas_of_pixel(int pixel, float scale) {
    return (static_cast<float>(pixel) + (pixel < 0 ? -0.25f : 0.25f)) / scale;
}

// The scratch's pictures: a band across a full-HD canvas is four copies of
// one tile, and a tinted copy of up to this many pixels goes through one.
constexpr int scratch_tile_width = 512;
constexpr int scratch_tile_height = 256;

// Whether copies of the texture are blended with a colour or alpha
// modulation, which SDL's blitter applies and blends cutting toward zero
// three times over.
bool tinted_blend(SDL_Texture* texture) {
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    Uint8 r = 255, g = 255, b = 255, a = 255;
    if (SDL_GetTextureBlendMode(texture, &blend) != 0 || SDL_GetTextureColorMod(texture, &r, &g, &b) != 0 ||
        SDL_GetTextureAlphaMod(texture, &a) != 0) {
        return false;
    }
    return blend == SDL_BLENDMODE_BLEND && (r & g & b & a) != 255;
}

// The scratch's picture for tinted copies, made on first use. SDL blends a
// picture whose colours lie in another order than its target's by alpha /
// 255; in the window's own order it would take its faster blend, which
// weighs by alpha / 256.
SDL_Texture* tinted_tile(SDL_Renderer* renderer, CanvasScratch& scratch) {
    if (!scratch.tinted) {
        TexturePtr tile(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET,
                                          scratch_tile_width, scratch_tile_height));
        if (!tile || SDL_SetTextureBlendMode(tile.get(), SDL_BLENDMODE_BLEND) != 0) return nullptr;
        scratch.tinted = std::move(tile);
    }
    return scratch.tinted.get();
}

// A tinted copy of `from` onto the output pixels `pixels`: tinted and scaled
// into the tile without blending, then blended over one to one, untinted.
int copy_tinted(SDL_Renderer* renderer, SDL_Texture* texture, SDL_Texture* tile, const SDL_Rect& from,
                const SDL_Rect& pixels, float scale_x, float scale_y) {
    if (SDL_SetRenderTarget(renderer, tile) != 0) return -1;
    const SDL_Rect inside{0, 0, pixels.w, pixels.h};
    int result = SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    if (result == 0) result = SDL_RenderCopy(renderer, texture, &from, &inside);
    // Put back whatever failed: the texture blends, the canvas is drawn on.
    if (SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND) != 0) result = -1;
    if (SDL_SetRenderTarget(renderer, nullptr) != 0 || result != 0) return -1;
    const SDL_FRect to{canvas_of_pixel(pixels.x, scale_x), canvas_of_pixel(pixels.y, scale_y),
                       canvas_of_pixel(pixels.w, scale_x), canvas_of_pixel(pixels.h, scale_y)};
    return SDL_RenderCopyF(renderer, tile, &inside, &to);
}

// Tinted blended copies go through `scratch` where one is given.
int render_software_texture_part(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_FRect& source,
                                 const SDL_FRect& target, CanvasScratch* scratch) {
    // A part reaching this far lies almost wholly outside any texture, so
    // nothing of it would show; its pixel numbers would not fit an int.
    constexpr float source_limit = 16777216.0f;
    auto near = [](float value) { return std::fabs(value) <= source_limit; };
    if (!near(source.x) || !near(source.y) || !near(source.x + source.w) || !near(source.y + source.h))
        return 0;
    float scale_x = 1.0f, scale_y = 1.0f;
    SDL_RenderGetScale(renderer, &scale_x, &scale_y);
    std::array<Span, 3> columns{}, rows{};
    const int column_count = source_spans(source.x, source.w, target.x, target.w, scale_x, columns);
    const int row_count = source_spans(source.y, source.h, target.y, target.h, scale_y, rows);
    // Switching the render target back would lose a target's own viewport.
    SDL_Texture* tile = nullptr;
    if (scratch != nullptr && column_count > 0 && row_count > 0 && SDL_GetRenderTarget(renderer) == nullptr &&
        tinted_blend(texture)) {
        tile = tinted_tile(renderer, *scratch);
        if (tile == nullptr) return -1;
    }
    for (int r = 0; r < row_count; ++r) {
        const Span& row = rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < column_count; ++c) {
            const Span& column = columns[static_cast<std::size_t>(c)];
            const SDL_Rect from{column.first, row.first, column.size, row.size};
            const SDL_Rect pixels{column.from, row.from, column.to - column.from, row.to - row.from};
            if (tile != nullptr && pixels.w <= scratch_tile_width && pixels.h <= scratch_tile_height) {
                if (copy_tinted(renderer, texture, tile, from, pixels, scale_x, scale_y) != 0) return -1;
                continue;
            }
            const SDL_FRect to{canvas_of_pixel(pixels.x, scale_x), canvas_of_pixel(pixels.y, scale_y),
                               canvas_of_pixel(pixels.w, scale_x), canvas_of_pixel(pixels.h, scale_y)};
            if (SDL_RenderCopyF(renderer, texture, &from, &to) != 0) return -1;
        }
    }
    return 0;
}
// Rectangles with a corner further out, in pixels, are left to SDL; nearer
// ones keep every sum below in 64 bits.
constexpr float farthest_gradient_corner = 4194304.0f;

bool same_colour(const SDL_Color& a, const SDL_Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// A shaded rectangle as SDL's software renderer rasterises it once the
// corners of its triangles lie on whole pixels (from the viewport's corner):
// it covers the pixels [left, right) x [top, bottom). Its corners' colours are in the order
// top-left, bottom-left, top-right, bottom-right, and its triangles meet on
// the diagonal from bottom-left to top-right. `rounded`: its colours are
// rounded to the nearest rather than cut toward zero.
struct ShadedRect {
    std::int64_t left = 0, right = 0, top = 0, bottom = 0;
    std::array<SDL_Color, 4> corners{};
    bool rounded = false;
};

// The colour SDL gives pixel (x, y), packed as ABGR8888: in half pixels, so
// that the pixel's centre is a whole number, the corners' colours weighed by
// where the centre lies in its triangle, cut toward zero (or rounded). Both
// triangles give a pixel on the diagonal the same colour.
Uint32 shaded_pixel(const ShadedRect& r, std::int64_t x, std::int64_t y) {
    const std::int64_t cx = 2 * x + 1 - 2 * r.left, cy = 2 * y + 1 - 2 * r.top;
    const std::int64_t w = 2 * (r.right - r.left), h = 2 * (r.bottom - r.top), area = w * h;
    const bool upper_left = cx * h + cy * w <= area;
    const auto weigh = [&](Uint8 SDL_Color::*channel) {
        const std::int64_t tl = r.corners[0].*channel, bl = r.corners[1].*channel;
        const std::int64_t tr = r.corners[2].*channel, br = r.corners[3].*channel;
        const std::int64_t sum = upper_left ? tl * area + (tr - tl) * cx * h + (bl - tl) * cy * w
                                            : br * area + (bl - br) * (w - cx) * h + (tr - br) * (h - cy) * w;
        return static_cast<Uint32>((r.rounded ? sum + area / 2 : sum) / area);
    };
    return weigh(&SDL_Color::a) << 24 | weigh(&SDL_Color::b) << 16 | weigh(&SDL_Color::g) << 8 |
           weigh(&SDL_Color::r);
}

// Paints pixels [x, x + w) x [y, y + h) of the rectangle into a locked tile.
// Where the colour does not change along x a row is one colour; where it does
// not change along y every row is the first.
void paint_shaded_tile(const ShadedRect& r, bool along_x, bool along_y, std::int64_t x, std::int64_t y, int w,
                       int h, void* pixels, int pitch) {
    const auto line = [&](int row) {
        return reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) +
                                         static_cast<std::ptrdiff_t>(row) * pitch);
    };
    for (int row = 0; row < h; ++row) {
        Uint32* out = line(row);
        if (!along_x) {
            std::fill(out, out + w, shaded_pixel(r, x, y + row));
        } else if (row > 0 && !along_y) {
            std::copy(line(0), line(0) + w, out);
        } else {
            for (int i = 0; i < w; ++i) out[i] = shaded_pixel(r, x + i, y + row);
        }
    }
}

// The size in pixels of what the renderer draws into.
int output_size(SDL_Renderer* renderer, int& w, int& h) {
    if (SDL_Texture* target = SDL_GetRenderTarget(renderer))
        return SDL_QueryTexture(target, nullptr, nullptr, &w, &h);
    return SDL_GetRendererOutputSize(renderer, &w, &h);
}

// Whether the colour changes from left to right, and from top to bottom.
bool shaded_along_x(const ShadedRect& r) {
    return !same_colour(r.corners[0], r.corners[2]) || !same_colour(r.corners[1], r.corners[3]);
}
bool shaded_along_y(const ShadedRect& r) {
    return !same_colour(r.corners[0], r.corners[1]) || !same_colour(r.corners[2], r.corners[3]);
}

int fill_software_gradient(SDL_Renderer* renderer, CanvasScratch& scratch, ShadedRect r, float scale_x,
                           float scale_y) {
    int output_w = 0, output_h = 0;
    if (output_size(renderer, output_w, output_h) != 0) return -1;
    const bool along_x = shaded_along_x(r), along_y = shaded_along_y(r);
    // Pixels this far from the viewport's corner lie outside any output: the
    // copies' clipping drops the rest.
    const std::int64_t left = std::max<std::int64_t>(r.left, -output_w);
    const std::int64_t right = std::min<std::int64_t>(r.right, output_w);
    const std::int64_t top = std::max<std::int64_t>(r.top, -output_h);
    const std::int64_t bottom = std::min<std::int64_t>(r.bottom, output_h);
    if (left >= right || top >= bottom) return 0;
    if (!scratch.shaded) {
        // SDL paints its triangles into a picture in the window's colour
        // order and blends it by alpha / 256, cutting toward zero: up to 3
        // below the graphics-card renderers over a bright ground. A picture in
        // another order blends by alpha / 255, within 2 of both.
        scratch.shaded.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888,
                                               SDL_TEXTUREACCESS_STREAMING, scratch_tile_width,
                                               scratch_tile_height));
        if (!scratch.shaded) return -1;
    }
    SDL_Texture* tile = scratch.shaded.get();
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    if (SDL_GetRenderDrawBlendMode(renderer, &blend) != 0 || SDL_SetTextureBlendMode(tile, blend) != 0 ||
        SDL_SetTextureColorMod(tile, 255, 255, 255) != 0 || SDL_SetTextureAlphaMod(tile, 255) != 0) {
        return -1;
    }
    // Added colours, cut toward zero once more by the weighing by alpha, come
    // out up to 3 below the other renderers' unless rounded first.
    r.rounded = blend == SDL_BLENDMODE_ADD;
    // What the tile holds: a tile painted for one place serves another
    // wherever the colour does not change along the way.
    std::int64_t painted_x = std::numeric_limits<std::int64_t>::min(), painted_y = painted_x;
    int painted_w = 0, painted_h = 0;
    const auto draw_tile = [&](std::int64_t x, std::int64_t y) {
        const int w = static_cast<int>(std::min<std::int64_t>(scratch_tile_width, right - x));
        const int h = static_cast<int>(std::min<std::int64_t>(scratch_tile_height, bottom - y));
        const bool holds =
            (along_x ? painted_x == x : painted_w >= w) && (along_y ? painted_y == y : painted_h >= h);
        if (!holds) {
            const SDL_Rect area{0, 0, w, h};
            void* pixels = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(tile, &area, &pixels, &pitch) != 0) return -1;
            paint_shaded_tile(r, along_x, along_y, x, y, w, h, pixels, pitch);
            SDL_UnlockTexture(tile);
            painted_x = x, painted_y = y, painted_w = w, painted_h = h;
        }
        // Copied at its own size, onto the pixels it was painted for.
        const SDL_Rect from{0, 0, w, h};
        const SDL_FRect to{canvas_of_pixel(static_cast<int>(x), scale_x),
                           canvas_of_pixel(static_cast<int>(y), scale_y), canvas_of_pixel(w, scale_x),
                           canvas_of_pixel(h, scale_y)};
        return SDL_RenderCopyF(renderer, tile, &from, &to);
    };
    // Along the axis the colour changes on last, so that a painted tile
    // serves the whole row or column of copies across the other.
    if (along_x && !along_y) {
        for (std::int64_t x = left; x < right; x += scratch_tile_width) {
            for (std::int64_t y = top; y < bottom; y += scratch_tile_height) {
                if (draw_tile(x, y) != 0) return -1;
            }
        }
        return 0;
    }
    for (std::int64_t y = top; y < bottom; y += scratch_tile_height) {
        for (std::int64_t x = left; x < right; x += scratch_tile_width) {
            if (draw_tile(x, y) != 0) return -1;
        }
    }
    return 0;
}

// A textured rectangle given as two triangles: its part of the texture, where
// it goes and its one colour, when the corners are those of an axis-aligned
// rectangle whose texture coordinates follow x and y alone, unmirrored.
struct TexturedRectangle {
    SDL_FRect source;
    SDL_FRect target;
    SDL_Color colour;
};

std::optional<TexturedRectangle> textured_rectangle(SDL_Texture* texture, const SDL_Vertex* vertices,
                                                    int count, const int* indices, int index_count) {
    const int corners = indices != nullptr ? index_count : count;
    if (texture == nullptr || vertices == nullptr || corners != 6) return std::nullopt;
    std::array<SDL_Vertex, 6> v{};
    for (int i = 0; i < 6; ++i) {
        const int index = indices != nullptr ? indices[i] : i;
        if (index < 0 || index >= count) return std::nullopt;
        v[static_cast<std::size_t>(i)] = vertices[index];
    }
    float left = v[0].position.x, right = left, top = v[0].position.y, bottom = top;
    for (const SDL_Vertex& c : v) {
        left = std::min(left, c.position.x), right = std::max(right, c.position.x);
        top = std::min(top, c.position.y), bottom = std::max(bottom, c.position.y);
    }
    if (!(right > left) || !(bottom > top)) return std::nullopt;
    // Two triangles with corners only at the rectangle's corners cover it
    // exactly when their areas add up to its own.
    double twice_area = 0.0;
    for (std::size_t t = 0; t < 6; t += 3) {
        const SDL_FPoint& a = v[t].position;
        const SDL_FPoint& b = v[t + 1].position;
        const SDL_FPoint& c = v[t + 2].position;
        twice_area += std::fabs((static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                                (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x));
    }
    if (twice_area != 2.0 * (static_cast<double>(right) - left) * (static_cast<double>(bottom) - top))
        return std::nullopt;
    // The texture coordinates at the left, right, top and bottom edges.
    std::array<std::optional<float>, 4> edge{};
    auto agree = [](std::optional<float>& known, float value) {
        if (known && *known != value) return false;
        known = value;
        return true;
    };
    const SDL_Color& colour = v[0].color;
    for (const SDL_Vertex& c : v) {
        const bool at_left = c.position.x == left, at_top = c.position.y == top;
        if ((!at_left && c.position.x != right) || (!at_top && c.position.y != bottom)) return std::nullopt;
        if (!agree(edge[at_left ? 0 : 1], c.tex_coord.x) || !agree(edge[at_top ? 2 : 3], c.tex_coord.y))
            return std::nullopt;
        if (c.color.r != colour.r || c.color.g != colour.g || c.color.b != colour.b || c.color.a != colour.a)
            return std::nullopt;
    }
    if (!edge[0] || !edge[1] || !edge[2] || !edge[3] || !(*edge[1] > *edge[0]) || !(*edge[3] > *edge[2]))
        return std::nullopt;
    int texture_w = 0, texture_h = 0;
    if (SDL_QueryTexture(texture, nullptr, nullptr, &texture_w, &texture_h) != 0) return std::nullopt;
    const auto w = static_cast<float>(texture_w), h = static_cast<float>(texture_h);
    return TexturedRectangle{
        {*edge[0] * w, *edge[2] * h, (*edge[1] - *edge[0]) * w, (*edge[3] - *edge[2]) * h},
        {left, top, right - left, bottom - top},
        colour};
}

// A copy takes its colour from the texture's modulation where triangles take
// it from their corners: the corners' colour stands in for the copy.
int render_software_rectangle(SDL_Renderer* renderer, SDL_Texture* texture, const TexturedRectangle& r) {
    SDL_Color kept{};
    if (SDL_GetTextureColorMod(texture, &kept.r, &kept.g, &kept.b) != 0 ||
        SDL_GetTextureAlphaMod(texture, &kept.a) != 0 ||
        SDL_SetTextureColorMod(texture, r.colour.r, r.colour.g, r.colour.b) != 0 ||
        SDL_SetTextureAlphaMod(texture, r.colour.a) != 0) {
        return -1;
    }
    const int result = render_software_texture_part(renderer, texture, r.source, r.target, nullptr);
    SDL_SetTextureColorMod(texture, kept.r, kept.g, kept.b);
    SDL_SetTextureAlphaMod(texture, kept.a);
    return result;
}

// The texels of one axis of a copy that can show: `first` counted from the
// source's low edge, `count` of them, drawn from `at`, `texel` units each.
struct TexelSpan {
    int first = 0, count = 0;
    double at = 0.0, texel = 0.0;
};

// Drops the whole texels of one axis that lie outside [low, high]. A mirrored
// axis shows the source's last texel first, so its cuts swap ends.
TexelSpan visible_texels(int texels, double at, double size, double low, double high, bool mirrored) {
    const double texel = size / texels;
    const auto whole_texels = [&](double length) {
        return length > 0.0
                   ? static_cast<int>(std::min(std::floor(length / texel), static_cast<double>(texels)))
                   : 0;
    };
    const int before = whole_texels(low - at), after = whole_texels(at + size - high);
    if (before + after >= texels) return {};
    return {mirrored ? after : before, texels - before - after, at + before * texel, texel};
}

// One piece of a copy along one axis: all of `span`, or its texel `index` in
// drawing order clipped to [low, high] (a single texel shows the same whether
// mirrored or not).
struct AxisPiece {
    int first = 0, count = 0;
    double at = 0.0, size = 0.0;
};

AxisPiece axis_piece(const TexelSpan& span, int origin, bool split, int index, double low, double high,
                     bool mirrored) {
    if (!split) return {origin + span.first, span.count, span.at, span.count * span.texel};
    const double start = std::max(span.at + index * span.texel, low);
    const double end = std::min(span.at + (index + 1) * span.texel, high);
    const int texel = mirrored ? span.first + span.count - 1 - index : span.first + index;
    return {origin + texel, 1, start, end - start};
}

int render_texture_through(SDL_Renderer* renderer, CanvasScratch* scratch, SDL_Texture* texture,
                           const SDL_FRect* source, const SDL_FRect& target) {
    float scale_x = 0.0f, scale_y = 0.0f;
    SDL_RenderGetScale(renderer, &scale_x, &scale_y);
    // The software renderer's triangles drop the fraction of every texel
    // coordinate and overflow on large pictures, and its copies land up to two
    // pixels from where the other renderers put them; so there every part is
    // copied in whole source pixels onto the pixels its target covers.
    if (is_software(renderer) && target.w > 0.0f && target.h > 0.0f &&
        std::isfinite(target.x + target.y + target.w + target.h) && scale_x > 0.0f && scale_y > 0.0f) {
        SDL_FRect part{};
        if (source != nullptr) {
            part = *source;
        } else {
            int texture_w = 0, texture_h = 0;
            if (SDL_QueryTexture(texture, nullptr, nullptr, &texture_w, &texture_h) != 0) return -1;
            part = {0.0f, 0.0f, static_cast<float>(texture_w), static_cast<float>(texture_h)};
        }
        if (part.w > 0.0f && part.h > 0.0f && std::isfinite(part.x + part.y + part.w + part.h))
            return render_software_texture_part(renderer, texture, part, target, scratch);
    }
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
    return render_geometry(renderer, texture, corners.data(), 4, indices.data(), 6);
}

}  // namespace

int render_texture(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_FRect* source,
                   const SDL_FRect& target) {
    return render_texture_through(renderer, nullptr, texture, source, target);
}

int render_texture(SDL_Renderer* renderer, CanvasScratch& scratch, SDL_Texture* texture,
                   const SDL_FRect* source, const SDL_FRect& target) {
    return render_texture_through(renderer, &scratch, texture, source, target);
}

int render_copy_ex(SDL_Renderer* renderer, CanvasScratch& scratch, SDL_Texture* texture,
                   const SDL_Rect& source, const SDL_FRect& target, SDL_RendererFlip flip) {
    SDL_Rect view{};
    SDL_RenderGetViewport(renderer, &view);
    float scale_x = 0.0f, scale_y = 0.0f;
    SDL_RenderGetScale(renderer, &scale_x, &scale_y);
    if (!is_software(renderer) || view.w <= 0 || view.h <= 0 || !(target.w > 0.0f) || !(target.h > 0.0f) ||
        !std::isfinite(target.x + target.y + target.w + target.h) || !(scale_x > 0.0f) || !(scale_y > 0.0f)) {
        return SDL_RenderCopyExF(renderer, texture, &source, &target, 0.0, nullptr, flip);
    }
    // SDL draws the part of the source inside the texture over the whole target.
    int texture_w = 0, texture_h = 0;
    if (SDL_QueryTexture(texture, nullptr, nullptr, &texture_w, &texture_h) != 0) return -1;
    const SDL_Rect whole{0, 0, texture_w, texture_h};
    SDL_Rect shown{};
    if (SDL_IntersectRect(&source, &whole, &shown) == SDL_FALSE) return 0;
    // A unit of margin: the viewport's size is rounded to whole units.
    const double left = -1.0, right = view.w + 1.0, top = -1.0, bottom = view.h + 1.0;
    const bool mirror_x = (flip & SDL_FLIP_HORIZONTAL) != 0, mirror_y = (flip & SDL_FLIP_VERTICAL) != 0;
    const TexelSpan columns = visible_texels(shown.w, target.x, target.w, left, right, mirror_x);
    const TexelSpan rows = visible_texels(shown.h, target.y, target.h, top, bottom, mirror_y);
    if (columns.count == 0 || rows.count == 0) return 0;
    // What is left spans at most twice the output on an axis, or its texels
    // are each over half the output wide and there are at most four. A
    // mirrored axis goes texel by texel, since a single texel needs no
    // mirroring: SDL mirrors through a picture of the copy's size and places
    // it up to a pixel away from where its plain copies and the other
    // renderers put it.
    const bool split_x = mirror_x || columns.count * columns.texel > 2.0 * view.w;
    const bool split_y = mirror_y || rows.count * rows.texel > 2.0 * view.h;
    for (int row = 0; row < (split_y ? rows.count : 1); ++row) {
        for (int column = 0; column < (split_x ? columns.count : 1); ++column) {
            const AxisPiece x = axis_piece(columns, shown.x, split_x, column, left, right, mirror_x);
            const AxisPiece y = axis_piece(rows, shown.y, split_y, row, top, bottom, mirror_y);
            const SDL_FRect part{static_cast<float>(x.first), static_cast<float>(y.first),
                                 static_cast<float>(x.count), static_cast<float>(y.count)};
            const SDL_FRect to{static_cast<float>(x.at), static_cast<float>(y.at), static_cast<float>(x.size),
                               static_cast<float>(y.size)};
            if (render_software_texture_part(renderer, texture, part, to, &scratch) != 0) return -1;
        }
    }
    return 0;
}

int fill_rect(SDL_Renderer* renderer, const SDL_FRect& rect) {
    float scale_x = 0.0f, scale_y = 0.0f;
    SDL_RenderGetScale(renderer, &scale_x, &scale_y);
    if (!is_software(renderer) || !(rect.w >= 0.0f) || !(rect.h >= 0.0f) ||
        !std::isfinite(rect.x + rect.y + rect.w + rect.h) || !(scale_x > 0.0f) || !(scale_y > 0.0f)) {
        return SDL_RenderFillRectF(renderer, &rect);
    }
    const int left = first_pixel_from(rect.x, scale_x), right = first_pixel_from(rect.x + rect.w, scale_x);
    const int top = first_pixel_from(rect.y, scale_y), bottom = first_pixel_from(rect.y + rect.h, scale_y);
    if (right <= left || bottom <= top) return 0;
    const SDL_FRect pixels{canvas_of_pixel(left, scale_x), canvas_of_pixel(top, scale_y),
                           canvas_of_pixel(right - left, scale_x), canvas_of_pixel(bottom - top, scale_y)};
    return SDL_RenderFillRectF(renderer, &pixels);
}

int outline_rect(SDL_Renderer* renderer, const SDL_FRect& rect) {
    float scale_x = 0.0f, scale_y = 0.0f;
    SDL_RenderGetScale(renderer, &scale_x, &scale_y);
    // Below one pixel a unit, edges filled by pixel centres could vanish: SDL
    // keeps them there.
    if (!is_software(renderer) || !(scale_x > 1.0f) || !(scale_y > 1.0f) || !(rect.w >= 1.0f) ||
        !(rect.h >= 1.0f)) {
        return SDL_RenderDrawRectF(renderer, &rect);
    }
    // Top, right, bottom and left, as SDL lays them out: each edge leaves the
    // corner where it ends to the next one.
    const std::array<SDL_FRect, 4> edges{{{rect.x, rect.y, rect.w - 1.0f, 1.0f},
                                          {rect.x + rect.w - 1.0f, rect.y, 1.0f, rect.h - 1.0f},
                                          {rect.x + 1.0f, rect.y + rect.h - 1.0f, rect.w - 1.0f, 1.0f},
                                          {rect.x, rect.y + 1.0f, 1.0f, rect.h - 1.0f}}};
    for (const SDL_FRect& edge : edges) {
        if (fill_rect(renderer, edge) != 0) return -1;
    }
    return 0;
}

int render_geometry(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Vertex* vertices, int count,
                    const int* indices, int index_count) {
    if (!is_software(renderer))
        return SDL_RenderGeometry(renderer, texture, vertices, count, indices, index_count);
    if (const auto rectangle = textured_rectangle(texture, vertices, count, indices, index_count))
        return render_software_rectangle(renderer, texture, *rectangle);
    return render_software_geometry(renderer, texture, vertices, count, indices, index_count);
}

int fill_gradient(SDL_Renderer* renderer, CanvasScratch& scratch, const SDL_FRect& rect,
                  const std::array<SDL_Color, 4>& corners) {
    const std::array<SDL_Vertex, 4> vertices{{
        {{rect.x, rect.y}, corners[0], {0, 0}},
        {{rect.x, rect.y + rect.h}, corners[1], {0, 0}},
        {{rect.x + rect.w, rect.y}, corners[2], {0, 0}},
        {{rect.x + rect.w, rect.y + rect.h}, corners[3], {0, 0}},
    }};
    constexpr std::array<int, 6> indices{0, 1, 2, 2, 1, 3};
    const auto as_triangles = [&] {
        return SDL_RenderGeometry(renderer, nullptr, vertices.data(), 4, indices.data(), 6);
    };
    float scale_x = 0.0f, scale_y = 0.0f;
    SDL_RenderGetScale(renderer, &scale_x, &scale_y);
    if (!is_software(renderer) || !(scale_x > 0.0f) || !(scale_y > 0.0f)) return as_triangles();
    if (same_colour(corners[0], corners[1]) && same_colour(corners[0], corners[2]) &&
        same_colour(corners[0], corners[3])) {
        const SDL_FRect upright{std::min(rect.x, rect.x + rect.w), std::min(rect.y, rect.y + rect.h),
                                std::fabs(rect.w), std::fabs(rect.h)};
        SDL_Color kept{};
        if (SDL_GetRenderDrawColor(renderer, &kept.r, &kept.g, &kept.b, &kept.a) != 0 ||
            SDL_SetRenderDrawColor(renderer, corners[0].r, corners[0].g, corners[0].b, corners[0].a) != 0) {
            return -1;
        }
        const int result = fill_rect(renderer, upright);
        SDL_SetRenderDrawColor(renderer, kept.r, kept.g, kept.b, kept.a);
        return result;
    }
    // The pixel edges the triangles cover up to: those of the pixels whose
    // centres they hold, as on the other renderers. SDL's software renderer
    // cuts each corner toward zero, a whole pixel early where a corner lies a
    // hair short of a pixel's edge, as console coordinates often do.
    std::array<std::int64_t, 4> at{};  // left, right, top, bottom
    const std::array<float, 4> scaled{vertices[0].position.x * scale_x, vertices[2].position.x * scale_x,
                                      vertices[0].position.y * scale_y, vertices[1].position.y * scale_y};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!(std::fabs(scaled[i]) < farthest_gradient_corner)) return as_triangles();
        at[i] = static_cast<std::int64_t>(std::ceil(static_cast<double>(scaled[i]) - 0.5));
    }
    // Triangles without area draw nothing.
    if (at[0] == at[1] || at[2] == at[3]) return 0;
    ShadedRect r{at[0], at[1], at[2], at[3], corners};
    const bool turned_x = r.right < r.left, turned_y = r.bottom < r.top;
    if (turned_x) {
        std::swap(r.left, r.right);
        std::swap(r.corners[0], r.corners[2]);
        std::swap(r.corners[1], r.corners[3]);
    }
    if (turned_y) {
        std::swap(r.top, r.bottom);
        std::swap(r.corners[0], r.corners[1]);
        std::swap(r.corners[2], r.corners[3]);
    }
    // Turned about one axis, the triangles meet on the other diagonal; only a
    // rectangle from damaged data comes this way, and only its colours
    // changing along both axes tell the diagonals apart: SDL draws those,
    // with their corners on the same pixel edges.
    if (turned_x != turned_y && shaded_along_x(r) && shaded_along_y(r)) {
        std::array<SDL_Vertex, 4> on_edges = vertices;
        for (std::size_t i = 0; i < 4; ++i) {
            on_edges[i].position = {canvas_of_pixel(static_cast<int>(at[i < 2 ? 0 : 1]), scale_x),
                                    canvas_of_pixel(static_cast<int>(at[i % 2 == 0 ? 2 : 3]), scale_y)};
        }
        return SDL_RenderGeometry(renderer, nullptr, on_edges.data(), 4, indices.data(), 6);
    }
    return fill_software_gradient(renderer, scratch, r, scale_x, scale_y);
}

}  // namespace platform
