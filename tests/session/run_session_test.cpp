#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/room_classes.hpp"
#include "media/game_audio.hpp"
#include "session/run_session.hpp"
#include "session/session.hpp"
#include "story/courtyard_files.hpp"
#include "story/story_steps.hpp"
#include "story/world_map.hpp"
#include "support/battle_data.hpp"
#include "support/disc_writer.hpp"
#include "support/event_data_writer.hpp"
#include "support/expect_error.hpp"
#include "support/message_writer.hpp"
#include "support/picture_writer.hpp"
#include "support/room_encounter_writer.hpp"
#include "support/scene_writer.hpp"
#include "support/scoped_env.hpp"
#include "support/session_disc.hpp"
#include "support/session_harness.hpp"
#include "support/sound_log.hpp"
#include "support/story_file_builder.hpp"
#include "support/synthetic_room.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc_suite.hpp"
#include "support/world_writer.hpp"
#include "world/session_scope.hpp"

namespace {

using test_support::Bytes;
using test_support::key_event;
using test_support::SessionHarness;

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

// A record saved at `stage` in room `room` at (x, y, z).
ResumeRecord saved_at(std::int32_t room, float x, float y, float z, std::uint16_t stage = 10) {
    ResumeRecord record;
    record.name = "Tavrin";
    record.map_id = room;
    record.x = x;
    record.y = y;
    record.z = z;
    record.camera_follow = 1;
    record.progress.stage = stage;
    record.progress.leader_hp = 400;
    return record;
}

// The mining-base room of the test disc, standing on its arrival marker.
ResumeRecord saved_in_mining_base(std::uint16_t stage = 10) {
    return saved_at(17985, 1, 0, 1, stage);
}

DevSelection tool(std::int32_t number, std::int32_t target = 0, std::int32_t option = 0,
                  std::int32_t party = 0) {
    return DevSelection{.tool = number, .target = target, .option = option, .party = party};
}

class RunSession : public test_support::OnTestDisc<> {
  protected:
    void SetUp() override { harness = std::make_unique<SessionHarness>(disc_archive()); }

    // The harness's services with `events` handed out first, then Escape
    // for as long as anything asks.
    void script(std::vector<SDL_Event> events) {
        for (const SDL_Event& event : events) harness->loop->events.push_back(event);
        harness->loop->events.push_back(key_event(SDLK_ESCAPE));
    }

    // Overrides an archive entry for the sessions of this test.
    void mod_entry(std::uint32_t entry, const Bytes& bytes) {
        harness->mods = mods.path();
        test_support::write_mod_entry(mods.path(), "", entry, bytes);
    }

