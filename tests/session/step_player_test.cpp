#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/game_audio.hpp"
#include "session/session.hpp"
#include "session/step_player.hpp"
#include "story/story_steps.hpp"
#include "support/room_builder.hpp"
#include "support/session_fixture.hpp"
#include "support/sound_log.hpp"
#include "support/story_file_builder.hpp"
#include "world/walker.hpp"

namespace {

using test_support::SessionFixture;

constexpr std::uint16_t pad_up_run = 0x1000 | 0x80;

struct DialogueCall {
    std::int32_t file;
    std::int32_t first;
    std::int32_t last;
    bool operator==(const DialogueCall&) const = default;
};

class StepPlayer : public test_support::OnSessionDisc {
  protected:
    SessionFixture fixture;
    std::vector<DialogueCall> calls;
    std::int32_t quit_at = 0;  // the first message of the dialogue during which the window closes

    // A walker 1 unit inside the leash's rim, facing out of it, in `room`.
    // With `step_height`, a floor of region 9 at that height starts half a
    // unit inside the rim and runs on outside it.
    Session& open(std::int32_t room_id, std::uint16_t stage, float step_height = 0) {
        test_support::WalkRoomBuilder builder;
        const float rim = test_support::session_leash_radius;
        builder.room_id(static_cast<std::uint32_t>(room_id))
            .arrival({10, 0, 5 + rim - 1})
            .square_floor(-200, -200, 200, 200, 0, 7);
        if (step_height != 0) builder.square_floor(-200, 5 + rim - 0.5f, 200, 200, step_height, 9);
        field::Room room = builder.room();
        room.landmark = {10, 3, 5};
        Session& s = fixture.open(fixture.start(disc_archive()), std::move(room));
        s.events.progress.stage = stage;
        s.events.vars[6] = stage;
        s.dialogue.event_data = test_support::leash_scene_event_file();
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

// The leash is measured across the ground: a landmark high above the
// walker does not pull it back.
TEST_F(StepPlayer, TheLeashIgnoresHeight) {
    Session& s = open(4, 29);
    s.room.landmark.y = 500;
    EXPECT_FALSE(step_player(s, 0x4000, 0.1f));
    EXPECT_TRUE(calls.empty());
}

// A step out of the leash onto a higher floor is undone to the height and
// floor the walker left.
TEST_F(StepPlayer, AStepUndoneRestoresTheHeightAndFloor) {
    Session& s = open(4, 29, 1.0f);
    const Walker before = s.walker;
    ASSERT_EQ(before.floor_id, 7);
    EXPECT_TRUE(step_player(s, pad_up_run, 0.1f));
    EXPECT_EQ(s.walker.y, before.y);
    EXPECT_EQ(s.walker.z, before.z);
    EXPECT_EQ(s.walker.floor_id, 7);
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
