/*
 * Decodes a scene's caption set and plays it as full-screen title cards. A set is read from member
 * 0 of either a later scene's script file, chosen by id, or the event messages. CardDecoder walks
 * that text once, collecting the cards together with the hold frame, fade lengths and colour. It
 * throws on any unknown code or on a read past the end. The self-test draws only the held frame;
 * normal play runs every frame at 30 per second until the set ends or a skip arrives.
 */
#include "story/caption_cards.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <utility>

#include "data/archive.hpp"
#include "menus/bitmap_text.hpp"
#include "platform/bytes.hpp"
#include "platform/sdl_handles.hpp"
#include "render/frame_renderer.hpp"
#include "story/event_state.hpp"
#include "story/messages.hpp"
#include "story/scene_context.hpp"

namespace {

using Bytes = std::span<const std::uint8_t>;

// parse_caption_cards requires the id to be in file_sets when a file is given, and in opening_sets
// when none is.
constexpr std::int32_t file_sets[] = {123, 124, 193, 358, 906, 926, 1842};
constexpr std::int32_t opening_sets[] = {22, 23};

// The archive entry that holds a set of a later scene; 0 for the opening's
// sets and for ids no file holds.
std::int32_t caption_file_entry(std::int32_t id) {
    // Two pairs of ids share an entry. show_caption_cards reads a file only when this is non-zero.
    switch (id) {
        case 123:
        case 124:
            return 25579;
        case 193:
            return 25631;
        case 358:
            return 25587;
        case 906:
        case 926:
            return 25507;
        case 1842:
            return 25640;
        default:
            return 0;
    }
}

// The self-test's picture name for a set's held frame; null means no picture, as for ids 22, 23,
// 123 and 124.
const char* caption_screenshot(std::int32_t id) {
    switch (id) {
        case 1842:
            return "sandreach-card.bmp";
        case 906:
            return "jorvo-rescue-victory.bmp";
        case 926:
            return "jorvo-rescue-departure.bmp";
        case 358:
            return "jorvo-card.bmp";
        case 193:
            return "rescue-card.bmp";
        default:
            return nullptr;
    }
}

bool is_printable(std::uint8_t c) {
    return c >= 0x20 && c <= 0x7E;
}

// Walks one set's coded text. Every read past the text's end means the set
// lost its end code.
class CardDecoder {
  public:
    // Only views are kept, so the text and the player name must outlive run().
    CardDecoder(Bytes text, std::string_view player_name) : text_(text), player_name_(player_name) {}

    // Cards take the hold accumulated so far as their start and the latest fade-in. For example,
    // F8 2C 01 adds 0x2C + 0x01*256 = 300 to hold, so a card that follows starts at frame 300.
    CaptionSet run(std::int32_t id) {
        for (;;) {
            const std::uint8_t c = at(0);
            if (is_printable(c)) {
                add_card({});
            } else if (c == 0xF6) {
                require(at(1) == 0x00 && at(2) == 0x00);
                require(!player_name_.empty());
                pos_ += 3;
                add_card(std::string(player_name_));
            } else if (c == 0xF8) {
                // The sum is made in 64 bits so that the bound check sees an overflow before the
                // value is narrowed.
                const std::int64_t hold = std::int64_t{set_.hold} + (at(1) | at(2) << 8);
                require(hold <= std::numeric_limits<std::int32_t>::max());
                set_.hold = static_cast<std::int32_t>(hold);
                pos_ += 3;
            } else if (c == 0xF0 || c == 0xEE) {
                const std::int32_t frames = fade_frames();
                if (c == 0xF0) {
                    fade_in_ = frames;
                } else {
                    set_.fade_out = frames;
                }
                pos_ += 5;
            } else if (c == 0xFA) {
                for (std::uint64_t i = 1; i <= 4; ++i) require(at(i) == 0x00);
                pos_ += 5;
            } else if (c == 0xFB || c == 0xFC) {
                // Only the code byte decides the colour: either accepted tag may follow either
                // code, and green holds for the whole set.
                colour_tag(c == 0xFC);
            } else if (c == 0xFE) {
                ++pos_;
            } else if (c == 0xFF) {
                // The end code needs at least one card and, except in set 124, a non-zero
                // fade-out.
                require(!set_.cards.empty());
                require(id == 124 || set_.fade_out != 0);
                return std::move(set_);
            } else {
                require(false);
            }
        }
    }