    test_support::TempDir mods;
    std::unique_ptr<SessionHarness> harness;
    test_support::PacedEvents paced;
};

TEST_F(RunSession, StartTable) {
    struct Case {
        const char* what;
        DevSelection dev;
        std::optional<ResumeRecord> record;
        StartPoint start;
    };
    const Case cases[] = {
        {"the story-stage tool starts at its option", tool(6, 17985, 40), std::nullopt, {40, 17985, 0}},
        {"the map explorer starts at stage 6", tool(1, 17515, 40, 2), std::nullopt, {6, 17515, 0}},
        {"the battle simulator with the party", tool(2, 3, 9, 2), std::nullopt, {30, 4, 3523}},
        {"the camera viewer with the party", tool(7, 0, 0, 2), std::nullopt, {30, 4, 3523}},
        {"the battle simulator alone", tool(2, 3, 9, 1), std::nullopt, {6, 4, 3523}},
        {"the cutscene viewer takes no party", tool(3, 5, 0, 2), std::nullopt, {6, 4, 3523}},
        {"a resumed game", {}, saved_at(18197, 1, 2, 3, 33), {33, 18197, 0}},
        {"a resumed game on the world map", {}, saved_at(4, 1, 2, 3, 60), {60, 4, 0}},
        {"a new game goes where the opening sends it",
         {},
         std::nullopt,
         {0, 1, test_support::opening_arrival_marker}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_start(c.dev, c.record, disc_archive(), {}), c.start) << c.what;
    }
    EXPECT_TRUE(test_support::raises<std::invalid_argument>(
        [&] { choose_start(tool(4), std::nullopt, disc_archive(), {}); },
        "Developer tool 4 has no game session"));
}

TEST_F(RunSession, StartRoomStateTable) {
    ResumeRecord record = saved_at(18197, 0, 0, 0, 52);
    record.progress.stage24_points = 21;
    record.progress.battle_bits = 0x4321;
    ResumeRecord before_bits = record;
    before_bits.progress.stage = 51;
    struct Case {
        const char* what;
        std::uint32_t room;
        DevSelection dev;
        std::optional<ResumeRecord> record;
        std::int32_t stage;
        StartRoomState state;
    };
    const Case cases[] = {
        {"a developer run: its stage and nothing else",
         18197,
         tool(6, 18197, 40),
         record,
         40,
         {room_story_passed(18197, 40), 0, 0, 40}},
        {"a new game: nothing at all", 18197, {}, std::nullopt, 0, {false, 0, 0, 0}},
        {"the saved battle bits in area 18197", 18197, {}, record, 52, {true, 21, 0x4321, 52}},
        {"the pirate base from stage 52", 18025, {}, record, 52, {true, 21, 128, 52}},
        {"the pirate base before stage 52", 18025, {}, before_bits, 51, {true, 21, 0, 51}},
        {"no bits elsewhere", 17985, {}, record, 52, {false, 21, 0, 52}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(start_room_state(c.room, c.dev, c.record, c.stage), c.state) << c.what;
    }
}

// A position the room cannot hold ends the session with 2 before anything
// stands there; a position it holds plays on.
TEST_F(RunSession, SavedPositionOutsideItsRoomGivesTwo) {
    struct Case {
        const char* what;
        ResumeRecord record;
        std::int32_t result;
    };
    const Case cases[] = {
        {"on the world map, off every floor", saved_at(4, 5000, 0, 4000), session_bad_spawn},
        {"on the world map, no number", saved_at(4, nan_value, 0, 2), session_bad_spawn},
        {"on the world map, on a floor", saved_at(4, 2, 0, 2), session_to_title},
        {"in a room, off its floor", saved_at(17985, 500, 0, 500), session_bad_spawn},
        {"in a room, no number", saved_at(17985, 1, 0, nan_value), session_bad_spawn},
        {"in a room, on its floor", saved_in_mining_base(), session_to_title},
    };
    for (const Case& c : cases) {
        script({});
        EXPECT_EQ(harness->run(c.record), c.result) << c.what;
        harness->loop->events.clear();
    }
}

TEST_F(RunSession, UnknownSavedRoomLeavesAsTheLoadersError) {
    EXPECT_THROW(harness->run(saved_at(-3, 0, 0, 0)), std::runtime_error);
    EXPECT_THROW(harness->run(saved_at(8, 0, 0, 0)), std::runtime_error);
}

TEST_F(RunSession, CameraFollowsUnlessTheSaveTurnedItByHand) {
    ResumeRecord turned = saved_in_mining_base();
    turned.camera_follow = 0;
    struct Case {
        const char* what;
        std::optional<ResumeRecord> record;
        std::uint8_t follow;
    };
    const Case cases[] = {
        {"a new game", std::nullopt, 1},
        {"a record that follows", saved_in_mining_base(), 1},
        {"a record turned by hand", turned, 0},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<Session> session = open_session(harness->start(c.record), harness->storage);
        ASSERT_NE(session, nullptr) << c.what;
        EXPECT_EQ(session->frame.camera_follow, c.follow) << c.what;
    }
}

// The room tools draw one frame and then play, or with the probe on, end
// after it. The battle tools have tests of their own.
TEST_F(RunSession, DeveloperRunsPlayAfterTheirFirstFrame) {
    DevSelection probe = tool(1, 17985);
    probe.probe = true;
    struct Case {
        DevSelection dev;
        std::int32_t result;
    };
    const Case cases[] = {
        {tool(1, 17985), session_to_title},
        {tool(6, 17515, 40), session_to_title},
        {probe, session_quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << c.dev.tool);
        harness->loop->events = {key_event(SDLK_ESCAPE)};
        EXPECT_EQ(harness->run(std::nullopt, false, c.dev), c.result);
        // The probe plays no frame: its Escape is still waiting.
        EXPECT_EQ(harness->loop->events.empty(), !c.dev.probe);
        EXPECT_EQ(harness->output.find("Test rendered area ") != std::string::npos, c.dev.probe)
            << harness->output;
    }
}

// The map audit runs before anything is built, only for the map explorer
// under the probe with the audit asked for. The test disc lacks most of the
// listed rooms, so an audit that runs raises.
TEST_F(RunSession, MapAuditRunsOnlyForTheProbedMapExplorer) {
    const test_support::ScopedEnv audit("OSTRANE_DEV_MAP_AUDIT", "1");
    struct Case {
        const char* what;
        DevSelection dev;
        bool audited;
    };
    DevSelection explorer = tool(1, 17985);
    explorer.probe = true;
    DevSelection story = tool(6, 17515, 40);
    story.probe = true;
    const Case cases[] = {
        {"the probed map explorer", explorer, true},
        {"the map explorer without the probe", tool(1, 17985), false},
        {"another tool under the probe", story, false},
    };
    for (const Case& c : cases) {
        harness->loop->events = {key_event(SDLK_ESCAPE)};
        std::string error;
        ::testing::internal::CaptureStderr();
        try {
            harness->run(std::nullopt, false, c.dev);
        } catch (const std::exception& e) {
            // The probe itself may end the run: only the audit's verdict counts here.
            error = e.what();
        }
        const std::string reports = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(harness->output.starts_with("Map targets "), c.audited)
            << c.what << ": " << harness->output;
        EXPECT_EQ(reports.starts_with("Spawn failed "), c.audited) << c.what;
        EXPECT_EQ(error == "Invalid developer map entries", c.audited) << c.what << ": " << error;
    }
}

// Under the self-test the session is built, draws its first frame and hands
// over to the script, whose load run finds none of what the new game saves.
TEST_F(RunSession, SelfTestRunsItsScriptInsteadOfPlay) {
    harness->loop->events = {key_event(SDLK_ESCAPE)};
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { harness->run(saved_in_mining_base(), true); },
                                                         "Resume lost player state"));
    // Nothing of play ran: its Escape is still waiting.
    EXPECT_EQ(harness->loop->events.size(), 1u);
    EXPECT_NE(harness->output.find("Field raster: 96 x 54\n"), std::string::npos) << harness->output;
}

