#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "battle/battle_controller.hpp"
#include "battle/battle_scene.hpp"
#include "menus/camp_menu.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "self_test/smoke_procedure.hpp"
#include "self_test/step_engine.hpp"
#include "self_test/walk_quellspire.hpp"
#include "self_test/walkthrough.hpp"
#include "session/session.hpp"
#include "settings/pad_bits.hpp"
#include "story/event_state.hpp"
#include "support/battle_scene_fixture.hpp"
#include "support/event_data_writer.hpp"
#include "support/expect_error.hpp"
#include "support/message_writer.hpp"
#include "support/room_builder.hpp"
#include "support/session_fixture.hpp"
#include "support/smoke_recorder.hpp"

namespace {

using test_support::SmokeRecorder;

const StepRow& quellspire_row(std::int32_t number) {
    return smoke_quellspire_table().rows[static_cast<std::size_t>(number - 1)];
}

const std::string quellspire_enter = "key 13";
const std::string quellspire_down = "key 1073741905";

// What rows drive, in order, against the walk as written: the box's picture
// over its message, the item menu's keys, the boss's room and contact, and
// the battle's picture over the queue's front.
TEST(SmokeWalkQuellspire, HandPickedRowsDriveAsWritten) {
    using Log = std::vector<std::string>;
    const std::string up = "key 1073741906";
    const std::string down = "key 1073741905";
    const std::string left = "key 1073741904";
    const std::string right = "key 1073741903";
    struct Case {
        std::int32_t row;
        Log expected;
    };
    const Case cases[] = {
        {21,
         {"frame 'quellspire-box.bmp' 0.016666668 message", "key 13", "gate 3001 17955", "gate 3002 17959",
          "gate 3003 17961", "gate 3004 17967", "gate 3007 17969", "face 2161"}},
        {23,
         {"gate 3011 17977", "gate 3010 17975", "gate 3009 17969", "gate 3008 17971", "key 109", down, down,
          "key 13", right, "key 13", down, left, "key 13", "key 122", up, up, "key 13"}},
        {25, {"item cursor 0", "gate 3012 17973"}},
        {26, {"stand on circle", "run story"}},
        {29, {"frame 'quellspire-battle.bmp' 0.016666668 front", "procedure Quellspire battle"}},
        {30, {"key 13"}},
        {34, {"procedure Quellspire audit counts"}},
    };
    for (const Case& c : cases) {
        const StepRow& row = quellspire_row(c.row);
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r), true};
        test_support::plan_answers(r, std::span<const StepRow>(&row, 1));
        run_step_row(run, row);
        EXPECT_EQ(r.log, c.expected) << "row " << c.row;
    }
}

// Opening the credit chest twice pays once: the money must be exactly 10,000
// above the note after both openings.
TEST(SmokeWalkQuellspire, CreditChestPaysOnce) {
    struct Case {
        double after;
        bool passes;
    };
    for (const Case& c : {Case{15000, true}, Case{25000, false}, Case{5000, false}}) {
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r)};
        r.answers = {5000.0, c.after, 1.0};  // the note, the money after, chest 2162's bit
        if (c.passes) {
            run_step_row(run, quellspire_row(22));
        } else {
            EXPECT_TRUE(test_support::raises<std::runtime_error>(
                [&] { run_step_row(run, quellspire_row(22)); }, "Quellspire credit chest"));
        }
        const std::vector<std::string> expected = {
            quellspire_enter, "gate 3009 17975", "gate 3010 17977", "gate 3011 17979",
            "face 2162",      quellspire_enter,  "face 2162",       quellspire_enter,
        };
        EXPECT_EQ(r.log, expected) << c.after;
    }
}