  private:
    // Every read goes through here, so a text that lacks its end code stops with "Missing end of
    // intro card".
    std::uint8_t at(std::uint64_t ahead) const {
        const std::uint64_t offset = pos_ + ahead;
        if (offset >= text_.size()) throw std::runtime_error("Missing end of intro card");
        return text_[static_cast<std::size_t>(offset)];
    }

    // Consumes the run of printable bytes at pos_ and appends it to the given prefix. The total
    // counts prefixes too.
    void add_card(std::string text) {
        const std::uint64_t begin = pos_;
        while (is_printable(at(0))) ++pos_;
        text.append(text_.begin() + static_cast<std::ptrdiff_t>(begin),
                    text_.begin() + static_cast<std::ptrdiff_t>(pos_));
        // Real sets hold a few short lines; the cap keeps a hostile table of
        // millions of one-letter cards from taking memory without bound.
        characters_ += text.size();
        require(characters_ <= max_decoded_characters);
        set_.cards.push_back({set_.hold, fade_in_, std::move(text)});
    }

    // A per-frame fade step in [0.001, 1] as a whole number of frames; NaN
    // fails both bounds.
    std::int32_t fade_frames() const {
        // The step is a little-endian float. A step of 0.05 gives lround(20) = 20 frames, so the
        // result always lies in 1 to 1000.
        const std::uint8_t raw[4] = {at(1), at(2), at(3), at(4)};
        const float step = platform::load_f32le(raw);
        require(step >= 0.001f && step <= 1.0f);
        return static_cast<std::int32_t>(std::lround(1.0f / step));
    }

    // i stops on the '>', so pos_ += i + 1 skips the code, the tag and '>'. For example, FB
    // "</CL>" puts '>' at i = 5 and advances 6. The green tag is exactly 11 characters, which is
    // why the limit is 11.
    void colour_tag(bool sets_green) {
        std::string tag;
        std::uint64_t i = 1;
        for (std::uint8_t c = at(i); c != '>'; c = at(++i)) {
            // No tag is longer than the green one: anything longer is wrong,
            // and the text need not be read on to its end.
            require(tag.size() < 11);
            tag.push_back(static_cast<char>(c));
        }
        require(tag == "<CL=$00FF00" || tag == "</CL");
        if (sets_green) set_.green = true;
        pos_ += i + 1;
    }

    Bytes text_;
    std::string_view player_name_;
    std::uint64_t pos_ = 0;
    std::int32_t fade_in_ = 0;
    std::uint64_t characters_ = 0;
    CaptionSet set_;
};

// Rows are centred on the canvas: 11 x 24 glyphs, 48 units apart.
void draw_cards(SceneContext& context, const CaptionSet& set, std::int64_t frame) {
    SDL_Renderer* const renderer = context.renderer;
    platform::check_sdl(SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255));
    platform::check_sdl(SDL_RenderClear(renderer));
    const std::int64_t n = static_cast<std::int64_t>(set.cards.size());
    for (std::int64_t k = 0; k < n; ++k) {
        const CaptionCard& card = set.cards[static_cast<std::size_t>(k)];
        if (frame < card.start) continue;
        // The fade-in is linear. With start 100 and fade_in 20, frame 110 gives a = 0.5.
        float a =
            card.fade_in == 0
                ? 1.0f
                : std::min(1.0f, static_cast<float>(frame - card.start) / static_cast<float>(card.fade_in));
        // After hold, every card scales together. With hold 300 and fade_out 30, frame 315 halves
        // a and frame 330 reaches 0.
        if (frame > set.hold)
            a *= 1.0f - static_cast<float>(frame - set.hold) / static_cast<float>(set.fade_out);
        const auto c = static_cast<std::uint8_t>(static_cast<std::int32_t>(a * 255.0f));
        // A green set zeroes red and blue, keeping only the green channel at the faded level.
        platform::check_sdl(SDL_SetTextureColorMod(context.glyphs, set.green ? 0 : c, c, set.green ? 0 : c));
        // Text is centred across the canvas width. Rows are centred on y = 228: with n = 3, rows
        // fall at 180, 228 and 276.
        SDL_FRect target{(853.3333f - 11.0f * static_cast<float>(card.text.size())) * 0.5f,
                         static_cast<float>(228 - 24 * (n - 1) + 48 * k), 11.0f, 24.0f};
        draw_bitmap_text(renderer, context.glyphs, target, card.text);
    }
    // Resets the tint so that later glyph draws are not coloured by the last card.
    platform::check_sdl(SDL_SetTextureColorMod(context.glyphs, 255, 255, 255));
}

}  // namespace

