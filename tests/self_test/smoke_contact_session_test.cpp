/*
 * Tests that the self-test's contact and first-area rows pass or fail with their own texts when
 * played through a SmokeContext. Each run uses a session resumed from the test disc's first-room
 * checkpoint. The fixture builds the harness, the session and the context in that order and
 * collects every line the run writes. A test arranges the session's event state, plays a named
 * row, and compares the text the row raised or the lines it wrote. The checkpoint tests also read
 * back what the session saved.
 */
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "menus/save_files.hpp"
#include "self_test/contact_sequence.hpp"
#include "self_test/self_test.hpp"
#include "self_test/smoke_context.hpp"
#include "session/run_session.hpp"
#include "session/session.hpp"
#include "story/event_state.hpp"
#include "support/expect_error.hpp"
#include "support/session_harness.hpp"
#include "support/smoke_checkpoint.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc_suite.hpp"
#include "world/resume_record.hpp"

namespace {

using test_support::SessionHarness;

// A page of the story queue: `id` said by `speaker`, a battle page when
// `battle` is set.
EventRecord contact_page(std::int32_t id, const std::string& speaker, bool battle = false) {
    EventRecord page;
    page.message_id = id;
    page.text = speaker;
    page.is_battle = battle;
    return page;
}

class SmokeContact : public test_support::OnTestDisc<> {
  protected:
    void SetUp() override { reopen(); }

    // A fresh self-test session resumed in the test disc's first room, with
    // nothing queued, saving to `storage` (the harness's when null); whatever
    // was open before goes first.
    void reopen(const SaveStorage* storage = nullptr) {
        // Torn down in reverse of creation: the context is made from `*session`, and the session
        // from the harness's start.
        context.reset();
        session.reset();
        harness.reset();
        lines.clear();
        harness = std::make_unique<SessionHarness>(disc_archive());
        // The camera as the room leaves it, so that a checkpoint of the
        // session reads back as it is.
        ResumeRecord record = test_support::load_run_checkpoint(1, 1, 1);
        record.camera_pitch = -0.5f;
        record.camera_distance = 30;
        record.camera_follow = 1;
        // The session saves to the given storage, or to the harness's own when none is given; a
        // null session fails set-up with a logic_error rather than failing later in a row.
        session = open_session(harness->start(record, true, {}, record.name),
                               storage != nullptr ? *storage : harness->storage);
        if (!session) throw std::logic_error("the checkpoint does not resume on the test disc");
        // Emptied so each case queues exactly the pages it tests, such as one Soldier page for
        // contact C1.
        session->events.queue.clear();
        context = std::make_unique<SmokeContext>(*session);
        // Each written line lands in `lines`, which reopen clears, so a test sees only its own
        // output.
        context->run.ops.write_line = [this](std::string_view line) { lines.emplace_back(line); };
    }

