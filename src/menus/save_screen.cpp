/*
 * Runs the memory-card screen as a small state machine held in SaveScreen::sub_state.
 * begin_save_screen opens it at the card choice, and the mode is fixed there by whether a record
 * was passed. save_screen_input turns one frame of pad bits into cursor moves, back steps or a
 * confirm. Confirming a card calls list_card_files; confirming a file may raise a yes/no prompt
 * before act_on_file writes screen.record or reads into it. draw_save_screen renders whichever
 * state is current, and fade_save_screen wraps that drawing in a timed fade.
 */
#include "menus/save_screen.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <system_error>

#include "data/archive.hpp"
#include "data/pictures.hpp"
#include "media/game_audio.hpp"
#include "menus/bitmap_text.hpp"
#include "menus/hud_drawing.hpp"
#include "platform/canvas.hpp"
#include "render/canvas_drawing.hpp"
#include "settings/pad_bits.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t background_entry = 25737;
// Rows visible in the file list; with 16 files this keeps top between 0 and 11.
constexpr std::int32_t window_rows = 5;

// The sub_state values, numbered as in the header: 0 closed, 1 card choice, 2 file list, 3 prompt.
constexpr std::int32_t closed = 0;
constexpr std::int32_t choosing_card = 1;
constexpr std::int32_t choosing_file = 2;
constexpr std::int32_t prompting = 3;

constexpr std::int32_t sound_moved = 252;
constexpr std::int32_t sound_accepted = 253;
constexpr std::int32_t sound_back = 254;
constexpr std::int32_t sound_refused = 255;

// Saves or loads the file under the cursor; a failure stays on the file list.
std::int32_t act_on_file(SaveScreen& screen, const SaveStorage& storage) {
    // slot_path throws out_of_range outside card 0..1 or file 0..15; input handling keeps both
    // cursors inside those ranges.
    const SaveStorage slot = slot_path(storage, screen.card_cursor, screen.file);
    bool done = false;
    if (screen.save_mode) {
        // In save mode a missing record fails without touching the file, since the write is
        // short-circuited.
        done = screen.record.has_value() && write_checkpoint(slot, *screen.record);
    } else {
        // A failed load leaves screen.record empty, and the message read_checkpoint set is
        // replaced by the generic text below.
        screen.record = read_checkpoint(slot, screen.message);
        done = screen.record.has_value();
    }
    if (done) {
        screen.sub_state = closed;
        // Closed with a result: the caller sees 2 and can use screen.record.
        return 2;
    }
    screen.message = screen.save_mode ? "Unable to save the game." : "Unable to load this file.";
    play_sound(sound_refused);
    screen.sub_state = choosing_file;
    return 0;
}

void move_file_cursor(SaveScreen& screen, std::uint32_t buttons) {
    // Up or left steps back, and any other direction steps forward; when both kinds are pressed,
    // back wins.
    const std::int32_t step = (buttons & (pad::up | pad::left)) != 0 ? -1 : 1;
    // Adding files_per_card first keeps the sum non-negative, so stepping back from 0 wraps to 15.
    screen.file = (screen.file + step + SaveScreen::files_per_card) % SaveScreen::files_per_card;
    if (screen.file < screen.top) screen.top = screen.file;
    // Scroll only as far as needed: at file 7 with top 2, 7 >= 2 + 5, so top becomes 3. Wrapping
    // from 0 to 15 sets top to 11.
    if (screen.file >= screen.top + window_rows) screen.top = screen.file - (window_rows - 1);
}

std::int32_t confirm(SaveScreen& screen, const SaveStorage& storage) {
    switch (screen.sub_state) {
        case choosing_card:
            list_card_files(screen, storage);
            play_sound(sound_accepted);
            return 0;
        case choosing_file:
            // A used file always prompts. Loading defaults to Yes and saving to No, so an
            // overwrite needs a direction press first.
            if (screen.used[static_cast<std::size_t>(screen.file)]) {
                screen.sub_state = prompting;
                screen.yes_selected = !screen.save_mode;
                play_sound(sound_accepted);
                return 0;
            }
            // An empty slot is written at once in save mode with no prompt; loading from it is
            // refused.
            if (screen.save_mode) return act_on_file(screen, storage);
            play_sound(sound_refused);
            return 0;
        // Only the prompt reaches here, because input returns early while the screen is closed.
        default:
            if (screen.yes_selected) return act_on_file(screen, storage);
            screen.sub_state = choosing_file;
            play_sound(sound_accepted);
            return 0;
    }
}

}  // namespace