// The program hands the session its self-test; a self-test session started
// without it stops before anything is built or checked.
TEST_F(RunSession, SelfTestSessionWithoutTheSelfTestIsRefused) {
    const test_support::ScopedDevSelection selection({});
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(test_support::raises<std::logic_error>(
        [&] {
            run_session(harness->renderer.get(), harness->archive, harness->mods, "Aavrin",
                        harness->glyphs.get(), true, harness->storage, std::nullopt, harness->services);
        },
        "A self-test session needs the self-test to run"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// A new self-test game checks the dungeon cameras before anything of the
// session is built, and prints their totals; a resumed one checks none.
TEST_F(RunSession, SelfTestNewGameAuditsTheDungeonCamerasFirst) {
    try {
        harness->run(std::nullopt, true, {}, "Aavrin");
    } catch (const std::exception&) {
        // Where the script stops is not this test's concern.
    }
    EXPECT_TRUE(harness->output.starts_with("BMAP cameras: 426 dungeon maps, 402 limited, 426 arrivals\n"))
        << harness->output;

    // One limited map too few, and an opening that cannot be read: whatever
    // the session built first would fail on the opening.
    test_support::MapRecord open;
    open.entry = 17955;
    open.markers = {{7, 0, 0, 0, 0}};
    open.limit0 = {0, 0, 0, 3.0f};
    mod_entry(17955, open.bytes());
    mod_entry(17220, Bytes(4, 0));
    struct Case {
        const char* what;
        std::optional<ResumeRecord> record;
        const char* error;
    };
    const Case cases[] = {
        {"a new game", std::nullopt, "Incomplete dungeon camera audit"},
        {"a resumed game", saved_in_mining_base(), "Resume lost player state"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { harness->run(c.record, true); }, c.error))
            << c.what;
        EXPECT_EQ(harness->output.find("BMAP cameras"), std::string::npos) << c.what;
        // Only the resumed game got as far as its frame renderer.
        EXPECT_EQ(harness->output.find("Field raster") != std::string::npos, c.record.has_value()) << c.what;
    }
}

// The odd rooms 18639 to 18645 take the story flags of the game saved in
// them; other rooms keep what they loaded with.
TEST_F(RunSession, SavedStoryFlagsReachTheirArea) {
    test_support::SyntheticRoom area;
    area.map_entry = 18639;
    area.map.markers = {{1, 0, 0, 0, 0}};
    area.members = test_support::field_room_members(test_support::minimap_asset(100, 0),
                                                    test_support::NpcMember{}.bytes());
    const std::map<std::int64_t, Bytes> entries = area.entries();
    for (const std::uint32_t entry : {18639u, 18640u}) mod_entry(entry, entries.at(entry));

    struct Case {
        std::int32_t room;
        float x, z;
        std::uint32_t flags;
    };
    for (const Case& c : {Case{18639, 0, 0, 0x12345}, Case{17985, 1, 1, 0}}) {
        ResumeRecord record = saved_at(c.room, c.x, 0, c.z, 60);
        record.progress.story_flags = 0x12345;
        const std::unique_ptr<Session> session = open_session(harness->start(record), harness->storage);
        ASSERT_NE(session, nullptr) << c.room;
        EXPECT_EQ(session->room.story_flags, c.flags) << c.room;
    }
}

TEST_F(RunSession, NewGameStandsWhereTheOpeningSendsIt) {
    const std::unique_ptr<Session> session = open_session(harness->start(), harness->storage);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->room.room_id, 1u);
    EXPECT_EQ(session->walker.x, 0.0f);
    EXPECT_EQ(session->walker.z, 0.0f);
    // The room's chest and save point are there to walk to.
    ASSERT_EQ(session->room.placements.size(), 2u);
    EXPECT_EQ(session->room.placements[0].id, test_support::opening_chest_id);
    EXPECT_EQ(session->room.placements[0].message, test_support::opening_chest_flag);
    EXPECT_EQ(session->room.placements[1].id, test_support::opening_save_point_id);
    EXPECT_EQ(session->leash_radius, static_cast<float>(test_support::test_leash_radius));
}

// The members of an MRG container: count at 8, offsets from 12, each member
// running to the next offset or the container's length at 4.
std::vector<Bytes> container_members(const Bytes& bytes) {
    const auto word = [&](std::size_t at) {
        return static_cast<std::size_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                        bytes[at + 3] << 24);
    };
    std::vector<Bytes> members;
    const std::size_t count = word(8);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t end = i + 1 < count ? word(16 + 4 * i) : word(4);
        members.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(word(12 + 4 * i)),
                             bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return members;
}

