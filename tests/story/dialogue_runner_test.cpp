#include <fmt/format.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "battle/battle_scene.hpp"
#include "dialogue_rig.hpp"
#include "render/frame_renderer.hpp"
#include "render/staged_dialogue.hpp"
#include "settings/option_tables.hpp"
#include "story/dialogue_context.hpp"
#include "story/dialogue_runner.hpp"
#include "support/afs_writer.hpp"
#include "support/battle_hud_fixture.hpp"
#include "support/event_data_writer.hpp"
#include "support/expect_error.hpp"
#include "support/message_writer.hpp"
#include "support/sound_log.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"
#include "support/test_disc_suite.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using story_test::DialogueRig;
using test_support::CodedText;
using test_support::MessageTableWriter;
using test_support::raises;

// A message file with no companion and none of the staging rules: its
// conversations show their pages and nothing else. The test disc holds one
// under it.
constexpr std::int32_t plain_file = test_support::test_conversation_file;

SDL_Event key_down(SDL_Keycode key, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

SDL_Event quit_event() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

Bytes message_file(std::vector<MessageTableWriter::Message> messages) {
    MessageTableWriter table;
    table.messages = std::move(messages);
    return test_support::event_container({table.bytes()});
}

CodedText page(const std::string& speaker, const std::string& line) {
    return CodedText().text(speaker).header().text(line);
}

// Hands out the events of one pass of the wait loop at a time: a pass's
// events run out before the next pass begins. It notes the lines on screen
// and the identity of the record they belong to (0: none) when each pass
// begins, calls `on_pass` then, and fails the test rather than wait for ever
// when the passes run out.
struct ScriptedPasses {
    std::deque<std::vector<SDL_Event>> passes;
    const FrameRenderer* frame = nullptr;
    std::vector<std::vector<std::string>> screens;
    std::vector<std::uint64_t> typed;
    std::function<void()> on_pass;
    bool in_pass = false;

    bool poll(SDL_Event& event) {
        if (!in_pass) {
            if (passes.empty()) throw std::logic_error("the dialogue waited past the scripted passes");
            screens.push_back(frame->typed_lines);
            typed.push_back(frame->typed_message);
            if (on_pass) on_pass();
            in_pass = true;
        }
        std::vector<SDL_Event>& pass = passes.front();
        if (pass.empty()) {
            passes.pop_front();
            in_pass = false;
            return false;
        }
        event = pass.front();
        pass.erase(pass.begin());
        return true;
    }
};

// The screenshots written into `folder`, by name; they are removed.
std::vector<std::string> take_screenshots(const fs::path& folder) {
    std::vector<std::string> shots;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".bmp") shots.push_back(entry.path().filename().string());
    }
    for (const std::string& shot : shots) fs::remove(folder / shot);
    std::sort(shots.begin(), shots.end());
    return shots;
}

// A dialogue context over the scene rig whose keys come from `script`.
struct DialoguePlay : ::testing::Test {
    DialogueRig rig;
    ScriptedPasses script;
    test_support::SoundLog sounds{66};
    test_support::ScopedMessageSpeed speed{2};  // pages shown whole unless a test types them
    std::int32_t file = plain_file;

    DialoguePlay() {
        script.frame = rig.fixture.renderer.get();
        rig.context.services.poll = [this](SDL_Event& event) { return script.poll(event); };
    }

    void use_archive(const fs::path& archive) {
        rig.context.archive = archive;
        rig.fixture.renderer->archive_path = archive;
    }

    // Plays the conversation with these passes; returns its standard output.
    std::string play(std::int32_t first, std::int32_t last, std::deque<std::vector<SDL_Event>> passes,
                     BattleScene* battle = nullptr) {
        script.passes = std::move(passes);
        ::testing::internal::CaptureStdout();
        try {
            play_story_dialogue(rig.dialogue, file, first, last, battle);
        } catch (...) {
            ::testing::internal::GetCapturedStdout();
            throw;
        }
        return ::testing::internal::GetCapturedStdout();
    }
};

struct DialogueRunner : DialoguePlay {
    test_support::TempDir dir;
    fs::path archive = dir / "AFSLIST0.AFS";

