/*
 * Tests the caption-card parser and player. Message tables of coded caption text are built with
 * the test writers and wrapped in event containers. parse_caption_cards is checked for turning
 * them into cards (start frame, fade-in frames, text) plus a set-wide hold, fade-out and green
 * flag, and for refusing malformed text with runtime errors. scene_skip_requested is checked
 * against scripted SDL events. show_caption_cards is then run on scene rigs whose scripted loop
 * records each frame's deadline, checking pacing, skipping, drawn pixel levels, sets read from
 * archive entries, the self-test's rescue-card line and its screenshots.
 */
#include <SDL.h>
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/frame_renderer.hpp"
#include "scene_rig.hpp"
#include "story/caption_cards.hpp"
#include "story/event_state.hpp"
#include "support/afs_writer.hpp"
#include "support/caption_writer.hpp"
#include "support/event_data_writer.hpp"
#include "support/expect_error.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"

namespace {

namespace fs = std::filesystem;
using story_test::SceneRig;
using test_support::Bytes;
using test_support::CaptionText;
using test_support::event_container;
using test_support::MessageTableWriter;
using test_support::raises;
using test_support::Rgb;

// Messages the raises helper matches against the runtime_error each malformed case must throw:
// truncated text gives missing_end, anything else wrong gives event_data_error.
const std::string event_data_error = "Unsupported Khoros 01 event data";
const std::string missing_end = "Missing end of intro card";

// Wraps one message table holding the given (id, text) sets in an event container, the same layout
// the tests put into event_messages and pass as a later scene's file.
Bytes caption_file(std::vector<MessageTableWriter::Message> sets) {
    MessageTableWriter table;
    table.messages = std::move(sets);
    return event_container({table.bytes()});
}

// Set 22 of the event messages, decoded.
CaptionSet opening_set(const Bytes& text, const std::string& player = "Rook") {
    // A state without a disc whose event messages are replaced outright, so the lookup sees only
    // this one table.
    EventState state{EventState::NoDisc{}};
    state.event_messages = caption_file({{22, text}});
    // Passing no file makes the parser look the set up in the event messages, which is where the
    // opening's sets live.
    return parse_caption_cards(state, 22, std::nullopt, player);
}

// The card's text is streamed into the first two checks so a failing start or fade-in names the
// card it came from.
void expect_card(const CaptionCard& card, std::int32_t start, std::int32_t fade_in, const std::string& text) {
    EXPECT_EQ(card.start, start) << text;
    EXPECT_EQ(card.fade_in, fade_in) << text;
    EXPECT_EQ(card.text, text);
}

TEST(CaptionCards, CardsTakeTheHoldAndFadeInSoFar) {
    const CaptionSet set = opening_set(CaptionText()
                                           .card("Dawn")
                                           .hold(30)
                                           .fade_in_step(0.0625f)
                                           .blank()
                                           .separator()
                                           .green()
                                           .name_card(" rises")
                                           .close_colour()
                                           .hold(20)
                                           .hold(10)
                                           .card("Late")
                                           .fade_out_step(0.125f)
                                           .end());
    // Holds add up into start frames: "Dawn" at 0, the next card at 30, and "Late" at 30 + 20 + 10
    // = 60, which is also the set's hold. The blank and separator codes add no card. The one
    // fade-in step of 0.0625 gives 1 / 0.0625 = 16 frames and still applies to "Late", which has
    // no step of its own. The fade-out step 0.125 gives 8 frames. The name card puts the player
    // name "Rook" in front of " rises".
    ASSERT_EQ(set.cards.size(), 3u);
    expect_card(set.cards[0], 0, 0, "Dawn");
    expect_card(set.cards[1], 30, 16, "Rook rises");
    expect_card(set.cards[2], 60, 16, "Late");
    EXPECT_EQ(set.hold, 60);
    EXPECT_EQ(set.fade_out, 8);
    EXPECT_TRUE(set.green);
}

TEST(CaptionCards, OnlyATagCodedFCTurnsTheSetGreen) {
    // Both tags spell out green, but the flag follows only the code byte: a 0xFB tag holding the
    // green colour string leaves it false, while closing with 0xFC sets it.
    const CaptionSet set =
        opening_set(CaptionText().tag(0xFB, "<CL=$00FF00").card("A").close_colour().fade_out_step(1).end());
    EXPECT_FALSE(set.green);
    EXPECT_TRUE(opening_set(CaptionText().card("A").close_colour(0xFC).fade_out_step(1).end()).green);
}

TEST(CaptionCards, FadeStepsBecomeWholeFrames) {
    const struct {
        float step;
        std::int32_t frames;
    } cases[] = {
        {0.0625f, 16}, {0.4f, 3} /* 2.5, away from zero */, {1.0f / 15, 15}, {1.0f, 1}, {0.001f, 1000}};
    for (const auto& c : cases) {
        const CaptionSet set =
            opening_set(CaptionText().fade_in_step(c.step).card("A").fade_out_step(c.step).end());
        // The step comes before the first card, so that card fades in over the same frames the set
        // later fades out over.
        EXPECT_EQ(set.cards.at(0).fade_in, c.frames) << c.step;
        EXPECT_EQ(set.fade_out, c.frames) << c.step;
    }
}

TEST(CaptionCards, MalformedSetsAreRefused) {
    // Text that stops early (no end code, the end falling inside a hold code's argument, a tag
    // never closed) raises missing_end. Everything else raises event_data_error: steps of 1.5,
    // 0.0009 or NaN, a set with no card or no fade-out, a name card when the player name is empty,
    // extra bytes after a name or blank code, a colour other than green, and an unknown code.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        Bytes text;
        std::string player;
        std::string message;
    } cases[] = {
        {"no end code", CaptionText().card("A").hold(5).fade_out_step(0.5f), "Rook", missing_end},
        {"end inside a hold code", CaptionText().card("A").raw({0xF8, 5}), "Rook", missing_end},
        {"tag never closed", CaptionText().card("A").raw({0xFC, '<', 'C', 'L'}), "Rook", missing_end},
        {"fade step above 1", CaptionText().fade_in_step(1.5f).card("A").fade_out_step(1).end(), "Rook",
         event_data_error},
        {"fade step below 0.001", CaptionText().card("A").fade_out_step(0.0009f).end(), "Rook",
         event_data_error},
        {"NaN fade step", CaptionText().card("A").fade_out_step(nan).end(), "Rook", event_data_error},
        {"no card", CaptionText().hold(5).fade_out_step(0.5f).end(), "Rook", event_data_error},
        {"no fade-out", CaptionText().card("A").hold(5).end(), "Rook", event_data_error},
        {"name card without a name", CaptionText().name_card(" rises").fade_out_step(1).end(), "",
         event_data_error},
        {"name code with an argument", CaptionText().raw({0xF6, 1, 0}).card("A").fade_out_step(1).end(),
         "Rook", event_data_error},
        {"blank code with a byte set", CaptionText().card("A").raw({0xFA, 0, 1, 0, 0}).fade_out_step(1).end(),
         "Rook", event_data_error},
        {"another colour", CaptionText().tag(0xFC, "<CL=$FF0000").card("A").fade_out_step(1).end(), "Rook",
         event_data_error},
        {"unknown code", CaptionText().card("A").raw({0x7F}).fade_out_step(1).end(), "Rook",
         event_data_error},
    };
    // Each case must throw a std::runtime_error with its expected message; the case name labels
    // any failure.
    for (const auto& c : cases) {
        EXPECT_TRUE(raises<std::runtime_error>([&] { opening_set(c.text, c.player); }, c.message)) << c.name;
    }
}