// The opening's cinemas with those from `first_faulty` on cut to a few bytes
// that no scene reader accepts.
Bytes opening_scenes_faulty_from(std::size_t first_faulty) {
    std::vector<Bytes> members = container_members(test_support::scene_disc_entries().at(17311));
    for (std::size_t i = first_faulty; i < members.size(); ++i) members[i] = Bytes{1, 2, 3};
    return test_support::MrgContainer{.members = members}.bytes();
}

// A game built and played through its mode with the scope a title run gives
// it, the session kept for the test to look at.
struct PlayedSession {
    RelativeMouse mouse;
    std::unique_ptr<SessionScopeGuard> scope = std::make_unique<SessionScopeGuard>(mouse);
    std::unique_ptr<Session> session;
    std::int32_t result = -1;
};

// Sessions whose events come one a frame from `paced`.
class PlayedSessions : public RunSession {
  protected:
    void SetUp() override {
        RunSession::SetUp();
        harness->services.poll = [this](SDL_Event& event) { return paced.poll(event); };
    }

    // Builds the game, then plays it; `during` is called with the live
    // session before the mode starts.
    PlayedSession play(const std::optional<ResumeRecord>& record, const DevSelection& dev = {}) {
        PlayedSession played;
        played.session = open_session(harness->start(record, false, dev), harness->storage);
        if (!played.session) throw std::logic_error("no session was built");
        live = played.session.get();
        played.session->mouse = &played.mouse;
        played.result = play_session(*played.session);
        return played;
    }