    DialogueRunner() { use_archive(archive); }

    void write(const Bytes& bytes) {
        test_support::AfsWriter afs;
        afs.sd0_entry(static_cast<std::uint32_t>(file), bytes);
        afs.write(archive);
    }
};

// Message ids the tests use, none of them staged by the frame renderer in
// the test room.
TEST_F(DialogueRunner, TheTestMessagesAreNotStagedByTheRenderer) {
    for (const std::int32_t id : {266, 267, 268, 1327, 1343, 4749, 4756}) {
        EventRecord record;
        record.message_id = id;
        EXPECT_FALSE(staged_dialogue_key(rig.room.room_id, record).has_value()) << id;
    }
    for (const std::int32_t id : {4749, 4753}) {
        EventRecord record;
        record.message_id = id;
        EXPECT_FALSE(staged_dialogue_key(18651, record).has_value()) << id;
    }
}

TEST_F(DialogueRunner, NoMessagesWhenTheFirstIsPastTheLast) {
    write(message_file({{266, page("Vell", "Unseen.").end()}}));
    EXPECT_EQ(play(267, 266, {}), "Story dialogue 267 266\n");
    EXPECT_TRUE(script.screens.empty());
    EXPECT_TRUE(sounds.take().empty());
}

// Each record waits for its own confirm: the second Return of a pass is
// drained with the pass and closes nothing more. Pages that are not confirmed
// wait 16 ms a pass.
TEST_F(DialogueRunner, RecordsShowOneAfterAnotherEachUntilConfirmed) {
    write(message_file(
        {{266, page("Vell", "One.").record_end().text("Two.").end()}, {267, page("Orin", "Three.").end()}}));
    const SDL_Event confirm_key = key_down(SDLK_RETURN);
    const std::string out = play(266, 267,
                                 {{},
                                  {confirm_key, confirm_key},
                                  {key_down(SDLK_RETURN, true)},
                                  {key_down(SDLK_a)},
                                  {key_down(SDLK_SPACE)},
                                  {key_down(SDLK_x)}});
    EXPECT_EQ(out, "Story dialogue 266 267\n");
    using Lines = std::vector<std::string>;
    EXPECT_EQ(script.screens,
              (std::vector<Lines>{{"One."}, {"One."}, {"Two."}, {"Two."}, {"Two."}, {"Three."}}));
    EXPECT_EQ(sounds.take(), (std::vector<std::int32_t>{316, 316, 316}));
    EXPECT_EQ(rig.loop().deadlines.size(), 3u) << "passes without a confirm wait";
    EXPECT_EQ(rig.loop().delayed_ns, 3u * 16'000'000);
    EXPECT_EQ(rig.dialogue.choice_answer, 0) << "no choice seen";
}

// A confirm while the page is still being typed shows the rest of it; the
// next one closes it.
TEST_F(DialogueRunner, TheFirstConfirmFinishesThePageBeingTyped) {
    g_option_tables.current[0] = 0;
    write(message_file({{266, page("Vell", "A page long enough to be typed over several frames.").end()}}));
    const std::string out = play(266, 266, {{key_down(SDLK_RETURN)}, {}, {key_down(SDLK_RETURN)}});
    EXPECT_EQ(out, "Story dialogue 266 266\n");
    EXPECT_EQ(script.screens.size(), 3u);
    EXPECT_EQ(rig.fixture.renderer->typing, 0);
    EXPECT_EQ(sounds.take(), (std::vector<std::int32_t>{316}));
}

// Every message is typed anew, also one whose page reads like the last one's
// and whose record may take the finished record's place in memory: its first
// confirm finishes its own reveal, and a later call starts typed as well.
TEST_F(DialogueRunner, APageLikeTheLastOneIsTypedAgain) {
    g_option_tables.current[0] = 0;
    const std::string line = "A page long enough to be typed over several frames.";
    write(message_file({{266, page("Vell", line).end()}, {267, page("Vell", line).end()}}));
    const SDL_Event confirm_key = key_down(SDLK_RETURN);
    for (int call = 0; call < 2; ++call) {
        play(266, 267, {{confirm_key}, {confirm_key}, {confirm_key}, {confirm_key}});
        EXPECT_EQ(script.screens.size(), 4u * (call + 1)) << "call " << call;
        EXPECT_TRUE(script.passes.empty()) << "call " << call << ": a confirm closed a page still typed";
        EXPECT_EQ(sounds.take(), (std::vector<std::int32_t>{316, 316})) << "call " << call;
    }
}

