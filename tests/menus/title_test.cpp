/*
 * Tests the title screen's per-frame update (fade in, prompt, idle restart, menu cursor, pulsing
 * alphas, menu choices), its drawing, its main loop's frame timing and key mapping, how session
 * results steer it, and the scripted self-test. TitleTest builds a title screen and its art over
 * an offscreen canvas and drives title_update through LoopServices backed by TitleLoopScript, a
 * fake clock and event queue. TitleLoopTest adds a fake session so title_main_loop can be run
 * until a quit event. TitleSelfTest runs run_title and title_self_test end to end. The helpers
 * reach_menu and choose discard the sounds they cause, so each later check sees only its own
 * sounds.
 */
#include "menus/title_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "data/archive.hpp"
#include "menu_fixture.hpp"
#include "menus/hud_drawing.hpp"
#include "menus/title_loop.hpp"
#include "support/disc_writer.hpp"
#include "support/expect_error.hpp"
#include "support/fake_session.hpp"
#include "support/gl_required.hpp"
#include "support/picture_writer.hpp"
#include "support/sdl_events.hpp"
#include "support/sound_log.hpp"

namespace {

namespace fs = std::filesystem;
using menu_test::blend;
using menu_test::Canvas;
using menu_test::near;
using menu_test::rgb;
using test_support::Rgb;

// Button bits as title_update takes them; TitleKeys below shows Return gives 0x40, C gives 0x20, W
// or Up gives 0x1000, and S or Down gives 0x4000.
constexpr std::uint16_t title_confirm = 0x40, title_cancel = 0x20, title_up = 0x1000, title_down = 0x4000;
// The main loop's wait per frame, in nanoseconds; the blocking fades wait title_fade_time per step
// instead, one nanosecond longer, so the recorded delays show which kind of wait produced them.
constexpr std::uint64_t title_frame_time = 16'666'666;
constexpr std::uint64_t title_fade_time = 16'666'667;

using ShownSprites = std::set<std::size_t>;

// Collects the indices of the visible sprites; comparing sets makes the checks ignore sprite
// order.
ShownSprites shown_sprites(const TitleScreen& screen) {
    ShownSprites shown;
    for (std::size_t i = 0; i < screen.sprites.size(); ++i) {
        if (screen.sprites[i].visible) shown.insert(i);
    }
    return shown;
}

// A key-down event; with repeat set, the main loop counts the key as held but not freshly pressed
// (see the Return repeat case below).
SDL_Event title_key_event(SDL_Keycode key, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

// A clock that moves only when waited on (or when a test moves it), the waits
// it was asked for, and events handed out one poll at a time; a poll with
// nothing queued asks `refill` (when set) before it answers "no event".
struct TitleLoopScript {
    // Nanoseconds; only delay() or a test's direct edit changes it.
    std::uint64_t clock = 5'000'000'000;
    // Each wait in the order asked, compared whole against lists of title_frame_time or
    // title_fade_time.
    std::vector<std::uint64_t> delays;
    // A frame's poll loop stops on the first false, so each marker ends exactly one frame's
    // polling.
    std::deque<std::optional<SDL_Event>> events;  // empty optional: the end of one frame's events
    // Called only when the queue is empty; it may queue more events, e.g. a quit once the fake
    // session has run.
    std::function<void()> refill;

    // The lambdas capture this, so the script must outlive every LoopServices copied from it; the
    // fixtures declare the script before the services built from it.
    platform::LoopServices services() {
        return {.now = [this] { return clock; },
                .delay =
                    [this](std::uint64_t ns) {
                        delays.push_back(ns);
                        // The wait advances the clock by exactly what was asked, so a frame that
                        // waits lands exactly on its due time.
                        clock += ns;
                    },
                .poll =
                    [this](SDL_Event& event) {
                        if (events.empty() && refill) refill();
                        if (events.empty()) return false;
                        const std::optional<SDL_Event> next = events.front();
                        events.pop_front();
                        // A marker is consumed and answers "no event"; the next poll starts on the
                        // following frame's events.
                        if (!next) return false;
                        event = *next;
                        return true;
                    }};
    }
    // One frame with these events, or with none.
    void frame(std::vector<SDL_Event> frame_events = {}) {
        for (const SDL_Event& event : frame_events) events.emplace_back(event);
        events.emplace_back(std::nullopt);
    }
    // A quit with no end marker after it; every run_loop below expects 0 once it has been handled.
    void quit() { events.emplace_back(test_support::quit_event()); }
};

class TitleTest : public ::testing::Test {
  protected:
    Canvas canvas{960, 540};
    test_support::SoundLog sounds;
    // The screen and the art are loaded separately; draw() passes art.textures so tests can swap a
    // texture in.
    TitleScreen screen{canvas.renderer, menu_test::test_archive(), {}, SaveStorage(true)};
    TitleArt art = load_title_art(canvas.renderer, menu_test::test_archive(), {});
    TitleLoopScript loop;
    // Initialised after loop, since it is declared after it; tests replace single members (delay,
    // poll) of this copy while loop.services() still gives the unchanged ones.
    platform::LoopServices services = loop.services();

    void update(std::uint16_t pressed = 0, std::uint16_t held = 0, bool back = false) {
        title_update(screen, pressed, held, back, services);
    }
    // The fade in takes 17 frames (255 - 15 * 17 = 0), so 18 frames leaves the title on the prompt
    // with one frame to spare.
    void idle(int frames = 18) {
        for (int i = 0; i < frames; ++i) update();
    }
    // From a reset title through the prompt to the menu, with the cursor on `cursor`.
    void reach_menu(std::int32_t cursor = 0) {
        // Reset, fade in, confirm opens the menu, then one more update after setting the cursor so
        // the sprites follow it; the queued sounds are dropped.
        title_reset(screen);
        idle();
        update(title_confirm);
        idle();
        screen.cursor = cursor;
        update();
        sounds.take();
    }
    // Chooses the menu item under the cursor and waits out the fade.
    void choose() {
        // A menu choice fades from 0 up by 15 a frame; its 17th frame reaches 255 and opens the
        // chosen screen, so confirm plus 17 frames finishes it.
        update(title_confirm);
        idle(17);
        sounds.take();
    }
    void draw() {
        draw_title(canvas.renderer, screen, art.textures, nullptr);
        canvas.read();
    }
    // The title tune and a second track held by the engine without a device,
    // so that starting one makes it current.
    void cache_title_music() {
        // Both tracks go into the sound engine's music table, so play_music on either changes
        // current_music_id.
        for (const std::int32_t track : {title_music, 5})
            sounds.engine().music[track] = MusicTrack{{0}, 0, 1};
    }
};

// The fade lowers alpha by 15 a frame, so frame k shows max(255 - 15k, 0) and frame 17 reaches 0
// and turns to the prompt. The idle count then starts at 1 and reaches 529 after 528 more frames;
// the next frame starts the idle fade, which climbs by 15 and on its 17th frame resets to a
// fading-in title with alpha 255 and step -15.
TEST_F(TitleTest, FadesInToThePromptAndRestartsAfterIdling) {
    title_reset(screen);
    EXPECT_EQ(shown_sprites(screen), (ShownSprites{3, 4, 5}));
    for (int frame = 1; frame <= 17; ++frame) {
        update();
        EXPECT_EQ(screen.fade_alpha, std::max(255 - 15 * frame, 0)) << frame;
        EXPECT_EQ(screen.state, frame < 17 ? title_fading_in : title_prompt) << frame;
    }
    // The frame that ends the fade already counts as waiting on the prompt.
    EXPECT_EQ(screen.idle_frames, 1);
    idle(528);
    EXPECT_EQ(screen.state, title_prompt);
    update();
    EXPECT_EQ(screen.state, title_idle_fade);
    EXPECT_EQ(screen.fade_alpha, 0);
    for (int frame = 1; frame <= 17; ++frame) {
        update();
        if (frame < 17) {
            EXPECT_EQ(screen.state, title_idle_fade) << frame;
            EXPECT_EQ(screen.fade_alpha, 15 * frame) << frame;
        }
    }
    EXPECT_EQ(screen.state, title_fading_in);
    EXPECT_EQ(screen.idle_frames, 0);
    EXPECT_EQ(screen.fade_alpha, 255);
    EXPECT_EQ(screen.fade_step, -15);
    EXPECT_EQ(shown_sprites(screen), (ShownSprites{3, 4, 5}));
}

// 17 frames of fade in plus 529 on the prompt reach the idle fade, as traced above; the music set
// during that fade lasts until the reset on its 17th frame starts the title tune again.
TEST_F(TitleTest, RestartAfterIdlingPlaysTheTitleTuneAgain) {
    cache_title_music();
    title_reset(screen);
    EXPECT_EQ(current_music_id(), title_music);
    idle(17 + 529);
    ASSERT_EQ(screen.state, title_idle_fade);
    play_music(0);
    idle(16);
    EXPECT_EQ(current_music_id(), 0);
    update();
    EXPECT_EQ(screen.state, title_fading_in);
    EXPECT_EQ(current_music_id(), title_music);
}

// Of the bits tried, confirm, 0x001, 0x100, 0x800 and 0x80 open the menu when freshly pressed; Up,
// 0x2000 and 0x8000 do not, and a held confirm without a fresh press does nothing. Opening shows
// the menu's first-item sprites and queues sound 253.
TEST_F(TitleTest, PromptOpensTheMenuOnAFreshPressOfItsButtons) {
    struct Case {
        std::uint16_t pressed, held;
        bool opens;
    };
    const std::vector<Case> cases = {
        {title_confirm, title_confirm, true},
        {0x001, 0, true},
        {0x100, 0, true},
        {0x800, 0, true},
        {0x80, 0x80, true},
        {title_up, title_up, false},
        {0x2000, 0, false},
        {0x8000, 0, false},
        {0, title_confirm, false},
    };
    for (const Case& c : cases) {
        title_reset(screen);
        idle();
        sounds.take();
        update(c.pressed, c.held);
        EXPECT_EQ(screen.state, c.opens ? title_menu : title_prompt) << c.pressed << " " << c.held;
        EXPECT_EQ(shown_sprites(screen), (c.opens ? ShownSprites{3, 6, 7, 8, 13} : ShownSprites{3, 4, 5}))
            << c.pressed;
        EXPECT_EQ(sounds.take(), c.opens ? std::vector<std::int32_t>{253} : std::vector<std::int32_t>{})
            << c.pressed;
    }
}

// Each move queues sound 252, and the sprites follow the cursor: {3, 6, 7, 8, 13} on item 0, {3,
// 9, 10, 11, 12} on item 1.
TEST_F(TitleTest, MenuCursorWrapsOnlyOnAFreshPress) {
    struct Case {
        std::int32_t from;
        std::uint16_t pressed, held;
        std::int32_t to;
    };
    const std::vector<Case> cases = {
        {0, 0, title_up, 0},                        // a held Up does not wrap
        {0, title_up, title_up, 1},                 // a fresh one does
        {1, 0, title_up, 0},                        // a held Up moves back to the first item
        {0, 0, title_down, 1},                      // a held Down moves on
        {1, 0, title_down, 1},                      // but does not wrap
        {1, title_down, title_down, 0},             // a fresh one does
        {0, title_down, title_up | title_down, 0},  // Down counts only without Up
        {1, title_down, title_up | title_down, 0},  // Up moves from the second item
        {0, title_up, 0, 0},                        // only held buttons move
    };
    for (const Case& c : cases) {
        reach_menu(c.from);
        update(c.pressed, c.held);
        EXPECT_EQ(screen.cursor, c.to) << c.from << " " << c.pressed << " " << c.held;
        EXPECT_EQ(sounds.take(),
                  c.to != c.from ? std::vector<std::int32_t>{252} : std::vector<std::int32_t>{})
            << c.from << " " << c.pressed << " " << c.held;
        EXPECT_EQ(shown_sprites(screen),
                  (c.to == 0 ? ShownSprites{3, 6, 7, 8, 13} : ShownSprites{3, 9, 10, 11, 12}));
    }
}

// The shown alpha is the raw value held within 96..255, so frames 40 to 72 show 255 and frames 112
// to 128 show 96. E.g. the raw value reaches 320 at frame 56, and frame 73 shows 320 - 4 * 17 =
// 252. Sprites 4 and 13 do not pulse.
TEST_F(TitleTest, PulseHoldsAtEachEndBeforeTurning) {
    title_reset(screen);
    // Frame k of a pulse that starts at 96 and rises: raw 96 + 4k up to 320,
    // then down to 64 and up again.
    const std::vector<std::pair<int, int>> shown = {{1, 100},  {39, 252}, {40, 255}, {56, 255},
                                                    {57, 255}, {72, 255}, {73, 252}, {111, 100},
                                                    {112, 96}, {120, 96}, {128, 96}, {129, 100}};
    int frame = 0;
    for (const auto& [at, value] : shown) {
        for (; frame < at; ++frame) update();
        for (const std::size_t sprite : {5, 7, 8, 11, 12}) {
            EXPECT_EQ(screen.sprites[sprite].alpha, value) << "frame " << at << " sprite " << sprite;
        }
        EXPECT_EQ(screen.sprites[4].alpha, 255);
        EXPECT_EQ(screen.sprites[13].alpha, 255);
    }
}

// With the cursor on the second item the fade runs 17 frames without blocking (no delays) and then
// opens the name entry with every sprite hidden.
TEST_F(TitleTest, MenuChoiceWaitsForTheFadeBeforeOpeningItsScreen) {
    reach_menu(1);
    update(title_confirm);
    EXPECT_EQ(sounds.take(), (std::vector<std::int32_t>{253}));
    EXPECT_EQ(screen.state, title_menu_fade);
    EXPECT_EQ(screen.fade_alpha, 0);
    idle(16);
    EXPECT_EQ(screen.state, title_menu_fade);
    EXPECT_FALSE(screen.name_entry);
    update();
    EXPECT_EQ(screen.state, title_name_entry);
    ASSERT_TRUE(screen.name_entry);
    EXPECT_EQ(shown_sprites(screen), ShownSprites{});
    EXPECT_TRUE(loop.delays.empty());

    // Back in the menu, the first item opens the load screen over a blocking
    // seven-frame fade, and drops the record loaded before.
    screen.name_entry->name = "Edited";
    // Back leaves the name entry; 40 frames lets the title fade back in while the cursor stays on
    // the second item.
    update(0, 0, true);
    idle(40);
    ASSERT_EQ(screen.state, title_menu);
    EXPECT_EQ(screen.cursor, 1);
    EXPECT_EQ(shown_sprites(screen), (ShownSprites{3, 9, 10, 11, 12}));
    screen.loaded = base_resume_record();
    screen.cursor = 0;
    // This update brings the sprites onto item 0 before the choice.
    update();
    choose();
    EXPECT_EQ(screen.state, title_load_screen);
    EXPECT_FALSE(screen.loaded);
    EXPECT_EQ(screen.save_screen.sub_state, 1);
    EXPECT_EQ(loop.delays, std::vector<std::uint64_t>(7, title_fade_time));

    // A second visit to the name entry starts it over rather than building it again.
    const SDL_Texture* glyphs = title_glyphs(screen);
    update(0, 0, true);
    idle();
    screen.cursor = 1;
    choose();
    EXPECT_EQ(screen.state, title_name_entry);
    EXPECT_EQ(title_glyphs(screen), glyphs);
    EXPECT_EQ(std::string(screen.name_entry->buffer.data(), 6), "Tavrin");
}

// The frame count confirms seven frames each way, and reading at every wait shows each frame was
// drawn before its wait.
TEST_F(TitleTest, LoadScreenFadesInAndOutOverSevenFramesEachDrawnBeforeItsWait) {
    // The load screen's colour at one point of each frame, read when the
    // frame waits for its due time.
    std::vector<Rgb> frames;
    // A copy taken before delay is replaced, so the wrapper still advances the script's clock.
    const platform::LoopServices scripted = loop.services();
    services.delay = [&](std::uint64_t ns) {
        canvas.read();
        frames.push_back(canvas.at_console(256, 440));
        scripted.delay(ns);
    };
    reach_menu(0);
    choose();
    update(0, 0, true);
    ASSERT_EQ(screen.state, title_menu);
    ASSERT_EQ(frames.size(), 14u);
    const Rgb open = frames[6];  // the last frame of the fade in is not darkened
    ASSERT_NE(open, (Rgb{0, 0, 0}));
    // Each list steps by 50: the fade in goes from 255 to 5 and then 0, and the fade out from 0 to
    // 250 and then 255.
    const std::vector<std::uint8_t> fade_in{255, 205, 155, 105, 55, 5, 0};
    const std::vector<std::uint8_t> fade_out{0, 50, 100, 150, 200, 250, 255};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_TRUE(near(frames[i], blend({0, 0, 0}, fade_in[i], open))) << "fade in, frame " << i;
        EXPECT_TRUE(near(frames[7 + i], blend({0, 0, 0}, fade_out[i], open))) << "fade out, frame " << i;
    }
}

// On the load screen a held confirm alone does not advance the card choice, while a held direction
// moves the card cursor.
TEST_F(TitleTest, LoadScreenTakesFreshPressesAndHeldDirectionsOrOnlyCancelWhenBacking) {
    reach_menu(0);
    choose();
    ASSERT_EQ(screen.state, title_load_screen);
    update(0, title_confirm);  // a held confirm without a fresh press
    EXPECT_EQ(screen.save_screen.sub_state, 1);
    update(0, title_down);  // a held direction repeats
    EXPECT_EQ(screen.save_screen.card_cursor, 1);
    loop.delays.clear();
    // Back wins over everything pressed with it, and closes the card choice.
    update(title_confirm | title_down, title_confirm | title_down, true);
    EXPECT_EQ(screen.state, title_menu);
    EXPECT_EQ(loop.delays, std::vector<std::uint64_t>(7, title_fade_time));
    EXPECT_EQ(screen.fade_alpha, 255);
    EXPECT_EQ(screen.fade_step, -15);
    EXPECT_EQ(screen.pressed, 0);
    EXPECT_EQ(screen.held, 0);
    EXPECT_EQ(shown_sprites(screen), (ShownSprites{3, 6, 7, 8, 13}));
}

// With a checkpoint in storage, two confirms bring the load screen to sub-state 3, and a third
// asks the title to start the game while keeping the loaded record.
TEST_F(TitleTest, ConfirmedLoadKeepsTheRecordAndStartsTheSavedGame) {
    ResumeRecord saved = base_resume_record();
    saved.name = "Corwen";
    ASSERT_TRUE(write_checkpoint(screen.storage, saved));
    reach_menu(0);
    choose();
    // Each confirm is passed as pressed only.
    for (const std::uint16_t buttons : {title_confirm, title_confirm}) update(buttons);
    ASSERT_EQ(screen.save_screen.sub_state, 3);
    update(title_confirm);
    EXPECT_EQ(screen.state, title_load_game);
    ASSERT_TRUE(screen.loaded);
    EXPECT_EQ(screen.loaded->name, "Corwen");
}

// Picks a test picture's colour from the upper set, or from the lower set when asked.
TEST_F(TitleTest, DrawsTheVisibleSpritesLayerByLayerUnderTheFade) {
    const auto colour = [](std::size_t image, bool lower = false) {
        return rgb(lower ? test_support::test_title_lower[image] : test_support::test_title_upper[image]);
    };
    title_reset(screen);
    idle(17);
    draw();
    // Sprite 5's pulse alpha at this frame, used to predict the blend over picture 4.
    const std::uint8_t pulse = screen.sprites[5].alpha;
    EXPECT_TRUE(near(canvas.at(426, 100), colour(3)));
    // The glow over the prompt, both over the background (on the bar above
    // the prompt's words).
    EXPECT_TRUE(near(canvas.at_console(200, 283), blend(colour(5), pulse, colour(4))));

    // Confirm opens the menu; the next update moves the sprites to the second item.
    update(title_confirm);
    screen.cursor = 1;
    update();
    draw();
    // Sprite 11's pulse alpha, which the lit item's lower pictures 7 and 8 are expected to be
    // blended with over picture 6.
    const std::uint8_t lit = screen.sprites[11].alpha;
    // The second row: the lit item under its highlight, the marker at its
    // end, the unlit first item above (each beside or above its words).
    EXPECT_TRUE(near(canvas.at_console(195, 325), blend(colour(7, true), lit, colour(6, true))));
    EXPECT_TRUE(near(canvas.at_console(313, 325), blend(colour(8, true), lit, colour(6, true))));
    EXPECT_TRUE(near(canvas.at_console(250, 270), colour(9)));

    // A fade alpha of 128 is expected to darken the frame by blending black at 128 over the same
    // colour.
    screen.fade_alpha = 128;
    draw();
    EXPECT_TRUE(near(canvas.at_console(250, 270), blend({0, 0, 0}, 128, colour(9))));
}

// A logical presentation set by other code must not move the picture: the same console point still
// shows the glow blend.
TEST_F(TitleTest, DrawingPutsBackThePresentationSomethingElseChanged) {
    title_reset(screen);
    idle(17);
    ASSERT_EQ(platform::set_logical_presentation(canvas.renderer, 800, 640), 0);
    draw();
    const std::uint8_t pulse = screen.sprites[5].alpha;
    EXPECT_TRUE(near(canvas.at_console(200, 283), blend(rgb(test_support::test_title_upper[5]), pulse,
                                                        rgb(test_support::test_title_upper[4]))));
}

// A 1920 by 1080 picture whose left half is (200, 0, 0) and right half (0, 0, 200); the alpha
// bytes keep the 255 the vector started with.
TEST_F(TitleTest, ReplacementBackgroundOfFullWidthIsDrawnWhole) {
    Atlas wide{1920, 1080, std::vector<std::uint8_t>(1920 * 1080 * 4, 255)};
    for (std::size_t pixel = 0; pixel < 1920 * 1080; ++pixel) {
        const bool left_half = pixel % 1920 < 960;
        wide.pixels[pixel * 4 + 0] = left_half ? 200 : 0;
        wide.pixels[pixel * 4 + 2] = left_half ? 0 : 200;
        wide.pixels[pixel * 4 + 1] = 0;
    }
    art.textures[title_background] = make_texture(canvas.renderer, wide);
    title_reset(screen);
    screen.fade_alpha = 0;
    // With no fade and no prompt sprites, only the background is left to sample.
    screen.sprites[4].visible = screen.sprites[5].visible = false;
    draw();
    // Both halves appear, meeting between x 420 and x 433.
    EXPECT_TRUE(near(canvas.at(3, 240), (Rgb{200, 0, 0})));
    EXPECT_TRUE(near(canvas.at(420, 240), (Rgb{200, 0, 0})));
    EXPECT_TRUE(near(canvas.at(433, 240), (Rgb{0, 0, 200})));
    EXPECT_TRUE(near(canvas.at(850, 240), (Rgb{0, 0, 200})));
}

// A mod entry replaces every title picture with a single pixel; the art must report it came from
// the mod.
TEST_F(TitleTest, PicturesSmallerThanTheirPiecesAreDrawnWithoutFault) {
    // Every sprite cuts a piece larger than a one-pixel picture, and the
    // background is neither the console's width nor a replacement's.
    test_support::TempDir mods;
    test_support::MrgContainer tiny;
    for (std::size_t i = 0; i < title_picture_count; ++i) {
        tiny.members.push_back(test_support::flat_picture(1, 1, test_support::test_title_upper[i]));
    }
    test_support::write_mod_entry(mods.path(), "", 25752, tiny.bytes());
    const TitleArt small = load_title_art(canvas.renderer, menu_test::test_archive(), mods.path());
    ASSERT_TRUE(small.from_mod);
    title_reset(screen);
    // All sprites shown and both a clear and a partial fade, so every draw path runs against the
    // tiny pictures.
    for (TitleSprite& sprite : screen.sprites) sprite.visible = true;
    for (const std::int32_t alpha : {0, 128}) {
        screen.fade_alpha = alpha;
        EXPECT_NO_THROW(draw_title(canvas.renderer, screen, small.textures, nullptr)) << alpha;
    }
}

TEST_F(TitleTest, LoadScreenAndNameEntryAreDrawnInsteadOfTheSprites) {
    // Draws the title, keeps that frame, clears to black and draws only the other screen, then
    // compares every byte; equal frames mean the title drew nothing but that screen.
    const auto same_frame = [&](const std::function<void()>& draw_screen) {
        draw();
        // Moving the frame out keeps it while canvas.read() fills a new one.
        const platform::SurfacePtr title = std::move(canvas.frame);
        SDL_SetRenderDrawColor(canvas.renderer, 0, 0, 0, 255);
        SDL_RenderClear(canvas.renderer);
        draw_screen();
        canvas.read();
        const std::size_t bytes = static_cast<std::size_t>(title->pitch) * title->h;
        return std::equal(static_cast<const std::uint8_t*>(title->pixels),
                          static_cast<const std::uint8_t*>(title->pixels) + bytes,
                          static_cast<const std::uint8_t*>(canvas.frame->pixels));
    };
    reach_menu(0);
    choose();
    EXPECT_TRUE(
        same_frame([&] { draw_save_screen(screen.save_screen, canvas.renderer, title_glyphs(screen)); }));
    update(0, 0, true);
    idle();
    screen.cursor = 1;
    choose();
    EXPECT_TRUE(same_frame([&] { draw_name_entry(*screen.name_entry); }));
}

// The main loop.

class TitleLoopTest : public TitleTest {
  protected:
    test_support::FakeSession session;

