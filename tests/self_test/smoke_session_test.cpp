#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "menus/camp_menu.hpp"
#include "menus/save_files.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "session/run_session.hpp"
#include "session/session.hpp"
#include "story/event_state.hpp"
#include "support/expect_error.hpp"
#include "support/scoped_env.hpp"
#include "support/session_harness.hpp"
#include "support/smoke_checkpoint.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc_suite.hpp"

namespace {

using test_support::SessionHarness;

// What the new game saves before the load run reads it back, here in the
// test disc's first room, with the camera as the room leaves it.
ResumeRecord smoke_checkpoint() {
    ResumeRecord r = test_support::load_run_checkpoint(1, 1, 1);
    r.camera_pitch = -0.5f;
    r.camera_distance = 30;
    r.camera_follow = 1;
    return r;
}

// The working folder for the life of the guard.
struct SmokeWorkingFolder {
    std::filesystem::path previous = std::filesystem::current_path();
    explicit SmokeWorkingFolder(const std::filesystem::path& folder) {
        std::filesystem::current_path(folder);
    }
    ~SmokeWorkingFolder() { std::filesystem::current_path(previous); }
    SmokeWorkingFolder(const SmokeWorkingFolder&) = delete;
    SmokeWorkingFolder& operator=(const SmokeWorkingFolder&) = delete;
};

bool holds_bmp(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".bmp") return true;
    return false;
}

class SmokeSession : public test_support::OnTestDisc<> {
  protected:
    void SetUp() override { harness = std::make_unique<SessionHarness>(disc_archive()); }

    // A self-test session resumed from `record`, saving to `storage`.
    std::unique_ptr<Session> open(const ResumeRecord& record, const SaveStorage& storage) {
        std::unique_ptr<Session> session =
            open_session(harness->start(record, true, {}, record.name), storage);
        if (!session) throw std::logic_error("the checkpoint does not resume on the test disc");
        return session;
    }

    std::unique_ptr<SessionHarness> harness;
};

TEST_F(SmokeSession, FrameStepsDrawThePassedRecordAndTakeTheirPicture) {
    const test_support::TempDir pictures;
    const test_support::ScopedEnv shots("OSTRANE_SMOKE_SHOTS", "");
    const std::unique_ptr<Session> session = open(smoke_checkpoint(), harness->storage);
    SmokeContext context(*session);
    const std::filesystem::path shot = pictures.path() / "visit17985.bmp";
    context.run.ops.frame_step(shot.string(), smoke_frame_dt, FrameRecord::none);
    EXPECT_GT(std::filesystem::file_size(shot), 54u);
    EXPECT_TRUE(session->frame.pending_screenshot.empty());

    // A frame with the front shows the queue's front page.
    EventRecord page;
    page.message_id = 21;
    session->events.queue.push_back(page);
    context.run.ops.frame_step("", smoke_frame_dt, FrameRecord::front);
    EXPECT_EQ(context.run.ops.read(SmokeValue::message_id, 0), 21);
    EXPECT_EQ(context.run.ops.read(SmokeValue::queue_empty, 0), 0);
}

TEST_F(SmokeSession, KeysReachTheSessionsKeyHandler) {
    const std::unique_ptr<Session> session = open(smoke_checkpoint(), harness->storage);
    SmokeContext context(*session);
    const SmokeOps& ops = context.run.ops;
    ops.press_key(smoke_key::m);
    EXPECT_EQ(ops.read(SmokeValue::menu_state, 0), 1);
    ops.set_menu_cursor(3);
    EXPECT_EQ(camp_menu(*session).top_cursor, 3);
    ops.close_menu();
    EXPECT_EQ(camp_menu(*session).top_cursor, 0);
    ops.press_key(smoke_key::m);
    EXPECT_EQ(ops.read(SmokeValue::menu_state, 0), 0);
    // Escape in the field would end a played session; the script ignores it.
    EXPECT_NO_THROW(ops.press_key(27));
}