// The party preparation moves the item cursor down to the Repair Kit, at
// most once per listed item, then uses it.
TEST(SmokeWalkQuellspire, PartyPreparationSeeksTheRepairKit) {
    struct Case {
        std::vector<double> list;  // the entry count, then the ids the cursor reads
        std::int32_t downs;
    };
    const Case cases[] = {
        {{3.0, 478.0, 550.0, 852.0}, 2},  // third in the list
        {{2.0, 852.0}, 0},                // under the cursor already
        {{2.0, 478.0, 550.0}, 2},         // missing: one press per entry, no more
    };
    for (const Case& c : cases) {
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r)};
        r.answers.assign(c.list.begin(), c.list.end());
        for (const double check : {1.0, 1.0, 2.0}) r.answers.emplace_back(check);
        run_step_row(run, quellspire_row(24));
        std::vector<std::string> expected(static_cast<std::size_t>(c.downs), quellspire_down);
        for (const char* k : {"key 13", "key 13", "key 13", "key 109"}) expected.emplace_back(k);
        EXPECT_EQ(r.log, expected) << c.list.size();
        EXPECT_TRUE(r.answers.empty());
    }
}

// The boss's room is reloaded the way the story would load it: passed from
// stage 17 on, so the boss stays away only because the story moved past it.
TEST(SmokeWalkQuellspire, BossReplayReloadIsPassedFromStage17) {
    struct Case {
        double stage;
        const char* reload;
    };
    for (const Case& c : {Case{17, "reload 17973 3012 true 0 0 0 false scratch"},
                          Case{20, "reload 17973 3012 true 0 0 0 false scratch"},
                          Case{16, "reload 17973 3012 false 0 0 0 false scratch"}}) {
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r)};
        r.answers = {c.stage, 0.0};  // the stage, the scratch room's circle id
        run_step_row(run, quellspire_row(33));
        EXPECT_EQ(r.log, std::vector<std::string>{c.reload}) << c.stage;
        EXPECT_TRUE(r.answers.empty()) << c.stage;
    }
}

// Bruk's question is asked twice from the progress kept before it, once with
// each answer, and each pass requires its own answer back.
TEST(SmokeWalkQuellspire, BrukIsAnsweredBothWays) {
    const std::span<const StepRow> rows = smoke_quellspire_table().rows.subspan(37);
    SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r)};
    test_support::plan_answers(r, rows);
    run_step_rows(run, rows);
    const std::vector<std::string> pass = {
        "import stage 1",  "gate 3534 17489", "gate 2803 17501", "gate 2812 17505",
        "gate 2812 17501", "gate 2803 17489", "gate 3534 4",     "round trip",
    };
    std::vector<std::string> expected = {"progress", "overworld 3510", "gate 3510 4", "overworld 3534"};
    for (const char* answer : {"answer 0", "answer 1"}) {
        expected.emplace_back(answer);
        expected.insert(expected.end(), pass.begin(), pass.end());
    }
    EXPECT_EQ(r.log, expected);
}

// A procedure a row names but its table's list lacks would stop the run
// with "Unknown self-test procedure".
TEST(SmokeWalkQuellspire, EveryProcedureTheRowsNameIsListed) {
    struct Case {
        SmokeTable table;
        std::span<const SmokeProcedure> procedures;
    };
    for (const Case& c : {Case{smoke_quellspire_table(), smoke_quellspire_procedures()},
                          Case{smoke_vessin_table(), smoke_vessin_procedures()}}) {
        for (const StepRow& row : c.table.rows) {
            for (const Step& step : row.steps.list()) {
                const auto* p = std::get_if<ProcedureStep>(&step);
                if (!p) continue;
                EXPECT_TRUE(std::ranges::any_of(c.procedures,
                                                [&](const SmokeProcedure& q) { return q.name == p->name; }))
                    << c.table.name << " row " << row.number << ": " << p->name;
            }
        }
    }
}

// The boss battle's party: the leader and Drusk, no guest, with the hit
// points and kits given, against the Drone and the Walker (or `foes`).
field::BattleSetup quellspire_party(std::int32_t leader_hp, std::int32_t second_hp, std::int32_t repair,
                                    std::int32_t regen,
                                    const std::array<std::uint32_t, 5>& foes = {0xFFFF, 1, 2, 0xFFFF,
                                                                                0xFFFF}) {
    const ProgressBlock progress = test_support::progress_at(17, true, 0);
    const test_support::Bytes glbdata = test_support::battle_glbdata().bytes();
    field::BattleSetup setup = setup_battle(glbdata, {}, foes, 5, 1, &progress);
    setup.leader.hp = leader_hp;
    setup.member2.hp = second_hp;
    setup.repair_kits = repair;
    setup.regen_kits = regen;
    return setup;
}