    Session* live = nullptr;
};

// The effects up to the looping sound hold a sample.
constexpr std::size_t effects_up_to_footsteps = loop_sound_id - first_effect_id + 1;

bool footsteps_looping() {
    return g_game_audio->voices[0].effect != nullptr;
}

// Whichever way an exception leaves the session, the looping footsteps stop
// and the relative mouse mode the session switched on goes off.
TEST_F(RunSession, ASceneThatThrowsLeavesTheLoopSoundAndMouseOff) {
    test_support::SoundLog sounds(effects_up_to_footsteps);

    // The stage-26 replay finds the first of its messages only and fails at
    // the second.
    test_support::MessageTableWriter table;
    table.messages = {{262, test_support::CodedText().text("Vell").header().text("Once.").end()}};
    mod_entry(25507, test_support::event_container({table.bytes()}));
    harness->services.poll = [this](SDL_Event& event) { return paced.poll(event); };
    paced.queue = {key_event(SDLK_RETURN), key_event(SDLK_RETURN)};
    set_loop_sound(true);
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { harness->run(saved_in_mining_base(26)); },
                                                         "Unsupported Khoros 01 event data"));
    EXPECT_FALSE(footsteps_looping());

    // A right-button drag in play turns relative mode on where the video
    // driver can (the headless ones cannot); the next frame fails.
    std::int32_t polls = 0;
    harness->services.poll = [&](SDL_Event& event) {
        switch (++polls) {
            case 1:
                event = test_support::mouse_button_event(SDL_BUTTON_RIGHT, true);
                return true;
            case 2:
                return false;
            default:
                set_loop_sound(true);
                throw std::runtime_error("Scene fault");
        }
    };
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { harness->run(saved_in_mining_base()); },
                                                         "Scene fault"));
    EXPECT_FALSE(footsteps_looping());
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
}

// The intro stops at the first cinema that does not run to its end: a
// Return during cinema 1 starts play in the opening room with the music of
// the early stages, and cinemas 2 and 3, which could not be played, are not.
TEST_F(PlayedSessions, ReturnDuringTheSecondCinemaEndsTheIntro) {
    test_support::SoundLog sounds;
    for (const std::int32_t track : {22, 45, 53}) sounds.engine().music[track] = MusicTrack{};
    sounds.engine().music[1] = MusicTrack{};
    mod_entry(17311, opening_scenes_faulty_from(2));
    // Cinema 0 starts track 1 as it begins and lasts two seconds; cinema 1
    // runs for twenty after it.
    std::optional<std::uint64_t> cinema_0;
    bool skipped = false;
    harness->services.poll = [&](SDL_Event& event) {
        const std::uint64_t now = harness->loop->now_ns;
        if (!cinema_0 && current_music_id() == 1) cinema_0 = now;
        if (!skipped && cinema_0 && now > *cinema_0 + 3'000'000'000) {
            skipped = true;
            event = key_event(SDLK_RETURN);
            return true;
        }
        return skipped && paced.poll(event);
    };
    paced.queue = {key_event(SDLK_ESCAPE)};

    const PlayedSession played = play(std::nullopt);
    EXPECT_TRUE(skipped);
    EXPECT_EQ(played.result, session_to_title);
    EXPECT_FALSE(live->quit);
    EXPECT_EQ(live->room.room_id, 1u);
    EXPECT_EQ(current_music_id(), 53);
}