// With a file only the later scenes' sets; without one only the opening's.
TEST(CaptionCards, EachSetComesFromItsTable) {
    const Bytes text = CaptionText().card("A").fade_out_step(1).end();
    std::vector<MessageTableWriter::Message> sets;
    // The same table is used both as the event messages and as the file, so every listed id is
    // present in both. A refusal below therefore comes from the id not being allowed for that
    // source, never from a missing message.
    for (std::uint16_t id : {22, 23, 24, 123, 124, 193, 200, 358, 906, 926, 1842}) sets.push_back({id, text});
    EventState state{EventState::NoDisc{}};
    state.event_messages = caption_file(sets);
    const Bytes file = state.event_messages;
    const struct {
        std::int32_t id;
        bool with_file;
        bool accepted;
    } cases[] = {{22, false, true},  {23, false, true},  {24, false, false},  {123, false, false},
                 {22, true, false},  {123, true, true},  {124, true, true},   {193, true, true},
                 {358, true, true},  {906, true, true},  {926, true, true},   {1842, true, true},
                 {200, true, false}, {25, false, false}, {1842, false, false}};
    for (const auto& c : cases) {
        const auto parse = [&] {
            return parse_caption_cards(state, c.id,
                                       c.with_file ? std::optional(std::span(file)) : std::nullopt, "Rook");
        };
        if (c.accepted) {
            EXPECT_EQ(parse().cards.at(0).text, "A") << c.id;
        } else {
            EXPECT_TRUE(raises<std::runtime_error>(parse, event_data_error)) << c.id << " " << c.with_file;
        }
    }
}