// The boss battle with keys reaching it as the key handler hands them on
// (the default keys as pad bits, or, `keys_reach` false, not at all). Every
// key is kept, those of the first turn's commands also on their own, and so
// are the progress lines.
struct QuellspireBattleRig {
    BattleScene scene;
    std::vector<std::string> keys;
    std::vector<std::string> first_commands;
    std::vector<std::string> lines;
    bool keys_reach = true;
    SmokeOps ops;

    explicit QuellspireBattleRig(const field::BattleSetup& setup) {
        reset_battle_scene(scene, setup, 1035848009u, false);
        ops.press_key = [this](std::int32_t key) {
            keys.push_back(key_name(key));
            if (scene.turn == 0 && scene.phase != 3 && scene.phase != 4)
                first_commands.push_back(key_name(key));
            std::uint16_t bits = 0;
            if (key == smoke_key::enter) bits = pad::confirm;
            if (key == smoke_key::up) bits = pad::up;
            if (key == smoke_key::down) bits = pad::down;
            if (key == smoke_key::right) bits = pad::right;
            if (keys_reach && bits != 0) battle_input(scene, bits);
        };
        ops.write_line = [this](std::string_view line) { lines.emplace_back(line); };
    }
    QuellspireBattleRig(const QuellspireBattleRig&) = delete;
    QuellspireBattleRig& operator=(const QuellspireBattleRig&) = delete;

    void play() { smoke_quellspire_battle(ops, scene); }

    static std::string key_name(std::int32_t key) {
        if (key == smoke_key::enter) return "Enter";
        if (key == smoke_key::up) return "Up";
        if (key == smoke_key::down) return "Down";
        if (key == smoke_key::right) return "Right";
        return std::to_string(key);
    }
};

// The first turn's commands: the leader first (or Drusk when the leader is
// down), then Drusk. Only the first command may be a kit: a Repair Kit on the
// lower of the two at 65 HP or below (the leader on a tie), a Regeneration
// Kit on one at 0, moved to that pilot with Right when the kit list offers
// another; without a Regeneration Kit a pilot at 0 leaves the one choosing to
// look after itself. Anything else attacks.
TEST(SmokeQuellspireBattle, FirstTurnCommandsChooseKitsAndTargets) {
    using Keys = std::vector<std::string>;
    const Keys attack = {"Enter", "Up", "Enter", "Enter"};
    const auto then_attack = [&attack](Keys first) {
        first.insert(first.end(), attack.begin(), attack.end());
        return first;
    };
    struct Case {
        const char* name;
        std::int32_t leader_hp;
        std::int32_t second_hp;
        std::int32_t repair;
        std::int32_t regen;
        Keys keys;
    };
    const Case cases[] = {
        {"both fit", 200, 200, 3, 1, then_attack(attack)},
        {"leader at 65", 65, 200, 3, 1, then_attack({"Up", "Enter", "Enter", "Enter"})},
        {"leader at 66", 66, 200, 3, 1, then_attack(attack)},
        {"Drusk lower", 200, 60, 3, 1, then_attack({"Up", "Enter", "Enter", "Right", "Enter"})},
        {"a tie goes to the leader", 60, 60, 3, 1, then_attack({"Up", "Enter", "Enter", "Enter"})},
        {"no Repair Kit", 60, 200, 0, 1, then_attack(attack)},
        {"leader down", 0, 200, 3, 1, {"Up", "Enter", "Down", "Enter", "Enter"}},
        {"Drusk down", 200, 0, 3, 1, {"Up", "Enter", "Down", "Enter", "Enter"}},
        {"leader down, no Regeneration Kit", 0, 200, 3, 0, attack},
        {"leader down, no Regeneration Kit, Drusk low", 0, 50, 3, 0, {"Up", "Enter", "Enter", "Enter"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuellspireBattleRig rig(quellspire_party(c.leader_hp, c.second_hp, c.repair, c.regen));
        EXPECT_NO_THROW(rig.play());
        EXPECT_EQ(rig.first_commands, c.keys);
        EXPECT_TRUE(battle_won(rig.scene));
    }
}

// A battle won in its first turn (the Drone alone): one line per action of
// the turn, damage negative, and no key after the win.
TEST(SmokeQuellspireBattle, PrintsOneHitLinePerActionAndStopsAtTheWin) {
    QuellspireBattleRig rig(quellspire_party(200, 200, 3, 1, {0xFFFF, 1, 0xFFFF, 0xFFFF, 0xFFFF}));
    rig.play();
    ASSERT_TRUE(battle_won(rig.scene));
    std::vector<std::string> expected;
    for (const BattleAction& a : rig.scene.turn_result.actions)
        expected.push_back(
            fmt::format("Quellspire hit {} {} {} {}", int{a.actor}, int{a.target}, a.amount, a.target_hp));
    ASSERT_GE(expected.size(), 2u);
    EXPECT_EQ(rig.lines, expected);
    EXPECT_TRUE(std::ranges::any_of(rig.lines, [](const std::string& l) { return l.find(" -") != l.npos; }));
    EXPECT_EQ(rig.keys, rig.first_commands);
}

// Commands that never start the playback fail after two tries; a party
// that falls fails at once; a battle still going after 30 turns (each two
// attacks and the Enter that ends the turn) fails at the end.
TEST(SmokeQuellspireBattle, FailsWithTheTextOfWhatWentWrong) {
    struct Case {
        const char* error;
        field::BattleSetup setup;
        bool keys_reach;
        std::size_t keys;  // 0: not counted
    };
    field::BattleSetup endless = quellspire_party(50000, 50000, 0, 0);
    endless.leader_max_hp = endless.member2_max_hp = 100000;
    for (const std::size_t slot : {1, 2}) {
        endless.enemy_units[slot].hp = 1000000;
        endless.enemies[slot].max_hp = 1000000;
    }
    const Case cases[] = {
        {"Quellspire commands", quellspire_party(200, 200, 3, 1), false, 8},
        {"Quellspire defeat", quellspire_party(1, 1, 0, 0), true, 0},
        {"Quellspire victory", endless, true, 30 * 9},
    };
    for (const Case& c : cases) {
        QuellspireBattleRig rig(c.setup);
        rig.keys_reach = c.keys_reach;
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { rig.play(); }, c.error));
        if (c.keys != 0) {
            EXPECT_EQ(rig.keys.size(), c.keys) << c.error;
        }
    }
}

