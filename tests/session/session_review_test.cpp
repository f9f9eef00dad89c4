#include <gtest/gtest.h>

#include <SDL.h>
#include <fmt/core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/game_audio.hpp"
#include "session/run_session.hpp"
#include "session/session.hpp"
#include "story/story_steps.hpp"
#include "support/disc_writer.hpp"
#include "support/event_data_writer.hpp"
#include "support/message_writer.hpp"
#include "support/session_fixture.hpp"
#include "support/session_harness.hpp"
#include "support/sound_log.hpp"
#include "support/story_file_builder.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::SessionFixture;

// A game saved at `stage` with `points` of the stage-24 points.
ResumeRecord review_saved_at(std::uint16_t stage, std::uint16_t points = 0) {
    ResumeRecord record;
    record.name = "Tavrin";
    record.camera_follow = 1;
    record.progress.stage = stage;
    record.progress.stage24_points = points;
    record.progress.leader_hp = 400;
    return record;
}

// Resumed games played through their mode in a floor room of their own, the
// window closed at the first event anything reads. The story scenes' cinemas,
// captions and dialogues are recorded instead of played; each one the game
// reaches closes the window as it starts.
class ReviewResumedSession : public test_support::OnSessionDisc {
  protected:
    SessionFixture fixture;
    test_support::TempDir mods;
    std::vector<std::string> scenes;

    void mod_entry(std::uint32_t entry, const std::vector<std::uint8_t>& bytes) {
        test_support::write_mod_entry(mods.path(), "", entry, bytes);
    }

    Session& open(std::uint32_t room, const ResumeRecord& record) {
        SessionStart start = fixture.start(disc_archive());
        start.mods = mods.path();
        start.record = record;
        Session& s = fixture.open(std::move(start), test_support::session_floor_room(room));
        s.story.play_cinema = [this, &s](StoryContext&, std::int32_t cinema) {
            scenes.push_back("cinema " + std::to_string(cinema));
            s.quit = true;
            return false;
        };
        s.story.play_captions = [this, &s](StoryContext&, std::int32_t set) {
            scenes.push_back("captions " + std::to_string(set));
            s.quit = true;
            return false;
        };
        s.story.play_dialogue = [this, &s](StoryContext&, std::int32_t file, std::int32_t first,
                                           std::int32_t last, BattleScene*) {
            scenes.push_back(fmt::format("dialogue {} {} {}", file, first, last));
            s.quit = true;
        };
        fixture.loop->events = {test_support::quit_event()};
        return s;
    }
};

// The music a session starts with: the world map's, else the early stages'
// below stage 4, else the later one.
TEST_F(ReviewResumedSession, TheStartMusicFollowsTheRoomAndStage) {
    struct Case {
        std::uint32_t room;
        std::uint16_t stage;
        std::int32_t track;
    };
    for (const Case c : {Case{4, 2, 45}, Case{4, 60, 45}, Case{17515, 3, 53}, Case{17515, 4, 22}}) {
        SCOPED_TRACE(testing::Message() << "room " << c.room << " stage " << c.stage);
        test_support::SoundLog sounds;
        for (const std::int32_t track : {22, 45, 53}) sounds.engine().music[track] = MusicTrack{};
        Session& s = open(c.room, review_saved_at(c.stage));
        EXPECT_EQ(play_session(s), session_quit);
        EXPECT_EQ(current_music_id(), c.track);
    }
}