// Message 1748 sounds its effect with its first record only, however many
// records it holds.
TEST_F(DialogueRunner, Message1748SoundsItsEffectOnce) {
    write(message_file(
        {{1748, page("Vell", "One.").record_end().text("Two.").record_end().text("Three.").end()}}));
    rig.context.self_test = true;
    EXPECT_EQ(play(1748, 1748, {}), "Story dialogue 1748 1748\n");
    EXPECT_EQ(sounds.take(), (std::vector<std::int32_t>{265, 316, 316, 316}));
}

// Up and Down (or w and s) move the highlight with wrap, each with effect 261;
// the answer confirmed is handed back.
TEST_F(DialogueRunner, AnswersWrapAndTheConfirmedOneIsHandedBack) {
    write(message_file({{268, CodedText().text("Go?").two_answers("Yes", "No").end()}}));
    const struct {
        std::vector<SDL_Keycode> keys;
        std::int32_t answer;
    } cases[] = {
        {{}, 0},
        {{SDLK_UP}, 1},
        {{SDLK_w, SDLK_w}, 0},
        {{SDLK_DOWN}, 1},
        {{SDLK_s, SDLK_DOWN, SDLK_s}, 1},
        {{SDLK_DOWN, SDLK_UP}, 0},
    };
    for (const auto& c : cases) {
        std::vector<SDL_Event> moves;
        for (const SDL_Keycode key : c.keys) moves.push_back(key_down(key));
        moves.push_back(key_down(SDLK_DOWN, true));  // repeats do not move
        rig.dialogue.choice_answer = -1;
        play(268, 268, {moves, {key_down(SDLK_RETURN)}});
        EXPECT_EQ(rig.dialogue.choice_answer, c.answer) << c.keys.size();
        std::vector<std::int32_t> expected(c.keys.size(), 261);
        expected.push_back(316);
        EXPECT_EQ(sounds.take(), expected) << c.keys.size();
    }
}

// Closing the window ends the call at once: no more pages, no end step.
TEST_F(DialogueRunner, AClosedWindowReturnsAtOnce) {
    write(message_file({{266, page("Vell", "One.").end()}, {267, page("Orin", "Two.").end()}}));
    EXPECT_EQ(play(266, 267, {{key_down(SDLK_RETURN), quit_event()}}), "");
    EXPECT_TRUE(rig.quit);
    EXPECT_EQ(script.screens.size(), 1u);
    EXPECT_TRUE(sounds.take().empty());
}

// The flag set before a message skips the rest, but the end step runs.
TEST_F(DialogueRunner, AQuitAlreadySetSkipsTheMessagesButEndsTheCall) {
    write(message_file({{266, page("Vell", "One.").end()}}));
    rig.quit = true;
    EXPECT_EQ(play(266, 266, {}), "Story dialogue 266 266\n");
    EXPECT_TRUE(script.screens.empty());
}

TEST_F(DialogueRunner, AMessageMissingFromTheFileIsAnError) {
    write(message_file({{266, page("Vell", "One.").end()}}));
    EXPECT_TRUE(raises<std::runtime_error>([&] { play(267, 267, {}); }, "Unsupported Khoros 01 event data"));
}

