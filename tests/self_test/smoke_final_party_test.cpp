#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "battle/battle_controller.hpp"
#include "self_test/final_party.hpp"
#include "self_test/final_phases.hpp"
#include "self_test/self_test.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "session/session.hpp"
#include "support/battle_data.hpp"
#include "support/expect_error.hpp"
#include "support/session_fixture.hpp"
#include "support/smoke_checkpoint.hpp"
#include "support/smoke_recorder.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

namespace {

constexpr std::uint16_t party_none = 0xFFFF;

// The rows of `rows` from the one failing with `first` to the one failing
// with `last`, both included.
std::span<const StepRow> party_rows_between(std::span<const StepRow> rows, std::string_view first,
                                            std::string_view last) {
    std::size_t from = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (from == rows.size() && rows[i].failure == first) from = i;
        if (from < rows.size() && rows[i].failure == last) return rows.subspan(from, i - from + 1);
    }
    throw std::logic_error("no such rows");
}

// Each table's rows by number, in the order they are played: every row of
// sections F, G and H once, the turn rows in both turn tables.
TEST(PartyTables, EachRowOfTheSectionsInOrder) {
    struct Case {
        SmokeTable table;
        std::vector<std::int32_t> numbers;
    };
    const Case cases[] = {
        {smoke_party_table(), {1, 2, 3, 4, 1, 2, 6, 10, 11, 12, 13, 1, 2, 3, 4, 5, 6, 7}},
        {smoke_party_repair_table(), {2, 3, 4, 5}},
        {smoke_party_first_turn_table(), {6, 7, 8, 9}},
        {smoke_party_later_turn_table(), {6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table.name);
        std::vector<std::int32_t> numbers;
        for (const StepRow& row : c.table.rows) numbers.push_back(row.number);
        EXPECT_EQ(numbers, c.numbers);
    }
}

// G4 as the party's repair plays it: EN 1, the technique confirmed on the
// leader, then the repair's action and the turn's kits checked.
TEST(PartyTables, TheRepairIsConfirmedOnTheLeaderWithOneEn) {
    const std::span<const StepRow> rows = smoke_party_repair_table().rows;
    const std::span<const StepRow> g4 =
        party_rows_between(rows, "Repair HP, TP and EN", "Repair HP, TP and EN");
    test_support::SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r)};
    // Phase 3; the repair targets 0 for 25 HP at level 0; TP 0; no kit.
    r.answers = {3.0, 0.0, 25.0, 0.0, 0.0, 0.0};
    EXPECT_NO_THROW(run_step_rows(run, g4));
    EXPECT_EQ(r.log, (std::vector<std::string>{
                         "set value " + std::to_string(static_cast<int>(SmokeValue::member2_en)) + " 0 1",
                         "pad 0x40", "pad 0x1000", "pad 0x40"}));
    // An amount of 0 is no repair.
    r.answers = {3.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    EXPECT_TRUE(
        test_support::raises<std::runtime_error>([&] { run_step_rows(run, g4); }, "Repair HP, TP and EN"));
}

// F1 to F4 as the camp menu's pages take them: the keys in order, and F2's
// two still pictures (no time passes, no record), named with the shots flag.
TEST(PartyTables, TheCampMenuRowsPressTheirKeysAndTakeStillPictures) {
    const std::span<const StepRow> f =
        party_rows_between(smoke_party_table().rows, "Party equipment assignment", "Active assignment");
    test_support::SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r), true};
    // F1: menu state 7, carriers 1 and 2; F3: solo flag 1; F4: solo flag 0,
    // menu state 0.
    r.answers = {7.0, 1.0, 2.0, 1.0, 0.0, 0.0};
    EXPECT_NO_THROW(run_step_rows(run, f));
    const std::string m = "key 109", z = "key 122", enter = "key 13", down = "key 1073741905",
                      right = "key 1073741903", left = "key 1073741904";
    const std::vector<std::vector<std::string>> rows = {
        {m, down, down, enter, right, enter, down, left, enter},
        {"frame 'party-equip.bmp' 0 none", z, down, enter, down, "frame 'drusk-status.bmp' 0 none"},
        {z, down, enter, right, enter},
        {enter, left, enter, m},
    };
    std::vector<std::string> expected;
    for (const auto& row : rows) expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(r.log, expected);
    EXPECT_TRUE(r.answers.empty());
}