// The scenes a resumed game replays, each from its own stage (and the
// courtyard's from its room with all five points); a window closed in one
// ends the session before play and before anything after it.
TEST_F(ReviewResumedSession, ReplaysTheSceneItWasSavedIn) {
    // The stage-18 scene's steps and the dialogue files the replays read.
    test_support::StoryFileBuilder story(story_check_tables_6_59());
    story.set(17214, 1, 1257, 3);
    story.set(17214, 1, 1265, 736 - 512);
    for (const std::int32_t entry : {17195, 17214, 17234, 17235}) mod_entry(entry, story.file(entry));
    test_support::MessageTableWriter table;
    for (std::uint16_t id = 259; id <= 279; ++id) {
        table.messages.push_back(
            {id, test_support::CodedText().text("Vell").header().text("Line " + std::to_string(id)).end()});
    }
    mod_entry(25507, test_support::event_container({table.bytes()}));

    struct Case {
        const char* what;
        std::uint32_t room;
        std::uint16_t stage;
        std::uint16_t points;
        std::vector<std::string> scenes;  // recorded before the window closed
        std::int32_t dialogue_first;      // of the dialogue played on the disc, 0 for none
        std::int32_t dialogue_last;
        std::int32_t music = 22;  // the start music, unless the scene stopped it
    };
    const Case cases[] = {
        {"the rescue at stage 84", 17515, 84, 0, {"cinema 25"}, 0, 0},
        {"the stage-18 scene", 17515, 18, 0, {"cinema 17"}, 0, 0, 0},
        {"the stage-26 dialogue, its step not taken", 17515, 26, 0, {}, 262, 279},
        {"the courtyard with every point", 18175, 24, 31, {}, 259, 260},
        {"the courtyard with a point missing", 18175, 24, 30, {}, 0, 0},
        {"the courtyard before stage 24", 18175, 23, 31, {}, 0, 0},
        {"another fort room", 18173, 24, 31, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::SoundLog sounds;
        sounds.engine().music[22] = MusicTrack{};
        scenes.clear();
        Session& s = open(c.room, review_saved_at(c.stage, c.points));
        EXPECT_EQ(play_session(s), session_quit);
        EXPECT_EQ(scenes, c.scenes);
        EXPECT_EQ(current_music_id(), c.music);
        // A scene recorded here reads no event: the close is still there.
        EXPECT_EQ(fixture.loop->events.size(), c.scenes.empty() ? 0u : 1u);
        // Only a scene sees the window close; play takes the close itself.
        const bool replayed = !c.scenes.empty() || c.dialogue_first != 0;
        EXPECT_EQ(s.quit, replayed);
        EXPECT_EQ(s.dialogue.staging.first, c.dialogue_first);
        if (c.dialogue_first != 0) {
            EXPECT_EQ(s.dialogue.staging.file, 25507);
            EXPECT_EQ(s.dialogue.staging.last, c.dialogue_last);
        }
        EXPECT_EQ(s.events.progress.stage, c.stage);
        EXPECT_TRUE(s.events.queue.empty());
    }
}

// Before a developer tool's play and before the self-test's script, one
// frame is drawn, a tool's with the story's front record.
TEST_F(ReviewResumedSession, ToolsAndTheSelfTestDrawAFirstFrame) {
    test_support::TempDir dir;
    struct Case {
        const char* what;
        std::int32_t tool;
        bool self_test;
    };
    for (const Case c : {Case{"the map explorer", 1, false}, Case{"the story-stage tool", 6, false},
                         Case{"the self-test", 0, true}}) {
        SCOPED_TRACE(c.what);
        SessionStart start = fixture.start(disc_archive());
        start.dev.tool = c.tool;
        start.self_test = c.self_test;
        // The self-test resumes a game, so that no intro runs first.
        if (c.self_test) start.record = review_saved_at(10);
        Session& s = fixture.open(std::move(start), test_support::session_floor_room(17985));
        EventRecord page;
        page.pages = {"Ahead."};
        s.events.queue.push_back(page);
        const std::string shot = (dir.path() / (std::string(c.what) + ".bmp")).string();
        s.frame.pending_screenshot = shot;
        fixture.loop->events = {test_support::quit_event()};
        if (c.self_test) {
            // Whatever the script makes of this bare game, its frame came first.
            try {
                play_session(s);
            } catch (const std::exception&) {
            }
        } else {
            EXPECT_EQ(play_session(s), session_quit);
            EXPECT_EQ(s.frame.typed_message, s.events.queue.front().identity.number);
        }
        EXPECT_TRUE(std::filesystem::exists(shot));
    }
}

}  // namespace