// A skipped caption set still lets the next one show, but the cinemas play
// only when both sets ran to their ends: here all four could not be played.
TEST_F(PlayedSessions, ASkippedCaptionSetSkipsTheCinemas) {
    test_support::SoundLog sounds;
    sounds.engine().music[53] = MusicTrack{};
    mod_entry(17311, opening_scenes_faulty_from(0));
    bool skipped = false;
    harness->services.poll = [&](SDL_Event& event) {
        if (!skipped) {
            skipped = true;
            event = key_event(SDLK_RETURN);
            return true;
        }
        // Nothing more until play has begun with its music.
        return current_music_id() == 53 && paced.poll(event);
    };
    paced.queue = {key_event(SDLK_ESCAPE)};
    const PlayedSession played = play(std::nullopt);
    EXPECT_EQ(played.result, session_to_title);
    EXPECT_FALSE(live->quit);
}

// A closed window during the caption cards ends the session before any
// cinema or music.
TEST_F(PlayedSessions, ClosingTheWindowDuringTheIntroQuits) {
    test_support::SoundLog sounds;
    sounds.engine().music[53] = MusicTrack{};
    mod_entry(17311, opening_scenes_faulty_from(0));
    paced.queue = {test_support::quit_event()};
    const PlayedSession played = play(std::nullopt);
    EXPECT_EQ(played.result, session_quit);
    EXPECT_TRUE(live->quit);
    EXPECT_EQ(current_music_id(), 0);
}

// A game saved at stage 26 hears messages 262 to 279 again and takes the
// stage-26 step before its first frame of play.
TEST_F(PlayedSessions, StageTwentySixReplaysItsDialogueAndStep) {
    test_support::StoryFileBuilder story(story_check_tables_6_59());
    mod_entry(17195, story.file(17195));
    mod_entry(17282, story.file(17282));
    test_support::MessageTableWriter table;
    for (std::uint16_t id = 262; id <= 279; ++id) {
        table.messages.push_back(
            {id, test_support::CodedText().text("Vell").header().text("Line " + std::to_string(id)).end()});
    }
    mod_entry(25507, test_support::event_container({table.bytes()}));
    constexpr std::size_t returns = 80;
    for (std::size_t k = 0; k < returns; ++k) paced.queue.push_back(key_event(SDLK_RETURN));
    paced.queue.push_back(key_event(SDLK_ESCAPE));
    // How many confirms the replay took, seen at the first poll after the step.
    std::optional<std::size_t> taken;
    harness->services.poll = [&](SDL_Event& event) {
        if (!taken && live != nullptr && live->events.progress.stage == 28)
            taken = returns + 1 - paced.queue.size();
        return paced.poll(event);
    };

    const PlayedSession played = play(saved_in_mining_base(26));
    EXPECT_EQ(played.result, session_to_title);
    EXPECT_EQ(live->dialogue.staging.file, 25507);
    EXPECT_EQ(live->dialogue.staging.first, 262);
    EXPECT_EQ(live->dialogue.staging.last, 279);
    // Every one of the eighteen pages took a confirm.
    ASSERT_TRUE(taken.has_value());
    EXPECT_GE(*taken, 18u);
    EXPECT_EQ(live->events.progress.stage, 28);
    EXPECT_EQ(live->events.vars[22], 0);
}

// The cutscene viewer plays its one cinema and ends the session without
// any frame of play.
TEST_F(PlayedSessions, CutsceneViewerPlaysItsCinemaAndQuits) {
    test_support::SceneMember scene;
    scene.scene = 5;
    scene.frames = 20;
    scene.adx = 78;
    mod_entry(17313, test_support::scene_container({scene}));
    mod_entry(19059, test_support::set_model());
    mod_entry(17054, test_support::scene_voice_entries().at(17049));
    // Only the cinema asked for plays: the opening's could not.
    mod_entry(17311, opening_scenes_faulty_from(0));
    std::int32_t polls = 0;
    harness->services.poll = [&](SDL_Event& event) {
        // Were the play loop entered, this would end it.
        if (++polls < 5000) return false;
        event = test_support::quit_event();
        return true;
    };
    const PlayedSession played = play(std::nullopt, tool(3, 5));
    EXPECT_EQ(played.result, session_quit);
    EXPECT_LT(polls, 5000);
    EXPECT_FALSE(live->quit);
}