// The test disc with the arena of the test floor's terrain.
void write_party_disc(const std::filesystem::path& folder) {
    test_support::DiscWriter disc = test_support::session_disc();
    for (const auto& [entry, bytes] : test_support::arena_entries(7, false)) {
        if (entry == 2 * 7 + 18815 || entry == 2 * 7 + 18816)
            disc.archive.sd0_entry(static_cast<std::uint32_t>(entry), bytes);
    }
    disc.write(folder);
}

// A resumed early game of the leader and Drusk on the world map, with
// Repair and Regeneration Kits, whose battles fight the test disc's drone.
class PartyBattle : public test_support::OnTestDisc<::testing::Test, &write_party_disc> {
  protected:
    // `salvage`: the leader carries item 478 and the second member 550.
    Session& open(std::uint16_t leader_hp, bool salvage = false) {
        // On the world map with a camera a checkpoint may hold.
        ResumeRecord record = test_support::load_run_checkpoint(4, 0, 0);
        record.camera_pitch = -0.3f;
        record.camera_distance = 30;
        record.progress.member2 = MemberTriple{.hp = 150, .exp = 0, .level = 3};
        record.progress.leader_hp = leader_hp;
        record.inventory.counts[852] = 3;
        record.inventory.counts[858] = 1;
        if (salvage) {
            record.progress.carrier_478 = 1;
            record.progress.carrier_550 = 2;
        }
        SessionStart start = fixture.start(disc_archive());
        start.record = record;
        start.self_test = true;
        Session& s = fixture.open(std::move(start), test_support::session_floor_room(4));
        context = std::make_unique<SmokeContext>(s);
        context->encounter_template.enemies = {party_none, party_none, 1, party_none, party_none};
        context->run.ops.write_line = [this](std::string_view line) { lines.emplace_back(line); };
        // Frames only draw (the test disc has no battle HUD to draw with);
        // the battle moves by its own steps and keys.
        context->run.ops.frame_step = [](std::string_view, float, FrameRecord) {};
        return s;
    }