    // Runs the main loop with the fixture's services until it returns.
    std::int32_t run_loop() { return title_main_loop(screen, art.textures, services, session.function()); }

    // The title waiting on the load screen's saved game.
    void load_ready(ResumeRecord record) {
        // The load screen is reached honestly, then the card cursor, record and state are set
        // directly; clearing the delays leaves only the main loop's own waits to check.
        reach_menu(0);
        choose();
        screen.save_screen.card_cursor = 1;
        screen.loaded = std::move(record);
        screen.state = title_load_game;
        loop.delays.clear();
    }
};

// Four frames then a quit; each frame polls once, ending on its marker.
TEST_F(TitleLoopTest, FramesAreDueEveryFrameTimeAndALateFrameIsNotCaughtUp) {
    struct Case {
        std::uint64_t late_ns;  // time lost in the third frame
        std::vector<std::uint64_t> delays;
    };
    const std::vector<Case> cases = {
        {0, {title_frame_time, title_frame_time, title_frame_time, title_frame_time}},
        // Late by less than a frame: the next frame comes sooner.
        {20'000'000, {title_frame_time, title_frame_time, 2 * title_frame_time - 20'000'000}},
        // Late by more: the due time starts again from now.
        {40'000'000, {title_frame_time, title_frame_time, title_frame_time}},
    };
    for (const Case& c : cases) {
        title_reset(screen);
        loop.delays.clear();
        loop.events.clear();
        for (int frame = 0; frame < 4; ++frame) loop.frame();
        loop.quit();
        std::size_t polls = 0;
        const platform::LoopServices base = loop.services();
        services.poll = [&](SDL_Event& event) {
            // Each frame polls once; the third frame's poll takes the lost time.
            if (polls++ == 2) loop.clock += c.late_ns;
            return base.poll(event);
        };
        EXPECT_EQ(run_loop(), 0);
        EXPECT_EQ(loop.delays, c.delays) << c.late_ns;
    }
}

// Return, Space, X, Tab, Z and C open the menu from the prompt on their first press; a repeated
// Return and keys that give no title bit leave it on the prompt.
TEST_F(TitleLoopTest, KeysGiveTheirButtonsAndEscapeEndsTheTitleOutsideItsScreens) {
    struct Case {
        SDL_Event key;
        std::int32_t state;  // after one frame on the prompt
    };
    const std::vector<Case> cases = {
        {title_key_event(SDLK_RETURN), title_menu},
        {title_key_event(SDLK_SPACE), title_menu},
        {title_key_event(SDLK_x), title_menu},
        {title_key_event(SDLK_TAB), title_menu},
        {title_key_event(SDLK_z), title_menu},
        {title_key_event(SDLK_c), title_menu},
        {title_key_event(SDLK_RETURN, true), title_prompt},  // a repeat is held, not pressed
        {title_key_event(SDLK_BACKSPACE), title_prompt},
        {title_key_event(SDLK_F2), title_prompt},
        {title_key_event(SDLK_LEFTBRACKET), title_prompt},
        {title_key_event(SDLK_LEFT), title_prompt},
        {title_key_event(SDLK_UP), title_prompt},
    };
    for (const Case& c : cases) {
        title_reset(screen);
        idle();
        loop.events.clear();
        loop.frame({c.key});
        loop.quit();
        EXPECT_EQ(run_loop(), 0);
        EXPECT_EQ(screen.state, c.state) << SDL_GetKeyName(c.key.key.keysym.sym);
    }

    // Escape ends the title from the prompt and the menu...
    for (const std::int32_t state : {title_prompt, title_menu}) {
        title_reset(screen);
        idle();
        if (state == title_menu) update(title_confirm);
        loop.events.clear();
        loop.delays.clear();
        // Escape stops the loop at once: frame one's end marker and frame two's marker stay queued
        // and no wait is made.
        loop.frame({title_key_event(SDLK_ESCAPE)});
        loop.frame();
        EXPECT_EQ(run_loop(), 0);
        EXPECT_EQ(loop.events.size(), 2u) << state;  // the second frame never started
        EXPECT_TRUE(loop.delays.empty()) << state;
    }
    // ...and is the way back on the load screen.
    reach_menu(0);
    choose();
    loop.events.clear();
    loop.frame({title_key_event(SDLK_ESCAPE)});
    loop.quit();
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(screen.state, title_menu);
    EXPECT_TRUE(session.calls.empty());
}

// Uses its own hidden window and software renderer, since fullscreen needs a real window; F11
// toggles the window's desktop fullscreen flag only on a fresh press, and a repeat leaves it as it
// was.
TEST_F(TitleLoopTest, F11SwitchesBetweenWindowAndFullScreenOnAFreshPress) {
    [[maybe_unused]] const test_support::DriverAllocations driver;
    const test_support::OffscreenVideo video;
    ASSERT_TRUE(video.started) << SDL_GetError();
    const platform::WindowPtr window(SDL_CreateWindow("title", 0, 0, 320, 180, SDL_WINDOW_HIDDEN));
    ASSERT_TRUE(window) << SDL_GetError();
    const platform::RendererPtr renderer(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
    ASSERT_TRUE(renderer) << SDL_GetError();
    TitleScreen windowed(renderer.get(), menu_test::test_archive(), {}, SaveStorage(true));
    const TitleArt window_art = load_title_art(renderer.get(), menu_test::test_archive(), {});
    title_reset(windowed);
    const auto fullscreen = [&] {
        return (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
               SDL_WINDOW_FULLSCREEN_DESKTOP;
    };
    const auto press_f11 = [&](bool repeat) {
        loop.events.clear();
        loop.frame({title_key_event(SDLK_F11, repeat)});
        loop.quit();
        EXPECT_EQ(title_main_loop(windowed, window_art.textures, services, session.function()), 0);
    };
    press_f11(false);
    EXPECT_TRUE(fullscreen());
    press_f11(true);
    EXPECT_TRUE(fullscreen());
    press_f11(false);
    EXPECT_FALSE(fullscreen());
}

// The second argument chooses the name entry's table. Tab gives a different bit there; Backspace,
// the brackets, F2 and Left and Right give bits only there; Escape, F11 and unmapped keys give
// none in either, as the loop handles Escape and F11 itself.
TEST(TitleKeys, EachKeyGivesItsButtonOnTheTitleAndInTheNameEntry) {
    struct Case {
        SDL_Keycode key;
        std::uint16_t title, name_entry;
    };
    const std::vector<Case> cases = {
        {SDLK_TAB, 0x100, 2},
        {SDLK_RETURN, 0x40, 0x40},
        {SDLK_SPACE, 0x40, 0x40},
        {SDLK_x, 0x40, 0x40},
        {SDLK_c, 0x20, 0x20},
        {SDLK_s, 0x4000, 0x4000},
        {SDLK_DOWN, 0x4000, 0x4000},
        {SDLK_w, 0x1000, 0x1000},
        {SDLK_UP, 0x1000, 0x1000},
        {SDLK_z, 0x80, 0x80},
        {SDLK_BACKSPACE, 0, 0x80},
        {SDLK_LEFTBRACKET, 0, 4},
        {SDLK_RIGHTBRACKET, 0, 8},
        {SDLK_F2, 0, 0x800},
        {SDLK_RIGHT, 0, 0x2000},
        {SDLK_LEFT, 0, 0x8000},
        {SDLK_ESCAPE, 0, 0},
        {SDLK_F11, 0, 0},
        {SDLK_a, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(title_key_bit(c.key, false), c.title) << SDL_GetKeyName(c.key);
        EXPECT_EQ(title_key_bit(c.key, true), c.name_entry) << SDL_GetKeyName(c.key);
    }
}

// The two key frames run in one loop run; the second run queues Escape and 40 empty frames so the
// cancel's fade can finish before the quit.
TEST_F(TitleLoopTest, NameEntryKeysIncludeItsOwnButtons) {
    reach_menu(1);
    choose();
    ASSERT_EQ(screen.state, title_name_entry);
    // Right moves the key cursor, Backspace deletes and Escape cancels: each
    // leaves its trace on the name entry.
    loop.events.clear();
    loop.frame({title_key_event(SDLK_RIGHT)});
    loop.frame({title_key_event(SDLK_BACKSPACE)});
    loop.quit();
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(screen.name_entry->key_column, 1);
    EXPECT_NE(std::string(screen.name_entry->buffer.data(), 6), "Tavrin");
    loop.frame({title_key_event(SDLK_ESCAPE)});
    for (int i = 0; i < 40; ++i) loop.frame();
    loop.quit();
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(screen.state, title_menu);
}

// Each session takes five seconds of the fake clock, so the waits after it show how the due time
// is restarted.
TEST_F(TitleLoopTest, SessionResultsDecideWhereTheTitleGoesOn) {
    ResumeRecord saved = base_resume_record();
    saved.name = "Corwen";
    // The checkpoint goes in the slot the load screen shows as used[4] on card 1.
    ASSERT_TRUE(write_checkpoint(slot_path(screen.storage, 1, 4), saved));
    session.during = [&] { loop.clock += 5'000'000'000; };

    // 0 ends the program at once.
    session.results = {0};
    load_ready(saved);
    loop.frame();
    EXPECT_EQ(run_loop(), 0);
    ASSERT_EQ(session.calls.size(), 1u);
    EXPECT_EQ(session.calls[0].name, "Corwen");
    EXPECT_FALSE(session.calls[0].self_test);
    EXPECT_EQ(session.calls[0].glyphs, title_glyphs(screen));
    EXPECT_EQ(session.calls[0].storage, screen.storage.path);
    ASSERT_TRUE(session.calls[0].record);
    EXPECT_EQ(session.calls[0].record->name, "Corwen");
    EXPECT_TRUE(loop.delays.empty());

    // 2 goes back to the open card's files with the message; the frame after
    // the session is due a frame after it ended.
    session.calls.clear();
    // Result 2 keeps the card open at sub-state 2 with the message shown and the loaded record
    // dropped; the next frame waits one frame time rather than catching up five seconds.
    session.results = {2};
    load_ready(saved);
    loop.frame();
    loop.quit();
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(screen.state, title_load_screen);
    EXPECT_FALSE(screen.loaded);
    EXPECT_EQ(screen.save_screen.message, "Checkpoint position is outside the room.");
    EXPECT_EQ(screen.save_screen.card_cursor, 1);
    EXPECT_EQ(screen.save_screen.sub_state, 2);
    EXPECT_TRUE(screen.save_screen.used[4]);
    EXPECT_EQ(loop.delays, (std::vector<std::uint64_t>{title_frame_time}));

    // Anything else starts the title over with the cursor on the first item.
    session.calls.clear();
    // Result 1 resets the title as title_reset does, including the cursor set to 1 here.
    session.results = {1};
    load_ready(saved);
    screen.cursor = 1;
    loop.frame();
    loop.quit();
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(screen.state, title_fading_in);
    EXPECT_EQ(screen.cursor, 0);
    EXPECT_EQ(screen.idle_frames, 0);
    EXPECT_EQ(screen.fade_alpha, 255);
    EXPECT_EQ(screen.fade_step, -15);
    EXPECT_EQ(shown_sprites(screen), (ShownSprites{3, 4, 5}));
    EXPECT_EQ(loop.delays, (std::vector<std::uint64_t>{title_frame_time}));
}

// For results 1 and 2 alike the session starts with music 0 current, and after it the title tune
// is current again even though the session played track 5.
TEST_F(TitleLoopTest, TheSessionPlaysWithoutTheTitleTuneWhichComesBackAfterIt) {
    cache_title_music();
    ASSERT_TRUE(write_checkpoint(slot_path(screen.storage, 1, 4), base_resume_record()));
    std::vector<std::int32_t> music_during;
    session.during = [&] {
        music_during.push_back(current_music_id());
        play_music(5);  // the session's own music
    };
    for (const std::int32_t result : {1, 2}) {
        session.results = {result};
        session.calls.clear();
        music_during.clear();
        load_ready(base_resume_record());
        loop.events.clear();
        loop.frame();
        loop.quit();
        EXPECT_EQ(run_loop(), 0);
        ASSERT_EQ(session.calls.size(), 1u) << result;
        EXPECT_EQ(music_during, std::vector<std::int32_t>{0}) << result;
        EXPECT_EQ(current_music_id(), title_music) << result;
        EXPECT_EQ(screen.state, result == 1 ? title_fading_in : title_load_screen);
    }
}

// The name entry is reached honestly, then the name and state are set directly to start a new
// game.
TEST_F(TitleLoopTest, NewGamePlaysTheOpeningThenTheSessionWithTheTypedName) {
    reach_menu(1);
    choose();
    screen.name_entry->name = "Mira";
    screen.state = title_new_game;
    // The window closed during the movie: no session.
    loop.events.clear();
    // Only one empty frame and a quit are queued, so the quit arrives while the opening plays and
    // the loop returns without a session.
    loop.frame();
    loop.quit();
    EXPECT_EQ(run_loop(), 0);
    EXPECT_TRUE(session.calls.empty());

    // Otherwise the movie runs out and the session starts.
    loop.events.clear();
    // The empty queue answers "no event" while the movie plays out; the quit is queued only once a
    // session has been called.
    loop.refill = [&] {
        if (!session.calls.empty()) loop.quit();
    };
    session.results = {1};
    EXPECT_EQ(run_loop(), 0);
    ASSERT_EQ(session.calls.size(), 1u);
    EXPECT_EQ(session.calls[0].name, "Mira");
    EXPECT_FALSE(session.calls[0].record);
    EXPECT_FALSE(session.calls[0].self_test);
    EXPECT_EQ(session.calls[0].glyphs, title_glyphs(screen));
    // A new game gets the typed name, no record, and the archive itself.
    EXPECT_EQ(session.calls[0].archive, menu_test::test_archive());
    EXPECT_EQ(screen.state, title_fading_in);
}

// The self-test script, on the test disc with the fake session.

class TitleSelfTest : public ::testing::Test {
  protected:
    Canvas canvas{640, 360};
    test_support::FakeSession session;
    TitleLoopScript loop;

    // Runs the whole title in self-test form over the test disc, with optional mods, a fresh
    // script and the fake session.
    std::int32_t run(const fs::path& mods = {}) {
        return run_title(canvas.renderer, menu_test::test_archive().parent_path(), mods, true,
                         loop.services(), session.function());
    }
};

// The script plays a new game and then loads the checkpoint it saved, both on the same storage,
// with everything said on stdout as expected below.
TEST_F(TitleSelfTest, PlaysANewGameThenLoadsItsCheckpoint) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run(), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The opening movie in its test mode says what it played.
    EXPECT_EQ(out,
              "Title textures: 10 (disc)\nOpening playback: 16 frames, 9600 stereo samples\n"
              "Presented title prompt, both selections and both return paths\n");
    ASSERT_EQ(session.calls.size(), 2u);
    // The name the script types with the default keyboard table.
    EXPECT_EQ(session.calls[0].name, "Aavrin");
    EXPECT_TRUE(session.calls[0].self_test);
    EXPECT_TRUE(session.calls[0].test_storage);
    EXPECT_FALSE(session.calls[0].record);
    EXPECT_TRUE(session.calls[1].self_test);
    ASSERT_TRUE(session.calls[1].record);
    EXPECT_EQ(session.calls[1].record->name, base_resume_record().name);
    EXPECT_EQ(session.calls[1].storage, session.calls[0].storage);
}

// Each case starts from a fresh fake session and expects run() to raise a runtime_error with the
// given text; the captured stdout is discarded.
TEST_F(TitleSelfTest, EachFailedCheckRaisesItsText) {
    struct Case {
        const char* what;
        std::function<void(test_support::FakeSession&)> arrange;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no checkpoint saved", [](test_support::FakeSession& fake) { fake.save_on_new_game = false; },
         "Load confirmation"},
        {"the load run fails",
         [](test_support::FakeSession& fake) {
             fake.results = {1, 2};
         },
         "Load Game did not resume checkpoint"},
        {"the load run quits",
         [](test_support::FakeSession& fake) {
             fake.results = {1, 0};
         },
         "Load Game did not resume checkpoint"},
    };
    for (const Case& c : cases) {
        session = {};
        c.arrange(session);
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { run(); }, c.message)) << c.what;
        ::testing::internal::GetCapturedStdout();
    }

    // A keyboard whose first key is not "A" types another name.
    test_support::TempDir mods;
    // Replacing one entry of the keyboard table through a mod makes the typed name differ, so the
    // name check fails before any session is started.
    auto pages = test_support::keyboard_table_entry();
    pages[101'976] = 'B';
    test_support::write_mod_entry(mods.path(), "", 0, pages);
    session = {};
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { run(mods.path()); },
                                                         "Name confirmation did not preserve edited name"));
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(session.calls.empty());
}

// The script checks its starting point: a title left in the menu state raises at once.
TEST_F(TitleSelfTest, ScriptChecksTheTitleItStartsFrom) {
    TitleScreen screen(canvas.renderer, menu_test::test_archive(), {}, SaveStorage(true));
    TitleArt art = load_title_art(canvas.renderer, menu_test::test_archive(), {});
    // A default audio handle; the script runs here without sound.
    const GameAudioHandle no_audio;
    const platform::LoopServices services = loop.services();
    // A title that was never reset waits on no prompt.
    screen.state = title_menu;
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { title_self_test(screen, art.textures, no_audio, services, session.function()); },
        "Unexpected recovered title menu state"));

    // A save on the second card is not the empty slot the script looks for.
    TitleScreen second(canvas.renderer, menu_test::test_archive(), {}, SaveStorage(true));
    ASSERT_TRUE(write_checkpoint(slot_path(second.storage, 1, 2), base_resume_record()));
    title_reset(second);
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { title_self_test(second, art.textures, no_audio, services, session.function()); },
        "Expected empty Load Game slot"));
}

}  // namespace
