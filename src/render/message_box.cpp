/*
 * Lays out and draws a message page. message_box_rect sizes the box from the event,
 * draw_message_box draws the frame, speaker, lines and continue mark, and draw_captions centres
 * the lines in the cinema bar. The typewriter state lives in FrameRenderer: the page number, its
 * lines and a start time are reset whenever the page or its lines change. character_budget turns
 * the elapsed milliseconds into a count of visible characters, and the draw sets typing when some
 * character is still hidden. consume_message_confirm reads that flag, and clearing typing_start
 * there makes every later budget for the page unlimited.
 */
#include "render/message_box.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "menus/bitmap_text.hpp"
#include "platform/errors.hpp"
#include "platform/sdl_handles.hpp"
#include "settings/option_tables.hpp"

namespace {

using Tint = std::array<Uint8, 3>;

constexpr Tint white{255, 255, 255};
constexpr Tint yellow{255, 255, 0};
constexpr Tint cyan{0, 255, 255};
constexpr Tint speaker_tint{100, 191, 230};
constexpr Tint greyed_choice{112, 116, 130};

constexpr float glyph_width = 11.25f;
constexpr float glyph_height = 23.5f;
constexpr float line_spacing = 25.5f;
// The save-point prompt: a small box of its own with its choices greyed.
constexpr std::int32_t save_prompt = 3400;

constexpr float canvas_width = 853.3333f;
constexpr float caption_glyph_width = 11.0f;
constexpr float caption_glyph_height = 23.0f;
constexpr float caption_room = 841.33333f;
constexpr float caption_centre = 452.0f;  // the middle of the bar from 424 to 480

// Pages with ids 4719 to 4726 have no speaker line above their text.
bool no_speaker_line(std::int32_t id) {
    return id >= 4719 && id <= 4726;
}

// Pages 20 and 21 sit higher, at y 176, with a fixed height of 126.
bool top_box(std::int32_t id) {
    return id == 20 || id == 21;
}

void tint(SDL_Texture* glyphs, const Tint& colour) {
    platform::check_sdl(SDL_SetTextureColorMod(glyphs, colour[0], colour[1], colour[2]));
}

void fill(SDL_Renderer* sdl, const SDL_FRect& rect, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
    platform::check_sdl(SDL_SetRenderDrawColor(sdl, r, g, b, a));
    platform::check_sdl(SDL_RenderFillRectF(sdl, &rect));
}

// Missing colour rows or short rows count as unmarked, so page_colours may be shorter than the
// page.
bool marked(const EventRecord& event, std::size_t line, std::size_t j) {
    return line < event.page_colours.size() && j < event.page_colours[line].size() &&
           event.page_colours[line][j];
}

// How many characters of the page the typewriter shows now.
std::uint64_t character_budget(const FrameRenderer& renderer, const EventRecord& event,
                               std::uint64_t now_ms) {
    // Option 0 sets the speed: 0 shows a character every 33 ms, 1 every 16 ms, and 2 or more shows
    // all text at once.
    const std::uint8_t speed = g_option_tables.current[0];
    // The budget is unlimited before timing starts, after a confirm cleared the start, for instant
    // text, and on pages with choices.
    if (renderer.typing_start == 0 || renderer.instant_text != 0 || !event.choice_pages.empty() || speed >= 2)
        return std::numeric_limits<std::uint64_t>::max();
    // A clock reading earlier than the start counts as no time elapsed.
    const std::uint64_t elapsed = now_ms > renderer.typing_start ? now_ms - renderer.typing_start : 0;
    // The +1 shows the first character at once: 100 ms at speed 0 gives 100 / 33 + 1 = 4
    // characters.
    return elapsed / (speed == 1 ? 16 : 33) + 1;
}

}  // namespace

SDL_FRect message_box_rect(const EventRecord& event) {
    const std::int32_t id = event.message_id;
    if (id == save_prompt) return {206.66666f, 100.0f, 116.0f, 156.0f};
    SDL_FRect box{};
    if (event.is_battle) {
        box = {174.66666f, 17.0f, 504.0f, 0.0f};
    } else {
        box.w = id == 24 ? 505.0f : event.value == 1 ? 324.0f : 460.0f;
        // A right-hand box ends at 736.67: with width 324, x is 412.67.
        box.x = event.value == 1 ? 630.0f - box.w + 106.66666f : 116.66666f;
        box.y = top_box(id) ? 176.0f : 327.0f;
    }
    // Three lines with a speaker give 25 × 3 + 50 = 125.
    box.h = top_box(id)
                ? 126.0f
                : 25.0f * static_cast<float>(event.pages.size()) + (no_speaker_line(id) ? 24.0f : 50.0f);
    return box;
}

