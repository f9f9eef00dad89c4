/*
 * Walks a StoryWalk fixture through the story step functions from stage 60 to 156 and checks what
 * each step does. After each step it checks the stage, variable 6 and variable 22, along with the
 * item counts, money and flags that step touches. SetUp writes the seven stage-83 operands into
 * entry 17147, builds the archive, puts the room map for entry 18024 and starts at stage 60. The
 * walk test calls the steps in order, and each step starts from the state the one before it left.
 * The other tests cover trigger battle counting, the stage-83 battle bits, operand masking,
 * refused inputs that must leave the state untouched, and stage 133's encounter check.
 */
#include <gtest/gtest.h>

#include "story/story_effects.hpp"
#include "story_walk.hpp"
#include "support/room_encounter_writer.hpp"

namespace {

using story_walk::Bytes;
using story_walk::event_error;
using story_walk::StoryWalk;
using story_walk::test_base_hp;
using test_support::raises;

// Sets the 13-bit operand of story_step_83's call k to `value`, with the top
// three bits of its first byte as given.
void set_stage83_operand(StoryWalk& w, int k, std::uint16_t value, std::uint8_t top = 0xC0) {
    // The operand of call k sits at bytes 355 + 5*k + 3 and + 4 of entry 17147, high byte first.
    // For k = 0 and value 1532 (0x5FC) with the default top 0xC0, byte 358 becomes 0xC5 and byte
    // 359 becomes 0xFC. A 13-bit value shifted right by 8 is at most 0x1F, so it never overlaps
    // the top three bits.
    w.builder().set(17147, 0, 355 + 5 * k + 3, static_cast<std::uint8_t>(top | (value >> 8)));
    w.builder().set(17147, 0, 355 + 5 * k + 4, static_cast<std::uint8_t>(value));
}

// The room of story_step_133 (archive entry 18024): encounter 906 is one
// unit 176.
Bytes rescue_map(std::array<std::uint16_t, 5> ids = {0xFFFF, 0xFFFF, 176, 0xFFFF, 0xFFFF}) {
    // There are 907 placeholder encounters, so index 906 exists. Only that slot gets the ids under
    // test; every other slot holds five units of id 1.
    test_support::RoomEncounterBlock block;
    block.encounters.resize(907, {1, 1, 1, 1, 1});
    block.encounters[906] = ids;
    return test_support::room_map_file(block.bytes());
}

class StorySteps60To156 : public ::testing::Test {
  protected:
    void SetUp() override {
        // Calls 0 to 6 get battles 1532 to 1538, the series that record_stage83_win later accepts
        // at stage 83.
        for (int k = 0; k < 7; ++k) set_stage83_operand(w, k, static_cast<std::uint16_t>(1532 + k));
        w.build();
        w.put(18024, rescue_map());
        // Stage 60 is where WalkFromStage60To156 begins. The other tests set their own stage
        // first.
        w.set_stage(60);
    }

    // Each step copies the stage into variable 6. The second argument is the value variable 22
    // must hold after the step.
    void expect_stage(std::int32_t stage, std::int32_t v22) {
        EXPECT_EQ(w.state().progress.stage, stage);
        EXPECT_EQ(w.state().vars[6], stage);
        EXPECT_EQ(w.state().vars[22], v22) << "at stage " << stage;
    }

