/*
 * Checks the font viewer against a generated test disc on a software renderer. Loading prints one
 * line per font and takes a mod entry over the disc one; single frames are checked pixel by pixel
 * for page placement, text and letterboxing. The key and quit checks drive `run_font_viewer`
 * through `LoopServices` whose poll and delay replace the event queue and the sleep, so the loop
 * runs without real input or real time.
 */
#include "app/font_viewer.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "data/archive.hpp"
#include "data/pictures.hpp"
#include "platform/debug_text.hpp"
#include "platform/screenshot.hpp"
#include "support/sdl_target.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"

namespace {

using test_support::Rgb;
using test_support::rgb_at;

constexpr Rgb background{22, 28, 39};
constexpr Rgb text_colour{228, 233, 242};

class FontViewerTest : public ::testing::Test {
  protected:
    // Each test gets a fresh disc folder; the mod folder stays empty unless a test writes an
    // entry.
    void SetUp() override {
        test_support::write_test_disc(disc.path());
        archive = disc / "AFSLIST0.AFS";
    }

    test_support::TempDir disc;
    test_support::TempDir mods;
    std::filesystem::path archive;
};

// The viewer draws in 800 x 640 logical units onto whatever the window is.
test_support::SoftwareTarget viewer_target(int width, int height) {
    auto target = test_support::make_software_target(width, height);
    EXPECT_EQ(SDL_RenderSetLogicalSize(target.renderer.get(), 800, 640), 0);
    return target;
}

// Checks that `text` stands in the frame at (x, y), one frame pixel per font
// pixel, with nothing drawn in the cells' background.
void expect_text_at(const SDL_Surface* frame, int x, int y, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char* rows = platform::debug_text_glyph(static_cast<unsigned char>(text[i]));
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                // One byte per glyph row, leftmost column in the top bit; characters sit 8 pixels
                // apart.
                const bool lit = (rows[row] & (0x80 >> column)) != 0;
                const int px = x + 8 * static_cast<int>(i) + column;
                ASSERT_EQ(rgb_at(frame, px, y + row), lit ? text_colour : background)
                    << "'" << text << "' character " << i << " at " << px << ", " << y + row;
            }
        }
    }
}

TEST_F(FontViewerTest, LoadsBothFontsAndReportsThem) {
    // A mod entry for asset 13 holding the bytes of font 0, so the second font comes from the mod
    // with the first font's byte count.
    test_support::write_mod_entry(mods.path(), "", 13, test_support::test_font(0));
    auto target = viewer_target(800, 640);
    ::testing::internal::CaptureStdout();
    const auto fonts = load_viewer_fonts(target.renderer.get(), archive, mods.path());
    const std::string out = ::testing::internal::GetCapturedStdout();

    const auto bytes0 = test_support::test_font(0).size();
    EXPECT_EQ(out, "AFS 12 (disc): " + std::to_string(bytes0) + " decoded bytes, 2 pages\n" +
                       "AFS 13 (mod): " + std::to_string(bytes0) + " decoded bytes, 2 pages\n");
    EXPECT_EQ(fonts[0].shown_size, 16);
    EXPECT_EQ(fonts[1].shown_size, 22);
    EXPECT_FALSE(fonts[0].from_mod);
    EXPECT_TRUE(fonts[1].from_mod);
}