// Under the self-test no key is read and every page is done at once. A
// choice takes its default answer, or with the switch the other, with or
// without screenshots; the screenshot is named for the answer taken.
TEST_F(DialogueRunner, TheSelfTestAnswersWithoutKeys) {
    write(message_file({{268, CodedText().text("Go?").two_answers("Yes", "No").end()},
                        {1343, CodedText().text("Fly?").two_answers("Yes", "No").end()}}));
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const struct {
        std::int32_t m;
        std::int32_t other;
        bool screenshots;
        std::int32_t answer;
        const char* shot;
    } cases[] = {
        {268, 0, false, 0, nullptr},           {268, 1, false, 1, nullptr},
        {268, 1, true, 1, "jorvo-choice.bmp"}, {1343, 0, true, 0, "flight-go.bmp"},
        {1343, 7, true, 1, "flight-wait.bmp"},
    };
    for (const auto& c : cases) {
        rig.context.self_test = true;
        rig.context.screenshots = c.screenshots;
        rig.dialogue.self_test_answer = c.other;
        rig.dialogue.choice_answer = -1;
        EXPECT_EQ(play(c.m, c.m, {}), fmt::format("Story dialogue {} {}\n", c.m, c.m));
        EXPECT_EQ(rig.dialogue.choice_answer, c.answer) << c.m << " " << c.other;
        EXPECT_EQ(sounds.take(), std::vector<std::int32_t>{316});
        EXPECT_EQ(take_screenshots(dir.path()),
                  c.shot ? std::vector<std::string>{c.shot} : std::vector<std::string>{})
            << c.m;
    }
    fs::current_path(previous);
}

TEST_F(DialogueRunner, TheSelfTestRefusesAChoiceOfThreeAnswers) {
    write(message_file({{1343, CodedText()
                                   .text("Fly?")
                                   .two_answers("Yes", "No")
                                   .page()
                                   .choice(2)
                                   .text("Wait")
                                   .choice_check(2)
                                   .end()}}));
    for (const bool self_test : {false, true}) {
        rig.context.self_test = self_test;
        if (self_test) {
            EXPECT_TRUE(raises<std::runtime_error>([&] { play(1343, 1343, {}); }, "Bruk choices"));
        } else {
            play(1343, 1343, {{key_down(SDLK_UP), key_down(SDLK_RETURN)}});
            EXPECT_EQ(rig.dialogue.choice_answer, 2) << "three answers are fine with keys";
        }
    }
}

// The self-test photographs the first page of the messages it lists, and
// every later page of the letter (1327); in room 18651 the late messages
// take another prefix.
TEST_F(DialogueRunner, TheSelfTestNamesItsScreenshots) {
    write(message_file(
        {{266, page("Vell", "Unlisted.").end()},
         {1327, page("Letter", "One.").record_end().text("Two.").record_end().text("Three.").end()},
         {4749, page("Vell", "Early.").end()},
         {4753, page("Vell", "Late.").end()}}));
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const struct {
        std::int32_t first;
        std::int32_t last;
        std::uint32_t room;
        std::vector<std::string> shots;
    } cases[] = {
        {266, 266, 0, {}},
        {1327, 1327, 0, {"letter-end.bmp", "letter-middle.bmp", "story1327.bmp"}},
        {4749, 4749, 18651, {"story4749.bmp"}},
        {4753, 4753, 18651, {"dn24-4753.bmp"}},
        {4753, 4753, 17, {"story4753.bmp"}},
    };
    for (const bool screenshots : {true, false}) {
        for (const auto& c : cases) {
            rig.context.self_test = true;
            rig.context.screenshots = screenshots;
            rig.room.room_id = c.room;
            play(c.first, c.last, {});
            EXPECT_EQ(take_screenshots(dir.path()), screenshots ? c.shots : std::vector<std::string>{})
                << c.first;
        }
    }
    fs::current_path(previous);
}

