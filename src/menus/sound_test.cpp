/*
 * Runs the developer sound test as a loop that drains SDL events into a small index, replay and
 * pause state, asks the player callback to play whenever that state asks for a replay, then draws
 * and presents one frame. The catalogue labels are narrowed once, before the loop, to the glyph
 * sheet's one-byte codes, so each frame only indexes them. Events, playing and drawing run in that
 * order on each pass, so a key pressed before a frame is heard and shown on that same pass.
 */
#include "menus/sound_test.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "menus/bitmap_text.hpp"
#include "platform/canvas.hpp"
#include "platform/sdl_handles.hpp"

using platform::check_sdl;

namespace {

// `replay` starts true so that the first pass of the loop plays the starting entry. `paused` only
// changes in the music test.
struct SoundTestState {
    std::size_t index = 0;
    bool replay = true;
    bool paused = false;
};

enum class SoundTestStep { go_on, end };

// Drains every pending event before it returns, so several arrow presses in one frame all move the
// index but only one play follows. `count` must be nonzero because it is a modulo divisor;
// run_sound_test makes sure of this by finding the target in the list first. Key repeats are
// skipped, so holding an arrow moves the index once.
SoundTestStep take_sound_test_events(std::int32_t tool, std::size_t count, SoundTestState& state,
                                     const platform::LoopServices& services) {
    SDL_Event event{};
    while (services.poll(event)) {
        if (event.type == SDL_QUIT) return SoundTestStep::end;
        if (event.type != SDL_KEYDOWN || event.key.repeat != 0) continue;
        switch (event.key.keysym.scancode) {
            case SDL_SCANCODE_ESCAPE:
            case SDL_SCANCODE_F12:
                return SoundTestStep::end;
            case SDL_SCANCODE_RIGHT:
            case SDL_SCANCODE_LEFT:
                // Wraps both ways. With count 3, Right from index 2 gives 0, and Left from 0 gives
                // (0 + 3 - 1) % 3 = 2. Adding count first keeps the unsigned value from going
                // below zero.
                state.index = event.key.keysym.scancode == SDL_SCANCODE_RIGHT
                                  ? (state.index + 1) % count
                                  : (state.index + count - 1) % count;
                // A new entry always starts unpaused and is played at once.
                state.paused = false;
                state.replay = true;
                break;
            case SDL_SCANCODE_SPACE:
                // Replay is set in both tests. For music, play then receives the flipped pause
                // flag; for effects, the effect simply plays again.
                if (tool == music_test_tool) state.paused = !state.paused;
                state.replay = true;
                break;
            default:
                break;
        }
    }
    return SoundTestStep::go_on;
}

void draw_text_line(SDL_Renderer* renderer, SDL_Texture* glyphs, SDL_FRect cell, std::string_view text) {
    draw_bitmap_text(renderer, glyphs, cell, text);
}

// Keeps only the low 8 bits. This is used both for whole code points and for surrogate halves.
void append_low_byte(std::string& out, std::uint32_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
}

}  // namespace

std::string narrow_label(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx
        // is 4. A continuation byte or a lead of 0xF8 and up gives 0, which marks the sequence
        // invalid.
        const std::size_t length = lead < 0x80             ? 1
                                   : (lead & 0xE0) == 0xC0 ? 2
                                   : (lead & 0xF0) == 0xE0 ? 3
                                   : (lead & 0xF8) == 0xF0 ? 4
                                                           : 0;
        bool valid = length != 0 && i + length <= utf8.size();
        // Masks the lead's payload bits: length 2 gives 0x1F, 3 gives 0x0F and 4 gives 0x07. For
        // example, C3 A9 starts with 0x03 and becomes 0x03 << 6 | 0x29 = 0xE9.
        std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3Fu);
        }
        // The lead byte is kept unchanged and decoding resumes at the very next byte, so the bytes
        // after a bad lead are read again as possible leads.
        if (!valid) {
            append_low_byte(out, lead);
            ++i;
            continue;
        }
        // Above the BMP the code is split into a UTF-16 pair. For U+1F600, 0xF600 >> 10 = 0x3D
        // gives 0xD83D, and 0xF600 & 0x3FF = 0x200 gives 0xDE00, so the bytes 0x3D and 0x00 are
        // appended.
        if (code > 0xFFFF) {
            append_low_byte(out, 0xD800 + ((code - 0x10000) >> 10));
            append_low_byte(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            append_low_byte(out, code);
        }
        i += length;
    }
    return out;
}

void draw_sound_test(SDL_Renderer* renderer, SDL_Texture* glyphs, std::int32_t tool, std::string_view label,
                     bool paused) {
    // SDL2 forgets the canvas scale when the window changes size.
    check_sdl(platform::set_canvas_presentation(renderer));
    check_sdl(SDL_SetRenderDrawColor(renderer, 12, 32, 51, 255));
    check_sdl(SDL_RenderClear(renderer));
    draw_text_line(renderer, glyphs, {92, 129, 12, 24}, "Ostrane   /   Sound test");
    draw_text_line(renderer, glyphs, {92, 202, 12, 24}, label);
    // The help names what Space will do next: the effect test always replays, while the music test
    // offers Resume when paused and Pause otherwise.
    const char* help = tool != music_test_tool ? "Left / Right   Change      Space   Replay"
                       : paused                ? "Left / Right   Change      Space   Resume"
                                               : "Left / Right   Change      Space   Pause";
    draw_text_line(renderer, glyphs, {92, 285, 10, 20}, help);
    draw_text_line(renderer, glyphs, {92, 322, 10, 20}, "Esc   Exit");
}

std::int32_t run_sound_test(SDL_Renderer* renderer, SDL_Texture* glyphs, std::int32_t tool,
                            std::span<const TestTarget> list, std::int32_t target, bool probe,
                            const platform::LoopServices& services, const SoundTestPlayer& play) {
    // Throwing when the target is absent also guarantees a nonempty list, which the modulo in the
    // event handling needs.
    const auto start = std::find_if(list.begin(), list.end(),
                                    [target](const TestTarget& entry) { return entry.id == target; });
    if (start == list.end()) throw std::runtime_error("Invalid developer test selection");
    std::vector<std::string> labels;
    labels.reserve(list.size());
    for (const TestTarget& entry : list) labels.push_back(narrow_label(entry.label));

    SoundTestState state{.index = static_cast<std::size_t>(start - list.begin())};
    while (take_sound_test_events(tool, list.size(), state, services) == SoundTestStep::go_on) {
        // The flag is cleared before playing so that each request plays exactly once, however many
        // frames follow.
        if (state.replay) {
            state.replay = false;
            play(list[state.index].id, state.paused);
        }
        draw_sound_test(renderer, glyphs, tool, labels[state.index], state.paused);
        SDL_RenderPresent(renderer);
        // A probe run stops after one play of the starting entry and one presented frame.
        if (probe) break;
        // A fixed 12 ms sleep per pass, with no catch-up for the time a frame took.
        services.delay(sound_test_wait_ns);
    }
    return 0;
}