TEST_F(FontViewerTest, FramePutsThePageAndTheTextWhereTheyBelong) {
    auto target = viewer_target(800, 640);
    ::testing::internal::CaptureStdout();
    const auto fonts = load_viewer_fonts(target.renderer.get(), archive, {});
    ::testing::internal::GetCapturedStdout();
    draw_font_viewer_frame(target.renderer.get(), fonts[0], 1);
    const platform::SurfacePtr frame = platform::read_frame(target.renderer.get());

    // The page, 256 x 256, stretched to 512 x 512 at (144, 64); clear pixels
    // show the background.
    const Atlas page = decode_fi_font(read_asset(archive, {}, 12)).at(1);
    for (int y = 0; y < 640; ++y) {
        for (int x = 0; x < 800; ++x) {
            const bool inside = x >= 144 && x < 656 && y >= 64 && y < 576;
            // Rows 26 to 33 and 602 to 609 hold the two 8-pixel text lines, checked by
            // `expect_text_at`; every other pixel outside the page must be background.
            if (!inside && (y < 26 || (y >= 34 && y < 602) || y >= 610)) {
                ASSERT_EQ(rgb_at(frame.get(), x, y), background) << x << ", " << y;
            }
            if (!inside) continue;
            // Each texel covers 2 x 2 frame pixels, 4 bytes per texel. Example: frame (146, 66)
            // reads texel (1, 1) at byte (1 * 256 + 1) * 4 = 1028.
            const std::size_t at = ((std::size_t(y - 64) / 2) * 256 + std::size_t(x - 144) / 2) * 4;
            const Rgb expected = page.pixels[at + 3] == 0
                                     ? background
                                     : Rgb{page.pixels[at], page.pixels[at + 1], page.pixels[at + 2]};
            ASSERT_EQ(rgb_at(frame.get(), x, y), expected) << x << ", " << y;
        }
    }
    // The header names the font, page 2/2 for page index 1, and the source.
    expect_text_at(frame.get(), 32, 26, "font_g16   |   page 2/2   |   Disc archive");
    expect_text_at(frame.get(), 32, 602, "Left / Right: change page     Tab: switch font     Esc: close");
}

TEST_F(FontViewerTest, LetterboxedWindowScalesTheWholeFrame) {
    // 960 x 720 holds 800 x 640 at 1.125, centred with 30 columns each side.
    auto target = viewer_target(960, 720);
    ::testing::internal::CaptureStdout();
    const auto fonts = load_viewer_fonts(target.renderer.get(), archive, {});
    ::testing::internal::GetCapturedStdout();
    // A page of the first font, framed round its edge (the glyph sheet has
    // no frame: its first cell reaches the corner).
    draw_font_viewer_frame(target.renderer.get(), fonts[0], 0);
    const platform::SurfacePtr frame = platform::read_frame(target.renderer.get());

    const Rgb frame_colour{test_support::test_font_frame[0], test_support::test_font_frame[1],
                           test_support::test_font_frame[2]};
    // Logical (144, 64) maps to 30 + 144 * 1.125 = 192 and 64 * 1.125 = 72, and (656, 576) to 768
    // and 648; each check sits just inside or just outside those bounds.
    EXPECT_EQ(rgb_at(frame.get(), 193, 73), frame_colour);   // page's top-left at (192, 72)
    EXPECT_EQ(rgb_at(frame.get(), 766, 646), frame_colour);  // bottom-right texel ends at (768, 648)
    EXPECT_EQ(rgb_at(frame.get(), 190, 300), background);
    EXPECT_EQ(rgb_at(frame.get(), 770, 300), background);
    EXPECT_EQ(rgb_at(frame.get(), 400, 70), background);
    EXPECT_EQ(rgb_at(frame.get(), 400, 650), background);
}