    StoryWalk w;
};

TEST_F(StorySteps60To156, WalkFromStage60To156) {
    EventState& s = w.state();
    ProgressBlock& p = s.progress;
    InventoryBlock& items = w.inventory();
    // Kept so the final check can show the net money change over the whole walk, which is +10000
    // from the stage-87 steps.
    const std::int32_t start_money = p.money;

    // Each pair is a target stage and the archive entry read for it. Every call moves exactly one
    // stage, so the target 66 is refused at 65 and a target equal to the current stage is refused.
    const std::pair<std::int32_t, std::int32_t> step_60[] = {
        {61, 17144}, {62, 17133}, {63, 17133}, {64, 17165}, {65, 17165}};
    for (const auto& item : step_60) {
        const std::int32_t target = item.first;
        const std::int32_t entry = item.second;
        w.step({"story_step_60 to " + std::to_string(target)},
               [target, entry](StoryWalk& k) { story_step_60(k.state(), k.file(entry), target); });
        expect_stage(target, 0);
    }
    // Between 65 and 67 the flag is written in two places, as variable 54 and as the progress
    // field. Both are checked.
    w.step({"mark_story_flag_54"}, [](StoryWalk& k) { mark_story_flag_54(k.state(), k.file(17165)); });
    EXPECT_EQ(s.vars[54], 1);
    EXPECT_EQ(p.story_var54, 1);
    w.step({"story_step_60 to 67"}, [](StoryWalk& k) { story_step_60(k.state(), k.file(17165), 67); });
    expect_stage(67, 0);

    // The targets skip 72 and 76 to 78. At stage 71 a call with target 72 is refused, so 71 goes
    // straight to 73.
    const std::pair<std::int32_t, std::int32_t> step_to[] = {
        {69, 17133}, {70, 17136}, {71, 17136}, {73, 17136}, {74, 17136}, {75, 17282}, {79, 17136}};
    for (const auto& item : step_to) {
        const std::int32_t target = item.first;
        const std::int32_t entry = item.second;
        w.step({"story_step_to " + std::to_string(target)},
               [target, entry](StoryWalk& k) { story_step_to(k.state(), k.file(entry), target); });
        expect_stage(target, 0);
        // Reaching 71 restores guest D's HP to the base value for index 4 and sets variable 77.
        // Reaching 73 clears variable 77 again.
        if (target == 71) {
            EXPECT_EQ(p.guest_d.hp, test_base_hp(4));
            EXPECT_EQ(s.vars[77], 1);
        }
        if (target == 73) {
            EXPECT_EQ(s.vars[77], 0);
        }
    }
    w.step({"story_step_30", "story_step_30 at 79"},
           [](StoryWalk& k) { story_step_30(k.state(), k.file(17133), 0); });
    expect_stage(80, 0);
    EXPECT_EQ(s.vars[31], 1);
    for (std::int32_t target : {81, 82, 83}) {
        // Variable 31 is cleared before each call so the check shows this call set it, not the
        // earlier story_step_30.
        s.vars[31] = 0;
        w.step({"story_step_80 to " + std::to_string(target)},
               [target](StoryWalk& k) { story_step_80(k.state(), k.file(17147), target); });
        expect_stage(target, 0);
        EXPECT_EQ(s.vars[31], 1);
    }
    EXPECT_EQ(p.guest_e.hp, test_base_hp(7));

    w.step({"story_step_83"}, [](StoryWalk& k) { story_step_83(k.state(), k.file(17147), k.file(17195)); });
    // Bit 14 (0x4000) is the bit that opens the series. Variable 22 goes to 4 while the stage
    // stays 83.
    EXPECT_EQ(p.battle_bits, 0x4000);
    expect_stage(83, 4);
    EXPECT_EQ(s.vars[24], 0);
    w.step({"record_stage83_win"}, [](StoryWalk& k) { record_stage83_win(k.state(), k.file(17147), 1530); });
    // Battle 1530 sets bit 1530 - 1525 = 5. It counts on its own and does not advance the stage.
    EXPECT_EQ(p.battle_bits, 0x4000 | (1 << 5));
    // The seven series wins come out of order and set bits 7 to 13. The stage stays 83 until the
    // last win, 1535 here, after which variable 24 holds 7 and the stage is 84 with variable 22
    // back to 0.
    for (std::int32_t battle : {1538, 1532, 1536, 1533, 1537, 1534, 1535}) {
        w.step({"record_stage83_win", "record_stage83_win 1532 to 1538"},
               [battle](StoryWalk& k) { record_stage83_win(k.state(), k.file(17147), battle); });
        EXPECT_TRUE(p.battle_bits & (1 << (battle - 1525)));
        if (battle != 1535) {
            expect_stage(83, 4);
        }
    }
    EXPECT_EQ(s.vars[24], 7);
    expect_stage(84, 0);

    // Guest 3 with guest B down and guest C at 530 HP is the same party FixedRig builds for the
    // rescue. The step turns guest 3 into guest 1, while EdgeCases shows guest 2 is kept.
    p.guest_id = 3;
    p.guest_b.hp = 0;
    p.guest_c.hp = 530;
    w.step({"story_step_84"}, [](StoryWalk& k) { story_step_84(k.state(), k.file(17195)); });
    EXPECT_EQ(p.guest_id, 1);
    EXPECT_EQ(s.vars[31], 0);
    expect_stage(85, 0);
    w.step({"story_step_85"}, [](StoryWalk& k) { story_step_85(k.state(), k.file(17164)); });
    w.step({"story_step_86"}, [](StoryWalk& k) { story_step_86(k.state(), k.file(17164)); });
    expect_stage(87, 0);

    // Answer 7 moves one stage per call from 87 to 92. Together these calls leave 5 of item 891
    // and 10000 more money.
    for (std::int32_t target : {88, 89, 90, 91, 92}) {
        w.step({"story_step_87 to " + std::to_string(target)},
               [](StoryWalk& k) { story_step_87(k.state(), k.file(17164), k.inventory(), 7); });
        expect_stage(target, 0);
    }
    EXPECT_EQ(items.counts[891], 5);
    EXPECT_EQ(p.money, start_money + 10000);
    // At 92, answer 1 skips stage 93 and gives 50 of item 906 and none of 904. EdgeCases shows
    // answer 0 gives 50 of 904 instead.
    w.step({"story_step_87 to 94 answer 1"},
           [](StoryWalk& k) { story_step_87(k.state(), k.file(17164), k.inventory(), 1); });
    expect_stage(94, 0);
    EXPECT_EQ(items.counts[906], 50);
    EXPECT_EQ(items.counts[904], 0);

    // story_step_94 returns the stage it moved to. Each call reads a different entry for the stage
    // it is at, and the call at 95 also gives one item 935.
    std::int32_t result = 0;
    w.step({"story_step_94 at 94"},
           [&](StoryWalk& k) { result = story_step_94(k.state(), k.file(17133), k.inventory()); });
    EXPECT_EQ(result, 95);
    w.step({"story_step_94 at 95"},
           [&](StoryWalk& k) { result = story_step_94(k.state(), k.file(17174), k.inventory()); });
    EXPECT_EQ(result, 96);
    EXPECT_EQ(items.counts[935], 1);
    w.step({"story_step_94 at 96"},
           [&](StoryWalk& k) { result = story_step_94(k.state(), k.file(17174), k.inventory()); });
    EXPECT_EQ(result, 97);
    expect_stage(97, 0);
    w.step({"story_step_97 at 97"}, [](StoryWalk& k) { story_step_97(k.state(), k.file(17133)); });
    w.step({"story_step_97 at 98"}, [](StoryWalk& k) { story_step_97(k.state(), k.file(17167)); });
    w.step({"story_step_97 at 99"}, [](StoryWalk& k) { story_step_97(k.state(), k.file(17167)); });
    expect_stage(100, 0);
    w.step({"story_step_100 at 100"}, [](StoryWalk& k) { story_step_100(k.state(), k.file(17167)); });
    // Seeded so the next call can be seen clearing variable 34 on its way from 101 to 102.
    s.vars[34] = 9;
    w.step({"story_step_100 at 101"}, [](StoryWalk& k) { story_step_100(k.state(), k.file(17167)); });
    EXPECT_EQ(s.vars[34], 0);
    expect_stage(102, 0);
    // From 102 the step jumps two stages, to 104.
    w.step({"story_step_100 at 102"}, [](StoryWalk& k) { story_step_100(k.state(), k.file(17167)); });
    expect_stage(104, 0);
    w.step({"story_step_104"}, [](StoryWalk& k) { story_step_104(k.state(), k.file(17167)); });
    expect_stage(105, 0);
    // Seeded so the check below shows story_step_105 clears variable 88. That call sets variable
    // 22 to 1 and leaves the stage at 105.
    s.vars[88] = 3;
    w.step({"story_step_105"},
           [](StoryWalk& k) { story_step_105(k.state(), k.file(17167), k.file(17245), k.file(17246)); });
    expect_stage(105, 1);
    EXPECT_EQ(s.vars[88], 0);
    ScriptPosition position;
    w.step({"read_return_position"}, [&](StoryWalk& k) { position = read_return_position(k.file(17133)); });
    EXPECT_EQ(position.x, 330);
    EXPECT_EQ(position.z, 790);
    w.step({"story_step_105_to_108"}, [](StoryWalk& k) { story_step_105_to_108(k.state(), k.file(17133)); });
    expect_stage(108, 0);
    EXPECT_EQ(s.vars[91], 1);
    w.step({"story_step_108"}, [](StoryWalk& k) { story_step_108(k.state(), k.file(17158)); });
    w.step({"story_step_109"}, [](StoryWalk& k) { story_step_109(k.state(), k.file(17158), k.file(17248)); });
    expect_stage(110, 0);
    w.step({"story_step_110 1767"},
           [](StoryWalk& k) { story_step_110(k.state(), k.file(17158), k.file(17249), 1767); });
    expect_stage(111, 0);
    w.step({"story_step_110 1769"},
           [](StoryWalk& k) { story_step_110(k.state(), k.file(17158), k.file(17250), 1769); });
    expect_stage(112, 0);
    // Seeded so the check below shows story_step_112 clears variable 77.
    s.vars[77] = 1;
    w.step({"story_step_112"}, [](StoryWalk& k) {
        story_step_112(k.state(), k.file(17158), k.file(17251), k.file(17252), k.file(17253));
    });
    expect_stage(113, 0);
    EXPECT_EQ(s.vars[77], 0);
    // Each target reads its own entry. Going to 114 sets variable 22 to 1 and clears variables 91
    // and 86, while going to 115 sets variable 32 to 1.
    w.step({"story_step_113 to 114"}, [](StoryWalk& k) { story_step_113(k.state(), k.file(17133), 114); });
    expect_stage(114, 1);
    EXPECT_EQ(s.vars[91], 0);
    EXPECT_EQ(s.vars[86], 0);
    w.step({"story_step_113 to 115"}, [](StoryWalk& k) { story_step_113(k.state(), k.file(17167), 115); });
    expect_stage(115, 0);
    EXPECT_EQ(s.vars[32], 1);
    w.step({"story_step_113 to 117"}, [](StoryWalk& k) { story_step_113(k.state(), k.file(17167), 117); });
    expect_stage(117, 0);

    // Variable 32 = 2 is required here. With 1 the step is refused, as the "before the inn" case
    // shows. The step leaves 1 of the 40 item 933, sets formation 1 and sets variable 66.
    s.vars[32] = 2;  // an inn stay
    items.counts[933] = 40;
    w.step({"story_step_117"}, [](StoryWalk& k) { story_step_117(k.state(), k.file(17167), k.inventory()); });
    expect_stage(118, 0);
    EXPECT_EQ(items.counts[933], 1);
    EXPECT_EQ(p.formation, 1);
    EXPECT_EQ(s.vars[66], 1);
    // story_step_118 returns the position (2187, 1414) and sets variable 78.
    w.step({"story_step_118"}, [&](StoryWalk& k) {
        position = story_step_118(k.state(), k.file(17167), k.file(17254), k.file(17133));
    });
    EXPECT_EQ(position.x, 2187);
    EXPECT_EQ(position.z, 1414);
    EXPECT_EQ(s.vars[78], 1);
    expect_stage(119, 0);
    w.step({"story_step_119"}, [](StoryWalk& k) { story_step_119(k.state(), k.file(17133)); });
    expect_stage(122, 0);
    w.step({"story_step_122"}, [](StoryWalk& k) { story_step_122(k.state(), k.file(17166), k.file(17255)); });
    w.step({"story_step_123"}, [](StoryWalk& k) { story_step_123(k.state(), k.file(17166)); });
    expect_stage(124, 1);
    EXPECT_EQ(s.vars[12], 1);
    w.step({"story_step_124"}, [](StoryWalk& k) { story_step_124(k.state(), k.file(17166)); });
    expect_stage(125, 0);
    // Selector 1 does nothing while variable 22 is 0. Selector 0 sets it to 1, and only then does
    // selector 1 move the stage to 126.
    w.step({"story_step_125"}, [](StoryWalk& k) { story_step_125(k.state(), k.file(17166), 1); });
    expect_stage(125, 0);
    w.step({"story_step_125"}, [](StoryWalk& k) { story_step_125(k.state(), k.file(17166), 0); });
    expect_stage(125, 1);
    w.step({"story_step_125"}, [](StoryWalk& k) { story_step_125(k.state(), k.file(17166), 1); });
    expect_stage(126, 0);
    // 126 skips 127 (that target is refused) and returns the stage it reached.
    for (std::int32_t target : {128, 129}) {
        w.step({"story_step_126 to " + std::to_string(target)},
               [&, target](StoryWalk& k) { result = story_step_126(k.state(), k.file(17133), target); });
        EXPECT_EQ(result, target);
        expect_stage(target, 0);
    }
    // Trigger 1339 changes nothing, 1347 moves the stage to 130, and 1341 sets variable 22 at any
    // stage.
    w.step({"story_step_129"}, [](StoryWalk& k) { story_step_129(k.state(), k.file(17137), 1339); });
    expect_stage(129, 0);
    w.step({"story_step_129", "story_step_129 1347"},
           [](StoryWalk& k) { story_step_129(k.state(), k.file(17137), 1347); });
    expect_stage(130, 0);
    w.step({"story_step_130"}, [](StoryWalk& k) { story_step_130(k.state(), k.file(17137)); });
    expect_stage(132, 0);
    EXPECT_EQ(p.guest_f.hp, test_base_hp(6));
    w.step({"story_step_129", "story_step_129 1341"},
           [](StoryWalk& k) { story_step_129(k.state(), k.file(17137), 1341); });
    expect_stage(132, 1);
    w.step({"story_step_132"}, [](StoryWalk& k) { story_step_132(k.state(), k.file(17137)); });
    expect_stage(133, 0);
    EncounterIds enemies{};
    const auto before_133 = w.snapshot();
    // Stage 133 only reads: it returns the encounter from entry 18024 and leaves the snapshot
    // unchanged. The move to 134 is then made by hand.
    w.step({"story_step_133"}, [&](StoryWalk& k) {
        enemies = story_step_133(k.state(), k.file(17137), k.file(17256), k.file(18024));
    });
    EXPECT_EQ(enemies, (EncounterIds{0xFFFF, 0xFFFF, 176, 0xFFFF, 0xFFFF}));
    EXPECT_TRUE(w.snapshot() == before_133);
    w.set_stage(134);  // the dispatcher's move

    // With every member at 0 HP and guest 4, the step drops the guest to 0, gives the leader 1 HP
    // and clears variable 78. EdgeCases shows guest D alive turns guest 4 into guest 2 and leaves
    // the leader at 0.
    p.guest_id = 4;
    p.guest_d.hp = 0;
    p.guest_c.hp = 0;
    p.guest_b.hp = 0;
    p.leader_hp = 0;
    w.step({"story_step_134"}, [](StoryWalk& k) { story_step_134(k.state(), k.file(17191), k.file(17137)); });
    EXPECT_EQ(p.guest_id, 0);
    EXPECT_EQ(p.leader_hp, 1);
    EXPECT_EQ(s.vars[78], 0);
    expect_stage(135, 0);
    w.step({"story_step_135"}, [](StoryWalk& k) { story_step_135(k.state(), k.file(17133)); });
    // Answer 1 sets variable 7 and skips stage 137.
    w.step({"story_step_136"}, [](StoryWalk& k) { story_step_136(k.state(), k.file(17167), 1); });
    EXPECT_EQ(s.vars[7], 1);
    expect_stage(138, 0);
    w.step({"story_step_87 to 139"},
           [](StoryWalk& k) { story_step_87(k.state(), k.file(17164), k.inventory(), 0); });
    expect_stage(139, 0);
    // Cleared so the check below shows the move from 139 to 142 sets variable 32 back to 1.
    s.vars[32] = 0;
    w.step({"story_step_87 to 142"},
           [](StoryWalk& k) { story_step_87(k.state(), k.file(17164), k.inventory(), 0); });
    expect_stage(142, 0);
    EXPECT_EQ(s.vars[32], 1);

    // Kind 0 stays at 142 and sets variables 7, 18 and 0. Kind 1 needs the inn value 2 in variable
    // 32 to reach 143. Kind 2 with answer 1 sets variable 22 to 2, and kind 3 reaches 144 and sets
    // variable 7.
    w.step({"story_step_142 kind 0"}, [](StoryWalk& k) { story_step_142(k.state(), k.file(17164), 0, 0); });
    EXPECT_EQ(s.vars[7], 0);
    EXPECT_EQ(s.vars[18], 66);
    EXPECT_EQ(s.vars[0], -1);
    s.vars[32] = 2;  // an inn stay
    w.step({"story_step_142 kind 1"}, [](StoryWalk& k) { story_step_142(k.state(), k.file(17164), 1, 0); });
    expect_stage(143, 0);
    w.step({"story_step_142 kind 2"}, [](StoryWalk& k) { story_step_142(k.state(), k.file(17164), 2, 1); });
    expect_stage(143, 2);
    w.step({"story_step_142 kind 3"}, [](StoryWalk& k) { story_step_142(k.state(), k.file(17164), 3, 1); });
    expect_stage(144, 0);
    EXPECT_EQ(s.vars[7], 1);
    w.step({"story_step_144"}, [](StoryWalk& k) { story_step_144(k.state(), k.file(17164)); });
    expect_stage(146, 0);
    w.step({"story_step_146"}, [](StoryWalk& k) { story_step_146(k.state(), k.file(17133)); });
    w.step({"story_step_147"}, [](StoryWalk& k) { story_step_147(k.state(), k.file(17133)); });
    expect_stage(148, 0);
    // Only accepted at 148; at 147 it is refused.
    w.step({"mark_progress_flag_86"}, [](StoryWalk& k) { mark_progress_flag_86(k.state(), k.file(17146)); });
    EXPECT_EQ(p.story_flag86, 1);
    w.step({"story_step_148 selector 0"}, [](StoryWalk& k) { story_step_148(k.state(), k.file(17133), 0); });
    expect_stage(149, 0);
    w.step({"story_step_148 selector 1"}, [](StoryWalk& k) { story_step_148(k.state(), k.file(17168), 1); });
    expect_stage(150, 0);
    w.step({"story_step_150"}, [](StoryWalk& k) { story_step_150(k.state(), k.file(17168)); });
    w.step({"story_step_151"}, [](StoryWalk& k) { story_step_151(k.state(), k.file(17133)); });
    expect_stage(153, 0);
    w.step({"story_step_153"}, [](StoryWalk& k) { story_step_153(k.state(), k.file(17133)); });
    w.step({"story_step_154"}, [](StoryWalk& k) { story_step_154(k.state(), k.file(17133), k.file(17257)); });
    expect_stage(155, 0);
    // Seeded so the check below shows the move to 156 clears variable 85.
    s.vars[85] = 4;
    w.step({"story_step_155"}, [](StoryWalk& k) { story_step_155(k.state(), k.file(17140)); });
    expect_stage(156, 0);
    EXPECT_EQ(s.vars[85], 0);

    // The later steps must not touch the items and money the stage-87 and stage-117 steps left.
    EXPECT_EQ(items.counts[891], 5);
    EXPECT_EQ(items.counts[904], 0);
    EXPECT_EQ(items.counts[906], 50);
    EXPECT_EQ(items.counts[933], 1);
    EXPECT_EQ(items.counts[935], 1);
    EXPECT_EQ(p.money, start_money + 10000);
}

TEST_F(StorySteps60To156, TriggerBattlesCount) {
    EventState& s = w.state();
    s.vars[77] = 0;
    // Triggers 1503 to 1508 count variable 23 up from 1 to 6. Variable 77 is set only by the
    // sixth, and 1509 is outside the range and raises.
    for (std::int32_t trigger = 1503; trigger <= 1508; ++trigger) {
        w.step({"count_trigger_battle"},
               [trigger](StoryWalk& k) { count_trigger_battle(k.state(), k.file(17146), trigger); });
        EXPECT_EQ(s.vars[23], trigger - 1502);
        EXPECT_EQ(s.vars[77], trigger == 1508 ? 1 : 0);
    }
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { count_trigger_battle(s, w.file(17146), 1509); }, event_error));
}