void begin_save_screen(SaveScreen& screen, SDL_Renderer* renderer, const fs::path& archive,
                       const fs::path& mods, std::optional<ResumeRecord> record) {
    if (!screen.background) {
        const Atlas picture = mrg_image(read_asset(archive, mods, background_entry), 0);
        screen.background = make_texture(renderer, widen_512_to_684(picture, false));
    }
    screen.sub_state = choosing_card;
    // Read before the move below, which leaves the parameter empty.
    screen.save_mode = record.has_value();
    screen.record = std::move(record);
    screen.card_cursor = 0;
    screen.message.clear();
}

// Rebuilds all 16 labels and picks the cursor each time a card is chosen, so a later save shows up
// on the next visit.
void list_card_files(SaveScreen& screen, const SaveStorage& storage) {
    screen.file = 0;
    // Starting at the smallest time lets the first readable file with a readable write time take
    // the cursor.
    auto newest = fs::file_time_type::min();
    for (std::int32_t f = 0; f < SaveScreen::files_per_card; ++f) {
        const auto index = static_cast<std::size_t>(f);
        const SaveStorage slot = slot_path(storage, screen.card_cursor, f);
        std::error_code error;
        // Anything there, even what cannot be read, counts as used.
        screen.used[index] = fs::status(slot.path, error).type() != fs::file_type::not_found;
        // The default for an empty slot; used slots get a caption or "Corrupt data" below.
        screen.labels[index] = screen.save_mode ? "New data" : "Unused file";
        if (!screen.used[index]) continue;

        std::string caption;
        const std::optional<ResumeRecord> saved = read_checkpoint(slot, caption);
        if (!saved) {
            screen.labels[index] = "Corrupt data";
            continue;
        }
        // The caption is whatever message read_checkpoint leaves after a successful read.
        screen.labels[index] = saved->name + "    " + caption;
        const auto written = fs::last_write_time(slot.path, error);
        // A time error only keeps the file from winning the cursor. The strict comparison keeps
        // the earlier file on a tie.
        if (!error && written > newest) {
            screen.file = f;
            newest = written;
        }
    }
    // The cursor sits two rows below the top where possible: file 0 gives top 0, file 9 gives 7,
    // and file 15 clamps 13 down to 11.
    screen.top = std::clamp(screen.file - 2, 0, SaveScreen::files_per_card - window_rows);
    screen.sub_state = choosing_file;
}

std::int32_t save_screen_input(SaveScreen& screen, const SaveStorage& storage, std::uint32_t buttons) {
    // An idle frame leaves everything unchanged, including the message.
    if (buttons == 0 || screen.sub_state == closed) return 0;
    screen.message.clear();
    // Cancel is tested before directions and confirm, so pressing cancel and confirm together
    // backs out.
    if ((buttons & (pad::cancel | pad::run)) != 0) {
        play_sound(sound_back);
        if (screen.sub_state == choosing_card) {
            screen.sub_state = closed;
            return 1;
        }
        // One level back: prompt to file list, or file list to card choice.
        screen.sub_state = screen.sub_state == prompting ? choosing_file : choosing_card;
        return 0;
    }
    if ((buttons & pad::directions) != 0) {
        if (screen.sub_state == prompting) {
            screen.yes_selected = !screen.yes_selected;
        } else if (screen.sub_state == choosing_card) {
            // Any direction toggles between the two cards.
            screen.card_cursor = 1 - screen.card_cursor;
        } else {
            move_file_cursor(screen, buttons);
        }
        play_sound(sound_moved);
        return 0;
    }
    if ((buttons & pad::confirm) == 0) return 0;
    return confirm(screen, storage);
}

namespace {

constexpr float box_x = 154.66666f;
constexpr float box_width = 544.0f;
constexpr float box_height = 49.0f;

// A box of the screen: filled, outlined, and its text in 11 x 24 glyphs.
void draw_box(SDL_Renderer* renderer, SDL_Texture* glyphs, float y, bool active, std::string_view text) {
    const SDL_FRect box{box_x, y, box_width, box_height};
    // The active box gets the brighter fill and outline; both fills share one alpha.
    fill_canvas_rect(renderer, box, active ? SDL_Color{37, 96, 129, 235} : SDL_Color{16, 38, 56, 235});
    outline_canvas_rect(renderer, box,
                        active ? SDL_Color{255, 218, 119, 255} : SDL_Color{129, 169, 188, 255});
    // Text starts 20 units right of and 11 below the box corner.
    SDL_FRect glyph{box_x + 20.0f, y + 11.0f, 11.0f, 24.0f};
    draw_bitmap_text(renderer, glyphs, glyph, text);
}

// A vertical gradient, one line a canvas row. Each line is the one-unit-high
// rectangle SDL draws for a line under a render scale, filled so that the
// rows meet on every renderer.
void draw_backing(SDL_Renderer* renderer) {
    platform::check_sdl(SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND));
    // One row for each of the 480 canvas rows, fading by integer division from (190,183,177) at
    // row 0 to (121,106,92) at row 479.
    for (int i = 0; i < 480; ++i) {
        platform::check_sdl(SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(190 - 69 * i / 479),
                                                   static_cast<Uint8>(183 - 77 * i / 479),
                                                   static_cast<Uint8>(177 - 85 * i / 479), 255));
        const auto y = static_cast<float>(i);
        platform::check_sdl(platform::fill_rect(renderer, {0.0f, y, platform::canvas_width, 1.0f}));
    }
}

}  // namespace