CaptionSet parse_caption_cards(const EventState& state, std::int32_t id, std::optional<Bytes> file,
                               std::string_view player_name) {
    const auto listed = [id](std::span<const std::int32_t> ids) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    require(file ? listed(file_sets) : listed(opening_sets));
    // The member comes from the given file, or else from the event messages.
    const Bytes member = mrg_entry(file ? *file : Bytes(state.event_messages), 0);
    // Card tables share the message tables' index but not their magic.
    require(member.size() >= 6);
    // The size check guards the u16 count read at offset 4.
    const MessageTable table{member, platform::load_u16le(member.data() + 4)};
    return CardDecoder(message_text(table, id), player_name).run(id);
}

bool show_caption_cards(SceneContext& context, std::int32_t id) {
    std::vector<std::uint8_t> file;
    if (const std::int32_t entry = caption_file_entry(id); entry != 0)
        file = read_asset(context.archive, context.mods, entry).bytes;
    const CaptionSet set = file.empty()
                               ? parse_caption_cards(context.events, id, std::nullopt, context.player_name)
                               : parse_caption_cards(context.events, id, Bytes(file), context.player_name);

    // Set 193 must hold exactly four cards, the third opening with the player's name; its timing
    // is printed for comparison.
    if (context.self_test && id == 193) {
        if (set.cards.size() != 4 || !set.cards[2].text.starts_with(context.player_name))
            throw std::runtime_error("Rescue card");
        fmt::print("Rescue card {} {}\n", set.hold, set.fade_out);
        std::fflush(stdout);
    }

    if (context.self_test) {
        // The self-test looks at the held frame only: no waits, no skipping,
        // and the frames it does not draw are not presented either.
        if (set.hold >= 1) {
            draw_cards(context, set, set.hold - 1);
            if (const char* name = caption_screenshot(id); name && context.screenshots)
                context.frame.pending_screenshot = name;
            present_frame(context.frame, context.renderer);
        }
        return true;
    }

    const std::uint64_t t0 = context.services.now();
    // The sum is taken in 64 bits. Playback is one frame per 1/30 s, so hold 300 and fade_out 30
    // take 11 s.
    const std::int64_t frames = std::int64_t{set.hold} + set.fade_out;
    for (std::int64_t i = 0; i < frames; ++i) {
        if (scene_skip_requested(context.services, developer_run(context), context.quit)) return false;
        draw_cards(context, set, i);
        present_frame(context.frame, context.renderer);
        // Deadlines count from t0, so a late frame shortens the next wait
        // instead of pushing the rest of the set back.
        const std::uint64_t deadline = t0 + static_cast<std::uint64_t>(i + 1) * 1'000'000'000 / 30;
        const std::uint64_t now = context.services.now();
        if (now < deadline) context.services.delay(deadline - now);
    }
    return true;
}

// Returns at the first quit or skip event and leaves any later events queued.
bool scene_skip_requested(const platform::LoopServices& services, bool developer_run, bool& quit) {
    SDL_Event event;
    while (services.poll(event)) {
        if (event.type == SDL_QUIT) {
            quit = true;
            return true;
        }
        if (event.type != SDL_KEYDOWN) continue;
        // F12 is matched by physical scancode; Enter and Escape are matched by keycode and ignore
        // auto-repeat.
        if (developer_run && event.key.keysym.scancode == SDL_SCANCODE_F12) {
            quit = true;
            return true;
        }
        const SDL_Keycode key = event.key.keysym.sym;
        if (event.key.repeat == 0 && (key == SDLK_RETURN || key == SDLK_ESCAPE)) return true;
    }
    return false;
}