// The procedures of the table that work on the session: a session of the
// test disc in a room of its own.
class SmokeQuellspireSession : public test_support::OnSessionDisc {
  protected:
    test_support::SessionFixture fixture;

    Session& open(std::uint16_t stage) {
        Session& s = fixture.open(fixture.start(disc_archive()), test_support::session_floor_room(17973));
        s.events.queue.clear();
        s.events.progress.stage = stage;
        return s;
    }
};

// The boss's pages come one by one over its battle, each the same message
// as the last or the next, from 170. The picture is named while the last
// message is still 170 (the one before the page's own is taken in), so the
// first page of 171 names it too. A page of another id, without text or off
// stage 17 fails; the battle's request after the pages ends the exchange.
TEST_F(SmokeQuellspireSession, BossExchangeConfirmsItsPagesInOrder) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> ids;
        std::uint16_t stage;
        bool text;
        bool shots;
        std::vector<std::string> frames;  // shot and message id of each frame drawn
        bool fails;
    };
    const std::string shot = "quellspire-dialogue.bmp";
    const Case cases[] = {
        {"the whole exchange",
         {170, 171, 172, 173, 174, 175},
         17,
         true,
         true,
         {"'quellspire-dialogue.bmp' 170", "'quellspire-dialogue.bmp' 171", "'' 172", "'' 173", "'' 174",
          "'' 175"},
         false},
        {"a repeated first page",
         {170, 170, 171},
         17,
         true,
         true,
         {"'quellspire-dialogue.bmp' 170", "'quellspire-dialogue.bmp' 170", "'quellspire-dialogue.bmp' 171"},
         false},
        {"starting one on", {171, 172}, 17, true, true, {"'quellspire-dialogue.bmp' 171", "'' 172"}, false},
        {"no pictures", {170, 171}, 17, true, false, {"'' 170", "'' 171"}, false},
        {"a page skipped", {170, 172}, 17, true, true, {"'quellspire-dialogue.bmp' 170"}, true},
        {"a page before the first", {169}, 17, true, true, {}, true},
        {"off stage 17", {170}, 16, true, true, {}, true},
        {"no text", {170}, 17, false, true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(c.stage);
        for (const std::int32_t id : c.ids) {
            EventRecord page;
            page.host_battle = &s.battle;
            page.message_id = id;
            if (c.text) page.pages = {"Stand down."};
            s.events.queue.push_back(page);
        }
        EventRecord request;
        request.is_battle = true;
        request.battle_scene = &s.battle;
        request.message_id = -2;
        s.events.queue.push_back(request);

        SmokeContext context(s);
        context.run.shots = c.shots;
        std::vector<std::string> frames;
        std::int32_t confirms = 0;
        const auto draw = context.run.ops.frame_step;
        context.run.ops.frame_step = [&](std::string_view name, float dt, FrameRecord record) {
            EXPECT_EQ(dt, smoke_frame_dt);
            EXPECT_EQ(record, FrameRecord::front);
            frames.push_back(fmt::format("'{}' {}", name, s.events.queue.front().message_id));
            draw("", dt, record);
        };
        context.run.ops.press_key = [&](std::int32_t key) {
            EXPECT_EQ(key, smoke_key::enter);
            ++confirms;
            s.events.queue.pop_front();
        };
        if (c.fails) {
            EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { smoke_quellspire_exchange(context); },
                                                                 "Quellspire exchange"));
        } else {
            smoke_quellspire_exchange(context);
            ASSERT_EQ(s.events.queue.size(), 1u);
            EXPECT_EQ(s.events.queue.front().message_id, -2);
            EXPECT_EQ(context.run.ops.read(SmokeValue::message_id, 0), c.ids.back());
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(confirms, static_cast<std::int32_t>(c.frames.size()));
    }
}