TEST_F(StorySteps60To156, Stage83Battles) {
    EventState& s = w.state();
    // Battles 1525 to 1531 count at any stage, once each.
    w.set_stage(12);
    // Battle 1530 counts outside stage 83 and sets bit 5. A second win of the same battle raises.
    record_stage83_win(s, w.file(17147), 1530);
    EXPECT_EQ(s.progress.battle_bits, 1 << 5);
    EXPECT_TRUE(raises<std::runtime_error>([&] { record_stage83_win(s, w.file(17147), 1530); }, event_error));
    // The series needs stage 83 and the open bit.
    w.set_stage(83);
    // At stage 83 without the open bit, battle 1535 raises. 1524 and 1539 lie just outside the
    // 1525 to 1538 range.
    EXPECT_TRUE(raises<std::runtime_error>([&] { record_stage83_win(s, w.file(17147), 1535); }, event_error));
    for (std::int32_t outside : {1524, 1539})
        EXPECT_TRUE(
            raises<std::runtime_error>([&] { record_stage83_win(s, w.file(17147), outside); }, event_error));
    // story_step_83 opens them once.
    story_step_83(s, w.file(17147), w.file(17195));
    // The open bit is already set after the first call, so a second story_step_83 is refused.
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { story_step_83(s, w.file(17147), w.file(17195)); }, event_error));
}

