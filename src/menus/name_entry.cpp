/*
 * Runs the title screen's name entry. build_name_entry loads the backdrop, portrait, glyph sheet
 * and three keyboard pages from the archive. name_entry_input advances the state once per call
 * from the pressed and held bits, and draw_name_entry paints that state. Input passes through
 * three stages: editing, a yes/no prompt after the player asks to finish, and a closing count. The
 * count returns 1 for a confirmed name or 2 for a cancel on the sixth call after it begins, and 0
 * on every call before that. The name is kept in a fixed-length, space-padded buffer and is
 * trimmed into entry.name only when confirmed.
 */
#include "menus/name_entry.hpp"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "data/archive.hpp"
#include "data/pictures.hpp"
#include "media/game_audio.hpp"
#include "menus/bitmap_text.hpp"
#include "menus/hud_drawing.hpp"
#include "platform/canvas.hpp"
#include "render/canvas_drawing.hpp"
#include "settings/pad_bits.hpp"

namespace {

// The title maps these keys for the name entry besides the pad's buttons.
constexpr std::uint32_t next_page_bit = 0x2;
constexpr std::uint32_t cursor_left_bit = 0x4;
constexpr std::uint32_t cursor_right_bit = 0x8;
constexpr std::uint32_t delete_bit = 0x80;
constexpr std::uint32_t done_bit = 0x800;

// The key grid is 3 rows by 15 columns. Column 15 is the side column, which has 5 rows, so the
// keyboard cursor's column runs from 0 to 15.
constexpr std::int32_t key_rows = 3;
constexpr std::int32_t key_columns = 15;
constexpr std::int32_t side_column = 15;
constexpr std::int32_t side_rows = 5;
// typed characters overwrite it rather than pushing the cursor past the buffer.
constexpr std::int32_t last_position = NameEntry::name_length - 1;
// The number of calls the closing stage counts before name_entry_input returns the result.
constexpr std::int32_t closing_calls = 6;

// mode stays at `editing` until a command is pending. pending holds confirm_asked to open the
// prompt or cancel_asked to start closing.
constexpr std::int32_t editing = 6;
constexpr std::int32_t commanded = 7;
constexpr std::int32_t confirm_asked = 10;
constexpr std::int32_t cancel_asked = 2;

// The buffer starts as this text, and the assertion keeps its length equal to the buffer's.
constexpr std::string_view default_name = "Tavrin      ";
static_assert(default_name.size() == NameEntry::name_length);

constexpr std::array<std::string_view, side_rows> side_labels{"Upr Case", "Lwr Case", "#/Symbol", "Delete",
                                                              "Enter"};
// The side rows above these two, rows 0 to 2, select keyboard pages 0 to 2 in confirm_key.
constexpr std::int32_t delete_row = 3;
constexpr std::int32_t enter_row = 4;

constexpr std::int32_t sound_moved = 252;
constexpr std::int32_t sound_accepted = 253;
constexpr std::int32_t sound_back = 254;
constexpr std::int32_t sound_refused = 255;

constexpr std::int32_t keyboard_entry = 0;
constexpr std::int32_t glyph_font_entry = 13;
constexpr std::int32_t backdrop_entry = 450;
constexpr std::int32_t portrait_entry = 490;
// Byte offsets in archive entry 0 where each keyboard page's page_keys characters begin.
constexpr std::array<std::uint64_t, 3> keyboard_offsets{101'976, 102'160, 102'344};

bool has_text(const NameEntry& entry) {
    return std::any_of(entry.buffer.begin(), entry.buffer.end(), [](char c) { return c != ' '; });
}

// Removes the character under the text cursor when text remains at or after
// it; otherwise steps back and blanks the character there, as a backspace.
void delete_character(NameEntry& entry) {
    auto& buffer = entry.buffer;
    const auto cursor = buffer.begin() + entry.text_cursor;
    // With "Ab" and the cursor at 0, the tail shifts left to give "b". With the cursor at 2 and
    // only spaces from there on, the cursor steps back to 1 and blanks the 'b', leaving "A".
    if (std::any_of(cursor, buffer.end(), [](char c) { return c != ' '; })) {
        std::copy(cursor + 1, buffer.end(), cursor);
        buffer.back() = ' ';
    } else if (entry.text_cursor > 0) {
        --entry.text_cursor;
        buffer[static_cast<std::size_t>(entry.text_cursor)] = ' ';
    }
}

void ask_done(NameEntry& entry) {
    // A buffer of only spaces is refused. Otherwise mode leaves `editing`, and name_entry_input
    // opens the prompt in the same call.
    if (has_text(entry)) {
        entry.pending = confirm_asked;
        entry.mode = commanded;
        play_sound(sound_accepted);
    } else {
        play_sound(sound_refused);
    }
}

// One step of a cursor over `count` places; past an edge it wraps only on a
// fresh press. Returns whether it moved.
bool step_cursor(std::int32_t& cursor, std::int32_t step, std::int32_t count, bool fresh) {
    // With count 3, stepping +1 from 2 wraps to (3 + 3) % 3 = 0, and stepping -1 from 0 wraps to
    // 2, but only on a fresh press. A held direction stops at the edge and returns false.
    std::int32_t next = cursor + step;
    if (next < 0 || next >= count) {
        if (!fresh) return false;
        next = (next + count) % count;
    }
    cursor = next;
    return true;
}

// The held direction, if any, moves the keyboard cursor; it is the whole of
// this frame's input even when the cursor stands at an edge.
bool move_keyboard_cursor(NameEntry& entry, std::uint32_t pressed, std::uint32_t held) {
    const bool on_side = entry.key_column == side_column;
    // Up and down take priority over left and right, and the number of rows depends on whether the
    // cursor is on the side column.
    const std::int32_t rows = on_side ? side_rows : key_rows;
    bool moved = false;
    if ((held & pad::up) != 0) {
        moved = step_cursor(entry.key_row, -1, rows, (pressed & pad::up) != 0);
    } else if ((held & pad::down) != 0) {
        moved = step_cursor(entry.key_row, 1, rows, (pressed & pad::down) != 0);
    } else if ((held & (pad::left | pad::right)) != 0) {
        const std::uint32_t bit = (held & pad::left) != 0 ? pad::left : pad::right;
        // The column wraps over 16 places, the 15 key columns plus the side column.
        moved =
            step_cursor(entry.key_column, bit == pad::left ? -1 : 1, key_columns + 1, (pressed & bit) != 0);
        // Leaving the side column from row 3 or 4 would fall outside the 3 key rows, so the row is
        // clamped to 2.
        if (on_side && entry.key_column != side_column) entry.key_row = std::min(entry.key_row, key_rows - 1);
    } else {
        return false;
    }
    if (moved) play_sound(sound_moved);
    return true;
}

void confirm_key(NameEntry& entry) {
    // On the side column, Enter asks to finish and plays its own sound. Delete removes a
    // character, and rows 0 to 2 switch to that page.
    if (entry.key_column == side_column) {
        if (entry.key_row == enter_row) {
            ask_done(entry);
            return;
        }
        if (entry.key_row == delete_row) {
            delete_character(entry);
        } else {
            entry.page = entry.key_row;
        }
        play_sound(sound_accepted);
        return;
    }
    play_sound(sound_accepted);
    // For row 1 and column 4, the key is 1 * 15 + 4 = 19 on the current page.
    const auto key = static_cast<std::size_t>(entry.key_row * key_columns + entry.key_column);
    entry.buffer[static_cast<std::size_t>(entry.text_cursor)] =
        entry.pages[static_cast<std::size_t>(entry.page)][key];
    // The cursor stops at the last position, so further keys overwrite the last character.
    if (entry.text_cursor < last_position) ++entry.text_cursor;
}

void edit(NameEntry& entry, std::uint32_t pressed, std::uint32_t held) {
    // At most one command acts per call, in this order of priority; a held direction swallows all
    // the rest.
    if (move_keyboard_cursor(entry, pressed, held)) return;
    if ((pressed & cursor_left_bit) != 0) {
        if (entry.text_cursor > 0) {
            --entry.text_cursor;
            play_sound(sound_moved);
        }
    } else if ((pressed & cursor_right_bit) != 0) {
        if (entry.text_cursor < last_position) {
            ++entry.text_cursor;
            play_sound(sound_moved);
        }
    } else if ((pressed & next_page_bit) != 0) {
        // The page cycles 0, 1, 2, and the row is kept within the 3 key rows unless the cursor is
        // on the side column.
        entry.page = (entry.page + 1) % 3;
        if (entry.key_column != side_column) entry.key_row = std::min(entry.key_row, key_rows - 1);
        play_sound(sound_moved);
    } else if ((pressed & done_bit) != 0) {
        ask_done(entry);
    } else if ((pressed & delete_bit) != 0) {
        delete_character(entry);
        play_sound(sound_back);
    } else if ((pressed & pad::cancel) != 0) {
        entry.pending = cancel_asked;
        entry.mode = commanded;
        play_sound(sound_back);
    } else if ((pressed & pad::confirm) != 0) {
        confirm_key(entry);
    }
}

void answer_prompt(NameEntry& entry, std::uint32_t pressed) {
    if ((pressed & (pad::up | pad::down)) != 0) {
        entry.prompt_yes = !entry.prompt_yes;
    } else if ((pressed & pad::cancel) != 0 || ((pressed & pad::confirm) != 0 && !entry.prompt_yes)) {
        entry.prompt_open = false;
        entry.mode = editing;
        entry.pending = 0;
    } else if ((pressed & pad::confirm) != 0) {
        const std::string_view typed(entry.buffer.data(), entry.buffer.size());
        // Trailing spaces are trimmed: "Tavrin      " becomes "Tavrin". A buffer of only spaces
        // would give npos + 1 = 0 and an empty name, but ask_done refuses such a buffer.
        entry.name = std::string(typed.substr(0, typed.find_last_not_of(' ') + 1));
        entry.prompt_open = false;
        entry.closing = 1;
        entry.closing_frames = 0;
    }
}

}  // namespace

NameEntry build_name_entry(SDL_Renderer* renderer, const std::filesystem::path& archive,
                           const std::filesystem::path& mods) {
    NameEntry entry;
    entry.renderer = renderer;
    const Atlas backdrop = portrait_image(read_asset(archive, mods, backdrop_entry), false);
    // The backdrop is passed through widen_512_to_684 before it becomes a texture. draw_name_entry
    // later shows the 512 x 448 region of it that starts at x 86.
    entry.backdrop = make_texture(renderer, widen_512_to_684(backdrop, false));
    entry.portrait = make_texture(renderer, portrait_image(read_asset(archive, mods, portrait_entry), true));
    entry.glyphs =
        make_texture(renderer, decode_fi_font(read_asset(archive, mods, glyph_font_entry)).front());

    const Asset keyboard = read_asset(archive, mods, keyboard_entry);
    for (std::size_t i = 0; i < keyboard_offsets.size(); ++i) {
        const std::uint64_t offset = keyboard_offsets[i];
        // Each page needs page_keys bytes from its offset. A short entry raises an error before
        // any copy.
        if (keyboard.bytes.size() < offset + NameEntry::page_keys) {
            throw std::runtime_error("Title keyboard table is truncated");
        }
        std::copy_n(keyboard.bytes.begin() + static_cast<std::ptrdiff_t>(offset), NameEntry::page_keys,
                    entry.pages[i].begin());
    }
    reset_name_entry(entry);
    return entry;
}

// Only the editing state is reset. The renderer, the textures and the keyboard pages are kept.
void reset_name_entry(NameEntry& entry) {
    entry.name.clear();
    std::copy(default_name.begin(), default_name.end(), entry.buffer.begin());
    entry.mode = editing;
    entry.pending = 0;
    entry.text_cursor = 0;
    entry.key_row = 0;
    entry.key_column = 0;
    entry.page = 0;
    entry.closing = 0;
    entry.closing_frames = 0;
    entry.prompt_open = false;
    entry.prompt_yes = true;
}

std::int32_t name_entry_input(NameEntry& entry, std::uint32_t pressed, std::uint32_t held) {
    // Closing is checked first. pending still holds confirm_asked after a Yes, so checking the
    // prompt first would reopen it.
    if (entry.closing != 0) {
        ++entry.closing_frames;
        return entry.closing_frames >= closing_calls ? entry.closing : 0;
    }
    if (entry.prompt_open) {
        answer_prompt(entry, pressed);
        return 0;
    }
    if (entry.mode == editing) edit(entry, pressed, held);
    // pending is read after edit, so a command given on this call takes effect on the same call.
    if (entry.pending == confirm_asked) {
        entry.prompt_open = true;
        entry.prompt_yes = true;
    } else if (entry.pending == cancel_asked) {
        entry.closing = 2;
        entry.closing_frames = 0;
    }
    return 0;
}

namespace {

// A console rectangle on the canvas; one that starts at the left edge and is
// the screen's full width spans the whole canvas, bands included.
SDL_FRect screen_rect(float x, float y, float w, float h) {
    SDL_FRect rect = platform::console_rect({x, y, w, h});
    // Full-width fills are used for the header, the footer, the prompt's dimming and the fade.
    if (x == 0.0f && w == 512.0f) {
        rect.x = 0.0f;
        rect.w = platform::canvas_width;
    }
    return rect;
}

void fill(const NameEntry& entry, float x, float y, float w, float h, SDL_Color colour) {
    fill_canvas_rect(entry.renderer, screen_rect(x, y, w, h), colour);
}

void text(const NameEntry& entry, float x, float y, std::string_view bytes) {
    draw_console_bitmap_text(entry.renderer, entry.glyphs.get(), x, y, bytes);
}

constexpr SDL_Color key_selected{60, 99, 198, 255};
constexpr SDL_Color key_plain{18, 27, 41, 204};

void draw_name_field(const NameEntry& entry) {
    fill(entry, 160, 72, 230, 46, {13, 22, 38, 220});
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(NameEntry::name_length); ++i) {
        // Characters are 12 units apart from x 185, so character 3 is at x 221. The underline
        // under the text cursor is drawn in a brighter colour.
        const float x = static_cast<float>(185 + 12 * i);
        text(entry, x, 85, std::string_view(&entry.buffer[static_cast<std::size_t>(i)], 1));
        const SDL_Color underline =
            i == entry.text_cursor ? SDL_Color{255, 215, 85, 255} : SDL_Color{124, 155, 176, 255};
        fill(entry, x, 108, 10, 2, underline);
    }
}

void draw_keyboard(const NameEntry& entry) {
    const auto& keys = entry.pages[static_cast<std::size_t>(entry.page)];
    for (std::int32_t row = 0; row < key_rows; ++row) {
        for (std::int32_t column = 0; column < key_columns; ++column) {
            // Keys are grouped in fives with an extra 8 units between groups: column 7 is at (7 /
            // 5) * 8 + 24 * 7 + 27 = 203.
            const float x = static_cast<float>((column / 5) * 8 + 24 * column + 27);
            const float y = static_cast<float>(28 * row + 171);
            const bool selected = entry.key_row == row && entry.key_column == column;
            fill(entry, x - 5, y - 1, 22, 24, selected ? key_selected : key_plain);
            text(entry, x, y,
                 std::string_view(&keys[static_cast<std::size_t>(row * key_columns + column)], 1));
        }
    }
    for (std::int32_t row = 0; row < side_rows; ++row) {
        const float y = static_cast<float>(32 * row + 175);
        const bool selected = entry.key_row == row && entry.key_column == side_column;
        fill(entry, 412, y - 2, 87, 25, selected ? key_selected : key_plain);
        text(entry, 418, y, side_labels[static_cast<std::size_t>(row)]);
    }
}

void draw_prompt(const NameEntry& entry) {
    fill(entry, 0, 0, 512, 448, {0, 0, 0, 150});
    fill(entry, 110, 90, 292, 180, {9, 25, 55, 248});
    text(entry, 125, 108, "Begin the game with this name?");
    text(entry, 125, 145, std::string_view(entry.buffer.data(), entry.buffer.size()));
    // The highlight bar sits on the Yes row or the No row, following prompt_yes.
    fill(entry, 118, entry.prompt_yes ? 194 : 222, 275, 24, {49, 77, 161, 255});
    text(entry, 126, 194, "Yes");
    text(entry, 126, 222, "No");
}

}  // namespace