void draw_save_screen(const SaveScreen& screen, SDL_Renderer* renderer, SDL_Texture* glyphs) {
    clear_glyph_tint(glyphs);
    draw_backing(renderer);
    // The middle 682.67 columns of the widened picture fill the canvas.
    const SDL_FRect source{0.6666718f, 0.0f, 682.6666f, 448.0f};
    const SDL_FRect canvas{0.0f, 0.0f, platform::canvas_width, platform::canvas_height};
    platform::check_sdl(platform::render_texture(renderer, screen.background.get(), &source, canvas));

    // The file list stays on screen behind the prompt.
    const bool file_list = screen.sub_state == choosing_file || screen.sub_state == prompting;
    std::string header = screen.save_mode ? "Save Game" : "Load Game";
    if (file_list) header += fmt::format("       MEMORY CARD slot {}", screen.card_cursor + 1);
    draw_box(renderer, glyphs, 31.0f, false, header);

    if (screen.sub_state == choosing_card) {
        draw_box(renderer, glyphs, 177.0f, screen.card_cursor == 0, "MEMORY CARD slot 1");
        draw_box(renderer, glyphs, 237.0f, screen.card_cursor == 1, "MEMORY CARD slot 2");
    }
    if (file_list) {
        // Rows sit 59 units apart starting at 99, so the fifth ends at 384, above the bottom box
        // at 405.
        for (std::int32_t f = screen.top; f < screen.top + window_rows && f < SaveScreen::files_per_card;
             ++f) {
            draw_box(renderer, glyphs, static_cast<float>(99 + 59 * (f - screen.top)), f == screen.file,
                     fmt::format("{:02}    {}", f + 1, screen.labels[static_cast<std::size_t>(f)]));
        }
    }
    // The prompt takes the bottom box; a message shows there only when there is no prompt.
    if (screen.sub_state == prompting) {
        const std::string_view question = screen.save_mode ? "Overwrite this file?" : "Load this file?";
        const std::string_view answer = screen.yes_selected ? "      [Yes]    No" : "       Yes    [No]";
        draw_box(renderer, glyphs, 405.0f, true, fmt::format("{}{}", question, answer));
    } else if (!screen.message.empty()) {
        draw_box(renderer, glyphs, 405.0f, false, screen.message);
    }
}

void fade_save_screen(const SaveScreen& screen, SDL_Renderer* renderer, SDL_Texture* glyphs, bool to_black,
                      const platform::LoopServices& services) {
    constexpr std::uint64_t frame_ns = 16'666'667;
    constexpr std::int32_t frames = 7;
    constexpr std::int32_t step = 50;
    const std::uint64_t start = services.now();
    for (std::int32_t i = 0; i < frames; ++i) {
        // To black the alphas run 0, 50, …, 250, then 300 capped to 255. From black they run 255,
        // 205, …, 5, then 0.
        const std::int32_t alpha = to_black ? std::min(step * i, 255) : std::max(255 - step * i, 0);
        platform::check_sdl(SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255));
        // Each frame is cleared and fully redrawn, so the overlay never stacks on the previous
        // one.
        platform::check_sdl(SDL_RenderClear(renderer));
        draw_save_screen(screen, renderer, glyphs);
        const SDL_FRect canvas{0.0f, 0.0f, platform::canvas_width, platform::canvas_height};
        fill_canvas_rect(renderer, canvas, SDL_Color{0, 0, 0, static_cast<std::uint8_t>(alpha)});
        SDL_RenderPresent(renderer);
        // Deadlines count from the first frame, so a late frame skips its wait instead of pushing
        // back the ones after it.
        const std::uint64_t due = start + static_cast<std::uint64_t>(i + 1) * frame_ns;
        const std::uint64_t now = services.now();
        if (now < due) services.delay(due - now);
    }
}