TEST(CaptionCards, OnlySet124MayEndWithoutFading) {
    // A set whose text ends after a hold, with no fade-out step.
    const Bytes text = CaptionText().card("A").hold(40).end();
    const Bytes file = caption_file({{123, text}, {124, text}});
    const EventState state{EventState::NoDisc{}};
    // Set 124 keeps its 40-frame hold and gets a fade-out of 0. Set 123, with identical text,
    // raises event_data_error just as a set without fade-out does in the malformed cases.
    const CaptionSet set = parse_caption_cards(state, 124, std::span(file), "Rook");
    EXPECT_EQ(set.hold, 40);
    EXPECT_EQ(set.fade_out, 0);
    EXPECT_TRUE(raises<std::runtime_error>([&] { parse_caption_cards(state, 123, std::span(file), "Rook"); },
                                           event_data_error));
}

// The set's text is cut by the message index: the set listed last is found
// like any other, an empty text is event data gone wrong (not a set that lost
// its end), and the index is read without the message tables' magic.
TEST(CaptionCards, TheIndexCutsTheText) {
    const Bytes a = CaptionText().card("First").fade_out_step(1).end();
    const Bytes b = CaptionText().card("Second").fade_out_step(1).end();
    MessageTableWriter table;
    table.messages = {{23, b}, {22, a}};
    // The index lists the messages in reverse, so set 22 is the last one listed yet must still be
    // cut out correctly.
    table.index_order = {1, 0};
    Bytes bytes = table.bytes();
    // Spoils the table's first byte, which the index lookup must not depend on.
    bytes[0] = 'X';
    EventState state{EventState::NoDisc{}};
    state.event_messages = event_container({bytes});
    EXPECT_EQ(parse_caption_cards(state, 22, std::nullopt, "Rook").cards.at(0).text, "First");
    EXPECT_EQ(parse_caption_cards(state, 23, std::nullopt, "Rook").cards.at(0).text, "Second");

    state.event_messages = caption_file({{23, b}, {22, {}}});  // 22 starts at the end
    EXPECT_TRUE(raises<std::runtime_error>([&] { parse_caption_cards(state, 22, std::nullopt, "Rook"); },
                                           event_data_error));
    // A table of only five bytes gives no set 22 to find and is refused with event_data_error.
    state.event_messages = event_container({Bytes{'M', 'D', '2', 0, 1}});
    EXPECT_TRUE(raises<std::runtime_error>([&] { parse_caption_cards(state, 22, std::nullopt, "Rook"); },
                                           event_data_error));
}

// Builds a key event with the given key code and scancode. It is a non-repeated key press unless
// `repeat` or `type` says otherwise.
SDL_Event key(SDL_Keycode sym, SDL_Scancode code, bool repeat = false, Uint32 type = SDL_KEYDOWN) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = code;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

SDL_Event window_closed() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

// Shared events for the skip tests: a fresh Escape and a held (repeated) one, Enter, a letter,
// F12, and an Escape release.
const SDL_Event escape = key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
const SDL_Event held_escape = key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, true);
const SDL_Event enter = key(SDLK_RETURN, SDL_SCANCODE_RETURN);
const SDL_Event key_a = key(SDLK_a, SDL_SCANCODE_A);
const SDL_Event f12 = key(SDLK_F12, SDL_SCANCODE_F12);
const SDL_Event escape_up = key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, false, SDL_KEYUP);