// Messages 4751 and 4752 name their place after item 936 of the game data
// the camp menu reads; other conversations never read it.
TEST_F(DialogueRunner, TheContextNameIsItem936) {
    write(message_file({{266, page("Vell", "Here.").end()},
                        {4751, page("Vell", "At ").substitute(12).text(".").end()},
                        {4752, page("Vell", "Leaving ").substitute(38).text(".").end()}}));
    play(4751, 4752, {{key_down(SDLK_RETURN)}, {key_down(SDLK_RETURN)}});
    using Lines = std::vector<std::string>;
    EXPECT_EQ(script.screens, (std::vector<Lines>{{"At Harbour Gate."}, {"Leaving Harbour Gate."}}));

    // A game-data image too short for its table of members, and one whose
    // item table lies past its end.
    const Bytes too_short(23, 0);
    const Bytes no_items(24, 0);
    const struct {
        const Bytes* glbdata;
        const char* error;
    } cases[] = {{&too_short, "Invalid HUD table"}, {&no_items, "invalid vector subscript"}};
    for (const auto& c : cases) {
        rig.menu->glbdata = *c.glbdata;
        EXPECT_TRUE(test_support::raises_by_message([&] { play(4751, 4751, {}); }, c.error)) << c.error;
        EXPECT_EQ(play(266, 266, {{key_down(SDLK_RETURN)}}), "Story dialogue 266 266\n");
    }
}

// A window closed during a message leaves the staging as it is; otherwise
// the end step puts back what the call staged, also when the game was
// already quitting before the first message. Here: the companion that faces
// the player in file 25595 from message 666.
TEST_F(DialogueRunner, AClosedWindowLeavesTheStagingTheEndStepPutsItBack) {
    file = 25595;
    write(message_file({{666, page("Ilsabet", "Stay.").end()}, {667, page("Ilsabet", "Go.").end()}}));
    const SDL_Event confirm_key = key_down(SDLK_RETURN);
    const struct {
        const char* name;
        bool quit_before;
        std::deque<std::vector<SDL_Event>> passes;
        const char* out;
        std::size_t actors;
        std::int32_t variant;
    } cases[] = {
        {"played through", false, {{confirm_key}, {confirm_key}}, "Story dialogue 666 667\n", 1, 5},
        {"closed in a message", false, {{confirm_key}, {quit_event()}}, "", 2, 667},
        {"quitting already", true, {}, "Story dialogue 666 667\n", 1, 5},
    };
    for (const auto& c : cases) {
        rig.quit = c.quit_before;
        rig.room.variant = 5;
        rig.room.placements.assign(1, field::InteractionPoint{});
        rig.room.arrival_markers = {{4754, 0, 0, 4, 0}, {4755, 2, 1, 0, 0.5f}};
        EXPECT_EQ(play(666, 667, c.passes), c.out) << c.name;
        EXPECT_EQ(rig.quit, std::string_view(c.out).empty() || c.quit_before) << c.name;
        EXPECT_EQ(rig.room.placements.size(), c.actors) << c.name;
        EXPECT_EQ(rig.room.variant, c.variant) << c.name;
        EXPECT_EQ(rig.walker.x, 2.0f) << c.name << ": the player stays where the staging put it";
    }
}

// Item 932 is taken at 142 (the camp menu's list then holds the owned items
// only) and given at 87, each only once.
TEST_F(DialogueRunner, Item932IsTakenAt142AndGivenAt87) {
    write(message_file({{87, page("Vell", "Take it.").end()}, {142, page("Vell", "Give it back.").end()}}));
    InventoryBlock& inventory = rig.fixture.renderer->inventory;
    rig.menu->inventory = &inventory;
    const struct {
        std::int32_t m;
        std::uint8_t count;
        std::uint8_t after;
        std::vector<std::uint32_t> items;
        std::int32_t cursor;
        std::vector<std::int32_t> sounds;
    } cases[] = {
        {142, 2, 0, {40, 5}, 1, {316}},
        {142, 0, 0, {932, 40, 7}, 2, {316}},
        {87, 0, 1, {932, 40, 5}, 2, {267, 316}},
        {87, 3, 3, {932, 40, 7}, 2, {316}},
    };
    for (const auto& c : cases) {
        inventory.counts = {};
        inventory.counts[932] = c.count;
        inventory.counts[5] = 1;
        inventory.counts[40] = 3;
        rig.menu->items = {932, 40, 7};
        rig.menu->item_cursor = 2;
        play(c.m, c.m, {{key_down(SDLK_RETURN)}});
        EXPECT_EQ(inventory.counts[932], c.after) << c.m << " " << int{c.count};
        EXPECT_EQ(rig.menu->items, c.items) << c.m << " " << int{c.count};
        EXPECT_EQ(rig.menu->item_cursor, c.cursor) << c.m << " " << int{c.count};
        EXPECT_EQ(sounds.take(), c.sounds) << c.m << " " << int{c.count};
    }
}