// The shared steps and the arena battles reach the session's own.
TEST_F(SmokeSession, StepsAreBoundToTheSharedSteps) {
    const std::unique_ptr<Session> session = open(smoke_checkpoint(), harness->storage);
    SmokeContext context(*session);
    const SmokeOps& ops = context.run.ops;
    EXPECT_TRUE(
        test_support::raises<std::runtime_error>([&] { ops.face_object(9999); }, "Missing dungeon object"));
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { ops.talk_resident(9999, "", 0, ""); },
                                                         "Missing town resident"));
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { ops.take_gate(3999, 4); },
                                                         "Gate transfer failed 3999"));
    EXPECT_TRUE(
        test_support::raises<std::runtime_error>([&] { ops.arena_battles(1534); }, "Missing pirate 1534"));
}

TEST_F(SmokeSession, SaveAndCompareRoundTripsOnTheSessionsStorage) {
    const std::unique_ptr<Session> session = open(smoke_checkpoint(), harness->storage);
    SmokeContext context(*session);
    const SmokeOps& ops = context.run.ops;
    EXPECT_TRUE(ops.save_and_compare());
    EXPECT_TRUE(ops.checkpoint_matches());
    std::string message;
    const std::optional<ResumeRecord> saved = read_checkpoint(harness->storage, message);
    ASSERT_TRUE(saved) << message;
    EXPECT_EQ(saved->name, "Aavrin");

    // The live state moves on; only a new save catches up.
    session->walker.x += 0.5f;
    EXPECT_FALSE(ops.checkpoint_matches());
    EXPECT_TRUE(ops.save_and_compare());
    EXPECT_TRUE(ops.checkpoint_matches());

    // A checkpoint's progress comes back through the import.
    const std::uint16_t stage = session->events.progress.stage;
    session->events.progress.money = 1;
    ops.import_checkpoint();
    EXPECT_EQ(session->events.progress.stage, stage);
    EXPECT_EQ(ops.read(SmokeValue::money, 0), smoke_checkpoint().progress.money);
}

// A room reloaded for a look is what room values read until the session's
// own room changes; a reload into the session replaces the session's room.
TEST_F(SmokeSession, RoomValuesReadAScratchRoomUntilTheSessionMoves) {
    const std::unique_ptr<Session> session = open(smoke_checkpoint(), harness->storage);
    SmokeContext context(*session);
    const SmokeOps& ops = context.run.ops;
    RoomReloadStep look{.room = 17985, .story_passed = true, .into_session = false};
    ops.reload_room(look);
    EXPECT_EQ(ops.read(SmokeValue::room_id, 0), 17985);
    EXPECT_EQ(session->room.room_id, 1u);

    RoomReloadStep move{.room = 17985};
    ops.reload_room(move);
    EXPECT_FALSE(context.scratch_room);
    EXPECT_EQ(session->room.room_id, 17985u);
}

TEST_F(SmokeSession, ValuesAndTheCircleStepUseTheLiveSession) {
    const std::unique_ptr<Session> session = open(smoke_checkpoint(), harness->storage);
    SmokeContext context(*session);
    const SmokeOps& ops = context.run.ops;

    // Progress words are little-endian u16 at any byte offset.
    ProgressBlock& progress = session->events.progress;
    progress.stage = 0x0102;
    progress.leader_hp = 0x0304;
    EXPECT_EQ(ops.read(SmokeValue::progress_word, 0), 0x0102);
    EXPECT_EQ(ops.read(SmokeValue::progress_word, 1), 0x0401);
    EXPECT_EQ(ops.read(SmokeValue::progress_word, 2), 0x0304);
    EXPECT_TRUE(test_support::raises<std::out_of_range>(
        [&] { ops.read(SmokeValue::progress_word, static_cast<std::int32_t>(progress_block_size) - 1); },
        "invalid array<T, N> subscript"));
    EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { ops.read(SmokeValue::items_held, 983); },
                                                        "invalid array<T, N> subscript"));

    // Standing on the circle re-arms the trigger the walker stood in.
    session->room.event_circle.x = 4;
    session->room.event_circle.z = -2;
    session->values.trigger = 3601;
    ops.stand_on_circle();
    EXPECT_EQ(session->walker.x, 4);
    EXPECT_EQ(session->walker.z, -2);
    EXPECT_EQ(ops.read(SmokeValue::current_trigger, 0), 0);
}