TEST_F(StorySteps60To156, Stage83OperandsCompareTheirLowThirteenBits) {
    w.set_stage(83);
    // The top bits 0xE0 differ from SetUp's 0xC0, but only the low 13 bits are compared, so 1535
    // still matches.
    set_stage83_operand(w, 3, 1535, 0xE0);  // other top bits: still 1535
    w.build();
    EXPECT_NO_THROW(story_step_83(w.state(), w.file(17147), w.file(17195)));
    // Clears the open bit so story_step_83 may run again. Otherwise it would raise for being
    // opened twice, not for the operand.
    w.state().progress.battle_bits = 0;
    // 1535 ^ 0x100 is 0x5FF ^ 0x100 = 0x4FF (1279), which differs inside the low 13 bits, so the
    // call raises.
    set_stage83_operand(w, 3, 1535 ^ 0x100);
    w.build();
    EXPECT_TRUE(raises<std::runtime_error>([&] { story_step_83(w.state(), w.file(17147), w.file(17195)); },
                                           event_error));
}

TEST_F(StorySteps60To156, EdgeCases) {
    EventState& s = w.state();
    ProgressBlock& p = s.progress;
    // Stage 92 needs an answer of 0 or 1 and skips stage 93.
    w.set_stage(92);
    // Answer 2 at stage 92 raises. Answer 0 reaches 94 with 50 of item 904.
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { story_step_87(s, w.file(17164), w.inventory(), 2); }, event_error));
    story_step_87(s, w.file(17164), w.inventory(), 0);
    EXPECT_EQ(w.inventory().counts[904], 50);
    EXPECT_EQ(p.stage, 94);
    // Other stages of story_step_87 fail.
    w.set_stage(93);
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { story_step_87(s, w.file(17164), w.inventory(), 0); }, event_error));

    // Guest 2 stays at the rescue.
    w.set_stage(84);
    p.guest_id = 2;
    story_step_84(s, w.file(17195));
    EXPECT_EQ(p.guest_id, 2);
    // Guest 4 with Drusk's partner's HP becomes 2 and the leader keeps 0 HP.
    w.set_stage(134);
    p.guest_id = 4;
    p.guest_d.hp = 10;
    p.leader_hp = 0;
    w.call([](StoryWalk& k) { story_step_134(k.state(), k.file(17191), k.file(17137)); });
    EXPECT_EQ(p.guest_id, 2);
    EXPECT_EQ(p.leader_hp, 0);

    // story_step_129 for 1341 sets variable 22 at any stage; 1339 changes nothing.
    w.set_stage(20);
    s.vars[22] = 0;
    auto before = w.snapshot();
    story_step_129(s, w.file(17137), 1339);
    EXPECT_TRUE(w.snapshot() == before);
    story_step_129(s, w.file(17137), 1341);
    EXPECT_EQ(s.vars[22], 1);

    // Refused answers, kinds, selectors and targets.
    struct Bad {
        const char* name;
        std::int32_t stage;
        std::function<void(StoryWalk&)> call;
    };
    const std::vector<Bad> bad = {
        {"step_60 target 66", 65, [](StoryWalk& k) { story_step_60(k.state(), k.file(17165), 66); }},
        {"step_60 target 61 at 61", 61, [](StoryWalk& k) { story_step_60(k.state(), k.file(17144), 61); }},
        {"step_to target 72", 71, [](StoryWalk& k) { story_step_to(k.state(), k.file(17136), 72); }},
        {"step_80 target 84", 83, [](StoryWalk& k) { story_step_80(k.state(), k.file(17147), 84); }},
        {"step_94 at 97", 97, [](StoryWalk& k) { story_step_94(k.state(), k.file(17133), k.inventory()); }},
        {"step_110 trigger 1768", 110,
         [](StoryWalk& k) { story_step_110(k.state(), k.file(17158), k.file(17249), 1768); }},
        {"step_113 target 116", 115, [](StoryWalk& k) { story_step_113(k.state(), k.file(17167), 116); }},
        {"step_117 before the inn", 117,
         [](StoryWalk& k) { story_step_117(k.state(), k.file(17167), k.inventory()); }},
        {"step_125 selector 2", 125, [](StoryWalk& k) { story_step_125(k.state(), k.file(17166), 2); }},
        {"step_126 target 127", 126, [](StoryWalk& k) { story_step_126(k.state(), k.file(17133), 127); }},
        {"step_136 answer 2", 136, [](StoryWalk& k) { story_step_136(k.state(), k.file(17167), 2); }},
        {"step_142 answer 2", 142, [](StoryWalk& k) { story_step_142(k.state(), k.file(17164), 0, 2); }},
        {"step_142 kind 4", 142, [](StoryWalk& k) { story_step_142(k.state(), k.file(17164), 4, 0); }},
        {"step_148 selector 2", 148, [](StoryWalk& k) { story_step_148(k.state(), k.file(17133), 2); }},
        {"flag_86 at 147", 147, [](StoryWalk& k) { mark_progress_flag_86(k.state(), k.file(17146)); }},
    };
    // Each case starts with variable 32 = 1, which is why the stage-117 case is refused. The
    // snapshot comparison requires that a refused call writes nothing before it raises.
    for (const Bad& c : bad) {
        w.set_stage(c.stage);
        s.vars[32] = 1;
        before = w.snapshot();
        EXPECT_TRUE(raises<std::runtime_error>([&] { w.call(c.call); }, event_error)) << c.name;
        EXPECT_TRUE(w.snapshot() == before) << c.name;
    }
}

TEST_F(StorySteps60To156, Stage133NeedsOneUnit176) {
    w.set_stage(133);
    // Two 176s, a different id, or 176 with 0 in another slot all raise, so a 0 is not read as an
    // empty slot. Only 0xFFFF is empty.
    for (const auto& ids : {std::array<std::uint16_t, 5>{176, 176, 0xFFFF, 0xFFFF, 0xFFFF},
                            std::array<std::uint16_t, 5>{175, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                            std::array<std::uint16_t, 5>{176, 0, 0xFFFF, 0xFFFF, 0xFFFF}}) {
        w.put(18024, rescue_map(ids));
        EXPECT_TRUE(raises<std::runtime_error>(
            [&] { story_step_133(w.state(), w.file(17137), w.file(17256), w.file(18024)); }, event_error));
    }
}

}  // namespace