// The Quellspire audit loads each odd room from 17953 to 17979 at marker 0
// and each room a gate of it leads to (the world map's aside) at the gate's
// marker, all passed, each with a walker; it counts gates, item boxes (by
// their ids, 2000 to 2689) and other objects, and prints only the rooms it
// checks: the counts wait for their own row. A room a walker cannot stand in
// fails with the walker's text, a box whose receipt cannot be built with the
// message reader's.
TEST_F(SmokeQuellspireSession, AuditLoadsEveryRoomAndItsGatesAndCountsForLater) {
    struct Case {
        const char* name;
        std::uint32_t floorless;  // a room loaded without a floor; 0: none
        std::uint32_t receipt;    // the boxes' message
        const char* error;        // none: the audit passes
        const char* last_line;
        const char* last_load;
    };
    const Case cases[] = {
        {"every room stands", 0, 4701, nullptr, "", ""},
        {"a gate's room without a floor", 17977, 4701, "Starting marker is outside the room floor",
         "Checking Quellspire 17975", "17977@8"},
        {"a box without its receipt", 0, 4702, "Unsupported Khoros 01 event data",
         "Checking Quellspire 17953", "17953@0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(20);
        const test_support::MessageTableWriter receipts{
            .messages = {{4701, test_support::CodedText().text("Found a box.").end()}}};
        s.events.item_messages = test_support::event_container({receipts.bytes()});
        std::vector<std::string> loads;
        s.scene.load_room = [&loads, &c](const std::filesystem::path&, const std::filesystem::path&,
                                         field::Arrival at, bool passed, std::uint32_t, std::uint32_t,
                                         std::uint32_t, bool) {
            loads.push_back(fmt::format("{}@{}{}", at.room, at.marker, passed ? "" : " not passed"));
            test_support::WalkRoomBuilder builder;
            builder.room_id(at.room).arrival({0, 0, 0});
            if (at.room != c.floorless) builder.square_floor(-10, -10, 10, 10, 0);
            for (const std::uint32_t id : {1999u, 2000u, 2689u, 2690u})
                builder.placement(id, {5, 0, 5}, 1, {5, 0, 4}, 2);
            field::Room room = builder.room();
            for (field::InteractionPoint& p : room.placements) p.message = c.receipt;
            if (at.room == 17953) room.exits = {{3546, 4, 0}, {3000, 17955, 6}};
            if (at.room == 17975) room.exits = {{3010, 17977, 8}, {3009, 17969, 2}};
            return room;
        };
        SmokeContext context(s);
        std::vector<std::string> lines;
        context.run.ops.write_line = [&lines](std::string_view line) { lines.emplace_back(line); };

        if (c.error != nullptr) {
            EXPECT_TRUE(
                test_support::raises<std::runtime_error>([&] { smoke_quellspire_audit(context); }, c.error));
            EXPECT_EQ(lines.back(), c.last_line);
            EXPECT_EQ(loads.back(), c.last_load);
            EXPECT_EQ(context.quellspire_audit, (std::array<std::int32_t, 3>{}));
            continue;
        }
        smoke_quellspire_audit(context);
        std::vector<std::string> checked;
        std::vector<std::string> expected_loads;
        for (std::uint32_t q = 17953; q <= 17979; q += 2) {
            checked.push_back(fmt::format("Checking Quellspire {}", q));
            expected_loads.push_back(fmt::format("{}@0", q));
            if (q == 17953) expected_loads.emplace_back("17955@6");
            if (q == 17975) expected_loads.insert(expected_loads.end(), {"17977@8", "17969@2"});
        }
        EXPECT_EQ(lines, checked);
        EXPECT_EQ(loads, expected_loads);
        // 14 rooms of two boxes and two other objects each; three gates.
        EXPECT_EQ(context.quellspire_audit, (std::array<std::int32_t, 3>{3, 28, 28}));

        lines.clear();
        run_step_row(context.run, quellspire_row(34));
        EXPECT_EQ(lines, std::vector<std::string>{"Quellspire audit 3 28 28 20"});
    }
}

// Row 14 prints the Veloria return and keeps a record of that moment and
// the item list as it stands then, for the roll-back; what the walkthrough
// does after it changes neither.
TEST_F(SmokeQuellspireSession, VeloriaReturnKeepsTheMomentForTheRollBack) {
    Session& s = open(15);
    SmokeContext context(s);
    std::vector<std::string> lines;
    context.run.ops.write_line = [&lines](std::string_view line) { lines.emplace_back(line); };
    s.events.progress.money = 4321;
    s.frame.inventory.counts[932] = 0;
    s.frame.inventory.counts[477] = 2;
    s.walker.x = 3.5f;
    context.camp.items = {852, 477, 478};
    const ResumeRecord then = fresh_record(context);

    run_step_row(context.run, quellspire_row(14));

    EXPECT_EQ(lines, std::vector<std::string>{"Veloria return 15 0"});
    ASSERT_TRUE(context.veloria_record);
    EXPECT_TRUE(resume_equal(*context.veloria_record, then));
    EXPECT_EQ(context.veloria_inventory_ids, (std::vector<std::uint32_t>{852, 477, 478}));

    s.events.progress.stage = 22;
    s.events.progress.money = 99;
    s.frame.inventory.counts[477] = 0;
    s.walker.x = -8;
    context.camp.items = {852};
    EXPECT_TRUE(resume_equal(*context.veloria_record, then));
    EXPECT_EQ(context.veloria_inventory_ids, (std::vector<std::uint32_t>{852, 477, 478}));
}

// The progress lines of the rows that only print, from the live session:
// hit points as the progress block's words, money signed, positions as
// floats.
TEST_F(SmokeQuellspireSession, PrintRowsReadTheSession) {
    struct Case {
        std::int32_t row;
        std::string line;
    };
    const Case cases[] = {
        {8, "Orphanage return 20 3.5 -2.25"},
        {31, "Quellspire victory 180 140 -5"},
        {37, "Bedroom return 20"},
    };
    for (const Case& c : cases) {
        Session& s = open(20);
        s.events.progress.leader_hp = 180;
        s.events.progress.member2.hp = 140;
        s.events.progress.member2.exp = 7;
        s.events.progress.money = -5;
        s.walker.x = 3.5f;
        s.walker.z = -2.25f;
        SmokeContext context(s);
        std::vector<std::string> lines;
        context.run.ops.write_line = [&lines](std::string_view line) { lines.emplace_back(line); };
        run_step_row(context.run, quellspire_row(c.row));
        EXPECT_EQ(lines, std::vector<std::string>{c.line}) << "row " << c.row;
    }
}

}  // namespace