TEST(SceneSkip, FreshConfirmOrCancelSkipsAndClosingQuits) {
    // Only a fresh press skips. Repeats and releases are drained without effect. F12 both skips
    // and quits, but only in a developer run. Closing the window skips and quits in any run. The
    // later cases separate how keys are matched: F12 by scancode, even with a key code of 0;
    // confirm by key code, so Return on the Space scancode skips while the Return scancode with
    // code 0 does not.
    const struct {
        const char* name;
        std::vector<SDL_Event> events;
        bool developer_run;
        bool skip;
        bool quit;
    } cases[] = {
        {"nothing pending", {}, false, false, false},
        {"Escape held down", {held_escape, held_escape, escape_up}, false, false, false},
        {"fresh Escape", {held_escape, escape}, false, true, false},
        {"fresh Enter after a letter", {key_a, enter}, false, true, false},
        {"F12 in a developer run", {f12}, true, true, true},
        {"F12 in play", {f12}, false, false, false},
        {"window closed", {key_a, window_closed()}, false, true, true},
        // The key map hands over the action's key code and keeps the scancode.
        {"F12 bound to nothing, in a developer run", {key(0, SDL_SCANCODE_F12)}, true, true, true},
        {"a key bound to confirm", {key(SDLK_RETURN, SDL_SCANCODE_SPACE)}, false, true, false},
        {"Enter bound to nothing", {key(0, SDL_SCANCODE_RETURN)}, false, false, false},
    };
    for (const auto& c : cases) {
        test_support::ScriptedLoop loop;
        loop.events.assign(c.events.begin(), c.events.end());
        bool quit = false;
        EXPECT_EQ(scene_skip_requested(loop.services(), c.developer_run, quit), c.skip) << c.name;
        EXPECT_EQ(quit, c.quit) << c.name;
        // Every pending event is consumed by one call, whether or not it asked to skip.
        EXPECT_TRUE(loop.events.empty()) << c.name;
    }
}

// Absolute 30 fps deadlines: frame i is due at t0 + (i + 1) · 1e9 / 30 ns, each computed from t0
// so rounding never accumulates. From t0 = 1e9, frame 0 is due at 1,033,333,333 and frame 29 at
// 2,000,000,000.
std::vector<std::uint64_t> deadlines_from(std::uint64_t t0, std::uint64_t frames) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t i = 0; i < frames; ++i) out.push_back(t0 + (i + 1) * 1'000'000'000 / 30);
    return out;
}

struct CaptionRig : SceneRig {
    // Puts the given text in as set 22 of the event messages, the set these tests show.
    explicit CaptionRig(const Bytes& set_22) { events.event_messages = caption_file({{22, set_22}}); }

    // Counts the loop's skip tests (one a frame) and runs `at_frame` before
    // the one of frame `frame`.
    std::uint64_t polls = 0;
    void on_frame(std::uint64_t frame, std::function<void()> at_frame) {
        // Chains onto whatever poll was installed before, captured by value. The counter is
        // compared before it is incremented, so `at_frame` runs just before the poll numbered
        // `frame`, counting from 0.
        context.services.poll = [this, frame, at_frame, poll = context.services.poll](SDL_Event& event) {
            if (polls++ == frame) at_frame();
            return poll(event);
        };
    }
};

// Hold 60 plus a fade-out of 1 / (1/15) = 15 frames: 75 frames in all.
const Bytes seventy_five_frames = CaptionText().card("Dawn").hold(60).fade_out_step(1.0f / 15).end();