    std::string play(std::span<const StepRow> rows) {
        try {
            run_step_rows(context->run, rows);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    test_support::SessionFixture fixture;
    std::unique_ptr<SmokeContext> context;
    std::vector<std::string> lines;
};

// With the leader down, the second member revives it with the Regeneration
// Kit, takes a chosen Repair Kit back with z (the kit returns to the
// battle's stock), repairs the leader, and the battle is settled with one kit
// of each kind fewer.
TEST_F(PartyBattle, KitsReviveCancelRepairAndSettle) {
    Session& s = open(0);
    const std::span<const StepRow> rows = smoke_party_table().rows;
    EXPECT_EQ(play(party_rows_between(rows, "Drusk revival targeting", "Battle regeneration")), "");
    EXPECT_EQ(play(party_rows_between(rows, "Reserved battle item", "Reserved battle item")), "");
    EXPECT_EQ(kits_left(s.battle, 0), s.battle_setup.repair_kits - 1);
    EXPECT_EQ(play(party_rows_between(rows, "Canceled battle item", "Canceled battle item")), "");
    EXPECT_EQ(kits_left(s.battle, 0), s.battle_setup.repair_kits);
    EXPECT_EQ(play(party_rows_between(rows, "Battle repair", "Battle kit settlement")), "");
    EXPECT_EQ(play(rows.last(1)), "");
    EXPECT_EQ(lines, std::vector<std::string>{"Party kits: revive, cancel, repair, settlement OK"});
    EXPECT_TRUE(s.events.queue.empty());
    EXPECT_EQ(s.frame.inventory.counts[852], 2);
    EXPECT_EQ(s.frame.inventory.counts[858], 0);
}

// The phases start from the camp menu's synced item list with the second
// member in the party, and keep that state for the field kits; the menu
// pages give each salvaged weapon its carrier and move the second member to
// the reserve and back; the battle gets that loadout. The test disc's second
// member has no repair technique, which ends the run at G2.
TEST_F(PartyBattle, TheCampMenuPagesAssignEquipmentAndSlots) {
    Session& s = open(100);
    s.events.progress.formation = 1;
    std::string error;
    try {
        smoke_party_phases(*context);
    } catch (const std::exception& e) {
        error = e.what();
    }
    ASSERT_TRUE(context->party_record.has_value());
    EXPECT_EQ(context->party_record->progress.formation, 0);
    EXPECT_EQ(context->party_record->inventory.counts, s.frame.inventory.counts);
    EXPECT_FALSE(context->party_inventory_ids.empty());
    EXPECT_EQ(error, "Drusk learned technique");
    EXPECT_EQ(s.events.progress.carrier_478, 1);
    EXPECT_EQ(s.events.progress.carrier_550, 2);
    EXPECT_EQ(s.events.progress.formation, 0);
    EXPECT_EQ(setup_weapon_entry(s.battle_setup, 0, 2).item, 478);
    EXPECT_EQ(setup_weapon_entry(s.battle_setup, 1, 1).item, 550);
}

// The party battle from its start to the victory: the loadout reaches the
// battle, the repair on a copy leaves the turns alone, and the turns win with
// both pilots' own weapons.
TEST_F(PartyBattle, TheTurnsWinWithBothOwnWeapons) {
    Session& s = open(100, true);
    const std::span<const StepRow> rows = smoke_party_table().rows;
    EXPECT_EQ(play(party_rows_between(rows, "Loadout did not reach battle", "Loadout did not reach battle")),
              "");
    s.battle.setup.techniques[1] = {{18, 2, "Field Repair"}};
    // A foe that outlasts the leader's first strike, so the repair is played.
    s.battle.setup.enemy_units[2].hp = 250;
    EXPECT_EQ(play(party_rows_between(rows, "Loadout did not reach battle", "Party attacks").subspan(1)), "");
    EXPECT_EQ(context->party_attack_bits, 3u);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("Drusk Repair ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("Party action ")) << lines[1];
    lines.clear();
    EXPECT_EQ(play(party_rows_between(rows, "Party save", "Disabled leader save")), "");
    // The drone falls before it acts: both keep their HP, and the second
    // member has the battle's 10 experience.
    EXPECT_EQ(lines, std::vector<std::string>{"Party victory 100 150 10"});
    EXPECT_TRUE(s.events.queue.empty());
    EXPECT_EQ(s.events.progress.leader_hp, 0);
}

// G2 to G5 on a copy: the repair technique is refused while the second
// member has no EN and accepted with 1 EN; the live battle is left as it was.
TEST_F(PartyBattle, TheRepairNeedsEnAndLeavesTheLiveBattleAlone) {
    struct Case {
        const char* name;
        std::vector<field::TechniqueEntry> techniques;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"the repair at 2 TP", {{18, 2, "Field Repair"}}, ""},
        {"another technique first",
         {{19, 2, "Full Repair"}, {18, 2, "Field Repair"}},
         "Drusk learned technique"},
        {"the repair dearer than 2 TP", {{18, 3, "Field Repair"}}, "Repair HP, TP and EN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(100);
        context->run.ops.battle_start(-1);
        // A foe that outlasts the leader's strike, so the turn plays the
        // repair too.
        s.battle.setup.enemy_units[2].hp = 1000;
        s.battle.setup.techniques[1] = c.techniques;
        const BattleScene before = s.battle;
        lines.clear();
        std::string error;
        try {
            run_smoke_procedure(*context, "repair on a copy");
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(s.battle == before);
        if (c.error.empty()) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(lines[0].starts_with("Drusk Repair ") && lines[0].ends_with(" HP, 2 TP, 1 EN"))
                << lines[0];
            EXPECT_NE(lines[0], "Drusk Repair 0 HP, 2 TP, 1 EN");
        }
    }
}

// A second member without any technique fails G2 with the row's own text,
// also when the list the battle opened is another pilot's: here the second
// member is down, so the guest chooses after the leader.
TEST_F(PartyBattle, ASecondMemberWithoutTechniquesFailsTheRow) {
    Session& s = open(100);
    context->run.ops.battle_start(-1);
    field::BattleSetup& setup = s.battle.setup;
    setup.member2.hp = 0;
    setup.guest = setup.leader;
    setup.guest.id = 4;
    setup.techniques[1] = {};
    setup.techniques[2] = {{18, 2, "Field Repair"}};
    const std::span<const StepRow> g2 = smoke_party_repair_table().rows.first(1);
    EXPECT_EQ(play(g2), "Drusk learned technique");
    EXPECT_EQ(s.battle.phase, 7);
    EXPECT_EQ(s.battle.pilot, 2);
}

// The repair leaves nothing behind: right after it the battle, the session's
// set-up, the progress, the inventory and the queue are as they were, and the
// turns that follow play, line for line and to the last byte of the battle,
// as in the same battle fought without it.
TEST_F(PartyBattle, TheTurnsAfterTheRepairPlayAsIfItNeverRan) {
    const std::span<const StepRow> rows =
        party_rows_between(smoke_party_table().rows, "Loadout did not reach battle", "Party attacks");
    struct Fought {
        std::vector<std::string> lines;
        BattleScene battle;
    };
    auto fight = [&](bool repair) {
        Session& s = open(100, true);
        EXPECT_EQ(play(rows.first(1)), "");
        s.battle.setup.techniques[1] = {{18, 2, "Field Repair"}};
        // A foe that takes several turns to fall, so the repair is played and
        // the turns after it draw on the generator.
        s.battle.setup.enemies[2].max_hp = 400;
        s.battle.setup.enemy_units[2].hp = 400;
        if (repair) {
            const BattleScene battle = s.battle;
            const field::BattleSetup setup = s.battle_setup;
            const ProgressBlock progress = s.events.progress;
            const InventoryBlock inventory = s.frame.inventory;
            const std::size_t queued = s.events.queue.size();
            lines.clear();
            EXPECT_EQ(play(rows.subspan(1, 1)), "");
            EXPECT_EQ(lines, std::vector<std::string>{lines.empty() ? "" : lines[0]});
            EXPECT_TRUE(!lines.empty() && lines[0] != "Drusk Repair 0 HP, 2 TP, 1 EN");
            EXPECT_TRUE(s.battle == battle);
            EXPECT_TRUE(s.battle_setup == setup);
            EXPECT_TRUE(s.events.progress == progress);
            EXPECT_TRUE(s.frame.inventory == inventory);
            EXPECT_EQ(s.events.queue.size(), queued);
            EXPECT_TRUE(!s.events.queue.empty() && s.events.queue.front().battle_scene == &s.battle);
        }
        lines.clear();
        EXPECT_EQ(play(rows.subspan(2)), "");
        return Fought{lines, s.battle};
    };
    const Fought repaired = fight(true);
    const Fought plain = fight(false);
    EXPECT_GT(plain.battle.turn, 0);
    EXPECT_EQ(repaired.lines, plain.lines);
    EXPECT_TRUE(repaired.battle == plain.battle);
}

// The turns take two pictures, both battle frames of 1/60 s over the queue's
// front: the second member's command in the first turn, and, in place of a
// playback step, its action at the first moment it has played 0.8 s. Later
// turns take none; without the shots flag the same frames come unnamed.
TEST_F(PartyBattle, TheFirstTurnPicturesTheSecondMembersCommandAndAction) {
    struct Frame {
        std::string shot;
        float dt = 0;
        FrameRecord record = FrameRecord::none;
        std::int32_t turn = 0;
        std::int32_t pilot = 0;
        std::int32_t actor = -1;  // of the action playing back, -1 outside playback
        float clock = 0;
    };
    const std::span<const StepRow> rows =
        party_rows_between(smoke_party_table().rows, "Loadout did not reach battle", "Party attacks");
    for (const bool shots : {true, false}) {
        SCOPED_TRACE(shots ? "with pictures" : "without pictures");
        Session& s = open(100, true);
        context->run.shots = shots;
        EXPECT_EQ(play(rows.first(1)), "");
        // A foe that takes several turns to fall.
        s.battle.setup.enemies[2].max_hp = 400;
        s.battle.setup.enemy_units[2].hp = 400;
        std::vector<Frame> frames;
        context->run.ops.frame_step = [&](std::string_view shot, float dt, FrameRecord record) {
            const BattleScene& b = s.battle;
            const auto& actions = b.turn_result.actions;
            const bool playing = b.phase == 3 && b.action_index < actions.size();
            frames.push_back({std::string(shot), dt, record, b.turn, b.pilot,
                              playing ? actions[b.action_index].actor : -1, b.clock});
        };
        EXPECT_EQ(play(rows.subspan(2)), "");
        EXPECT_GT(s.battle.turn, 0);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].shot, shots ? "drusk-command.bmp" : "");
        EXPECT_EQ(frames[0].turn, 0);
        EXPECT_EQ(frames[0].pilot, 1);
        EXPECT_EQ(frames[1].shot, shots ? "drusk-action.bmp" : "");
        EXPECT_EQ(frames[1].turn, 0);
        EXPECT_EQ(frames[1].actor, 1);
        EXPECT_GE(frames[1].clock, 0.8f);
        EXPECT_LT(frames[1].clock, 0.8f + smoke_frame_dt);
        for (const Frame& f : frames) {
            EXPECT_EQ(f.dt, smoke_frame_dt);
            EXPECT_EQ(f.record, FrameRecord::front);
        }
    }
}

// Every action prints with its numbers unsigned (a negative amount as its
// 32-bit pattern); only a pilot's own weapon, not in a counter, sets its bit.
TEST_F(PartyBattle, ActionsPrintUnsignedAndMarkOwnWeaponStrikes) {
    Session& s = open(100);
    auto action = [](std::uint8_t actor, std::uint8_t target, std::uint16_t item, std::int32_t amount,
                     std::uint8_t counter) {
        BattleAction a;
        a.actor = actor;
        a.target = target;
        a.item = item;
        a.amount = amount;
        a.counter = counter;
        return a;
    };
    s.battle.turn_result.actions = {
        action(0, 6, 478, -25, 0), action(1, 6, 550, -40, 1), action(1, 6, 478, -10, 0),
        action(6, 0, 201, -7, 0),  action(0, 0, 18, 30, 0),
    };
    context->party_attack_bits = 0;
    run_smoke_procedure(*context, "party actions");
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Party action 0 6 478 4294967271", "Party action 1 6 550 4294967256",
                                        "Party action 1 6 478 4294967286", "Party action 6 0 201 4294967289",
                                        "Party action 0 0 18 30"}));
    EXPECT_EQ(context->party_attack_bits, 1u);
    s.battle.turn_result.actions = {action(1, 5, 550, -40, 0)};
    run_smoke_procedure(*context, "party actions");
    EXPECT_EQ(context->party_attack_bits, 3u);
}