// The test disc's conversation played with keys, and shown over a won
// battle.
class DialogueOnTestDisc : public test_support::OnTestDisc<DialoguePlay> {
  protected:
    DialogueOnTestDisc() { use_archive(disc_archive()); }
};

TEST_F(DialogueOnTestDisc, AShortConversationPlaysWithKeys) {
    const std::string out = play(266, 268,
                                 {{key_down(SDLK_RETURN)},
                                  {key_down(SDLK_SPACE)},
                                  {key_down(SDLK_x)},
                                  {key_down(SDLK_UP)},
                                  {key_down(SDLK_RETURN)}});
    EXPECT_EQ(out, "Story dialogue 266 268\n");
    using Lines = std::vector<std::string>;
    EXPECT_EQ(script.screens,
              (std::vector<Lines>{
                  {"Hold still."}, {"Again."}, {"Why?"}, {"Now?", "Yes", "No"}, {"Now?", "Yes", "No"}}));
    EXPECT_EQ(rig.dialogue.choice_answer, 1);
    EXPECT_EQ(sounds.take(), (std::vector<std::int32_t>{316, 316, 316, 261, 316}));
    EXPECT_FALSE(rig.quit);
}

// Every page after a won battle is shown over it: each is typed as a page of
// its own (a record that the battle took input from would type nothing), in
// the box at the top that pages over a battle take, with the battle's arena
// behind.
TEST_F(DialogueOnTestDisc, PagesAfterABattleAreShownOverIt) {
    FrameRenderer& frame = *rig.fixture.renderer;
    frame.battle_hud =
        std::make_unique<BattleHudTextures>(test_support::battle_hud_fixture(rig.fixture.sdl()));
    BattleScene scene;
    scene.target_cursor = 2;
    scene.setup.leader = {.id = 0, .tp = 3, .hp = 480};
    // The left edge of the box's frame, (17, 26, 66) at alpha 245 over the
    // arena, beside the page's first line.
    std::vector<test_support::Rgb> box_edge;
    script.on_pass = [this, &box_edge] {
        rig.fixture.read();
        box_edge.push_back(rig.fixture.at(174.66666f + 2, 17 + 48));
    };
    play(266, 267, {{key_down(SDLK_RETURN)}, {key_down(SDLK_RETURN)}, {key_down(SDLK_RETURN)}}, &scene);
    ASSERT_EQ(script.typed.size(), 3u);
    for (std::size_t i = 0; i < script.typed.size(); ++i) {
        EXPECT_NE(script.typed[i], 0u) << "page " << i;
        if (i > 0) {
            EXPECT_NE(script.typed[i], script.typed[i - 1]) << "page " << i;
        }
        const test_support::Rgb edge = box_edge[i];
        EXPECT_TRUE(edge[0] >= 15 && edge[0] <= 28 && edge[1] >= 23 && edge[1] <= 36 && edge[2] >= 62 &&
                    edge[2] <= 75)
            << "page " << i << ": " << int{edge[0]} << " " << int{edge[1]} << " " << int{edge[2]};
    }
    EXPECT_EQ(frame.arena_load_count, 1u) << "the battle's arena is on screen";
}

// What makes a page one shown over the battle it follows: the battle hosts
// it and takes no input from it, and it carries the leader's status of the
// battle's set-up. Nothing else of the page changes.
TEST(DialoguePages, APageOverABattleIsHostedByIt) {
    BattleScene scene;
    scene.setup.leader = {.id = 0, .tp = 3, .hp = 480};
    EventRecord record;
    record.message_id = 266;
    record.value = 2;
    record.text = "Vell";
    record.pages = {"Hold still."};
    EventRecord expected = record;
    expected.is_battle = true;
    expected.host_battle = &scene;
    expected.leader_status = scene.setup.leader;
    show_over_battle(record, scene);
    EXPECT_EQ(record, expected);
    EXPECT_EQ(record.battle_scene, nullptr);
}

}  // namespace