// The item cursor goes to an item's place in the camp menu's list, or stays
// where it was when the list lacks the item; past the list it is on nothing.
TEST_F(SmokeSession, TheItemCursorFindsItsItemInTheCampList) {
    const std::unique_ptr<Session> session = open(smoke_checkpoint(), harness->storage);
    SmokeContext context(*session);
    const SmokeOps& ops = context.run.ops;
    context.camp.items = {478, 852, 550};
    EXPECT_EQ(ops.read(SmokeValue::inventory_entries, 0), 3);
    EXPECT_TRUE(ops.item_cursor_on(852));
    EXPECT_EQ(context.camp.item_cursor, 1);
    EXPECT_EQ(ops.read(SmokeValue::item_under_cursor, 0), 852);
    EXPECT_FALSE(ops.item_cursor_on(858));
    EXPECT_EQ(context.camp.item_cursor, 1);
    ops.set_item_cursor(3);
    EXPECT_EQ(ops.read(SmokeValue::item_under_cursor, 0), -1);
}

TEST_F(SmokeSession, ARefusedWriteFailsTheRoundTrip) {
    const test_support::TempDir folder;
    const SaveStorage nowhere(folder.path() / "missing" / "checkpoint.sav");
    const std::unique_ptr<Session> session = open(smoke_checkpoint(), nowhere);
    SmokeContext context(*session);
    EXPECT_FALSE(context.run.ops.save_and_compare());
    EXPECT_FALSE(context.run.ops.checkpoint_matches());
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { context.run.ops.import_checkpoint(); },
        "No checkpoint to import: No checkpoint yet. Press F5 in Khoros 01 to save."));
}

TEST_F(SmokeSession, TheLoadRunResumesTheCheckpointAndReturnsToTheTitle) {
    EXPECT_EQ(harness->run(smoke_checkpoint(), true, {}, "Aavrin"), session_to_title);
    EXPECT_TRUE(harness->output.ends_with("\nResumed Aavrin at 1, 1\n")) << harness->output;
}

// A checkpoint of another game fails before anything else is looked at.
TEST_F(SmokeSession, TheLoadRunRefusesAnotherGamesCheckpoint) {
    struct Case {
        const char* what;
        void (*change)(ResumeRecord&);
    };
    const Case cases[] = {
        {"another name", [](ResumeRecord& r) { r.name = "Tavrin"; }},
        {"another stage", [](ResumeRecord& r) { r.progress.stage = 10; }},
        {"a chest left shut", [](ResumeRecord& r) { r.inventory.flags = {}; }},
    };
    for (const Case& c : cases) {
        ResumeRecord record = smoke_checkpoint();
        c.change(record);
        EXPECT_TRUE(test_support::raises<std::runtime_error>(
            [&] { harness->run(record, true, {}, record.name); }, "Resume lost player state"))
            << c.what;
        EXPECT_EQ(harness->output.find("Resumed "), std::string::npos) << c.what;
    }
}

// The test disc's opening sends the new game to room 1, not to the opening
// room the script checks: the opening's rows stop there.
TEST_F(SmokeSession, TheNewGameStopsAtTheOpeningsDestination) {
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { harness->run(std::nullopt, true, {}, "Aavrin"); }, "Incorrect opening event destination"));
    EXPECT_NE(harness->output.find("\nREF camp 200 "), std::string::npos) << harness->output;
}

TEST_F(SmokeSession, WithoutShotsNoPictureAndTheSameOutput) {
    std::string outputs[2];
    for (const bool shots : {false, true}) {
        const test_support::TempDir folder;
        const SmokeWorkingFolder working(folder.path());
        const test_support::ScopedEnv env("OSTRANE_SMOKE_SHOTS", shots ? "" : nullptr);
        EXPECT_EQ(harness->run(smoke_checkpoint(), true, {}, "Aavrin"), session_to_title);
        outputs[shots] = harness->output;
        EXPECT_FALSE(holds_bmp(folder.path())) << shots;
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

}  // namespace
