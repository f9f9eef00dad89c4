#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/game_audio.hpp"
#include "session/session.hpp"
#include "session/step_player.hpp"
#include "session/walker.hpp"
#include "story/story_steps.hpp"
#include "support/room_builder.hpp"
#include "support/session_fixture.hpp"
#include "support/sound_log.hpp"
#include "support/story_file_builder.hpp"

namespace {

using test_support::SessionFixture;

constexpr std::uint16_t pad_up_run = 0x1000 | 0x80;

struct DialogueCall {
    std::int32_t file;
    std::int32_t first;
    std::int32_t last;
    bool operator==(const DialogueCall&) const = default;
};

// Event file 17133 as the leash scene reads it: the leash radius and the
// stage-29 step's rows, which move the story on to stage 30.
std::vector<std::uint8_t> leash_event_file() {
    const auto tables = story_check_tables_6_59();
    std::vector<CheckTable> wanted;
    for (const auto& table : tables) {
        if (table.step == "read_event_constant" || table.step == "story_step_29") wanted.push_back(table);
    }
    test_support::StoryFileBuilder builder(wanted);
    builder.set(17133, 1, 646, test_support::session_leash_radius);
    builder.set(17133, 2, 4395, 30);
    return builder.file(17133);
}

class StepPlayer : public test_support::OnSessionDisc {
  protected:
    SessionFixture fixture;
    std::vector<DialogueCall> calls;
    std::int32_t quit_at = 0;  // the first message of the dialogue during which the window closes

    // A walker 1 unit inside the leash's rim, facing out of it, in `room`.
    Session& open(std::int32_t room_id, std::uint16_t stage) {
        test_support::WalkRoomBuilder builder;
        const float rim = test_support::session_leash_radius;
        builder.room_id(static_cast<std::uint32_t>(room_id))
            .arrival({10, 0, 5 + rim - 1})
            .square_floor(-200, -200, 200, 200, 0, 7);
        field::Room room = builder.room();
        room.landmark = {10, 3, 5};
        Session& s = fixture.open(fixture.start(disc_archive()), std::move(room));
        s.events.progress.stage = stage;
        s.events.vars[6] = stage;
        s.dialogue.event_data = leash_event_file();
        s.story.play_dialogue = [this, &s](StoryContext&, std::int32_t file, std::int32_t first,
                                           std::int32_t last, BattleScene*) {
            calls.push_back({file, first, last});
            if (first == quit_at) s.quit = true;
        };
        return s;
    }
};

TEST_F(StepPlayer, OnlyTheWorldMapAtStage29HoldsTheWalkerOnTheLeash) {
    struct Case {
        std::int32_t room;
        std::uint16_t stage;
        bool held;
    };
    for (const Case c : {Case{4, 29, true}, Case{4, 28, false}, Case{4, 30, false}, Case{17515, 29, false}}) {
        SCOPED_TRACE(testing::Message() << "room " << c.room << " stage " << c.stage);
        calls.clear();
        Session& s = open(c.room, c.stage);
        const Walker before = s.walker;
        EXPECT_EQ(step_player(s, pad_up_run, 0.1f), c.held);
        if (c.held) {
            EXPECT_EQ(s.walker.x, before.x);
            EXPECT_EQ(s.walker.z, before.z);
            EXPECT_EQ(s.walker.floor_id, before.floor_id);
            EXPECT_EQ(s.walker.moved, 0);
            EXPECT_EQ(s.walker.gait, 0);
            EXPECT_EQ(calls,
                      (std::vector<DialogueCall>{{25639, 295, 303}, {25639, 305, 320}, {25639, 321, 322}}));
            EXPECT_EQ(s.events.progress.stage, 30);
        } else {
            EXPECT_GT(s.walker.z, before.z + 0.5f);  // past the rim, slower in a town
            EXPECT_EQ(s.walker.gait, 2);
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(s.events.progress.stage, c.stage);
        }
    }
}

TEST_F(StepPlayer, AStepThatStaysInsideTheLeashGoesOn) {
    Session& s = open(4, 29);
    const float z = s.walker.z;
    EXPECT_FALSE(step_player(s, 0x4000, 0.1f));  // back toward the landmark
    EXPECT_LT(s.walker.z, z);
    EXPECT_TRUE(calls.empty());
}

TEST_F(StepPlayer, TheWalkerIsBackAndTheLoopingStepSilentBeforeTheCallBegins) {
    test_support::SoundLog sounds(18);  // up to the looping step, 269
    Session& s = open(4, 29);
    const Walker before = s.walker;
    set_loop_sound(true);
    ASSERT_NE(sounds.engine().voices[0].effect, nullptr);
    bool checked = false;
    s.story.play_dialogue = [&](StoryContext&, std::int32_t, std::int32_t, std::int32_t, BattleScene*) {
        if (checked) return;
        checked = true;
        EXPECT_EQ(s.walker.z, before.z);
        EXPECT_EQ(s.walker.gait, 0);
        EXPECT_EQ(sounds.engine().voices[0].effect, nullptr);
    };
    sounds.engine().music[1] = MusicTrack{{0}, 0, 1};
    EXPECT_TRUE(step_player(s, pad_up_run, 0.1f));
    EXPECT_TRUE(checked);
    EXPECT_EQ(current_music_id(), 1);
}

TEST_F(StepPlayer, AWindowClosedDuringTheCallEndsTheSceneBeforeTheStoryMoves) {
    for (const std::int32_t quit : {295, 305}) {
        SCOPED_TRACE(quit);
        calls.clear();
        quit_at = quit;
        Session& s = open(4, 29);
        EXPECT_TRUE(step_player(s, pad_up_run, 0.1f));
        EXPECT_EQ(calls.back().first, quit);
        EXPECT_EQ(calls.size(), quit == 295 ? 1u : 2u);
        EXPECT_EQ(s.events.progress.stage, 29);
    }
}

}  // namespace
