#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "courtyard_files.hpp"
#include "menus/save_files.hpp"
#include "render/frame_renderer.hpp"
#include "scene_rooms.hpp"
#include "story/event_state.hpp"
#include "story/story_dispatcher.hpp"
#include "story/story_scenes.hpp"
#include "story_walk.hpp"
#include "support/event_data_writer.hpp"
#include "support/expect_error.hpp"
#include "support/message_writer.hpp"
#include "support/room_encounter_writer.hpp"
#include "support/story_rig.hpp"
#include "world/resume_record.hpp"

namespace {

using scene_test::courtyard_archive;
using scene_test::courtyard_battle_texts;
using scene_test::courtyard_event_files;
using scene_test::Log;
using test_support::StoryRig;

const std::initializer_list<std::uint32_t> fixed_markers = {2938, 4753, 4754, 4755, 4756, 4757, 4758,
                                                            4759, 4760, 4761, 4762, 4763, 4776, 4777,
                                                            4778, 4779, 4780, 4781, 4782, 4783};

// The rooms the scenes pass through, each with one actor of its own, and
// the state each scene starts from.
struct FixedRig : StoryRig {
    explicit FixedRig(std::uint16_t stage) {
        use_story_files(courtyard_event_files(), courtyard_archive());
        for (std::uint32_t id : {17601u, 17609u, 17611u, 17613u, 17939u, 17001u, 18175u}) {
            rooms[id] = scene_test::scene_room(id, fixed_markers);
            field::InteractionPoint own;
            own.id = 77;
            own.model = 1;
            rooms[id].placements.push_back(own);
        }
        scene.farewell_room = [this](const std::filesystem::path&, const std::filesystem::path&) {
            log.push_back("room farewell");
            return rooms.at(17001);
        };
        enter(rooms.at(17601));
        set_stage(stage);
        ProgressBlock& p = events.progress;
        if (stage == 84) {
            p.guest_id = 3;
            p.guest_b.hp = 0;
            p.guest_c.hp = 530;
            p.battle_bits = 0x4003;
        }
        if (stage == 18) events.next_action = 0;
        if (stage == 142) {
            events.vars[32] = 2;  // the night at the inn
            events.vars[18] = 66;
        }
        if (stage == 24) {
            // Every point of the courtyard taken, in a state that may be saved;
            // the door into the courtyard left the camera following.
            enter(rooms.at(18175));
            p.stage24_points = 31;
            p.leader_hp = 300;
            p.party_mode = 2;
            events.vars[22] = 5;
            events.leader_level = 3;
            events.battle_script = courtyard_event_files().file(17282);
            events.battle_messages = courtyard_battle_texts();
            fixture.renderer->camera_follow = 1;
        }
    }
};

// The event queue, one line a record: "battle" for the request of the
// session's battle, else the message's id, its pages and "over the battle"
// when it is shown over the session's battle.
std::vector<std::string> queue_summary(const StoryRig& rig) {
    std::vector<std::string> out;
    for (const EventRecord& r : rig.events.queue) {
        if (r.battle_scene == &rig.battle && r.message_id == -2) {
            out.push_back("battle");
            continue;
        }
        std::string line = fmt::format("message {}", r.message_id);
        for (const std::string& page : r.pages) line += " '" + page + "'";
        if (r.battle_scene != nullptr) line += " for input";
        if (r.host_battle == &rig.battle) line += " over the battle";
        out.push_back(line);
    }
    return out;
}

struct FixedCase {
    const char* name;
    std::function<void(StoryContext&)> scene;
    std::uint16_t stage;
    std::vector<std::int32_t> answers;
    Log log;
    std::uint16_t final_stage;
    std::uint32_t final_room;
    std::string walker;
    std::vector<std::string> actors;
    std::string trace;
    std::vector<std::string> queue = {};
};

const std::vector<FixedCase>& fixed_cases() {
    static const std::vector<FixedCase> cases = {
        {"rescue",
         play_rescue_scene,
         84,
         {},
         {"cinema 25", "dialogue 25523 896 901", "cinema 26", "dialogue 25523 902 905", "cinema 27",
          "captions 906", "room farewell", "dialogue 25507 907 925", "captions 926", "room 17613 0 1 0 0 0 0",
          "dialogue 25588 927 930"},
         86,
         17613,
         "4753",
         {"77 1 0 @ none"},
         "Jorvo rescue 86 17613 3 16387\n"},
        {"stage 18",
         play_stage18_scene,
         18,
         {},
         {"cinema 17", "cinema 18", "captions 193", "room 17939 2938 1 0 0 0 0", "dialogue 25631 194 201"},
         20,
         17939,
         "2938",
         {"77 1 0 @ none"},
         ""},
        {"briefing answer 1",
         play_morning_briefing,
         142,
         {0, 0, 1},
         {"room 17613 0 1 0 0 142 0", "dialogue 25589 1730 1735", "room 17611 0 1 0 0 143 0",
          "dialogue 25589 1736 1751", "room 17609 0 1 0 0 143 0", "dialogue 25589 1752 1762",
          "dialogue 25589 1763 1767", "dialogue 25589 1768 1774", "dialogue 25589 1775 1775"},
         144,
         17609,
         "4760",
         {"77 1 0 @ none"},
         "Morning briefing 1 144 17609 200\n"},
        // Answer 0 skips the longer explanation and still plays the rest.
        {"briefing answer 0",
         play_morning_briefing,
         142,
         {0, 0, 0},
         {"room 17613 0 1 0 0 142 0", "dialogue 25589 1730 1735", "room 17611 0 1 0 0 143 0",
          "dialogue 25589 1736 1751", "room 17609 0 1 0 0 143 0", "dialogue 25589 1752 1762",
          "dialogue 25589 1768 1774", "dialogue 25589 1775 1775"},
         144,
         17609,
         "4760",
         {"77 1 0 @ none"},
         "Morning briefing 0 144 17609 200\n"},
        // Raw on the arena the step reads, with the step's encounter; the
        // message waits before the battle, shown over it.
        {"courtyard",
         start_courtyard_battle,
         24,
         {},
         {"battle 0 7 raw"},
         25,
         18175,
         "none",
         {"77 1 0 @ none"},
         "",
         {"message 265 'Court' over the battle", "battle"}},
    };
    return cases;
}

TEST(FixedScenes, EachScene) {
    for (const FixedCase& c : fixed_cases()) {
        SCOPED_TRACE(c.name);
        FixedRig rig(c.stage);
        rig.answers.assign(c.answers.begin(), c.answers.end());
        const std::string out = scene_test::captured([&] { c.scene(rig.context); });
        EXPECT_EQ(rig.log, c.log) << c.name;
        EXPECT_EQ(rig.events.progress.stage, c.final_stage) << c.name;
        EXPECT_EQ(rig.room.room_id, c.final_room) << c.name;
        EXPECT_EQ(scene_test::walker_marker(rig), c.walker) << c.name;
        EXPECT_EQ(scene_test::actors(rig), c.actors) << c.name;
        EXPECT_EQ(rig.fixture.renderer->camera_follow, 1) << c.name;
        EXPECT_EQ(out, c.trace) << c.name;
        EXPECT_EQ(queue_summary(rig), c.queue) << c.name;
    }
}

// Who stands where at each talk.
TEST(FixedScenes, TheCastStandsAtItsMarkers) {
    struct Case {
        const char* name;
        std::function<void(StoryContext&)> scene;
        std::uint16_t stage;
        std::vector<std::vector<std::string>> seen;  // from the talk given on
        std::size_t from;
    };
    const Case cases[] = {
        {"rescue",
         play_rescue_scene,
         84,
         {{"4776", "77 1 0 @ none", "2 19787 20802 @ 4777", "3 19788 20886 @ 4778", "4 19789 20970 @ 4779",
           "5 19790 21054 @ 4780", "25 19809 22650 @ 4781", "8 19793 21307 @ 4782", "9 19794 21390 @ 4783"},
          {"4753", "77 1 0 @ none", "3 19788 20898 @ 4754"}},
         2},
        {"briefing",
         play_morning_briefing,
         142,
         {{"4753", "77 1 0 @ none"},
          {"4763", "77 1 0 @ none", "2 19787 20802 @ 4759", "4 19789 20970 @ 4760", "5 19790 21054 @ 4761",
           "9 19794 21390 @ 4762"},
          {"4753", "77 1 0 @ none", "2 19787 20807 @ 4754", "4 19789 20975 @ 4755", "5 19790 21059 @ 4756",
           "9 19794 21395 @ 4757"},
          {"4753", "77 1 0 @ none", "2 19787 20807 @ 4754", "4 19789 20975 @ 4755", "5 19790 21059 @ 4756",
           "9 19794 21395 @ 4757"},
          {"4753", "77 1 0 @ none", "9 19794 21399 @ 4761"}},
         0},
    };
    for (const Case& c : cases) {
        FixedRig rig(c.stage);
        std::vector<std::vector<std::string>> seen;
        std::size_t calls = 0;
        const auto look = [&] {
            if (calls++ < c.from) return;
            std::vector<std::string> view{scene_test::walker_marker(rig)};
            for (const std::string& a : scene_test::actors(rig)) view.push_back(a);
            seen.push_back(view);
        };
        rig.context.play_dialogue = [&](StoryContext&, std::int32_t, std::int32_t, std::int32_t,
                                        BattleScene*) {
            look();
            rig.dialogue.choice_answer = 0;
        };
        scene_test::captured([&] { c.scene(rig.context); });
        EXPECT_EQ(seen, c.seen) << c.name;
    }
}

// A window closed at any call stops the scene there, without its trace.
TEST(FixedScenes, AQuitAtEveryCallStopsTheScene) {
    for (const FixedCase& c : fixed_cases()) {
        for (std::int64_t k = 1; k <= scene_test::player_calls(c.log); ++k) {
            FixedRig rig(c.stage);
            rig.answers.assign(c.answers.begin(), c.answers.end());
            rig.quit_at_call = k;
            const std::string out = scene_test::captured([&] { c.scene(rig.context); });
            const std::string at = std::string(c.name) + " quit at " + std::to_string(k);
            Log expected = scene_test::log_until_call(c.log, k);
            EXPECT_EQ(rig.log, expected) << at;
            EXPECT_EQ(out, "") << at;
        }
    }
}

// A quit at the cards after the farewell talk leaves stage 85 in the
// farewell room, so the rescue does not run again.
TEST(FixedScenes, ARescueQuitAfterItsStepLeavesStage85) {
    FixedRig rig(84);
    rig.quit_at_call = 8;  // captions 926
    scene_test::captured([&] { play_rescue_scene(rig.context); });
    EXPECT_EQ(rig.log.back(), "captions 926");
    EXPECT_EQ(rig.events.progress.stage, 85);
    EXPECT_EQ(rig.room.room_id, 17001u);
    EXPECT_EQ(scene_test::walker_marker(rig), "4776");
}

// The courtyard battle takes the step's encounter on a fresh roll and marks
// itself for the key handler. Only the self-test saves first: the record of
// the live game goes to the session's storage and the story goes on from
// the reloaded state (the stage-24 counters are derived from it again).
TEST(FixedScenes, TheCourtyardChecksItsCheckpointOnlyUnderTheSelfTest) {
    for (const bool self_test : {false, true}) {
        SCOPED_TRACE(self_test ? "self-test" : "play");
        FixedRig rig(24);
        rig.scene.self_test = self_test;
        const ResumeRecord before =
            build_resume_record(rig.walker, test_support::story_rig_player, 1, rig.inventory, rig.events);
        start_courtyard_battle(rig.context);

        ASSERT_EQ(rig.rolls.size(), 1u);
        EncounterRoll expected;
        expected.enemies = {31, 32, 33, 0xFFFF, 0xFFFF};
        EXPECT_EQ(rig.rolls[0], expected);
        EXPECT_TRUE(rig.values.courtyard_battle);
        EXPECT_EQ(rig.values.story_battle, 0);
        EXPECT_EQ(rig.events.vars[24], self_test ? 5 : 0);

        std::string message;
        const std::optional<ResumeRecord> saved = read_checkpoint(rig.storage, message);
        EXPECT_EQ(saved.has_value(), self_test) << message;
        if (saved) {
            EXPECT_TRUE(resume_equal(*saved, before));
        }
    }
}

// A self-test save that cannot be written, or that reads back different from
// the live game, stops the game before the battle starts.
TEST(FixedScenes, ACourtyardCheckpointThatDoesNotComeBackRaises) {
    struct Case {
        const char* name;
        std::function<void(FixedRig&)> spoil;
    };
    const Case cases[] = {
        // The file keeps only whether the camera follows, so 2 reads back as 1.
        {"reads back different", [](FixedRig& rig) { rig.fixture.renderer->camera_follow = 2; }},
        {"breaks a save rule", [](FixedRig& rig) { rig.events.progress.party_mode = 0; }},
        {"no such folder",
         [](FixedRig& rig) {
             rig.storage.path = rig.storage.path.parent_path() / "gone" / "checkpoint.sav";
         }},
    };
    for (const Case& c : cases) {
        FixedRig rig(24);
        rig.scene.self_test = true;
        const std::filesystem::path kept = rig.storage.path;
        c.spoil(rig);
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { start_courtyard_battle(rig.context); },
                                                             "Courtyard reload"))
            << c.name;
        EXPECT_TRUE(rig.log.empty()) << c.name;
        EXPECT_TRUE(rig.events.queue.empty()) << c.name;
        EXPECT_EQ(rig.events.progress.stage, 24) << c.name;
        EXPECT_FALSE(rig.values.courtyard_battle) << c.name;
        rig.storage.path = kept;
    }
}