void draw_message_box(FrameRenderer& renderer, SDL_Renderer* sdl, const EventRecord& event) {
    // The services clock is in nanoseconds; it is divided down to milliseconds.
    const std::uint64_t now_ms = renderer.services.now() / 1'000'000;
    // Comparing the lines as well restarts typing when the same message shows new text.
    if (renderer.typed_message != event.identity.number || renderer.typed_lines != event.pages) {
        renderer.typed_message = event.identity.number;
        renderer.typed_lines = event.pages;
        renderer.typing_start = now_ms;
    }
    std::uint64_t budget = character_budget(renderer, event, now_ms);
    // typing is cleared here and set again only if the budget cuts a line short.
    renderer.typing = 0;

    const SDL_FRect box = message_box_rect(event);
    fill(sdl, box, 17, 26, 66, 245);
    fill(sdl, {box.x + 4, box.y + 4, box.w - 8, box.h - 8}, 3, 12, 28, 225);

    SDL_Texture* glyphs = renderer.glyphs;
    tint(glyphs, speaker_tint);
    SDL_FRect speaker{box.x + 10, box.y + 11, glyph_width, glyph_height};
    draw_bitmap_text(sdl, glyphs, speaker, event.text);

    const std::int32_t id = event.message_id;
    const float first_line = no_speaker_line(id) || id == save_prompt ? 11.0f : 37.0f;
    for (std::size_t i = 0; i < event.pages.size(); ++i) {
        const std::string& line = event.pages[i];
        const float y = box.y + first_line + line_spacing * static_cast<float>(i);
        // Glyphs narrow so a line fits the box width less 38: 60 characters in a 460 box get 422 /
        // 60 ≈ 7.03. The max with 1 avoids dividing by zero on an empty line.
        const float width = std::min(
            (box.w - 38.0f) / static_cast<float>(std::max<std::size_t>(line.size(), 1)), glyph_width);
        const std::uint64_t shown = std::min<std::uint64_t>(line.size(), budget);
        if (line.size() > budget) renderer.typing = 1;
        // The budget is spent line by line, so a line starts typing only when the ones above are
        // complete; shown never exceeds budget, so this cannot wrap.
        budget -= shown;
        const bool choice_line =
            std::find(event.choice_pages.begin(), event.choice_pages.end(), i) != event.choice_pages.end();
        // checked_at raises when selected is past the choice lines.
        const bool at_cursor =
            !event.choice_pages.empty() && platform::checked_at(event.choice_pages, event.selected) == i;
        // Characters are drawn one at a time so each can take its own tint.
        for (std::size_t j = 0; j < shown; ++j) {
            if (id == save_prompt && choice_line) {
                tint(glyphs, greyed_choice);
            } else if (at_cursor || marked(event, i, j)) {
                tint(glyphs, event.cyan ? cyan : yellow);
            } else {
                tint(glyphs, white);
            }
            SDL_FRect at{box.x + 22.0f + static_cast<float>(j) * width, y, width, glyph_height};
            draw_bitmap_text(sdl, glyphs, at, std::string_view(line).substr(j, 1));
        }
    }
    // The sheet is left white because draw_captions draws in whatever tint the sheet holds.
    tint(glyphs, white);

    // The continue mark: a small downward triangle in the bottom right corner.
    platform::check_sdl(SDL_SetRenderDrawColor(sdl, 255, 168, 49, 255));
    const float mark_x = box.x + box.w - 14.0f;
    const float mark_y = box.y + box.h - 25.0f;
    // Nine rows, each 0.55 narrower on both sides, shrink from 10 units wide to 1.2.
    for (int k = 0; k <= 8; ++k) {
        const float inset = 0.55f * static_cast<float>(k);
        const float y = mark_y + static_cast<float>(k);
        platform::check_sdl(SDL_RenderDrawLineF(sdl, mark_x - 5.0f + inset, y, mark_x + 5.0f - inset, y));
    }
}

void draw_captions(FrameRenderer& renderer, SDL_Renderer* sdl, const EventRecord& event) {
    const std::size_t n = event.pages.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string text = i == 0 ? event.text + " " + event.pages[0] : event.pages[i];
        const auto length = static_cast<float>(text.size());
        // Empty text would divide by zero, so it keeps the full glyph width.
        const float width =
            text.empty() ? caption_glyph_width : std::min(caption_room / length, caption_glyph_width);
        SDL_FRect at{
            (canvas_width - length * width) * 0.5f,
            caption_centre - 11.5f * static_cast<float>(n) + caption_glyph_height * static_cast<float>(i),
            width, caption_glyph_height};
        draw_bitmap_text(sdl, renderer.glyphs, at, text);
    }
}

void reset_typewriter(FrameRenderer& renderer) {
    // A page with a different number restarts its typing on the next draw, and until then
    // consume_message_confirm returns false.
    renderer.typed_message = 0;
    renderer.typing = 0;
}

bool consume_message_confirm(FrameRenderer& renderer, const EventRecord& record) {
    // The press is consumed only for the same page, with the same lines, while text is still
    // hidden.
    if (renderer.typed_message != record.identity.number || renderer.typing == 0 ||
        renderer.typed_lines != record.pages)
        return false;
    renderer.typing_start = 0;
    renderer.typing = 0;
    return true;
}