    // Plays the named row; the text it raised, or empty.
    std::string play(std::string_view row) {
        // Only runtime_error is turned into a text; a logic_error escapes and fails the test
        // outright instead of being compared.
        try {
            run_smoke_procedure(*context, row);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    }

    std::unique_ptr<SessionHarness> harness;
    std::unique_ptr<Session> session;
    std::unique_ptr<SmokeContext> context;
    std::vector<std::string> lines;
};

// Each case starts from a fresh session, arranges its state and expects the row's raised text; an
// empty expectation means the row must pass.
TEST_F(SmokeContact, RowsFailWithTheirTexts) {
    struct Case {
        const char* what;
        const char* row;
        std::function<void(Session&)> arrange;
        std::string error;  // empty: passes
    };
    // The battle request as a script would set it: team 898, arena 42 and enemy 166 in the middle
    // of five slots, with 0xFFFF in the other four.
    const auto tutorial_request = [](Session& s) {
        s.events.script_battle = 898;
        s.events.script_arena = 42;
        s.events.enemy_ids = {0xFFFF, 0xFFFF, 166, 0xFFFF, 0xFFFF};
    };
    // Leader part 19 with its stats and slot kind 3 on label 1; the cases below change one field
    // each, slot kind 4 or defence 114 instead of 115, and C8 must reject either.
    const auto variant_19 = [](Session& s) {
        s.events.battle.setup.leader_part = 19;
        s.events.battle.setup.leader_summary = {800, 150, 150, 115, 210};
        s.events.battle.setup.labels[1].slot_kind = 3;
    };
    const std::vector<Case> cases{
        {"no page before the battle", "contact C1", [](Session&) {}, "Incorrect pre-battle dialogue"},
        {"the soldier's page said by Drusk", "contact C1",
         [](Session& s) { s.events.queue.push_back(contact_page(24, "Drusk:")); },
         "Incorrect pre-battle dialogue"},
        {"the battle begun before the talk", "contact C1",
         [&](Session& s) {
             s.events.queue.push_back(contact_page(24, "Soldier:"));
             // The request is arranged together with the right page, so C1 sees the battle already
             // asked for and still fails.
             tutorial_request(s);
         },
         "Incorrect pre-battle dialogue"},
        {"the tutorial battle asked for", "contact C2", tutorial_request, ""},
        {"no battle asked for", "contact C2", [](Session&) {}, "Incorrect battle request"},
        {"another terrain", "contact C2",
         [&](Session& s) {
             tutorial_request(s);
             // Only the arena differs from the tutorial request, 41 instead of 42, and that alone
             // makes C2 fail.
             s.events.script_arena = 41;
         },
         "Incorrect battle request"},
        {"no battle page", "contact C5", [](Session&) {}, "Missing scriptbt page"},
        {"Drusk's page outside the battle", "contact C5",
         [](Session& s) { s.events.queue.push_back(contact_page(27, "Drusk:")); },
         "Unexpected scriptbt speaker or message"},
        {"the pages out of order", "contact C5",
         [](Session& s) { s.events.queue.push_back(contact_page(28, "Aavrin:", true)); },
         "Unexpected scriptbt speaker or message"},
        {"nothing left queued", "contact C7", [](Session&) {}, "No command menu"},
        {"a page without a battle to command", "contact C7",
         [](Session& s) { s.events.queue.push_back(contact_page(30, "Aavrin:", true)); }, "No command menu"},
        {"the stronger mount", "contact C8", variant_19, ""},
        {"the stronger mount on the wrong mount", "contact C8",
         [&](Session& s) {
             variant_19(s);
             s.events.battle.setup.labels[1].slot_kind = 4;
         },
         "Incorrect Torvin stats or mount"},
        {"the stronger mount, weaker", "contact C8",
         [&](Session& s) {
             variant_19(s);
             s.events.battle.setup.leader_summary.defence = 114;
         },
         "Incorrect Torvin stats or mount"},
        {"the usual mount, whatever its stats", "contact C8", [](Session&) {}, ""},
        {"another opponent", "contact C9",
         [](Session& s) {
             s.events.battle.setup.labels[0].item = 609;
             s.events.battle.setup.labels[1].item = 573;
             s.events.battle.setup.foe_name = "Krell II";
         },
         "Incorrect starter list or opponent"},
        {"the turn not played out", "contact C17", [](Session&) {}, "End of first turn"},
        {"the battle not won", "contact C23", [](Session&) {}, "Missing victory"},
        {"no departure underfoot", "first areas A6", [](Session&) {}, "Departure event failed"},
        {"the departure's pages read, but still in Khoros", "first areas A7",
         [](Session& s) {
             // Both departure pages are queued but the session never leaves Khoros, so A7 fails on
             // the transfer and not on the pages.
             s.events.queue.push_back(contact_page(50, "Drusk:"));
             s.events.queue.push_back(contact_page(51, "Drusk:"));
         },
         "Unexpected external transfer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reopen();
        c.arrange(*session);
        // SCOPED_TRACE above names the case that fails.
        EXPECT_EQ(play(c.row), c.error);
    }
}

TEST_F(SmokeContact, TheRequestKeepsItsEnemiesForTheClosingPhases) {
    session->events.script_battle = 898;
    session->events.script_arena = 42;
    session->events.enemy_ids = {0xFFFF, 0xFFFF, 166, 0xFFFF, 0xFFFF};
    // C2 keeps the requested enemies in the context, and C3 writes them after next action 723 and
    // arena 42, with each 0xFFFF shown as 65535.
    session->events.next_action = 723;
    ASSERT_EQ(play("contact C2"), "");
    EXPECT_EQ(context->scripted_enemy_ids, session->events.enemy_ids);
    ASSERT_EQ(play("contact C3"), "");
    EXPECT_EQ(lines, (std::vector<std::string>{"REF battle 723 42 65535 65535 166 65535 65535"}));
}

TEST_F(SmokeContact, TheReturnEndsWithNothingLeftToRun) {
    // The walker stands on no trigger: the queue stays empty and no scene runs.
    session->events.queue.push_back(contact_page(3978, "Drusk:"));
    ASSERT_EQ(play("contact C26"), "");
    EXPECT_TRUE(session->events.queue.empty());
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Contact 0x656 -> map 0x2D3 -> messages 24/25/26 -> team 898, terrain 42, enemy 166"}));
}

TEST_F(SmokeContact, TheWorldArrivalIsSavedAndCompared) {
    // The arrival checkpoint must read back from storage equal to a fresh record of the context.
    smoke_world_checkpoint(*context);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("World arrival 1 ", 0), 0u) << lines[0];
    std::string why;
    const std::optional<ResumeRecord> saved = read_checkpoint(harness->storage, why);
    ASSERT_TRUE(saved) << why;
    EXPECT_FALSE(resume_differs(saved, fresh_record(*context)));

    // A checkpoint that cannot be written fails the arrival.
    const test_support::TempDir folder;
    // The "missing" folder is not created by anything in this test, so the checkpoint write fails.
    const SaveStorage nowhere(folder.path() / "missing" / "checkpoint.sav");
    reopen(&nowhere);
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { smoke_world_checkpoint(*context); },
                                                         "World checkpoint failed"));
    // Released here, so the session that saves to `nowhere` is gone before `nowhere` and its
    // folder are destroyed.
    context.reset();
    session.reset();
}

TEST_F(SmokeContact, TheGridAuditLoadsItsSampleOfTheWorldMap) {
    smoke_world_grid_audit(*context);
    // The audit writes one line with its count: 112 for the test disc's sample of the world map.
    EXPECT_EQ(lines, (std::vector<std::string>{"World grid 112"}));
}

}  // namespace