TEST(ShowCaptionCards, RunsHoldPlusFadeOutFramesOnAbsoluteDeadlines) {
    CaptionRig rig(seventy_five_frames);
    // A frame that is never reached, so the hook only counts polls.
    rig.on_frame(1000, [] {});
    EXPECT_TRUE(show_caption_cards(rig.context, 22));
    EXPECT_EQ(rig.polls, 75u);
    // The scripted clock starts at 1e9 ns and each of the 75 frames waits for its own absolute
    // deadline.
    EXPECT_EQ(rig.loop().deadlines, deadlines_from(1'000'000'000, 75));
    EXPECT_FALSE(rig.quit);
}

TEST(ShowCaptionCards, ALateFrameIsNotMadeUp) {
    CaptionRig rig(seventy_five_frames);
    // After frame 8's wait the clock reads 300 ms past start. The 100 ms jump puts it at 400 ms,
    // so frames 9 to 11, due at 333, 367 and 400 ms, get no wait, and frame 12, due at 433 ms,
    // waits again.
    rig.on_frame(9, [&] { rig.loop().advance_ms(100); });
    EXPECT_TRUE(show_caption_cards(rig.context, 22));
    EXPECT_EQ(rig.polls, 75u);  // every frame still drawn
    std::vector<std::uint64_t> expected = deadlines_from(1'000'000'000, 75);
    // Frames 9 to 11 find their deadlines passed; frame 12 is on time again.
    expected.erase(expected.begin() + 9, expected.begin() + 12);
    EXPECT_EQ(rig.loop().deadlines, expected);
}

TEST(ShowCaptionCards, SkippingStopsAtOnce) {
    const struct {
        const char* name;
        SDL_Event event;
        bool quit;
    } cases[] = {{"fresh Escape", escape, false}, {"window closed", window_closed(), true}};
    for (const auto& c : cases) {
        CaptionRig rig(seventy_five_frames);
        // The event arrives before the skip test of frame 5, after frames 0 to 4 have waited. The
        // call then returns false at once, and only the window closing sets quit.
        rig.on_frame(5, [&] { rig.loop().events.push_back(c.event); });
        EXPECT_FALSE(show_caption_cards(rig.context, 22)) << c.name;
        EXPECT_EQ(rig.loop().deadlines.size(), 5u) << c.name;
        EXPECT_EQ(rig.quit, c.quit) << c.name;
    }
}

// Two cards: "AB" from frame 0 at once, "CDE" from frame 2 over 4 frames;
// hold 4, fade-out 2. Play ends on frame 5 (AB at 1/2, CDE at 3/4 of that);
// the self-test draws frame 3 only (AB full, CDE at 1/4).
TEST(ShowCaptionCards, RowsAreCentredInGreyOrGreenLevels) {
    const struct {
        bool self_test;
        bool green;
        std::uint8_t first;
        std::uint8_t second;
    } cases[] = {
        {false, false, 127, 95}, {false, true, 127, 95}, {true, false, 255, 63}, {true, true, 255, 63}};
    for (const auto& c : cases) {
        CaptionText text;
        if (c.green) text.green();
        text.card("AB").hold(2).fade_in_step(0.25f).card("CDE").hold(2).fade_out_step(0.5f).end();
        CaptionRig rig(text);
        rig.context.self_test = c.self_test;
        if (c.self_test) rig.loop().events.push_back(escape);
        EXPECT_TRUE(show_caption_cards(rig.context, 22));
        rig.fixture.read();
        const auto level = [&](std::uint8_t v) { return c.green ? Rgb{0, v, 0} : Rgb{v, v, v}; };
        const std::string name = fmt::format("self-test {} green {}", c.self_test, c.green);
        // Row k at y = 228 - 24 (n - 1) + 48 k, x = (853.3333 - 11 length) / 2.
        EXPECT_EQ(rig.fixture.at(415.67f + 1, 204 + 12), level(c.first)) << name;
        EXPECT_EQ(rig.fixture.at(415.67f + 21, 204 + 23), level(c.first)) << name;
        EXPECT_EQ(rig.fixture.at(410.17f + 1, 252 + 1), level(c.second)) << name;
        EXPECT_EQ(rig.fixture.at(410.17f + 32, 252 + 12), level(c.second)) << name;
        EXPECT_EQ(rig.fixture.at(415.67f - 2, 204 + 12), (Rgb{0, 0, 0})) << name;
        EXPECT_EQ(rig.fixture.at(430, 240), (Rgb{0, 0, 0})) << name;
        EXPECT_EQ(rig.fixture.at(400, 252 + 26), (Rgb{0, 0, 0})) << name;
        // The self-test neither waits nor looks at the keyboard.
        EXPECT_EQ(rig.loop().events.size(), c.self_test ? 1u : 0u) << name;
        EXPECT_EQ(rig.loop().deadlines.empty(), c.self_test) << name;
        Uint8 r = 0, g = 0, b = 0;
        // Whichever tint the rows were drawn in, the glyph sheet's colour mod is back to white
        // once the call returns.
        SDL_GetTextureColorMod(rig.fixture.glyphs.get(), &r, &g, &b);
        EXPECT_EQ((Rgb{r, g, b}), (Rgb{255, 255, 255})) << name;
    }
}

// Three rows, of which the self-test draws frame 3: "AB" from frame 0,
// "CDE" from frame 3 without a fade-in, in full on its first frame, and "F"
// from frame 4, not shown yet but keeping its row.
TEST(ShowCaptionCards, ACardWithoutFadeInIsWholeFromItsStartFrame) {
    // Three rows put y at 228 − 48 + 48k: 180, 228 and 276. "F" would start at x = (853.3333 − 11)
    // / 2 ≈ 421.17, and its probe stays black because it is not shown until frame 4.
    CaptionRig rig(CaptionText().card("AB").hold(3).card("CDE").hold(1).card("F").fade_out_step(0.5f).end());
    rig.context.self_test = true;
    EXPECT_TRUE(show_caption_cards(rig.context, 22));
    rig.fixture.read();
    EXPECT_EQ(rig.fixture.at(415.67f + 1, 180 + 12), (Rgb{255, 255, 255}));
    EXPECT_EQ(rig.fixture.at(410.17f + 1, 228 + 12), (Rgb{255, 255, 255}));
    EXPECT_EQ(rig.fixture.at(421.17f + 5, 276 + 12), (Rgb{0, 0, 0}));
}

// Later scenes' sets come from their archive entries, through the context's
// archive.
struct CaptionFiles : ::testing::Test {
    test_support::TempDir dir;
    // Every set these tests read goes into this one archive, rewritten by each call to write.
    fs::path archive = dir / "AFSLIST0.AFS";

    void write(const std::vector<std::pair<std::uint32_t, Bytes>>& entries) {
        test_support::AfsWriter afs;
        // Each pair becomes an archive entry at the given number holding those bytes.
        for (const auto& [entry, bytes] : entries) afs.sd0_entry(entry, bytes);
        afs.write(archive);
    }
};

// Four cards held 10 + 10 + 10 + 12 = 42 frames with a fade-out of 1 / 0.25 = 4 frames. Only the
// third card's text varies.
Bytes rescue_set(const std::string& third) {
    return CaptionText()
        .card("One")
        .hold(10)
        .card("Two")
        .hold(10)
        .card(third)
        .hold(10)
        .card("Four")
        .hold(12)
        .fade_out_step(0.25f)
        .end();
}

TEST_F(CaptionFiles, SetsOfLaterScenesReadTheirFiles) {
    // Entry 25579 holds set 124 and entry 25640 holds set 1842. Entry 25631, the one set 193 is
    // read from in the tests below, is left empty.
    write({{25579, caption_file({{124, CaptionText().card("Hush").hold(40).end()}})},
           {25640, caption_file({{1842, CaptionText().card("Sand").hold(3).fade_out_step(0.5f).end()}})},
           {25631, Bytes{}}});
    SceneRig rig;
    rig.context.archive = archive;
    EXPECT_TRUE(show_caption_cards(rig.context, 124));
    // Set 124 ends without fading, so all of its frames are its 40 held frames. Set 1842 runs 3
    // held frames plus 1 / 0.5 = 2 fading frames.
    EXPECT_EQ(rig.loop().deadlines, deadlines_from(1'000'000'000, 40));
    rig.loop().deadlines.clear();
    // The first call moved the clock, so the second set's deadlines count from where the clock now
    // stands.
    const std::uint64_t t0 = rig.loop().now_ns;
    EXPECT_TRUE(show_caption_cards(rig.context, 1842));
    EXPECT_EQ(rig.loop().deadlines, deadlines_from(t0, 5));
    // An empty file falls back to the event messages, which hold no such set.
    EXPECT_TRUE(raises<std::runtime_error>([&] { show_caption_cards(rig.context, 193); }, event_data_error));
}

TEST_F(CaptionFiles, TheSelfTestChecksTheRescueCard) {
    const struct {
        const char* name;
        Bytes set;
        const char* line;  // null: "Rescue card" is raised
    } cases[] = {
        {"name on the third card", rescue_set("Rook returns"), "Rescue card 42 4\n"},
        {"third card without the name", rescue_set("Nobody returns"), nullptr},
        {"three cards", CaptionText().card("A").card("B").card("Rook").fade_out_step(1).end(), nullptr},
    };
    for (const auto& c : cases) {
        // Rewrites the archive for each case so that set 193 holds that case's text.
        write({{25631, caption_file({{193, c.set}})}});
        SceneRig rig;
        rig.context.archive = archive;
        rig.context.self_test = true;
        ::testing::internal::CaptureStdout();
        if (c.line) {
            EXPECT_TRUE(show_caption_cards(rig.context, 193)) << c.name;
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line) << c.name;
        } else {
            EXPECT_TRUE(
                raises<std::runtime_error>([&] { show_caption_cards(rig.context, 193); }, "Rescue card"))
                << c.name;
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.name;
        }
    }
}

// The screenshot goes through the renderer's pending name, which presenting
// the held frame writes and clears.
TEST_F(CaptionFiles, TheSelfTestSavesTheHeldFrameOfNamedSets) {
    const Bytes short_set = CaptionText().card("Won").hold(2).fade_out_step(1).end();
    write({{25631, caption_file({{193, rescue_set("Rook returns")}})},
           {25507, caption_file({{906, short_set}, {926, short_set}})},
           {25587, caption_file({{358, short_set}})},
           {25640, caption_file({{1842, short_set}})},
           {25579, caption_file({{123, short_set}})}});
    const struct {
        std::int32_t id;
        const char* shot;  // null: the set has no screenshot
    } sets[] = {
        {193, "rescue-card.bmp"}, {906, "jorvo-rescue-victory.bmp"}, {926, "jorvo-rescue-departure.bmp"},
        {358, "jorvo-card.bmp"},  {1842, "sandreach-card.bmp"},      {123, nullptr}};
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    for (const bool screenshots : {false, true}) {
        SceneRig rig;
        rig.context.archive = archive;
        rig.context.self_test = true;
        rig.context.screenshots = screenshots;
        for (const auto& set : sets) {
            ::testing::internal::CaptureStdout();
            EXPECT_TRUE(show_caption_cards(rig.context, set.id)) << set.id;
            ::testing::internal::GetCapturedStdout();
            if (set.shot) {
                EXPECT_EQ(fs::exists(set.shot), screenshots) << set.shot;
            }
            // Whether or not a shot was taken, no name is left pending for the next set.
            EXPECT_EQ(rig.context.frame.pending_screenshot, "") << set.id;
        }
        std::size_t pictures = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
            pictures += entry.path().extension() == ".bmp";
        // Five of the six sets name a shot; set 123 has none.
        EXPECT_EQ(pictures, screenshots ? 5u : 0u);
    }
    fs::current_path(previous);
}

// The opening's sets on the test disc, as the self-test shows them: set 22
// at frame 59 with both lines in full, set 23 at frame 44 in green.
TEST(ShowCaptionCardsDisc, TheOpeningSetsPlayFromTheTestDisc) {
    test_support::TempDir dir;
    test_support::write_test_disc(dir.path());
    SceneRig rig;
    rig.context.archive = dir / "AFSLIST0.AFS";
    // An event state read from the written disc with the rig's player name, replacing the rig's
    // own state in the context built below.
    EventState state(rig.context.archive, {}, story_test::rig_player, true);
    SceneContext context = {.archive = rig.context.archive,
                            .mods = {},
                            .room = rig.room,
                            .walker = rig.walker,
                            .events = state,
                            .frame = rig.context.frame,
                            .renderer = rig.context.renderer,
                            .glyphs = rig.context.glyphs,
                            .player_name = story_test::rig_player,
                            .quit = rig.quit,
                            .self_test = true,
                            .services = rig.context.services};
    const auto centre = [](std::size_t length) {
        // Same centring as the rig tests: half of the 853.3333 width left over after 11 per
        // character. For example centre(18) = (853.3333 − 198) / 2 ≈ 327.67.
        return (853.3333f - 11.0f * static_cast<float>(length)) * 0.5f;
    };

    EXPECT_TRUE(show_caption_cards(context, 22));
    rig.fixture.read();
    EXPECT_EQ(rig.fixture.at(centre(18) + 1, 204 + 12), (Rgb{255, 255, 255}));  // "North of the coast"
    EXPECT_EQ(rig.fixture.at(centre(15) + 1, 252 + 12), (Rgb{255, 255, 255}));  // "the year of ash"

    EXPECT_TRUE(show_caption_cards(context, 23));
    rig.fixture.read();
    EXPECT_EQ(rig.fixture.at(centre(10) + 1, 228 + 12), (Rgb{0, 255, 0}));  // "Rook wakes"
    EXPECT_EQ(rig.fixture.at(centre(10) - 2, 228 + 12), (Rgb{0, 0, 0}));
    // Both sets ran under the self-test, so neither waited on a deadline.
    EXPECT_TRUE(rig.loop().deadlines.empty());
}

}  // namespace