// A stream of random input, a frame's worth at a time: keys pressed and
// released, mouse buttons, the wheel, motion far beyond any screen, and the
// window losing and regaining focus.
class RandomInput {
  public:
    explicit RandomInput(std::uint32_t seed) : random_(seed) {}

    std::vector<SDL_Event> frame() {
        std::vector<SDL_Event> events(pick(4));
        for (SDL_Event& event : events) event = one();
        return events;
    }

  private:
    std::uint32_t pick(std::uint32_t n) {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random_);
    }

    SDL_Event one() {
        static constexpr SDL_Keycode keys[] = {
            SDLK_RETURN, SDLK_ESCAPE, SDLK_m,     SDLK_z,     SDLK_TAB,    SDLK_q,      SDLK_e,
            SDLK_w,      SDLK_a,      SDLK_s,     SDLK_d,     SDLK_UP,     SDLK_F5,     SDLK_r,
            SDLK_c,      SDLK_i,      SDLK_k,     SDLK_MINUS, SDLK_EQUALS, SDLK_LSHIFT, SDLK_F6,
            SDLK_F7,     SDLK_F12,    SDLK_SPACE, SDLK_DOWN,  SDLK_LEFT,   SDLK_RIGHT};
        SDL_Event event{};
        switch (pick(6)) {
            case 0: {
                // Escape ends the session; it comes rarely, so that play goes on.
                SDL_Keycode key = keys[pick(std::size(keys))];
                if (key == SDLK_ESCAPE && pick(50) != 0) key = SDLK_RETURN;
                event = key_event(key, pick(3) != 0);
                event.key.repeat = pick(4) == 0 ? 1 : 0;
                break;
            }
            case 1:
                event =
                    test_support::mouse_button_event(static_cast<std::uint8_t>(1 + pick(3)), pick(2) == 0);
                break;
            case 2:
                event.type = SDL_MOUSEWHEEL;
                event.wheel.y = static_cast<std::int32_t>(pick(7)) - 3;
                event.wheel.preciseY = static_cast<float>(event.wheel.y) * 1.5f;
                event.wheel.direction = pick(2) == 0 ? SDL_MOUSEWHEEL_NORMAL : SDL_MOUSEWHEEL_FLIPPED;
                break;
            case 3:
                event.type = SDL_MOUSEMOTION;
                event.motion.xrel = pick(2) == 0 ? std::numeric_limits<std::int32_t>::max()
                                                 : std::numeric_limits<std::int32_t>::min();
                event.motion.yrel = static_cast<std::int32_t>(pick(200001)) - 100000;
                break;
            case 4:
                event.type = SDL_WINDOWEVENT;
                event.window.event = pick(2) == 0 ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_FOCUS_GAINED;
                break;
            default:
                event = key_event(SDLK_RETURN, true);
                break;
        }
        return event;
    }

    std::mt19937 random_;
};

// Two thousand frames of random input, on foot in the opening room and on
// the world map, end only with a result or with one of the game's errors.
TEST_F(RunSession, RandomInputEndsWithAResultOrAGameError) {
    constexpr std::int32_t frames = 2000;
    const ResumeRecord starts[] = {saved_at(1, 0, 0, 0, 1), saved_at(4, 2, 0, 2, 10)};
    for (std::uint32_t seed = 1; seed <= 2; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        RandomInput input(seed);
        std::vector<SDL_Event> pending;
        std::int32_t frame = 0;
        harness->services.poll = [&](SDL_Event& event) {
            if (pending.empty()) {
                // One frame's events, then none; a sixtieth of a second a frame.
                if (frame >= frames) {
                    event = test_support::quit_event();
                    return true;
                }
                ++frame;
                harness->loop->advance_ms(16);
                pending = input.frame();
                std::reverse(pending.begin(), pending.end());
                pending.insert(pending.begin(), SDL_Event{});  // the frame's end marker
            }
            const SDL_Event next = pending.back();
            pending.pop_back();
            if (next.type == 0) return false;
            event = next;
            return true;
        };
        try {
            const std::int32_t result = harness->run(starts[seed % 2]);
            EXPECT_TRUE(result == session_quit || result == session_to_title) << result;
        } catch (const std::runtime_error& error) {
            ADD_FAILURE() << "after " << frame << " frames: " << error.what();
        }
    }
}