// A kit turn must be playing back and must end with someone of the party
// standing: the leader, or a second or third member that is present.
TEST_F(PartyBattle, AKitTurnEndsWithThePartyStanding) {
    struct Case {
        const char* name;
        std::int32_t phase;
        std::array<std::int32_t, 3> hp;  // leader, second member, guest after the turn
        bool member2_present;
        bool guest_present;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"not playing back", 0, {100, 100, 0}, true, false, "Missing kit turn"},
        {"the leader stands", 3, {100, 0, 0}, true, false, ""},
        {"the second member stands", 3, {0, 5, 0}, true, false, ""},
        {"the guest stands", 3, {0, 0, 5}, true, true, ""},
        {"all down", 3, {0, 0, 0}, true, true, "Lost kit turn"},
        {"HP on an absent member", 3, {0, 5, 5}, false, false, "Lost kit turn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(100);
        BattleScene& b = s.battle;
        b.setup.member2.id = c.member2_present ? 2 : party_none;
        b.setup.guest.id = c.guest_present ? 4 : party_none;
        BattleAction idle;
        idle.actor = 6;
        idle.target = 0;
        idle.kind = 4;
        b.turn_result.actions = {idle};
        b.turn_result.units[0].hp = c.hp[0];
        b.turn_result.units[2].hp = c.hp[1];
        b.turn_result.units[3].hp = c.hp[2];
        b.action_index = 0;
        b.clock = 0;
        b.phase = c.phase;
        std::string error;
        try {
            smoke_finish_kit_turn(*context);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        if (c.phase == 3) {
            EXPECT_EQ(b.phase, 4);
        }
    }
}

}  // namespace
