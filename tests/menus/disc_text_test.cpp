// The test disc's texts read as words: its glyph sheet draws each character
// as the program's own 8x8 face draws it, and the title's pictures carry the
// words of what they stand for.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "data/archive.hpp"
#include "data/pictures.hpp"
#include "menu_fixture.hpp"
#include "menus/bitmap_text.hpp"
#include "menus/hud_drawing.hpp"
#include "menus/name_entry.hpp"
#include "menus/title_screen.hpp"
#include "platform/debug_text.hpp"
#include "platform/screenshot.hpp"

namespace {

// Which pixels of a picture are ink.
struct FaceInk {
    int width = 0, height = 0;
    std::vector<bool> lit;
    bool at(int x, int y) const { return lit[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// A character read from the ink, and where the top-left of its 8x8 face
// lies from the left of the columns read and the top of the ink.
struct FaceReading {
    char character;
    int left, top;
};

bool face_lit(const unsigned char* rows, int column, int row) {
    return column >= 0 && column < 8 && row >= 0 && row < 8 && (rows[row] & (0x80 >> column)) != 0;
}

// The characters of the face whose glyphs, each face pixel drawn as
// `scale_x` x `scale_y` pixels, give exactly the ink of columns `first` to
// `last` (the whole height); none for columns without ink.
std::vector<FaceReading> face_readings(const FaceInk& ink, int first, int last, int scale_x, int scale_y) {
    int left = last, right = first - 1, top = ink.height, bottom = -1;
    for (int y = 0; y < ink.height; ++y) {
        for (int x = first; x < last; ++x) {
            if (!ink.at(x, y)) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    std::vector<FaceReading> found;
    if (bottom < 0) return found;
    for (int c = 33; c < 127; ++c) {
        const unsigned char* rows = platform::debug_text_glyph(static_cast<unsigned char>(c));
        int face_left = 8, face_right = -1, face_top = 8, face_bottom = -1;
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                if (!face_lit(rows, column, row)) continue;
                face_left = std::min(face_left, column), face_right = std::max(face_right, column);
                face_top = std::min(face_top, row), face_bottom = std::max(face_bottom, row);
            }
        }
        if ((face_right - face_left + 1) * scale_x != right - left + 1 ||
            (face_bottom - face_top + 1) * scale_y != bottom - top + 1) {
            continue;
        }
        const int origin_x = left - face_left * scale_x, origin_y = top - face_top * scale_y;
        bool same = true;
        for (int y = 0; y < ink.height && same; ++y) {
            for (int x = first; x < last && same; ++x) {
                const int dx = x - origin_x, dy = y - origin_y;
                const bool inside = dx >= 0 && dy >= 0;
                same = ink.at(x, y) == (inside && face_lit(rows, dx / scale_x, dy / scale_y));
            }
        }
        if (same) found.push_back({static_cast<char>(c), origin_x - first, origin_y});
    }
    return found;
}

bool column_inked(const FaceInk& ink, int x) {
    for (int y = 0; y < ink.height; ++y) {
        if (ink.at(x, y)) return true;
    }
    return false;
}

// A line of words written in the face at twice its size, and its first
// inked column: each run of inked columns is one character, and a gap wider
// than three face columns a space. Every character must stand on the line of
// the first. Nothing when some run is no character, or more than one.
struct FaceWords {
    std::string text;
    int left = 0;
};
std::optional<FaceWords> read_face_words(const FaceInk& ink) {
    FaceWords words;
    std::optional<int> line;
    for (int x = 0, gap_start = -1; x < ink.width;) {
        if (!column_inked(ink, x)) {
            ++x;
            continue;
        }
        int end = x + 1;
        while (end < ink.width && column_inked(ink, end)) ++end;
        const std::vector<FaceReading> found = face_readings(ink, x, end, 2, 2);
        if (found.size() != 1 || (line && *line != found[0].top)) return std::nullopt;
        if (!line) words.left = x;
        line = found[0].top;
        if (gap_start >= 0 && x - gap_start > 3 * 2) words.text += ' ';
        words.text += found[0].character;
        gap_start = end;
        x = end;
    }
    return words;
}

// The ink of a piece of a title picture: whatever differs from the colour
// of its top-left pixel, the bar the words stand on.
FaceInk title_piece_ink(const Atlas& picture, const SDL_Rect& piece) {
    FaceInk ink{piece.w, piece.h, {}};
    const test_support::Rgba bar =
        test_support::pixel(picture, std::uint32_t(piece.x), std::uint32_t(piece.y));
    for (int y = 0; y < piece.h; ++y) {
        for (int x = 0; x < piece.w; ++x) {
            ink.lit.push_back(
                test_support::pixel(picture, std::uint32_t(piece.x + x), std::uint32_t(piece.y + y)) != bar);
        }
    }
    return ink;
}

TEST(DiscText, TheGlyphSheetDrawsEachCharacterInTheProgramsOwnFace) {
    const Atlas sheet = decode_fi_font(read_asset(menu_test::test_archive(), {}, 13)).at(0);
    std::string text;
    for (int c = 32; c < 127; ++c) text += static_cast<char>(c);
    const std::string printable = text;
    text += "\x7f\xa0\xc8\xff";  // codes with no character draw nothing

    // Drawn a sheet pixel to a screen pixel, one cell after another.
    constexpr int cell_w = 9, cell_h = 22;
    const auto target = test_support::make_software_target(cell_w * static_cast<int>(text.size()), cell_h);
    SDL_Renderer* renderer = target.renderer.get();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const platform::TexturePtr glyphs = make_texture(renderer, sheet);
    SDL_FRect at{0, 0, cell_w, cell_h};
    draw_bitmap_text(renderer, glyphs.get(), at, text);
    const platform::SurfacePtr frame = platform::read_frame(renderer);

    FaceInk ink{frame->w, frame->h, {}};
    for (int y = 0; y < frame->h; ++y) {
        for (int x = 0; x < frame->w; ++x) {
            const test_support::Rgb colour = test_support::rgb_at(frame.get(), x, y);
            // Opaque white, so that a tint gives the text its colour.
            ASSERT_TRUE(colour == test_support::Rgb({0, 0, 0}) ||
                        colour == test_support::Rgb({255, 255, 255}))
                << x << ", " << y;
            ink.lit.push_back(colour[0] != 0);
        }
    }
    // Each character its face's glyph at twice its height (8 x 16 in the
    // 9 x 22 cell), all on one line at one place in their cells: the place
    // of the first character that only one glyph fits.
    std::vector<std::vector<FaceReading>> cells;
    std::optional<FaceReading> place;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int left = cell_w * static_cast<int>(i);
        cells.push_back(face_readings(ink, left, left + cell_w, 1, 2));
        if (!place && cells.back().size() == 1) place = cells.back().front();
    }
    ASSERT_TRUE(place);
    std::string read;
    for (const std::vector<FaceReading>& found : cells) {
        std::string here;
        for (const FaceReading& reading : found) {
            if (reading.left == place->left && reading.top == place->top) here += reading.character;
        }
        EXPECT_TRUE(found.empty() || here.size() == 1) << "after \"" << read << "\": " << here;
        read += found.empty() ? std::string(" ") : here;
    }
    EXPECT_EQ(read, printable + "    ");
}

// The name entry's keys are characters the glyph sheet draws (above), so
// that every key shows what it types.
TEST(DiscText, EveryKeyOfTheNameEntryIsACharacterOfTheSheet) {
    const auto target = test_support::make_software_target(16, 16);
    const NameEntry entry = build_name_entry(target.renderer.get(), menu_test::test_archive(), {});
    for (std::size_t page = 0; page < entry.pages.size(); ++page) {
        for (const char key : entry.pages[page]) {
            EXPECT_TRUE(key >= 32 && key < 127)
                << "page " << page << " code " << int(static_cast<unsigned char>(key));
        }
    }
}

// The title draws each menu row from three pictures, the lit item, its
// highlight over it and the unlit item, and the marker beside them; the
// first row is the load (the title's cursor 0), the second the new game.
TEST(DiscText, TheTitlePicturesCarryTheirWordsWhereTheTitleDrawsThem) {
    const std::vector<Atlas> pictures = title_images(read_asset(menu_test::test_archive(), {}, 25752));
    const auto sprites = title_sprite_table();
    struct Row {
        std::vector<std::size_t> sprites;
        const char* words;
    };
    const Row rows[] = {{{4, 5}, "Press Enter"},
                        {{6, 7, 9}, "Load Game"},
                        {{10, 11, 13}, "New Game"},
                        {{8}, "<"},
                        {{12}, "<"}};
    for (const Row& row : rows) {
        std::optional<float> words_x;
        for (const std::size_t s : row.sprites) {
            const TitleSprite& sprite = sprites[s];
            const FaceInk ink =
                title_piece_ink(pictures.at(std::size_t(sprite.texture - title_texture_base)), sprite.source);
            const std::optional<FaceWords> words = read_face_words(ink);
            ASSERT_TRUE(words) << "sprite " << s;
            EXPECT_EQ(words->text, row.words) << "sprite " << s;
            // Where the words fall on the console screen: the same for every
            // picture of a row, so that the highlight lights the lit words.
            const float x = sprite.position.x + static_cast<float>(words->left);
            if (!words_x) words_x = x;
            EXPECT_EQ(x, *words_x) << "sprite " << s;
        }
    }
}

}  // namespace
