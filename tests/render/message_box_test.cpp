/*
 * Checks the dialogue box renderer by drawing into a frame fixture and reading pixels back. The
 * tests cover typing speed, when typing restarts, how a confirm completes a page, box placement,
 * glyph tints, the continue mark and centred captions. Most tests draw once, move the fixture's
 * clock, then draw again. The first draw starts typing, and the elapsed time sets how much the
 * second draw reveals. The renderer's typing and typing_start fields carry that state between
 * draws and confirms.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "colour_checks.hpp"
#include "render/message_box.hpp"
#include "settings/option_tables.hpp"
#include "support/expect_error.hpp"
#include "support/frame_fixture.hpp"

namespace {

using render_test::black;
using render_test::near;
using render_test::text;
using test_support::Rgb;
using test_support::ScopedMessageSpeed;

// Probe colours the glyphs are compared with: plain text, highlights (yellow, or cyan with the
// cyan flag) and the grey the save prompt gives its choice lines.
constexpr Rgb white{255, 255, 255};
constexpr Rgb yellow{255, 255, 0};
constexpr Rgb cyan{0, 255, 255};
constexpr Rgb grey{112, 116, 130};
// The box's inner colour (3, 12, 28) at alpha 225 over its frame colour (17,
// 26, 66) at alpha 245 over black.
constexpr Rgb inner{4, 13, 32};
constexpr Rgb frame_colour{16, 24, 63};

// Each draw first clears to opaque black with blending on, so untouched pixels read as exact black
// and blended colours are predictable.
struct MessageFixture : test_support::FrameFixture {
    void draw(const EventRecord& event) {
        SDL_SetRenderDrawBlendMode(sdl(), SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(sdl(), 0, 0, 0, 255);
        SDL_RenderClear(sdl());
        draw_message_box(*renderer, sdl(), event);
        read();
    }

    // The middle of character j of line i of the page's box.
    Rgb character(const EventRecord& event, std::size_t i, std::size_t j) const {
        const SDL_FRect box = message_box_rect(event);
        const bool high = (event.message_id >= 4719 && event.message_id <= 4726) || event.message_id == 3400;
        // Glyphs are 11.25 wide unless the line would overrun the box width less 38. For example,
        // the 460-wide note box with "First" gives min(422 / 5, 11.25) = 11.25, so character 0 is
        // centred at 116.67 + 22 + 5.625 = 144.29.
        const float width = std::min((box.w - 38) / static_cast<float>(event.pages[i].size()), 11.25f);
        return at(box.x + 22 + (static_cast<float>(j) + 0.5f) * width,
                  box.y + (high ? 11 : 37) + 25.5f * static_cast<float>(i) + 11.75f);
    }

    // How many characters of the page are on screen.
    std::size_t shown(const EventRecord& event) const {
        // A character counts only when its centre is exactly white, so untyped, highlighted and
        // greyed characters are all left out.
        std::size_t count = 0;
        for (std::size_t i = 0; i < event.pages.size(); ++i)
            for (std::size_t j = 0; j < event.pages[i].size(); ++j)
                count += character(event, i, j) == white ? 1 : 0;
        return count;
    }
};

// Every test page carries speaker text, so the boxes include the speaker tag that the tint test
// probes.
EventRecord page(std::vector<std::string> lines) {
    EventRecord event;
    event.text = "Mira";
    event.pages = std::move(lines);
    return event;
}

TEST(MessageBox, ThePageIsTypedAtTheMessageSpeed) {
    struct Case {
        const char* name;
        std::uint8_t speed;
        bool instant;
        bool choice;
        std::uint64_t after_ms;
        std::size_t shown;
        bool typing;
    };
    // The counts fit one character at the first draw plus one per 33 ms at speed 0 (150 ms → 1 + 4
    // = 5; 561 ms → 18) and one per 16 ms at speed 1 (160 ms → 11). Once all 18 characters are
    // out, typing drops to 0.
    const std::vector<Case> cases = {
        {"speed 1 after 160 ms", 1, false, false, 160, 11, true},
        {"speed 0 after 150 ms", 0, false, false, 150, 5, true},
        {"speed 0 at once", 0, false, false, 0, 1, true},
        {"speed 0 after all its time", 0, false, false, 33 * 17, 18, false},
        {"speed 2", 2, false, false, 0, 18, false},
        {"instant text", 0, true, false, 0, 18, false},
        {"a page with choices", 0, false, true, 0, 18, false},
    };
    for (const Case& c : cases) {
        const ScopedMessageSpeed speed(c.speed);
        MessageFixture f;
        f.renderer->instant_text = c.instant ? 1 : 0;
        EventRecord event = page({"ABCDEFGH", "IJKLMNOPQR"});
        if (c.choice) {
            event.choice_pages = {0, 1};
            event.selected = 1;
        }
        // Typing begins at this first draw, so the following clock advance alone decides how much
        // the second draw reveals.
        f.draw(event);
        f.loop->advance_ms(c.after_ms);
        f.draw(event);
        // A page with choices highlights its chosen line.
        std::size_t shown = f.shown(event);
        if (c.choice)
            for (std::size_t j = 0; j < event.pages[1].size(); ++j)
                shown += f.character(event, 1, j) == yellow ? 1 : 0;
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(f.renderer->typing, c.typing ? 1 : 0) << c.name;
    }
}

TEST(MessageBox, TheTypingStartsAgainForAnotherPageOrNewLines) {
    const ScopedMessageSpeed speed(1);
    MessageFixture f;
    EventRecord first = page({"ABCDEFGHIJKLMNOP"});
    f.draw(first);
    f.loop->advance_ms(80);
    f.draw(first);
    // At speed 1, 80 ms gives one character plus five more.
    EXPECT_EQ(f.shown(first), 6u);
    // The same record with other lines.
    first.pages = {"QRSTUVWXYZABCDEF"};
    // Same record, new lines: typing restarts at one character with no time passed.
    f.draw(first);
    EXPECT_EQ(f.shown(first), 1u);
    // Another record with the same lines.
    f.loop->advance_ms(80);
    // The copy has equal lines but is another object, and it also restarts. Typing therefore
    // continues only for the same record with the same lines.
    const EventRecord second = first;
    f.draw(second);
    EXPECT_EQ(f.shown(second), 1u);
}

// A page dropped and a new one made in its place with the same lines, as the
// session's message slot or a queue's reused place makes it: the new page is
// typed from its first character, and a confirm before it is drawn belongs to
// no page being typed.
TEST(MessageBox, ANewPageWhereTheLastOneStoodIsTypedFromItsStart) {
    const ScopedMessageSpeed speed(1);
    const std::vector<std::string> lines = {"ABCDEFGHIJKLMNOP"};
    struct Slot {
        const char* name;
        std::function<EventRecord&()> make;  // a page with `lines`, always in the same place
    };
    std::optional<EventRecord> message;
    std::vector<EventRecord> queue(1);
    const std::vector<Slot> slots = {
        {"a message slot made anew", [&]() -> EventRecord& { return message.emplace(page(lines)); }},
        {"a queue place given another record", [&]() -> EventRecord& { return queue[0] = page(lines); }},
    };
    for (const Slot& slot : slots) {
        MessageFixture f;
        // make() rebuilds the page in the same storage each time, so first and next end up as one
        // object at one address.
        const EventRecord& first = slot.make();
        f.draw(first);
        f.loop->advance_ms(80);
        f.draw(first);
        ASSERT_EQ(f.shown(first), 6u) << slot.name;
        ASSERT_EQ(f.renderer->typing, 1) << slot.name;

        const EventRecord* place = &first;
        const EventRecord& next = slot.make();
        // Checks the premise that the new page really sits where the old one was, so its address
        // alone cannot tell them apart.
        ASSERT_EQ(&next, place) << slot.name;
        // The leftover typing from the dropped page must not be completed by this confirm, even
        // though the address matches.
        EXPECT_FALSE(consume_message_confirm(*f.renderer, next)) << slot.name;
        f.draw(next);
        EXPECT_EQ(f.shown(next), 1u) << slot.name;
        EXPECT_EQ(f.renderer->typing, 1) << slot.name;
    }
}

TEST(MessageBox, TheBoxFollowsKindIdAndValue) {
    struct Case {
        const char* name;
        bool battle;
        std::int32_t id;
        std::int32_t value;
        std::size_t lines;
        SDL_FRect box;
    };
    // Plain boxes are 50 plus 25 per line high (75, 100, 125 for one to three lines). Value 1
    // moves the box right and narrows it, and battle boxes sit near the top at y 17.
    const std::vector<Case> cases = {
        {"three lines", false, 0, 0, 3, {116.66666f, 327, 460, 125}},
        {"a note page", false, 4720, 0, 3, {116.66666f, 327, 460, 99}},
        {"on the right", false, 0, 1, 2, {412.66666f, 327, 324, 100}},
        {"id 24 on the right", false, 24, 1, 2, {231.66666f, 327, 505, 100}},
        {"id 24", false, 24, 0, 1, {116.66666f, 327, 505, 75}},
        {"id 21 higher up", false, 21, 0, 4, {116.66666f, 176, 460, 126}},
        {"over a battle", true, 0, 1, 2, {174.66666f, 17, 504, 100}},
        {"over a battle, id 20", true, 20, 0, 2, {174.66666f, 17, 504, 126}},
        {"the save prompt", false, 3400, 1, 3, {206.66666f, 100, 116, 156}},
    };
    for (const Case& c : cases) {
        // Only the number of lines varies between cases; every line reads "Line".
        EventRecord event = page(std::vector<std::string>(c.lines, "Line"));
        event.is_battle = c.battle;
        event.message_id = c.id;
        event.value = c.value;
        const SDL_FRect box = message_box_rect(event);
        EXPECT_FLOAT_EQ(box.x, c.box.x) << c.name;
        EXPECT_FLOAT_EQ(box.y, c.box.y) << c.name;
        EXPECT_FLOAT_EQ(box.w, c.box.w) << c.name;
        EXPECT_FLOAT_EQ(box.h, c.box.h) << c.name;
    }

    // Drawn there: frame, inside, and nothing round it.
    const ScopedMessageSpeed speed(2);
    MessageFixture f;
    EventRecord note = page({"First", "Second", "Third"});
    note.message_id = 4720;
    f.draw(note);
    const SDL_FRect box = message_box_rect(note);
    // Points 2 inside an edge hit the frame, a point 6 below the top hits the inner fill, and
    // points 2 outside read as the cleared black.
    EXPECT_TRUE(near(f.at(box.x + 2, box.y + 60), frame_colour)) << text(f.at(box.x + 2, box.y + 60));
    EXPECT_TRUE(near(f.at(box.x + box.w - 2, box.y + box.h - 2), frame_colour));
    EXPECT_TRUE(near(f.at(box.x + 300, box.y + 6), inner));
    EXPECT_EQ(f.at(box.x - 2, box.y + 60), black);
    EXPECT_EQ(f.at(box.x + 100, box.y + box.h + 2), black);
    // The first line right under the speaker's line top.
    EXPECT_EQ(f.character(note, 0, 0), white);
    EXPECT_EQ(f.shown(note), 16u);
}

TEST(MessageBox, CharactersAreTintedByCursorColourBitsAndTheSavePrompt) {
    struct Case {
        const char* name;
        std::int32_t id;
        bool cyan;
        // Line 0 character 1 and 2, line 1 character 0, line 2 character 0.
        std::array<Rgb, 4> want;
    };
    const std::vector<Case> cases = {
        {"yellow highlights", 0, false, {white, yellow, white, yellow}},
        {"cyan highlights", 0, true, {white, cyan, white, cyan}},
        {"the save prompt greys its choices", 3400, false, {white, yellow, grey, grey}},
    };
    for (const Case& c : cases) {
        MessageFixture f;
        EventRecord event = page({"ABCDEF", "GHIJKL", "MNOPQR"});
        event.message_id = c.id;
        event.cyan = c.cyan;
        event.choice_pages = {1, 2};
        event.selected = 1;  // line 2
        event.page_colours = {{false, false, true}};
        f.draw(event);
        const std::array<Rgb, 4> got = {f.character(event, 0, 1), f.character(event, 0, 2),
                                        f.character(event, 1, 0), f.character(event, 2, 0)};
        for (std::size_t k = 0; k < got.size(); ++k)
            EXPECT_EQ(got[k], c.want[k]) << c.name << " probe " << k << ": " << text(got[k]);
        // The speaker's tag in its own tint; the sheet left untinted.
        const SDL_FRect box = message_box_rect(event);
        EXPECT_EQ(f.at(box.x + 10 + 5.6f, box.y + 11 + 11.75f), (Rgb{100, 191, 230})) << c.name;
        Uint8 r = 0, g = 0, b = 0;
        // The glyph sheet's colour mod is read back to show that tinting restores it to white
        // afterwards.
        SDL_GetTextureColorMod(f.glyphs.get(), &r, &g, &b);
        EXPECT_EQ((Rgb{r, g, b}), white);
    }

    MessageFixture f;
    EventRecord event = page({"ABC", "DEF"});
    event.choice_pages = {0, 1};
    event.selected = 2;
    // selected 2 points past both entries of choice_pages, and drawing raises out_of_range instead
    // of reading beyond them.
    EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { f.draw(event); }, "invalid vector subscript"));
}

TEST(MessageBox, TheContinueMarkIsDrawnWhileTyping) {
    const ScopedMessageSpeed speed(0);
    MessageFixture f;
    const EventRecord event = page({"A long line that takes its time"});
    f.draw(event);
    EXPECT_EQ(f.renderer->typing, 1);
    const SDL_FRect box = message_box_rect(event);
    // The continue mark is probed 14 in from the right edge and 25 up from the bottom while typing
    // is still running.
    const float x = box.x + box.w - 14;
    const float y = box.y + box.h - 25;
    EXPECT_EQ(f.at(x, y + 2), (Rgb{255, 168, 49}));
    EXPECT_EQ(f.at(x, y + 7), (Rgb{255, 168, 49}));
    EXPECT_TRUE(near(f.at(x - 4.5f, y + 7), inner));  // the triangle narrows downwards
}

TEST(MessageBox, AConfirmCompletesATypingPageOnce) {
    const ScopedMessageSpeed speed(0);
    MessageFixture f;
    const EventRecord event = page({"ABCDEFGH", "IJKLMNOP"});
    // copy has the same lines but is a different object, so it is not the page being typed.
    const EventRecord copy = event;
    f.draw(event);
    ASSERT_EQ(f.renderer->typing, 1);
    EXPECT_FALSE(consume_message_confirm(*f.renderer, copy));  // not the page being typed
    EXPECT_TRUE(consume_message_confirm(*f.renderer, event));
    // Completing the page clears both typing and typing_start. Later confirms then return false,
    // and the next draw shows all 16 characters.
    EXPECT_EQ(f.renderer->typing_start, 0u);
    EXPECT_EQ(f.renderer->typing, 0);
    EXPECT_FALSE(consume_message_confirm(*f.renderer, event));
    f.draw(event);
    EXPECT_EQ(f.shown(event), 16u);
    EXPECT_FALSE(consume_message_confirm(*f.renderer, event));

    // Lines changed since the page was drawn: the press goes on.
    EventRecord changing = page({"ABCDEFGH"});
    f.draw(changing);
    ASSERT_EQ(f.renderer->typing, 1);
    changing.pages = {"QRSTUVWX"};
    // Lines edited after the draw no longer match the page being typed, so the confirm is not
    // consumed.
    EXPECT_FALSE(consume_message_confirm(*f.renderer, changing));
    // A frame that forgets the typing.
    changing.pages = {"ABCDEFGH"};
    // After reset_typewriter nothing is being typed, so even the restored lines get false.
    reset_typewriter(*f.renderer);
    EXPECT_FALSE(consume_message_confirm(*f.renderer, changing));
}

TEST(MessageBox, CaptionsAreCentredInTheLowerBar) {
    MessageFixture f;
    // Draws the captions alone on cleared black, with no message box around them.
    auto draw = [&f](const EventRecord& event) {
        SDL_SetRenderDrawColor(f.sdl(), 0, 0, 0, 255);
        SDL_RenderClear(f.sdl());
        draw_captions(*f.renderer, f.sdl(), event);
        f.read();
    };
    // Speaker, blank and line: nine glyphs 11 wide from x 377.16666, y 440.5.
    EventRecord one = page({"Hello"});
    one.text = "Ann";
    draw(one);
    // 377.17 + 9 × 11 = 476.17, so 475 is inside the text and 477.5 outside. The glyphs run from
    // 440.5 to about 463.5 vertically.
    EXPECT_EQ(f.at(378.5f, 452), white);
    EXPECT_EQ(f.at(375.5f, 452), black);
    EXPECT_EQ(f.at(475, 452), white);
    EXPECT_EQ(f.at(477.5f, 452), black);
    EXPECT_EQ(f.at(400, 441.5f), white);
    EXPECT_EQ(f.at(400, 439), black);
    EXPECT_EQ(f.at(400, 462.5f), white);
    EXPECT_EQ(f.at(400, 465), black);

    // A second line of 80 characters: glyphs 10.516667 wide from x 6, on y
    // 452 to 475.
    EventRecord two = page({"Hi", std::string(80, 'x')});
    two.text = "Ann";
    draw(two);
    // 80 × 10.516667 = 841.33, so the long line spans 6 to 847.33 with 6 to spare on each side,
    // and the speaker line moves up one line height.
    EXPECT_EQ(f.at(7.5f, 463), white);
    EXPECT_EQ(f.at(4.5f, 463), black);
    EXPECT_EQ(f.at(846, 463), white);
    EXPECT_EQ(f.at(849, 463), black);
    EXPECT_EQ(f.at(420, 453), white);
    EXPECT_EQ(f.at(420, 450.5f), white);  // the first line, from 429 to 452
    EXPECT_EQ(f.at(420, 427), black);
}

}  // namespace