// The fort's courtyard, room 18175, for a game saved there: a dungeon room
// whose container's last member is the map's encounter block, encounter
// 768 + 5 the battle game data's units 1 and 2.
std::map<std::int64_t, Bytes> courtyard_room() {
    test_support::RoomEncounterBlock block;
    block.encounters.resize(774, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    block.encounters[773] = {1, 0xFFFF, 2, 0xFFFF, 0xFFFF};
    test_support::SyntheticRoom courtyard;
    courtyard.map_entry = 18175;
    courtyard.map.markers = {{1, 0, 0, 0, 0}};
    courtyard.members = test_support::field_room_members(
        test_support::minimap_asset(76, 1), test_support::NpcMember{}.bytes(), 2, {Bytes(4, 0), Bytes(4, 0)});
    courtyard.members.back() = block.bytes();
    return courtyard.entries();
}

// A game saved in the courtyard at stage 24 with all five points taken
// hears messages 259 and 260 of file 25507 again and is back in the
// courtyard battle before its first frame of play: the step's stage, the
// battle's message queued before its request, the battle on its arena as
// the event file names it.
TEST_F(PlayedSessions, TheCourtyardResumesItsBattle) {
    const std::map<std::int64_t, Bytes> room = courtyard_room();
    for (const std::uint32_t entry : {18175u, 18176u}) mod_entry(entry, room.at(entry));
    const test_support::StoryFileBuilder story = scene_test::courtyard_event_files();
    for (const std::uint32_t entry : {17143u, 17282u})
        mod_entry(entry, story.file(static_cast<std::int32_t>(entry)));
    mod_entry(25469, scene_test::courtyard_battle_texts());
    mod_entry(14, test_support::battle_glbdata().bytes());
    test_support::MessageTableWriter table;
    for (const std::uint16_t id : {259, 260}) {
        table.messages.push_back(
            {id, test_support::CodedText().text("Vell").header().text("Line " + std::to_string(id)).end()});
    }
    mod_entry(25507, test_support::event_container({table.bytes()}));
    // A confirm every other poll for the replayed talk; once the step has
    // moved the stage on, Escape, which play takes before its first frame.
    // A session that goes on past that has its window closed.
    bool between = false;
    std::int32_t polls = 0;
    harness->services.poll = [&](SDL_Event& event) {
        if (++polls > 400) {
            event = test_support::quit_event();
            return true;
        }
        if (live != nullptr && live->events.progress.stage != 24) {
            event = key_event(SDLK_ESCAPE);
            return true;
        }
        between = !between;
        if (!between) return false;
        event = key_event(SDLK_RETURN);
        return true;
    };

    ResumeRecord record = saved_at(18175, 1, 0, 1, 24);
    record.progress.stage24_points = 31;
    const PlayedSession played = play(record);
    EXPECT_EQ(played.result, session_to_title);
    EXPECT_EQ(live->dialogue.staging.file, 25507);
    EXPECT_EQ(live->dialogue.staging.first, 259);
    EXPECT_EQ(live->dialogue.staging.last, 260);
    EXPECT_EQ(live->events.progress.stage, 25);
    EXPECT_TRUE(live->values.courtyard_battle);
    EXPECT_EQ(live->last_formation, (std::array<std::uint32_t, 5>{1, 0xFFFF, 2, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(live->battle_setup.mode, 7);
    ASSERT_EQ(live->events.queue.size(), 2u);
    EXPECT_EQ(live->events.queue.front().host_battle, &live->battle);
    EXPECT_EQ(live->events.queue.back().battle_scene, &live->battle);
}

}  // namespace
