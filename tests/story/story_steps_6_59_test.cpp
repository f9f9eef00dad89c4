/*
 * Walks the story event steps from stage 6 to stage 60 on one shared StoryWalk state, checking the
 * stage, vars[6] and vars[22] after each step. The fixture writes the bytes the steps read but do
 * not compare, builds the event files, adds the courtyard map and battle messages, then sets stage
 * 6. Every w.step first runs the mutation sweep over the named check tables and then the real
 * call, so the walk also covers each step's failure paths. Order matters: each step must leave the
 * stage the next one expects. The remaining tests cover guards, battle-queue rules, the stage 22
 * jump and the money and item caps.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "battle/battle_scene.hpp"
#include "story/messages.hpp"
#include "story/story_effects.hpp"
#include "story_walk.hpp"
#include "support/event_data_writer.hpp"
#include "support/message_writer.hpp"
#include "support/room_encounter_writer.hpp"

namespace {

using story_walk::Bytes;
using story_walk::event_error;
using story_walk::StoryWalk;
using story_walk::test_base_hp;
using test_support::CodedText;
using test_support::MessageTableWriter;
using test_support::raises;

// The bytes the steps of stages 6 to 59 read without comparing, as the walk
// sets them.
void set_read_bytes(StoryWalk& w) {
    // Each set names an archive entry, a member, a byte offset and a value. It must run before
    // w.build(), which copies the builder's files. The loop writes message ids 40 to 44 at offsets
    // 201, 207, up to 225; these match walk_battle_messages. Offset 240 gets 9, which the walk
    // expects to show as message 265 ("Court").
    auto& b = w.builder();
    // story_step_16: five battle messages.
    for (int i = 0; i < 5; ++i) b.set(17282, 0, 197 + 6 * i + 4, static_cast<std::uint8_t>(40 + i));
    // courtyard_battle_message: message 256 + 9.
    b.set(17282, 0, 240, 9);
    // stage22_choice: the jump of answer 1, and both replies' message calls.
    b.set(17162, 1, 1553, 52);
    // The same four call bytes go into both replies. The byte after each call (1565 and 1630)
    // holds the value stage22_choice returns: 230 for the first reply and 240 for the second.
    const std::uint8_t call[] = {0x20, 0xC0, 0x13, 0xC0};
    for (int i = 0; i < 4; ++i) {
        b.set(17162, 1, 1561 + i, call[i]);
        b.set(17162, 1, 1626 + i, call[i]);
    }
    b.set(17162, 1, 1565, 230);
    b.set(17162, 1, 1630, 240);
    // story_step_24: encounter 768 + 5 and arena 7.
    b.set(17143, 1, 1147, 5);
    b.set(17143, 1, 1149, 7);
    // story_step_28: money 768 + 0x20.
    b.set(17162, 1, 2254, 0x20);
    // read_event_constant and prison_countdown_ticks.
    b.set(17133, 1, 646, 24);
    // read_event_constant returns the 24 at offset 646, and a 0 there makes it throw. The 45 is
    // the byte behind the prison_countdown_ticks results the walk checks.
    b.set(17167, 2, 611, 45);
}

// The battle messages the walk's battles show.
Bytes walk_battle_messages() {
    // Each message is "m<id>" followed by substitution 0, which story_step_16 fills with the name,
    // giving "m40Aren". The table is wrapped in an event container and becomes
    // state.battle_messages in SetUp.
    MessageTableWriter table;
    for (std::uint16_t id : {40, 41, 42, 43, 44})
        table.messages.push_back({id, CodedText().text("m").text(std::to_string(id)).substitute(0).end()});
    table.messages.push_back({265, CodedText().text("Court").end()});
    return test_support::event_container({table.bytes()});
}

// The courtyard map (archive entry 18176): encounter 773 holds three units.
Bytes courtyard_map() {
    // The vector is sized 774 so that index 773 exists. Every other slot holds only 0xFFFF, and
    // story_step_24 returns the slot unchanged, empty entries included.
    test_support::RoomEncounterBlock block;
    block.encounters.resize(774, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    block.encounters[773] = {31, 32, 33, 0xFFFF, 0xFFFF};
    return test_support::room_map_file(block.bytes());
}

class StorySteps6To59 : public ::testing::Test {
  protected:
    // The order matters. build() runs after set_read_bytes so the files carry those bytes. put
    // runs after build because build only rewrites entries the builder knows. set_stage comes
    // last.
    void SetUp() override {
        // This is a global flag, so TearDown resets it to keep it from leaking into other tests.
        g_launcher_settings.loose_files_enabled = true;
        set_read_bytes(w);
        w.build();
        w.put(18176, courtyard_map());
        w.state().battle_messages = walk_battle_messages();
        w.set_stage(6);
    }
    void TearDown() override { g_launcher_settings.loose_files_enabled = false; }

    // set_stage keeps progress.stage and vars[6] equal, and every step must keep them equal too.
    void expect_stage(std::int32_t stage, std::int32_t v22) {
        EXPECT_EQ(w.state().progress.stage, stage);
        EXPECT_EQ(w.state().vars[6], stage);
        EXPECT_EQ(w.state().vars[22], v22) << "at stage " << stage;
    }

    // story_step_6 reads its file itself, from the mods folder.
    void step_6(StoryWalk& walk) {
        for (std::int32_t entry : {17133, 17174})
            test_support::write_file(walk.mods() / "afs" / fmt_entry(entry), walk.file(entry));
        story_step_6(walk.state(), walk.archive(), walk.mods());
    }
    static std::string fmt_entry(std::int32_t entry) { return std::to_string(entry) + ".bin"; }

    StoryWalk w;
    BattleScene scene;
};

// This is the record a started field battle leaves alone in the queue. The battle-message steps
// require exactly this record and must leave it as the last entry, unchanged.
EventRecord battle_request(BattleScene& scene) {
    EventRecord request;
    request.is_battle = true;
    request.battle_scene = &scene;
    request.message_id = -2;
    return request;
}

TEST_F(StorySteps6To59, WalkFromStage6To60) {
    EventState& s = w.state();
    // Saved so story_step_28's grant of 768 + 0x20 = 800 can be checked exactly.
    const std::int32_t start_money = s.progress.money;

    // Starting from stages 6, 7 and 8 moves to 7, 8 and 10, so stage 9 is skipped. Each start uses
    // its own check table.
    for (std::int32_t target : {7, 8, 10}) {
        w.step({target == 7   ? "story_step_6 from 6"
                : target == 8 ? "story_step_6 from 7"
                              : "story_step_6 from 8"},
               [this](StoryWalk& walk) { step_6(walk); });
        expect_stage(target, 0);
    }
    w.step({"story_step_10"}, [](StoryWalk& k) { story_step_10(k.state(), k.file(17230)); });
    expect_stage(12, 0);
    w.step({"story_step_12 from 12"}, [](StoryWalk& k) { story_step_12(k.state(), k.file(17231)); });
    expect_stage(13, 0);
    w.step({"story_step_12 from 13"}, [](StoryWalk& k) { story_step_12(k.state(), k.file(17162)); });
    expect_stage(15, 0);
    w.step({"story_step_15"}, [](StoryWalk& k) { story_step_15(k.state(), k.file(17135)); });
    expect_stage(16, 0);

    // The scene has started the field battle: its request is the queue.
    scene.setup.leader.hp = 77;
    // The leader's HP of 77 and the two presentation slots show what the messages copy. HP and
    // slot 3 are copied; slot 10 is left at 0.
    s.queue.push_back(battle_request(scene));
    s.presentation[3] = 5;
    s.presentation[10] = 6;
    w.step({"story_step_16"},
           [this](StoryWalk& k) { story_step_16(k.state(), k.file(17233), scene, "Aren"); });
    expect_stage(17, 0);
    // The five messages go in before the original request, which stays last and unchanged.
    ASSERT_EQ(s.queue.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        const EventRecord& m = s.queue[i];
        EXPECT_EQ(m.message_id, 40 + i);
        EXPECT_EQ(m.pages, std::vector<std::string>{fmt::format("m{}Aren", 40 + i)});
        EXPECT_TRUE(m.is_battle);
        EXPECT_EQ(m.leader_status.hp, 77);
        EXPECT_EQ(m.host_battle, &scene);
        // Messages point at the scene through host_battle and leave battle_scene null, so they are
        // not themselves battle requests.
        EXPECT_EQ(m.battle_scene, nullptr);
        EXPECT_EQ(m.value, 0);
        EXPECT_EQ(m.presentation[3], 5);
        EXPECT_EQ(m.presentation[10], 0);
    }
    EXPECT_EQ(s.queue.back(), battle_request(scene));
    s.queue.clear();

    w.step({"story_step_17"}, [](StoryWalk& k) { story_step_17(k.state()); });
    expect_stage(18, 0);
    w.step({"story_step_18"}, [](StoryWalk& k) { story_step_18(k.state(), k.file(17214)); });
    // story_step_18 stays at stage 18 but sets vars[22] to 3 and next_action to 736, which is the
    // state the first cinema call needs.
    expect_stage(18, 3);
    EXPECT_EQ(s.next_action, 736);

    std::int32_t result = 0;
    w.step({"stage18_cinema first"},
           [&](StoryWalk& k) { result = stage18_cinema(k.state(), k.file(17234), k.file(17235)); });
    // The first cinema call returns 17 and advances vars[22] to 4 and next_action to 737. The
    // second returns 18 and changes neither. stage18_cards then returns 193 and sets vars[22] to 5
    // and next_action to 228.
    EXPECT_EQ(result, 17);
    expect_stage(18, 4);
    EXPECT_EQ(s.next_action, 737);
    w.step({"stage18_cinema second"},
           [&](StoryWalk& k) { result = stage18_cinema(k.state(), k.file(17234), k.file(17235)); });
    EXPECT_EQ(result, 18);
    expect_stage(18, 4);
    w.step({"stage18_cards"}, [&](StoryWalk& k) { result = stage18_cards(k.state(), k.file(17235)); });
    EXPECT_EQ(result, 193);
    expect_stage(18, 5);
    EXPECT_EQ(s.next_action, 228);
    w.step({"story_step_18_to_20"}, [](StoryWalk& k) { story_step_18_to_20(k.state(), k.file(17174)); });
    expect_stage(20, 0);
    w.step({"story_step_20"},
           [&](StoryWalk& k) { result = story_step_20(k.state(), k.file(17174), k.file(17236)); });
    EXPECT_EQ(result, 19);
    expect_stage(20, 1);
    EXPECT_EQ(s.next_action, 229);
    w.step({"story_step_20_to_22"}, [](StoryWalk& k) { story_step_20_to_22(k.state(), k.file(17174)); });
    expect_stage(22, 0);
    // Answer 1 with a jump of 52 returns 240, the byte after the second reply's call. The answer
    // is recorded in vars[7].
    w.step({"stage22_choice"}, [&](StoryWalk& k) { result = stage22_choice(k.state(), k.file(17162), 1); });
    EXPECT_EQ(result, 240);
    EXPECT_EQ(s.vars[7], 1);
    expect_stage(22, 0);
    w.step({"story_step_12 from 22"}, [](StoryWalk& k) { story_step_12(k.state(), k.file(17162)); });
    expect_stage(23, 0);
    w.step({"story_step_23"}, [](StoryWalk& k) { story_step_23(k.state(), k.file(17143)); });
    expect_stage(24, 0);

    // The five search points in any order; each variable follows its bit.
    const int point_vars[] = {36, 50, 37, 33, 40};
    int found = 0;
    for (std::int32_t trigger : {1441, 1439, 1443, 1440, 1442}) {
        const std::string table = fmt::format("mark_stage24_point {}", trigger);
        w.step({table}, [trigger](StoryWalk& k) { mark_stage24_point(k.state(), k.file(17143), trigger); });
        ++found;
        EXPECT_EQ(s.vars[point_vars[trigger - 1439]], 1);
        EXPECT_EQ(s.vars[24], found);
        // vars[24] counts the points found. vars[22] becomes 5 only on the fifth, and 31 marks all
        // five as found.
        expect_stage(24, found == 5 ? 5 : 0);
    }
    EXPECT_EQ(s.progress.stage24_points, 31);

    // Cinema 20 sets vars[22] to 3 and next_action to 347, and cinema 21 then sets vars[22] to 5.
    w.step({"stage24_cinema 20"},
           [&](StoryWalk& k) { result = stage24_cinema(k.state(), k.file(17237), 20); });
    EXPECT_EQ(result, 20);
    expect_stage(24, 3);
    EXPECT_EQ(s.next_action, 347);
    w.step({"stage24_cinema 21"},
           [&](StoryWalk& k) { result = stage24_cinema(k.state(), k.file(17238), 21); });
    EXPECT_EQ(result, 21);
    expect_stage(24, 5);

    StoryBattle courtyard;
    w.step({"story_step_24"},
           [&](StoryWalk& k) { courtyard = story_step_24(k.state(), k.file(17143), k.file(18176)); });
    // The enemies are encounter 773 of the courtyard map, unused slots included.
    EXPECT_EQ(courtyard.enemies, (EncounterIds{31, 32, 33, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(courtyard.arena, 7);
    expect_stage(25, 0);

    // courtyard_battle_message also needs the lone battle request. It puts message 265 in front of
    // it.
    s.queue.push_back(battle_request(scene));
    w.step({"courtyard_battle_message"},
           [this](StoryWalk& k) { courtyard_battle_message(k.state(), scene, "Aren"); });
    ASSERT_EQ(s.queue.size(), 2u);
    EXPECT_EQ(s.queue[0].pages, std::vector<std::string>{"Court"});
    EXPECT_EQ(s.queue[0].message_id, 265);
    EXPECT_EQ(s.queue[0].host_battle, &scene);
    EXPECT_EQ(s.queue[1], battle_request(scene));
    s.queue.clear();
    expect_stage(25, 0);

    w.step({"story_step_25"}, [](StoryWalk& k) { story_step_25(k.state()); });
    expect_stage(26, 0);
    // Cleared so the 347 checked after story_step_26 must come from that step, not from
    // stage24_cinema.
    s.next_action = 0;
    w.step({"story_step_26"}, [](StoryWalk& k) { story_step_26(k.state(), k.file(17195)); });
    expect_stage(28, 0);
    EXPECT_EQ(s.next_action, 347);
    w.step({"story_step_28"}, [](StoryWalk& k) { story_step_28(k.state(), k.file(17162)); });
    expect_stage(29, 0);
    EXPECT_EQ(s.progress.money, start_money + 768 + 0x20);
    w.step({"story_step_29"}, [](StoryWalk& k) { story_step_29(k.state(), k.file(17133)); });
    expect_stage(30, 0);
    // With test_base_hp(1) = 410 + 40 = 450, story_step_29 sets guest B to the base HP.
    EXPECT_EQ(s.progress.guest_b.hp, test_base_hp(1));

    // Two tables are swept: the step's common checks and the ones for stage 30. Answer 1 stays at
    // 30, and answer 0 moves to 31.
    w.step({"story_step_30", "story_step_30 at 30"},
           [](StoryWalk& k) { story_step_30(k.state(), k.file(17133), 1); });
    expect_stage(30, 0);
    w.step({"story_step_30", "story_step_30 at 30"},
           [](StoryWalk& k) { story_step_30(k.state(), k.file(17133), 0); });
    expect_stage(31, 0);
    // Selector 0 moves from 31 to 32, then selector 1 moves from 32 to 33. Selector 1 at 31 is
    // refused in the guard test.
    w.step({"story_step_31"}, [](StoryWalk& k) { story_step_31(k.state(), k.file(17147), 0); });
    expect_stage(32, 0);
    w.step({"story_step_31", "story_step_31 selector 1"},
           [](StoryWalk& k) { story_step_31(k.state(), k.file(17147), 1); });
    expect_stage(33, 0);
    w.step({"story_step_33"}, [](StoryWalk& k) { story_step_33(k.state(), k.file(17147)); });
    expect_stage(34, 0);
    w.step({"story_step_34"}, [](StoryWalk& k) { story_step_34(k.state(), k.file(17164)); });
    expect_stage(35, 0);
    w.step({"story_step_35"}, [](StoryWalk& k) { story_step_35(k.state(), k.file(17164)); });
    expect_stage(38, 0);
    w.step({"story_step_38"}, [&](StoryWalk& k) { result = story_step_38(k.state(), k.file(17133)); });
    EXPECT_EQ(result, 39);
    expect_stage(39, 0);
    w.step({"story_step_39"}, [](StoryWalk& k) { story_step_39(k.state(), k.file(17133), 0); });
    expect_stage(40, 0);
    w.step({"story_step_40"}, [](StoryWalk& k) { story_step_40(k.state(), k.file(17163)); });
    expect_stage(41, 0);
    // Answer 1 keeps stage 41. mark_story_flag_38 then sets its variables, and answer 0 moves to
    // 44.
    w.step({"story_step_41"}, [](StoryWalk& k) { story_step_41(k.state(), k.file(17163), 1); });
    expect_stage(41, 0);
    w.step({"mark_story_flag_38"}, [](StoryWalk& k) { mark_story_flag_38(k.state(), k.file(17163)); });
    EXPECT_EQ(s.vars[38], 1);
    EXPECT_EQ(s.progress.story_var38, 1);
    EXPECT_EQ(s.vars[0], 3559);
    EXPECT_EQ(s.vars[19], 27);
    w.step({"story_step_41"}, [](StoryWalk& k) { story_step_41(k.state(), k.file(17163), 0); });
    expect_stage(44, 0);
    w.step({"story_step_44"}, [](StoryWalk& k) { story_step_44(k.state(), k.file(17133)); });
    expect_stage(45, 0);
    // Trigger 1353 leaves the stage alone, and only 1356 advances it to 46.
    w.step({"story_step_45 other"}, [](StoryWalk& k) { story_step_45(k.state(), k.file(17138), 1353); });
    expect_stage(45, 0);
    w.step({"story_step_45 1356"}, [](StoryWalk& k) { story_step_45(k.state(), k.file(17138), 1356); });
    expect_stage(46, 0);
    w.step({"story_step_46"}, [](StoryWalk& k) { story_step_46(k.state(), k.file(17138)); });
    expect_stage(47, 0);
    // story_step_47 takes its target stage, and each target is reached with a different file.
    w.step({"story_step_47 to 48"}, [](StoryWalk& k) { story_step_47(k.state(), k.file(17138), 48); });
    expect_stage(48, 0);
    w.step({"story_step_47 to 49"}, [](StoryWalk& k) { story_step_47(k.state(), k.file(17282), 49); });
    expect_stage(49, 0);
    w.step({"story_step_47 to 52"}, [](StoryWalk& k) { story_step_47(k.state(), k.file(17189), 52); });
    expect_stage(52, 0);
    // The credit adds 2000 once and records it in var 39; a second call is refused in the next
    // test.
    const std::int32_t before_credits = s.progress.money;
    w.step({"grant_event_credits"}, [](StoryWalk& k) { grant_event_credits(k.state(), k.file(17163)); });
    EXPECT_EQ(s.progress.money, before_credits + 2000);
    EXPECT_EQ(s.vars[39], 1);
    EXPECT_EQ(s.progress.story_var39, 1);

    // Starting from 60, item 902 ends at 99, the item cap shown in GrantsAreCapped.
    w.inventory().counts[902] = 60;
    w.step({"story_step_52"}, [](StoryWalk& k) { story_step_52(k.state(), k.file(17164), k.inventory()); });
    expect_stage(53, 0);
    EXPECT_EQ(w.inventory().counts[902], 99);
    EXPECT_EQ(w.inventory().counts[892], 1);
    EXPECT_EQ(w.inventory().counts[936], 1);
    // story_step_53 is called with targets 54, 55 and 57 in turn. By 57, vars 53 and 77 are set.
    w.step({"story_step_53 to 54"}, [](StoryWalk& k) { story_step_53(k.state(), k.file(17157), 54); });
    expect_stage(54, 0);
    w.step({"story_step_53 to 55"}, [](StoryWalk& k) { story_step_53(k.state(), k.file(17157), 55); });
    expect_stage(55, 0);
    w.step({"story_step_53 to 57"}, [](StoryWalk& k) { story_step_53(k.state(), k.file(17157), 57); });
    expect_stage(57, 0);
    EXPECT_EQ(s.vars[53], 1);
    EXPECT_EQ(s.vars[77], 1);
    w.step({"story_step_57 to 59"}, [](StoryWalk& k) { story_step_57(k.state(), k.file(17144), 59); });
    expect_stage(59, 0);
    w.step({"story_step_57 to 60"}, [](StoryWalk& k) { story_step_57(k.state(), k.file(17144), 60); });
    expect_stage(60, 0);
    // test_base_hp(3) = 410 + 120 = 530.
    EXPECT_EQ(s.progress.guest_c.hp, test_base_hp(3));

    // The readers have no guard.
    std::uint8_t radius = 0;
    // Neither reader takes the state, so stage 60 does not matter. The sweep still breaks their
    // tables.
    w.step({"read_event_constant"}, [&](StoryWalk& k) { radius = read_event_constant(k.file(17133)); });
    EXPECT_EQ(radius, 24);
    w.step({"prison_countdown_ticks"},
           [&](StoryWalk& k) { result = prison_countdown_ticks(k.file(17167), 1); });
    EXPECT_EQ(result, 2700);
    // These direct calls skip the sweep. Selector 0 gives -1 and selector 7 gives 385.
    EXPECT_EQ(prison_countdown_ticks(w.file(17167), 0), -1);
    EXPECT_EQ(prison_countdown_ticks(w.file(17167), 7), 385);
}

// Each step refuses the stages, answers, selectors, targets and triggers
// outside its own, and changes nothing then.
TEST_F(StorySteps6To59, GuardsRefuseAndChangeNothing) {
    // Each case sets the stage, and its call may first write the values its guard reads.
    struct Case {
        const char* name;
        std::int32_t stage;
        std::function<void(StoryWalk&)> call;
    };
    const std::vector<Case> cases = {
        {"step_10 at 11", 11, [](StoryWalk& k) { story_step_10(k.state(), k.file(17230)); }},
        {"step_12 at 14", 14, [](StoryWalk& k) { story_step_12(k.state(), k.file(17162)); }},
        {"cinema with 736 and 4", 18,
         [](StoryWalk& k) {
             k.state().next_action = 736;
             k.state().vars[22] = 4;
             stage18_cinema(k.state(), k.file(17234), k.file(17235));
         }},
        {"choice answer 2", 22, [](StoryWalk& k) { stage22_choice(k.state(), k.file(17162), 2); }},
        {"point 1444", 24, [](StoryWalk& k) { mark_stage24_point(k.state(), k.file(17143), 1444); }},
        {"cinema 22", 24,
         [](StoryWalk& k) {
             k.state().progress.stage24_points = 31;
             k.state().vars[24] = 5;
             stage24_cinema(k.state(), k.file(17238), 22);
         }},
        {"step_30 answer 2", 30, [](StoryWalk& k) { story_step_30(k.state(), k.file(17133), 2); }},
        {"step_31 selector 2", 31, [](StoryWalk& k) { story_step_31(k.state(), k.file(17147), 2); }},
        {"step_31 selector 1 at 31", 31, [](StoryWalk& k) { story_step_31(k.state(), k.file(17147), 1); }},
        {"step_39 answer 2", 39, [](StoryWalk& k) { story_step_39(k.state(), k.file(17133), 2); }},
        {"step_41 answer 2", 41, [](StoryWalk& k) { story_step_41(k.state(), k.file(17163), 2); }},
        {"flag_38 at 42", 42, [](StoryWalk& k) { mark_story_flag_38(k.state(), k.file(17163)); }},
        {"step_45 1356 at 44", 44, [](StoryWalk& k) { story_step_45(k.state(), k.file(17138), 1356); }},
        {"step_47 target 50", 49, [](StoryWalk& k) { story_step_47(k.state(), k.file(17189), 50); }},
        {"credits at 90", 90, [](StoryWalk& k) { grant_event_credits(k.state(), k.file(17163)); }},
        {"step_53 target 56", 55, [](StoryWalk& k) { story_step_53(k.state(), k.file(17157), 56); }},
        {"step_57 target 58", 57, [](StoryWalk& k) { story_step_57(k.state(), k.file(17144), 58); }},
    };
    for (const Case& c : cases) {
        w.set_stage(c.stage);
        const auto before = w.snapshot();
        // w.call refreshes the battle script before the step. raises checks both the exception
        // type and the event_error text.
        EXPECT_TRUE(raises<std::runtime_error>([&] { w.call(c.call); }, event_error)) << c.name;
        // Guards written by the case itself are part of the set-up.
        auto after = w.snapshot();
        // The fields the case lambdas write themselves are copied back, so only changes made by
        // the step are compared.
        after.vars[22] = before.vars[22];
        after.vars[24] = before.vars[24];
        after.next_action = before.next_action;
        after.progress.stage24_points = before.progress.stage24_points;
        EXPECT_TRUE(after == before) << c.name;
    }
}

TEST_F(StorySteps6To59, StepsThatChangeNothingOrFailOnASecondCall) {
    EventState& s = w.state();
    // story_step_30 outside 30 and 79 passes its common checks and changes nothing.
    w.set_stage(50);
    auto before = w.snapshot();
    w.call([](StoryWalk& k) { story_step_30(k.state(), k.file(17133), 7); });
    EXPECT_TRUE(w.snapshot() == before);
    // At 79 it moves to 80 and sets variable 31.
    w.set_stage(79);
    w.step({"story_step_30", "story_step_30 at 79"},
           [](StoryWalk& k) { story_step_30(k.state(), k.file(17133), 9); });
    expect_stage(80, 0);
    EXPECT_EQ(s.vars[31], 1);

    // stage18_cards does not test the stage.
    w.set_stage(3);
    s.next_action = 737;
    s.vars[22] = 4;
    EXPECT_EQ(stage18_cards(s, w.file(17235)), 193);

    // A point already found, and credits already granted, fail.
    w.set_stage(24);
    // A value of 2 marks trigger 1440 as already found, so marking it again must throw without
    // changing anything.
    s.progress.stage24_points = 2;
    before = w.snapshot();
    EXPECT_TRUE(raises<std::runtime_error>([&] { mark_stage24_point(s, w.file(17143), 1440); }, event_error));
    EXPECT_TRUE(w.snapshot() == before);
    w.set_stage(60);
    s.progress.story_var39 = 1;
    EXPECT_TRUE(raises<std::runtime_error>([&] { grant_event_credits(s, w.file(17163)); }, event_error));

    // Money stops at 999,999 and a count at 99.
    s.progress.story_var39 = 0;
    // 998500 + 2000 = 1000500, which is capped to 999999.
    s.progress.money = 998500;
    grant_event_credits(s, w.file(17163));
    EXPECT_EQ(s.progress.money, 999999);
}

TEST_F(StorySteps6To59, ChoiceReplies) {
    w.set_stage(22);
    // Answer 0 returns 230, the byte after the first reply's call, and records 0 in vars[7].
    EXPECT_EQ(stage22_choice(w.state(), w.file(17162), 0), 230);
    EXPECT_EQ(w.state().vars[7], 0);
    // A jump of any other size than 0 or 52 fails.
    w.builder().set(17162, 1, 1553, 51);
    w.build();
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { stage22_choice(w.state(), w.file(17162), 1); }, event_error));
    // A jump of 0 leads to the first reply's call.
    w.builder().set(17162, 1, 1553, 0);
    w.build();
    EXPECT_EQ(stage22_choice(w.state(), w.file(17162), 1), 230);
}

TEST_F(StorySteps6To59, EventConstantMustNotBeZero) {
    // A zero byte at 646 must throw instead of returning 0.
    w.builder().set(17133, 1, 646, 0);
    w.build();
    EXPECT_TRUE(raises<std::runtime_error>([&] { read_event_constant(w.file(17133)); }, event_error));
}

TEST_F(StorySteps6To59, BattleMessagesNeedExactlyTheBattleRequest) {
    EventState& s = w.state();
    BattleScene other;
    // Each queue shape is refused by both steps, and the snapshot stays as it was.
    const std::vector<std::pair<const char*, std::deque<EventRecord>>> queues = {
        {"empty", {}},
        {"two records", {EventRecord{}, battle_request(scene)}},
        {"another scene's request", {battle_request(other)}},
    };
    for (const auto& [name, queue] : queues) {
        w.set_stage(16);
        s.queue = queue;
        const auto before = w.snapshot();
        EXPECT_TRUE(raises<std::runtime_error>(
            [&] { w.call([this](StoryWalk& k) { story_step_16(k.state(), k.file(17233), scene, "Aren"); }); },
            event_error))
            << name;
        EXPECT_TRUE(w.snapshot() == before) << name;
        w.set_stage(25);
        const auto courtyard_before = w.snapshot();
        EXPECT_TRUE(raises<std::runtime_error>(
            [&] { w.call([this](StoryWalk& k) { courtyard_battle_message(k.state(), scene, "Aren"); }); },
            event_error))
            << name;
        EXPECT_TRUE(w.snapshot() == courtyard_before) << name;
    }
    // A message missing from the battle messages leaves the state as it was.
    w.set_stage(16);
    // Only message 40 exists, so the step fails at 41 without leaving 40 in the queue.
    s.queue = {battle_request(scene)};
    s.battle_messages = test_support::event_container(
        {MessageTableWriter{.messages = {{40, CodedText().text("only").end()}}}.bytes()});
    const auto before = w.snapshot();
    EXPECT_TRUE(raises<std::runtime_error>(
        [&] { w.call([this](StoryWalk& k) { story_step_16(k.state(), k.file(17233), scene, "Aren"); }); },
        event_error));
    EXPECT_TRUE(w.snapshot() == before);
}

// Items stop at 99: 97 + 5 and a grant of 255 both give 99. Index 983 is out of range and throws.
// Money stops at 999999 even for a grant of 0xFFFFFFFF, while 100 + 2000 stays 2100.
TEST(StoryEffects, GrantsAreCapped) {
    InventoryBlock inventory;
    inventory.counts[900] = 97;
    grant_item(inventory, 900, 5);
    EXPECT_EQ(inventory.counts[900], 99);
    grant_item(inventory, 901, 255);
    EXPECT_EQ(inventory.counts[901], 99);
    EXPECT_TRUE(
        raises<std::out_of_range>([&] { grant_item(inventory, 983, 1); }, "invalid array<T, N> subscript"));

    ProgressBlock progress;
    progress.money = 998500;
    grant_money(progress, 2000);
    EXPECT_EQ(progress.money, 999999);
    progress.money = 100;
    grant_money(progress, 0xFFFFFFFFull);
    EXPECT_EQ(progress.money, 999999);
    progress.money = 100;
    grant_money(progress, 2000);
    EXPECT_EQ(progress.money, 2100);
}

}  // namespace
