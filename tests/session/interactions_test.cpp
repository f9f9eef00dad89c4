/*
 * Checks what handle_interaction does with the actor the walker faces: a save point, chests of
 * items or credits, a town's trader, the courtyard keeper and the story's own talks. Each test
 * calls stand_before, which opens a FollowSuite session in a marker room whose only placement is
 * the actor, with the receipt messages loaded and an empty inventory. The test then calls
 * handle_interaction on the room's copy of that actor. Results are read from the session's
 * message, flags, money, inventory and sounds, or from the rig's log of player calls, steered
 * through `answers` and `quit_at_call`.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "field/field_scene.hpp"
#include "follow_rig.hpp"
#include "menus/camp_menu.hpp"
#include "session/interactions.hpp"
#include "session/session.hpp"
#include "support/event_data_writer.hpp"
#include "support/expect_error.hpp"
#include "support/message_writer.hpp"
#include "support/sound_log.hpp"

namespace {

using Lines = std::vector<std::string>;
using test_support::CodedText;

// Shared by the receipt table and item_chest, so an item chest's message always names an entry the
// table holds.
constexpr std::uint32_t found_message = 4700;

// The item messages the receipts come from: money, a found item, and the
// item that does not fit.
std::vector<std::uint8_t> receipt_messages() {
    // Substitution 13 takes the item's name and 17 the count or amount, as the expected lines
    // show: "Found Gear x2" from name "Gear" and count 2, "Got 100 credits" from 100.
    const test_support::MessageTableWriter table{
        .messages = {
            {4724, CodedText().text("Got ").substitute(17).text(" credits").end()},
            {found_message, CodedText().text("Found ").substitute(13).text(" x").substitute(17).end()},
            {4726, CodedText().text("No room for ").substitute(13).end()}}};
    // The table is wrapped in an event container, the form the session's item_messages is read in.
    return test_support::event_container({table.bytes()});
}

// A chest, save point or person standing at (50, 0, 60), facing the walker
// at the room's arrival point (50, 0, 50).
field::InteractionPoint actor(std::uint32_t id) {
    // The walker arrives at (50, 0, 50), so the interaction point (50, 0, 57) is 7 units away,
    // inside the radius of 10, and the actor itself is 10 units ahead along +z.
    field::InteractionPoint p;
    p.id = id;
    p.position = {50, 0, 60};
    p.interaction_point = {50, 0, 57};
    p.interaction_radius = 10;
    p.radius = 2;
    return p;
}

class Interaction : public follow_test::FollowSuite {
  protected:
    test_support::SoundLog sounds{16};

    // The session in `room` at `stage` with `point` as the room's only actor;
    // returns the actor as the room holds it.
    const field::InteractionPoint& stand_before(std::uint32_t room, std::uint16_t stage,
                                                const field::InteractionPoint& point) {
        // Only the actor is added; the marker room gives the floor and the arrival point the actor
        // is placed against.
        field::Room r = follow_test::marker_room(room);
        r.placements.push_back(point);
        Session& session = open(r, stage);
        session.events.item_messages = receipt_messages();
        // A default inventory block starts every case with no items held and no flags set, so the
        // chest cases control both.
        session.frame.inventory = InventoryBlock{};
        // Drops the sounds made while opening, so a test's sounds.take() returns only what the
        // interaction played.
        sounds.take();
        // The reference points into the open session's room, and each later stand_before replaces
        // that session; it must be used before the next open.
        return session.room.placements.front();
    }

    // Valid only after stand_before or open has set `current`.
    Session& session() { return *current; }
};

TEST_F(Interaction, ASavePointAsksFirst) {
    const field::InteractionPoint& point = stand_before(18001, 40, actor(5));
    handle_interaction(session(), point);

    ASSERT_TRUE(session().message.has_value());
    EXPECT_EQ(session().message->text, "Save Point");
    EXPECT_EQ(session().message->pages, (Lines{"Save your game?", "Confirm to save. Cancel to go back."}));
    EXPECT_TRUE(session().save_point_prompt);
    EXPECT_EQ(sounds.take(), std::vector<std::int32_t>{260});
}

// `before` runs after the test sets money to 1000, so a case can override that amount.
struct ChestCase {
    const char* name;
    field::InteractionPoint chest;
    std::function<void(Session&)> before;
    std::string speaker;
    Lines lines;
    bool opened;  // its flag set and the opening shown, with its sound
    std::int32_t money;
    std::uint8_t count;  // of the chest's item afterwards
};

// The chest's id, 2100, is also the flag it sets when opened; a `key` of 0 means no key is needed,
// while any other id must be held for the chest to open.
field::InteractionPoint item_chest(std::uint32_t item, std::uint32_t count, std::uint32_t key = 0) {
    field::InteractionPoint p = actor(2100);
    p.item = item;
    p.item_count = count;
    p.message = found_message;
    p.name = "Gear";
    p.item_extra = key;
    return p;
}

// Credits are carried in item_count with no item set, and message 4724 reports the amount.
field::InteractionPoint money_chest(std::uint32_t amount) {
    field::InteractionPoint p = actor(2100);
    p.item_count = amount;
    p.message = 4724;
    return p;
}

const std::vector<ChestCase>& chest_cases() {
    // Worked numbers: 97 held plus 2 found gives 99; 98 plus 2 would pass 99, so nothing is taken
    // and the count stays 98; 999,950 credits plus 100 stops at 999,999, so only 49 are given; at
    // 999,999 the chest stays shut.
    static const std::vector<ChestCase> cases = {
        {"an item", item_chest(300, 2), {}, "", {"Found Gear x2"}, true, 1000, 2},
        {"an item on top of those held",
         item_chest(300, 2),
         [](Session& s) { s.frame.inventory.counts[300] = 97; },
         "",
         {"Found Gear x2"},
         true,
         1000,
         99},
        {"an item that no longer fits",
         item_chest(300, 2),
         [](Session& s) { s.frame.inventory.counts[300] = 98; },
         "",
         {"No room for Gear"},
         false,
         1000,
         98},
        {"opened before",
         item_chest(300, 2),
         [](Session& s) { set_flag(s.frame.inventory, 2100); },
         "Treasure Chest",
         {"The chest is empty."},
         false,
         1000,
         0},
        {"locked", item_chest(300, 2, 870), {}, "Treasure Chest", {"The chest is locked."}, false, 1000, 0},
        {"unlocked by its key",
         item_chest(300, 2, 870),
         [](Session& s) { s.frame.inventory.counts[870] = 1; },
         "",
         {"Found Gear x2"},
         true,
         1000,
         2},
        {"credits", money_chest(100), {}, "", {"Got 100 credits"}, true, 1100, 0},
        {"credits up to the limit",
         money_chest(100),
         [](Session& s) { s.events.progress.money = 999'950; },
         "",
         {"Got 49 credits"},
         true,
         999'999,
         0},
        {"credits at the limit",
         money_chest(100),
         [](Session& s) { s.events.progress.money = 999'999; },
         "Treasure Chest",
         {"Credit limit reached."},
         false,
         999'999,
         0},
    };
    return cases;
}

TEST_F(Interaction, Chests) {
    // Each case reopens the session, so no flag, money or count carries from one case to the next.
    for (const ChestCase& c : chest_cases()) {
        SCOPED_TRACE(c.name);
        const field::InteractionPoint& point = stand_before(18001, 40, c.chest);
        session().events.progress.money = 1000;
        if (c.before) c.before(session());
        // The inventory is copied before the interaction so that "opened before", whose flag was
        // already set, expects the flag to stay set without an opening.
        const InventoryBlock before = session().frame.inventory;

        handle_interaction(session(), point);

        ASSERT_TRUE(session().message.has_value());
        EXPECT_EQ(session().message->text, c.speaker);
        EXPECT_EQ(session().message->pages, c.lines);
        EXPECT_FALSE(session().save_point_prompt);
        EXPECT_EQ(has_flag(session().frame.inventory, 2100), c.opened || has_flag(before, 2100));
        // An opening records the chest's id as the object animation and plays sound 266; a refused
        // chest does neither.
        EXPECT_EQ(session().frame.object_anim_id, c.opened ? 2100 : 0);
        EXPECT_EQ(sounds.take(), c.opened ? std::vector<std::int32_t>{266} : std::vector<std::int32_t>{});
        EXPECT_EQ(session().events.progress.money, c.money);
        EXPECT_EQ(session().frame.inventory.counts[300], c.count);
    }
}

TEST_F(Interaction, AnOpenedChestsItemIsListedInTheCampMenu) {
    // A single item is taken so the camp menu's list can only hold 300 if the chest added it.
    const field::InteractionPoint& point = stand_before(18001, 40, item_chest(300, 1));
    handle_interaction(session(), point);
    const std::vector<std::uint32_t>& items = camp_menu(session()).items;
    EXPECT_NE(std::find(items.begin(), items.end(), 300u), items.end());
}

TEST_F(Interaction, AKeyItemPastTheItemCountIsOutOfRange) {
    // With key 983 the lookup of the key's count goes past the item count and raises
    // std::out_of_range with exactly that message.
    const field::InteractionPoint& point = stand_before(18001, 40, item_chest(300, 2, 983));
    EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { handle_interaction(session(), point); },
                                                        "invalid array<T, N> subscript"));
}

TEST_F(Interaction, ATownsPeopleKeepShop) {
    // The real town room is loaded from the test disc only to borrow its first placement; the
    // session is then opened on a marker room holding just that keeper, at stage 10.
    const field::Room town = field::load_room(disc_archive(), {}, {17529, 1}, false, 0, 0, 0, false);
    field::InteractionPoint keeper = town.placements.at(0);
    const field::InteractionPoint& point = stand_before(17529, 10, keeper);
    handle_interaction(session(), point);

    ASSERT_TRUE(session().message.has_value());
    EXPECT_EQ(session().message->text, "Trader");
    EXPECT_EQ(session().message->pages, Lines{"Welcome, Tavrin."});
    EXPECT_FALSE(session().save_point_prompt);
}

// The courtyard's keeper greets with the story's words at stage 20 only,
// and keeps his inn for after the greeting.
TEST_F(Interaction, TheCourtyardKeepersGreeting) {
    struct Case {
        std::uint16_t stage;
        std::string greeting;
    };
    for (const Case& c : {Case{20, "The story's greeting"}, Case{19, "His own greeting"}}) {
        SCOPED_TRACE(c.stage);
        field::InteractionPoint keeper = actor(12);
        // Message 300 is the keeper's own greeting in 25725, the talk file used for rooms from
        // 17939 on.
        keeper.message = 300;
        const field::InteractionPoint& point = stand_before(17939, c.stage, keeper);
        // Points the session at the story archive, where the suite wrote both greeting files.
        session().archive = story_archive();
        handle_interaction(session(), point);

        ASSERT_TRUE(session().message.has_value());
        EXPECT_EQ(session().message->pages, Lines{c.greeting});
        // At both stages the inn is kept until the greeting is done.
        EXPECT_TRUE(session().shop.inn_after_greeting);
    }
}

// The story's own talks: each case's room, actor, stage and answers, and
// what they lead to.
struct TalkCase {
    const char* name;
    std::uint32_t room;
    std::uint32_t id;
    std::uint16_t stage;
    std::function<void(Session&)> before;
    std::vector<std::int32_t> answers;
    // The player call number, counted from 1, that closes the window; 0 never closes it.
    std::int64_t quit_at;
    // The expected player calls, in the rig's "dialogue file first last" form.
    follow_test::Log log;
    std::function<void(Session&)> check;
};

const std::vector<TalkCase>& talk_cases() {
    // `answers` are used one per dialogue in order; a dialogue with none left keeps whatever
    // choice the session already holds.
    static const std::vector<TalkCase> cases = {
        {"the inn's night, declined",
         17611,
         112,
         142,
         [](Session& s) { s.events.vars[32] = 1; },
         {1},
         0,
         {"dialogue 25589 3952 3953"},
         [](Session& s) {
             EXPECT_EQ(s.events.vars[7], 1);
             EXPECT_FALSE(s.message.has_value());
         }},
        {"the inn's night, quit",
         17611,
         112,
         142,
         [](Session& s) { s.events.vars[32] = 1; },
         {0},
         1,
         {"dialogue 25589 3952 3953"},
         [](Session& s) { EXPECT_EQ(s.events.vars[18], 0); }},
        {"the ravine clue",
         17763,
         184,
         125,
         [](Session& s) { s.walker.heading = 2.0f; },
         {0},
         0,
         {"dialogue 25599 1492 1494", "dialogue 25599 1495 1505"},
         [](Session& s) {
             EXPECT_EQ(s.events.vars[22], 1);
             EXPECT_EQ(s.walker.heading, 0.0f);  // facing the child, straight down +z
         }},
        {"the ravine clue, not now",
         17763,
         184,
         125,
         {},
         {1},
         0,
         {"dialogue 25599 1492 1494"},
         [](Session& s) { EXPECT_EQ(s.events.vars[22], 0); }},
        {"a note, first read",
         18651,
         1230,
         60,
         {},
         {},
         0,
         {"dialogue 25470 4756 4756"},
         [](Session& s) { EXPECT_EQ(s.events.progress.story_flag70, 1); }},
        {"a note, read again",
         18651,
         1230,
         60,
         [](Session& s) { s.events.progress.story_flag70 = 1; },
         {},
         0,
         {"dialogue 25470 4758 4758"},
         {}},
        {"a note, quit",
         18651,
         1230,
         60,
         {},
         {},
         1,
         {"dialogue 25470 4756 4756"},
         [](Session& s) { EXPECT_EQ(s.events.progress.story_flag70, 0); }},
        {"the area's flags",
         18643,
         1229,
         60,
         [](Session& s) { s.events.progress.story_flags = 0x10; },
         {},
         0,
         {"dialogue 25470 4756 4756"},
         [](Session& s) {
             // 0x10 with bits 0x02 and 0x04 added gives 0x16, in both the story's progress and the
             // room's copy.
             EXPECT_EQ(s.events.progress.story_flags, 0x16);
             EXPECT_EQ(s.room.story_flags, 0x16u);
         }},
        {"the area's flags, flag 2 set, quit",
         18643,
         1229,
         60,
         [](Session& s) { s.events.progress.story_flags = 0x12; },
         {},
         1,
         {"dialogue 25470 4758 4758"},
         [](Session& s) {
             // With flag 2 already set the second note, 4758, is read, and quitting in it leaves
             // 0x12 unchanged.
             EXPECT_EQ(s.events.progress.story_flags, 0x12);
             EXPECT_EQ(s.room.story_flags, 0x12u);
         }},
        {"the harbour at stage 41, yes",
         17549,
         97,
         41,
         {},
         {0},
         0,
         {"dialogue 25583 420 420", "dialogue 25583 421 424"},
         [](Session& s) { EXPECT_EQ(s.events.progress.stage, 44); }},
        {"the harbour at stage 41, no",
         17549,
         97,
         41,
         {},
         {1},
         0,
         {"dialogue 25583 420 420", "dialogue 25583 425 425"},
         [](Session& s) { EXPECT_EQ(s.events.progress.stage, 41); }},
        {"the harbour at stage 52",
         17549,
         97,
         52,
         [](Session& s) { s.events.progress.money = 1000; },
         {},
         0,
         {"dialogue 25583 516 521"},
         [](Session& s) {
             // 1000 credits become 3000: the talk gives 2000 and marks story_var39.
             EXPECT_EQ(s.events.progress.money, 3000);
             EXPECT_EQ(s.events.progress.story_var39, 1);
         }},
        // Past stage 52 the question is shown; its step belongs to stage 41
        // and does not run.
        {"the harbour at stage 60",
         17549,
         97,
         60,
         {},
         {0},
         0,
         {"dialogue 25583 420 420", "dialogue 25583 421 424"},
         [](Session& s) { EXPECT_EQ(s.events.progress.stage, 60); }},
    };
    return cases;
}

TEST_F(Interaction, StoryTalks) {
    for (const TalkCase& c : talk_cases()) {
        SCOPED_TRACE(c.name);
        // The rig's log, call count and quit point live in the fixture and persist across cases,
        // so each is reset before the case opens.
        log.clear();
        calls = 0;
        quit_at_call = c.quit_at;
        const field::InteractionPoint& point = stand_before(c.room, c.stage, actor(c.id));
        if (c.before) c.before(session());
        // Answers are assigned after `before`, just before the interaction, so only the talk's own
        // dialogues use them.
        answers.assign(c.answers.begin(), c.answers.end());

        handle_interaction(session(), point);

        EXPECT_EQ(log, c.log);
        if (c.check) c.check(session());
    }
}

// The harbour talk turns its actor to the player and shows the room's talk
// variant while it lasts; both are put back afterwards.
TEST_F(Interaction, TheHarbourTalkPutsItsRoomBack) {
    const field::InteractionPoint& point = stand_before(17549, 41, actor(97));
    session().room.variant = 7;
    std::vector<std::string> seen;
    // The recorder is replaced to capture the room as each dialogue sees it; answering 1 takes the
    // branch with two dialogues.
    session().story.play_dialogue = [&](StoryContext&, std::int32_t, std::int32_t, std::int32_t,
                                        BattleScene*) {
        seen.push_back(std::to_string(session().room.variant) + " " +
                       std::to_string(session().room.placements.at(0).yaw));
        session().dialogue.choice_answer = 1;
    };

    handle_interaction(session(), point);

    // The actor at +z from the walker faces -z: a yaw of pi.
    EXPECT_EQ(seen, (std::vector<std::string>{"420 3.141593", "420 3.141593"}));
    EXPECT_EQ(session().room.variant, 7);
    // The actor compares equal to a fresh actor(97), so its yaw was put back as well as the
    // variant.
    EXPECT_EQ(session().room.placements.at(0), actor(97));
}

TEST_F(Interaction, TheInnsNightAcceptedOpensInnRowTwo) {
    const field::InteractionPoint& point = stand_before(17611, 142, actor(112));
    session().events.vars[32] = 1;
    // Answer 0 accepts the night.
    answers = {0};
    // The test disc's executable holds no record for inn row 2.
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { handle_interaction(session(), point); },
                                                         "Invalid inn row"));
    // vars[18] is already 66 and the message is still up when the inn lookup throws.
    EXPECT_EQ(session().events.vars[18], 66);
    EXPECT_TRUE(session().message.has_value());
}

}  // namespace