TEST(FixedScenes, MissingRescueMarkers) {
    for (const std::uint32_t missing : {4776u, 4781u, 4783u, 4753u, 4754u}) {
        FixedRig rig(84);
        for (std::uint32_t id : {17001u, 17613u})
            std::erase_if(rig.rooms[id].arrival_markers,
                          [&](const field::ArrivalMarker& m) { return m.id == missing; });
        EXPECT_TRUE(test_support::raises<std::runtime_error>(
            [&] { play_rescue_scene(rig.context); }, "Missing rescue marker " + std::to_string(missing)))
            << missing;
    }
}

}  // namespace

namespace {

// At stage 84 the dispatcher plays the rescue in any room, before any
// trigger or section is looked at.
TEST(FixedScenes, TheDispatcherPlaysTheRescueAtStage84InAnyRoom) {
    for (const std::uint32_t room : {17601u, 4u}) {
        FixedRig rig(84);
        field::Room start = rig.rooms.at(17601);
        start.room_id = room;
        rig.enter(start);
        std::string out;
        bool ran = false;
        out = scene_test::captured([&] { ran = run_story_triggers(rig.context); });
        EXPECT_TRUE(ran) << room;
        EXPECT_EQ(rig.log.front(), "cinema 25") << room;
        EXPECT_EQ(rig.events.progress.stage, 86) << room;
        EXPECT_EQ(out, "Jorvo rescue 86 17613 3 16387\n") << room;
        // Past the stage, the next frame plays nothing.
        rig.log.clear();
        rig.values.trigger = find_trigger(rig.walker, rig.room);
        EXPECT_FALSE(run_story_triggers(rig.context)) << room;
        EXPECT_TRUE(rig.log.empty()) << room;
    }
}

}  // namespace