void draw_name_entry(const NameEntry& entry) {
    SDL_Renderer* renderer = entry.renderer;
    // Any colour mod on the glyph texture is cleared before this screen's text is drawn.
    clear_glyph_tint(entry.glyphs.get());
    const SDL_FRect backdrop_source{86, 0, 512, 448};
    const SDL_FRect canvas{0, 0, platform::canvas_width, platform::canvas_height};
    // The backdrop region is stretched over the whole canvas, bands included.
    platform::check_sdl(platform::render_texture(renderer, entry.backdrop.get(), &backdrop_source, canvas));

    fill(entry, 0, 6, 512, 36, {8, 14, 27, 210});
    text(entry, 16, 13, "Enter a name for the main character");
    const SDL_FRect portrait{206.66666f, 55.714283f, 80.0f, 68.57143f};
    // The portrait rectangle is given directly in canvas units and does not go through
    // console_rect.
    platform::check_sdl(platform::render_texture(renderer, entry.portrait.get(), nullptr, portrait));
    draw_name_field(entry);
    draw_keyboard(entry);
    fill(entry, 0, 370, 512, 78, {8, 14, 27, 220});
    text(entry, 14, 379, "Arrows: select   Enter: input   Backspace: delete");
    text(entry, 14, 407, "[ / ]: cursor   Tab: keys   F2: done   Esc: back");

    if (entry.prompt_open) draw_prompt(entry);
    if (entry.closing != 0) {
        // The fade is complete after five frames; later frames stay black.
        const auto alpha = static_cast<std::uint8_t>(std::min(51 * entry.closing_frames, 255));
        fill(entry, 0, 0, 512, 448, {0, 0, 0, alpha});
    }
}