// Drives the viewer with a script of key presses; after each presented
// frame the next poll compares the frame with the one expected.
TEST_F(FontViewerTest, KeysTurnPagesSwitchFontsAndClose) {
    auto target = viewer_target(800, 640);
    SDL_Renderer* renderer = target.renderer.get();
    ::testing::internal::CaptureStdout();
    const auto fonts = load_viewer_fonts(renderer, archive, {});

    // Draws a state directly and copies its pixels, so every expected frame exists before the loop
    // runs.
    auto frame_of = [&](std::size_t font, std::size_t page) {
        draw_font_viewer_frame(renderer, fonts[font], page);
        platform::SurfacePtr frame = platform::read_frame(renderer);
        return std::vector<std::uint8_t>(static_cast<std::uint8_t*>(frame->pixels),
                                         static_cast<std::uint8_t*>(frame->pixels) + frame->pitch * frame->h);
    };
    struct Step {
        std::vector<SDL_Keycode> keys;
        std::size_t font;  // what the frame after the keys shows
        std::size_t page;
        bool repeat = false;  // the presses come as a held key's repeats
    };
    // Font 1 has three pages, so Left from its first goes to index 2; `SDLK_a` changes nothing,
    // and two Tabs return to font 1 at its first page before Right.
    const std::vector<Step> steps = {
        {{}, 0, 0},
        {{SDLK_RIGHT}, 0, 1},
        {{SDLK_RIGHT}, 0, 0},  // two pages: wraps round
        {{SDLK_LEFT}, 0, 1},
        {{SDLK_TAB}, 1, 0},  // the other font, first page
        {{SDLK_LEFT}, 1, 2},
        {{SDLK_a, SDLK_LEFT, SDLK_RIGHT, SDLK_RIGHT}, 1, 0},
        {{SDLK_TAB, SDLK_TAB, SDLK_RIGHT}, 1, 1},
        {{SDLK_RIGHT, SDLK_RIGHT}, 1, 0, true},  // repeats turn pages too
    };
    std::vector<std::vector<std::uint8_t>> expected;
    for (const Step& s : steps) expected.push_back(frame_of(s.font, s.page));

    std::size_t step = 0;
    std::deque<SDL_Event> pending;
    bool frame_due = false;
    int delays = 0;
    platform::LoopServices services;
    services.delay = [&](std::uint64_t ns) {
        EXPECT_EQ(ns, 16'000'000u);
        ++delays;
    };
    // A poll that finds the queue empty returns false and marks a frame due; the next poll
    // compares the presented frame with the step's expected one, then queues the next step's keys,
    // each pressed and released, or Escape after the last.
    services.poll = [&](SDL_Event& event) {
        if (frame_due) {
            frame_due = false;
            const platform::SurfacePtr frame = platform::read_frame(renderer);
            const std::vector<std::uint8_t> shown(
                static_cast<std::uint8_t*>(frame->pixels),
                static_cast<std::uint8_t*>(frame->pixels) + frame->pitch * frame->h);
            EXPECT_TRUE(shown == expected[step]) << "step " << step;
            ++step;
            if (step == steps.size()) {
                pending.push_back(SDL_Event{});
                pending.back().type = SDL_KEYDOWN;
                pending.back().key.keysym.sym = SDLK_ESCAPE;
            } else {
                for (SDL_Keycode key : steps[step].keys) {
                    SDL_Event e{};
                    e.type = SDL_KEYDOWN;
                    e.key.keysym.sym = key;
                    e.key.repeat = steps[step].repeat ? 1 : 0;
                    pending.push_back(e);
                    SDL_Event up = e;  // releases change nothing
                    up.type = SDL_KEYUP;
                    pending.push_back(up);
                }
            }
        }
        if (pending.empty()) {
            frame_due = true;
            return false;
        }
        event = pending.front();
        pending.pop_front();
        return true;
    };
    // The run returns 0 once Escape arrives; every step must have been compared, with one 16 ms
    // delay per compared frame.
    EXPECT_EQ(run_font_viewer(renderer, archive, {}, false, false, services), 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(step, steps.size());
    EXPECT_EQ(delays, static_cast<int>(steps.size()));
}

TEST_F(FontViewerTest, QuitEndsTheViewerAndSmokeStopsAfterOneFrame) {
    auto target = viewer_target(800, 640);
    platform::LoopServices services;
    // Every poll yields a quit, so the first run ends before presenting anything.
    services.poll = [](SDL_Event& event) {
        event = SDL_Event{};
        event.type = SDL_QUIT;
        return true;
    };
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run_font_viewer(target.renderer.get(), archive, {}, false, true, services), 0);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Presented native frame"), std::string::npos);

    // With no events at all, the second run prints its font report and then the presented-frame
    // line, ending after one frame.
    services.poll = [](SDL_Event&) { return false; };
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run_font_viewer(target.renderer.get(), archive, {}, true, true, services), 0);
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.ends_with("pages\nPresented native frame\n")) << out;
}

}  // namespace
