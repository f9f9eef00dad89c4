// Story steps of stages 60 to 156 and the readers of flights, lifts and
// trigger battles. Each step's table sits beside it, as for stages 6 to 59.

#include <algorithm>
#include <array>
#include <stdexcept>

#include "platform/bytes.hpp"
#include "story/event_state.hpp"
#include "story/story_effects.hpp"
#include "story/story_steps.hpp"
#include "world/session_records.hpp"

namespace {

// One case of a step that moves from `stage` to `target` through its own table.
struct StageCase {
    // The stage the case requires before it runs; case_for_stage looks cases up by this field.
    std::int32_t stage;
    // The stage the case moves to; case_for_target looks cases up by this field when the caller
    // names where the story should go.
    std::int32_t target;
    // The rows checked against the step's file, viewed under the name that appears again in the
    // audit list at the end.
    CheckTable table;
};

// Returns the first case whose target matches; within each table the targets are distinct, so it
// is the only match. An unknown target fails the require before any state is written, so a caller
// cannot jump to a stage the table lacks.
const StageCase& case_for_target(std::span<const StageCase> cases, std::int32_t target) {
    const auto found =
        std::find_if(cases.begin(), cases.end(), [&](const StageCase& c) { return c.target == target; });
    require(found != cases.end());
    return *found;
}

// The same search keyed on the current stage, for steps whose next stage is fixed by where the
// story stands. Finding the case already proves the stage, so callers of this lookup skip
// require_stage.
const StageCase& case_for_stage(std::span<const StageCase> cases, std::int32_t stage) {
    const auto found =
        std::find_if(cases.begin(), cases.end(), [&](const StageCase& c) { return c.stage == stage; });
    require(found != cases.end());
    return *found;
}

// A 13-bit script operand: the low five bits of its first byte, then a byte.
std::int32_t operand13(EventBytes file, std::uint32_t entry, std::uint64_t offset) {
    // Masking the first byte with 0x1F keeps the result in 0 to 8191. For example, bytes E3 10
    // give (3 << 8) | 16 = 784.
    return ((event_byte(file, entry, offset) & 0x1F) << 8) | event_byte(file, entry, offset + 1);
}

// Sets the stage, then clears vars[22], which several steps use as a sub-step mark inside a stage.
// A step that wants vars[22] set in the new stage must write it after this call, or the clear
// wipes it. Steps that call set_story_stage instead keep vars[22] as it was.
void finish_stage(EventState& state, std::int32_t stage) {
    set_story_stage(state, stage);
    state.vars[22] = 0;
}

constexpr auto step_60_to_61 = checks({{'A', 17144}}, {"e2+1766: 29 63 C0 06 C0 01 29 06 C0 3D 29 16 C0 00"});
constexpr auto step_60_to_62 = checks({{'A', 17133}}, {"e1+2049: 29 06 C0 3E 29 16 C0 00"});
constexpr auto step_60_to_63 = checks({{'A', 17133}}, {"e2+5813: 29 06 C0 3F 29 16 C0 00"});
constexpr auto step_60_to_64 = checks({{'A', 17165}}, {"e1+393: 29 06 C0 40 29 16 C0 00"});
constexpr auto step_60_to_65 = checks({{'A', 17165}}, {"e1+840: 29 06 C0 41 29 16 C0 00"});
constexpr auto step_60_to_67 = checks({{'A', 17165}}, {
                                                          "e2+628: 1F C0 19 C1 0B",
                                                          "e2+763: 29 06 C0 43 29 16 C0 00",
                                                      });
// The chain is 60 to 61, 62, 63, 64, 65 and then 67; no case targets 66. Worked: target 67 finds
// {65, 67}, so it requires stage 65 and checks the two rows of file 17165.
constexpr StageCase step_60_cases[] = {
    {60, 61, step_60_to_61.view("story_step_60 to 61")}, {61, 62, step_60_to_62.view("story_step_60 to 62")},
    {62, 63, step_60_to_63.view("story_step_60 to 63")}, {63, 64, step_60_to_64.view("story_step_60 to 64")},
    {64, 65, step_60_to_65.view("story_step_60 to 65")}, {65, 67, step_60_to_67.view("story_step_60 to 67")},
};

}  // namespace

// Each call advances one link only. Because require_stage rejects a target that is not next,
// calling with target 63 at stage 60 fails. The file must be the one the header lists for that
// target, since the table's offsets belong to that file alone.
void story_step_60(EventState& state, EventFile file, std::int32_t target) {
    const StageCase& c = case_for_target(step_60_cases, target);
    require_stage(state, c.stage);
    check_rows(c.table, {file});
    finish_stage(state, c.target);
}

namespace {
constexpr auto story_flag_54 = checks({{'A', 17165}}, {"e2+1185: 1F C0 34 C7 89 29 36 C0 01"});
}

// Leaves the stage alone. It writes the flag into both vars[54] and the progress block, and the
// progress copy is what makes a second call fail.
void mark_story_flag_54(EventState& state, EventFile file) {
    const std::int32_t stage = story_stage(state);
    // Allowed only from stage 65 through 84, and only while the progress flag is still clear.
    require(stage >= 65 && stage <= 84 && state.progress.story_var54 == 0);
    check_rows(story_flag_54, {file});
    state.vars[54] = 1;
    state.progress.story_var54 = 1;
}

namespace {
constexpr auto step_to_69 = checks({{'A', 17133}}, {"e1+2748: 29 06 C0 45 29 16 C0 00"});
constexpr auto step_to_70 = checks({{'A', 17136}}, {"e1+481: 29 06 C0 46 29 16 C0 00"});
constexpr auto step_to_71 = checks({{'A', 17136}}, {
                                                       "e2+1972: 29 06 C0 47 29 16 C0 00",
                                                       "e2+1896: 23 C0 39 C0 04 C0 00 C0 00 C0 00 C0 00",
                                                   });
constexpr auto step_to_73 = checks({{'A', 17136}}, {"e1+1731: 29 06 C0 49 29 16 C0 00"});
constexpr auto step_to_74 = checks({{'A', 17136}}, {"e1+2391: 29 06 C0 4A 29 16 C0 00"});
constexpr auto step_to_75 = checks({{'A', 17282}}, {"e0+339: 29 06 C0 4B 29 16 C0 00"});
constexpr auto step_to_79 = checks({{'A', 17136}}, {"e1+2927: 29 06 C0 4F 29 16 C0 00"});
// The chain is 67, 69, 70, 71, 73, 74, 75, 79, so stages 68, 72 and 76 to 78 are never reached
// through this step.
constexpr StageCase step_to_cases[] = {
    {67, 69, step_to_69.view("story_step_to 69")}, {69, 70, step_to_70.view("story_step_to 70")},
    {70, 71, step_to_71.view("story_step_to 71")}, {71, 73, step_to_73.view("story_step_to 73")},
    {73, 74, step_to_74.view("story_step_to 74")}, {74, 75, step_to_75.view("story_step_to 75")},
    {75, 79, step_to_79.view("story_step_to 79")},
};
}  // namespace

// Works like story_step_60: the target picks the case, the case fixes the stage it needs, and the
// rows are checked before any write. The extra effects for 71 and 73 come after the check, so a
// failed check leaves the guest and vars[77] untouched.
void story_step_to(EventState& state, EventFile file, std::int32_t target) {
    const StageCase& c = case_for_target(step_to_cases, target);
    require_stage(state, c.stage);
    check_rows(c.table, {file});
    // Reaching 71 refills guest_d's hp from base_hp slot 4 and raises vars[77]. Reaching 73 lowers
    // vars[77] again; story_step_112 and count_trigger_battle also write it.
    if (target == 71) {
        state.progress.guest_d.hp = base_hp(state, 4);
        state.vars[77] = 1;
    }
    if (target == 73) state.vars[77] = 0;
    finish_stage(state, target);
}

namespace {
constexpr auto step_80_to_81 =
    checks({{'A', 17147}}, {
                               "e2+3177: 29 06 C0 51 29 16 C0 00",
                               "e2+1785: 23 C0 39 C0 07 C0 00 C0 01 C0 01 C0 01 00",
                           });
constexpr auto step_80_to_82 = checks({{'A', 17147}}, {"e2+3625: 29 06 C0 52 29 16 C0 00"});
constexpr auto step_80_to_83 = checks({{'A', 17147}}, {"e2+4207: 29 06 C0 53 29 16 C0 00"});
// The chain is 80, 81, 82, 83. Stage 83 then belongs to story_step_83 and record_stage83_win.
constexpr StageCase step_80_cases[] = {
    {80, 81, step_80_to_81.view("story_step_80 to 81")},
    {81, 82, step_80_to_82.view("story_step_80 to 82")},
    {82, 83, step_80_to_83.view("story_step_80 to 83")},
};
}  // namespace

// Every case sets vars[31] after finish_stage; finish_stage only clears vars[22], so the order
// does not matter for this one. story_step_84 clears vars[31] again.
void story_step_80(EventState& state, EventFile file, std::int32_t target) {
    const StageCase& c = case_for_target(step_80_cases, target);
    require_stage(state, c.stage);
    check_rows(c.table, {file});
    // Only the move to 81 refills guest_e's hp, from base_hp slot 7.
    if (target == 81) state.progress.guest_e.hp = base_hp(state, 7);
    finish_stage(state, target);
    state.vars[31] = 1;
}

namespace {
constexpr auto step_83 = checks({{'A', 17147}, {'B', 17195}}, {
                                                                  "A e2+4239: 29 16 C0 02",
                                                                  "A e1+1281: 21 C0 2E C2 AB",
                                                                  "B e1+2709: 29 16 C0 03 21 C0 2E C1 69",
                                                                  "A e1+1404: 29 16 C0 04",
                                                                  "A e0+355: 1F C0 33",
                                                                  "A e0+360: 1F C0 33",
                                                                  "A e0+365: 1F C0 33",
                                                                  "A e0+370: 1F C0 33",
                                                                  "A e0+375: 1F C0 33",
                                                                  "A e0+380: 1F C0 33",
                                                                  "A e0+385: 1F C0 33",
                                                              });
// Bit 14 of battle_bits. Battles 1525 to 1538 use bits 0 to 13, so this open flag never collides
// with a win bit.
constexpr std::uint16_t battles_open = 0x4000;
}  // namespace

// Opens the seven-battle series without changing the stage. It writes vars[22] directly and resets
// vars[24], the win counter that record_stage83_win counts up.
void story_step_83(EventState& state, EventFile file_17147, EventFile file_17195) {
    require_stage(state, 83);
    // Runs once per game: the open bit it sets makes a second call fail here.
    require((state.progress.battle_bits & battles_open) == 0);
    check_rows(step_83, {file_17147, file_17195});
    // Each call names one of the seven battles 1532 to 1538; the operand's
    // top three bits carry no value.
    for (std::int32_t k = 0; k < 7; ++k) require(operand13(file_17147, 0, 355 + 5 * k + 3) == 1532 + k);
    // The state is written only after the seven operand checks pass, so a mismatch leaves the
    // series closed.
    state.progress.battle_bits = static_cast<std::uint16_t>(state.progress.battle_bits | battles_open);
    // The stage stays 83, so vars[22] is set here by hand rather than through finish_stage.
    state.vars[22] = 4;
    state.vars[24] = 0;
}

namespace {
constexpr auto stage83_win = checks({{'A', 17147}}, {
                                                        "e2+4272: 20 C0 49 00",
                                                        "e2+4291: 1F C0 34 00",
                                                    });
constexpr auto stage83_win_series = checks({{'A', 17147}}, {
                                                               "e2+4255: 3C 18",
                                                               "e2+4264: 29 06 C0 54 29 16 C0 00",
                                                           });
}  // namespace

// Records one win among battles 1525 to 1538. Wins of 1532 to 1538 also count toward the stage-83
// series, and the seventh of those wins moves the story to 84.
void record_stage83_win(EventState& state, EventFile file, std::int32_t battle_id) {
    require(battle_id >= 1525 && battle_id <= 1538);
    // Battle 1525 maps to bit 0 and 1538 to bit 13. For example, 1532 gives 1 << 7 = 0x80.
    const auto bit = static_cast<std::uint16_t>(1u << (battle_id - 1525));
    // Each battle counts once; a repeat win fails here before any change.
    require((state.progress.battle_bits & bit) == 0);
    check_rows(stage83_win, {file});
    // Battles 1532 to 1538 form the series that story_step_83 opens, so they need stage 83 and the
    // open bit. Battles 1525 to 1531 only record their bit, at any stage.
    if (battle_id >= 1532) {
        require_stage(state, 83);
        require((state.progress.battle_bits & battles_open) != 0);
        check_rows(stage83_win_series, {file});
        // The post-increment compares the old count. Counts 0 to 5 just increase, while the
        // seventh series win sees 6, moves the story to 84 and leaves vars[24] at 7. The bit
        // checks above make those seven wins seven distinct battles.
        if (state.vars[24]++ == 6) finish_stage(state, 84);
    }
    // The bit is set last, after every require, so a failed check leaves battle_bits as it was.
    state.progress.battle_bits = static_cast<std::uint16_t>(state.progress.battle_bits | bit);
}

namespace {
constexpr auto step_84 = checks({{'A', 17195}}, {
                                                    "len(e1) >= 3726",
                                                    "e1+3666: 22 C0 3A C0 07 C0 00 C0 00 C0 00 00",
                                                    "e1+3707: 29 06 C0 55 29 16 C0 00 21 C0 2E C0 42",
                                                });
}

// Needs stage 84 and moves to 85. It may reassign the guest slot and clears vars[31], which
// story_step_80 set.
void story_step_84(EventState& state, EventFile file) {
    require_stage(state, 84);
    check_rows(step_84, {file});
    ProgressBlock& p = state.progress;
    // A guest_id of 3 is replaced by the first guest with hp: 0 when guest_b has hp, else 1 when
    // guest_c has, else 2 without checking guest_d. Any other id stays as it is.
    if (p.guest_id == 3) p.guest_id = p.guest_b.hp != 0 ? 0 : p.guest_c.hp != 0 ? 1 : 2;
    finish_stage(state, 85);
    state.vars[31] = 0;
}

namespace {
constexpr auto step_85 = checks({{'A', 17164}}, {"e1+2281: 29 06 C0 56 29 16 C0 00"});
constexpr auto step_86 = checks({{'A', 17164}}, {"e1+2746: 29 06 C0 57 29 16 C0 00"});
}  // namespace

// Stages 85 and 86 advance with set_story_stage, so vars[22] carries over unchanged.
void story_step_85(EventState& state, EventFile file) {
    require_stage(state, 85);
    check_rows(step_85, {file});
    set_story_stage(state, 86);
}

void story_step_86(EventState& state, EventFile file) {
    require_stage(state, 86);
    check_rows(step_86, {file});
    set_story_stage(state, 87);
}

namespace {
constexpr auto step_87_to_88 = checks({{'A', 17164}}, {"e2+1026: 29 06 C0 58 29 16 C0 00"});
constexpr auto step_87_to_89 = checks({{'A', 17164}}, {"e1+3122: 29 06 C0 59 29 16 C0 00"});
constexpr auto step_87_to_90 = checks({{'A', 17164}}, {
                                                          "e1+4015: 29 06 C0 5A 29 16 C0 00",
                                                          "e1+3924: 21 C0 3B C0 05 E0 00 27 10 C0 01",
                                                          "e1+3915: 21 C0 3B C0 00 C3 7B C0 05",
                                                      });
constexpr auto step_87_to_91 = checks({{'A', 17164}}, {"e2+1432: 29 06 C0 5B 29 16 C0 00"});
constexpr auto step_87_to_92 = checks({{'A', 17164}}, {"e1+4198: 29 06 C0 5C 29 16 C0 00"});
// Stage 92 checks only the grant of the answer given, as the script's own
// grant call does.
constexpr auto step_87_to_94_answer_0 = checks({{'A', 17164}}, {
                                                                   "e1+4887: 29 06 C0 5E 29 16 C0 00",
                                                                   "e1+4734: 21 C0 3B C0 00 C3 88 C0 32",
                                                               });
constexpr auto step_87_to_94_answer_1 = checks({{'A', 17164}}, {
                                                                   "e1+4887: 29 06 C0 5E 29 16 C0 00",
                                                                   "e1+4784: 21 C0 3B C0 00 C3 8A C0 32",
                                                               });
constexpr auto step_87_to_139 = checks({{'A', 17164}}, {
                                                           "e0+641: 29 16 C0 01",
                                                           "e1+5803: 29 06 C0 8B 29 16 C0 00",
                                                           "e1+5842: 21 C0 2E C0 2D D2 99 C0",
                                                       });
constexpr auto step_87_to_142 = checks({{'A', 17164}}, {
                                                           "e0+703: 29 16 C0 01",
                                                           "e1+6592: 29 06 C0 8E 29 16 C0 00 29 20 C0 01",
                                                       });
// Looked up by the current stage. Stages 92 and 93 are absent: 92 is handled before the lookup and
// 93 is skipped. The cases from 138 reuse this step for a later stretch of file 17164.
constexpr StageCase step_87_cases[] = {
    {87, 88, step_87_to_88.view("story_step_87 to 88")},
    {88, 89, step_87_to_89.view("story_step_87 to 89")},
    {89, 90, step_87_to_90.view("story_step_87 to 90")},
    {90, 91, step_87_to_91.view("story_step_87 to 91")},
    {91, 92, step_87_to_92.view("story_step_87 to 92")},
    {138, 139, step_87_to_139.view("story_step_87 to 139")},
    {139, 142, step_87_to_142.view("story_step_87 to 142")},
};

// The item and count of a grant call 21 C0 3B C0 00 C3 ii C0 nn at `offset`.
void grant_item_at(InventoryBlock& inventory, EventBytes file, std::uint32_t entry, std::uint64_t offset) {
    // The item id is 768 plus byte 6 of the row, so it falls in 768 to 1023, and byte 8 is the
    // count. The caller must have checked that row, since these bytes get no check of their own.
    grant_item(inventory, 768u + event_byte(file, entry, offset + 6), event_byte(file, entry, offset + 8));
}
}  // namespace

// One entry point for stages 87 to 92 and 138 to 139. At 92 the answer picks the table; elsewhere
// the stage does. Grants happen only after the chosen table passes.
void story_step_87(EventState& state, EventFile file, InventoryBlock& inventory, std::int32_t answer) {
    const std::int32_t stage = story_stage(state);
    // At 92 the two tables share the stage row and differ only in the grant row. That makes
    // rows[1] the grant row of the chosen answer: offset 4734 for answer 0 and 4784 for answer 1.
    if (stage == 92) {
        require(answer == 0 || answer == 1);
        const auto& table = answer == 0 ? step_87_to_94_answer_0 : step_87_to_94_answer_1;
        check_rows(table, {file});
        grant_item_at(inventory, file, 1, table.rows[1].offset);
        // The story moves from 92 straight to 94.
        finish_stage(state, 94);
        return;
    }
    // Any stage outside the table fails here before any state changes.
    const StageCase& c = case_for_stage(step_87_cases, stage);
    check_rows(c.table, {file});
    if (c.target == 90) {
        // The 29-bit sum comes from bytes 5 to 8 of the row checked at 3924. The top three bits of
        // the first byte are masked off, as in operand13.
        const std::uint64_t money = (std::uint64_t{event_byte(file, 1, 3929) & 0x1Fu} << 24) |
                                    (std::uint64_t{event_byte(file, 1, 3930)} << 16) |
                                    (std::uint64_t{event_byte(file, 1, 3931)} << 8) |
                                    event_byte(file, 1, 3932);
        // The item comes from the row at 3915, checked in the same table. Both the item and the
        // money are granted only after every row has passed.
        grant_item_at(inventory, file, 1, 3915);
        grant_money(state.progress, money);
    }
    // Reaching 142 sets vars[32] to 1, the value that story_step_142 kind 0 requires.
    if (c.target == 142) state.vars[32] = 1;
    finish_stage(state, c.target);
}

namespace {
constexpr auto step_94_at_94 = checks({{'A', 17133}}, {"e1+3504: 29 06 C0 5F 29 16 C0 00"});
constexpr auto step_94_at_95 = checks({{'A', 17174}}, {
                                                          "e1+4510: 29 06 C0 60 29 16 C0 00",
                                                          "e1+3957: 21 C0 3B C0 00 C3 A7 C0 01",
                                                      });
constexpr auto step_94_at_96 = checks({{'A', 17174}}, {
                                                          "e2+1235: 29 06 C0 61 29 16 C0 00",
                                                          "e2+1226: 21 C0 2E C0 00 CD DA C0 01",
                                                      });
constexpr StageCase step_94_cases[] = {
    {94, 95, step_94_at_94.view("story_step_94 at 94")},
    {95, 96, step_94_at_95.view("story_step_94 at 95")},
    {96, 97, step_94_at_96.view("story_step_94 at 96")},
};
}  // namespace

// The file must match the stage: 17133 at 94, and 17174 at 95 and 96. The returned target tells
// the caller the new stage without reading the state again.
std::int32_t story_step_94(EventState& state, EventFile file, InventoryBlock& inventory) {
    const StageCase& c = case_for_stage(step_94_cases, story_stage(state));
    check_rows(c.table, {file});
    // Only the case at stage 95 grants an item, from its row at 3957.
    if (c.stage == 95) grant_item_at(inventory, file, 1, 3957);
    finish_stage(state, c.target);
    return c.target;
}

namespace {
constexpr auto step_97_at_97 = checks({{'A', 17133}}, {"e2+7012: 29 06 C0 62 29 16 C0 00"});
constexpr auto step_97_at_98 = checks({{'A', 17167}}, {
                                                          "e2+249: 29 06 C0 63 29 16 C0 00",
                                                          "e2+268: 21 C0 2E C0 93 CB 49 C0",
                                                      });
constexpr auto step_97_at_99 =
    checks({{'A', 17167}}, {"e1+496: 29 06 C0 64 29 16 C0 00 21 C0 2E C0 93 D2 A5 C0"});
constexpr StageCase step_97_cases[] = {
    {97, 98, step_97_at_97.view("story_step_97 at 97")},
    {98, 99, step_97_at_98.view("story_step_97 at 98")},
    {99, 100, step_97_at_99.view("story_step_97 at 99")},
};
}  // namespace

// Looked up by stage, moving 97 to 98, 98 to 99 and 99 to 100, each with its own file as the
// header lists.
void story_step_97(EventState& state, EventFile file) {
    const StageCase& c = case_for_stage(step_97_cases, story_stage(state));
    check_rows(c.table, {file});
    finish_stage(state, c.target);
}

namespace {
constexpr auto step_100_at_100 = checks({{'A', 17167}}, {
                                                            "e1+1125: 29 06 C0 65 29 16 C0 00",
                                                            "e1+827: 21 C0 2E C0 99 FF FF FF FE C0 00",
                                                        });
constexpr auto step_100_at_101 = checks({{'A', 17167}}, {"e2+612: 29 06 C0 66 29 16 C0 00 29 22 C0 00"});
constexpr auto step_100_at_102 = checks({{'A', 17167}}, {
                                                            "e2+3526: 29 06 C0 68 29 16 C0 00",
                                                            "e2+3539: 1E C0 5F 21 ?? ?? ?? 99 D2 97 C0",
                                                        });
constexpr StageCase step_100_cases[] = {
    {100, 101, step_100_at_100.view("story_step_100 at 100")},
    {101, 102, step_100_at_101.view("story_step_100 at 101")},
    {102, 104, step_100_at_102.view("story_step_100 at 102")},
};
}  // namespace

// Looked up by stage, moving 100 to 101, 101 to 102 and 102 to 104, so stage 103 is skipped.
void story_step_100(EventState& state, EventFile file) {
    const StageCase& c = case_for_stage(step_100_cases, story_stage(state));
    check_rows(c.table, {file});
    // Leaving 101 clears vars[34]; the other two cases only change the stage.
    if (c.stage == 101) state.vars[34] = 0;
    finish_stage(state, c.target);
}

namespace {
constexpr auto step_104 = checks({{'A', 17167}}, {
                                                     "e1+2740: 29 06 C0 69 29 16 C0 00",
                                                     "e1+2774: 21 C0 2E C0 9C D2 96 C0",
                                                 });
}

// Moves from 104 to 105, where story_step_105 and story_step_105_to_108 both start.
void story_step_104(EventState& state, EventFile file) {
    require_stage(state, 104);
    check_rows(step_104, {file});
    finish_stage(state, 105);
}

namespace {
constexpr auto step_105 = checks({{'A', 17167}, {'B', 17245}, {'C', 17246}},
                                 {
                                     "len(A e2) >= 1249",
                                     "A e2+1020: 23 C0 39 C0 0A C0 01 C0 00 C0 00 C0 01",
                                     "A e2+1230: 29 16 C0 01",
                                     "A e2+1238: 21 C0 2E C2 EB",
                                     "B e1+124: 1F C0 26 C0 1C",
                                     "B e1+241: 21 C0 2E C2 EC",
                                     "B e1+252: 29 16 C0 02",
                                     "C e1+69: 1F C0 26 C0 1D",
                                     "C e1+188: 29 16 C0 03",
                                 });
}

// Checks three files but leaves the stage at 105. It sets the sub-step vars[22] to 1 and clears
// vars[88]; the stage moves on only through story_step_105_to_108, which requires the same stage.
void story_step_105(EventState& state, EventFile file_17167, EventFile file_17245, EventFile file_17246) {
    require_stage(state, 105);
    check_rows(step_105, {file_17167, file_17245, file_17246});
    state.vars[22] = 1;
    state.vars[88] = 0;
}

namespace {
constexpr auto step_105_to_108 = checks({{'A', 17133}}, {
                                                            "e1+4499: 29 5B C0 01",
                                                            "e1+4506: 29 06 C0 6C 29 16 C0 00",
                                                        });
}

// Moves from 105 to 108, skipping 106 and 107. It raises vars[91], which story_step_113 clears
// when it reaches 114.
void story_step_105_to_108(EventState& state, EventFile file) {
    require_stage(state, 105);
    check_rows(step_105_to_108, {file});
    state.vars[91] = 1;
    finish_stage(state, 108);
}

namespace {
constexpr auto return_position = checks({{'A', 17133}}, {"e1+3648: 21 C0 5B FF FF FF FF C1 4A C3 16"});
}

// Reads only and writes no state. x and z come from bytes 7–8 and 9–10 of the row checked at 3648
// (3655 and 3657), so both operands lie inside bytes the check has pinned.
ScriptPosition read_return_position(EventFile file) {
    check_rows(return_position, {file});
    return {operand13(file, 1, 3655), operand13(file, 1, 3657)};
}

namespace {
constexpr auto step_108 = checks({{'A', 17158}}, {
                                                     "e1+60: 0B 13 C2 45",
                                                     "e1+668: 29 06 C0 6D 29 16 C0 00",
                                                 });
}

// Moves from 108 to 109 after the two rows of file 17158 pass.
void story_step_108(EventState& state, EventFile file) {
    require_stage(state, 108);
    check_rows(step_108, {file});
    finish_stage(state, 109);
}

namespace {
constexpr auto step_109 = checks({{'A', 17158}, {'B', 17248}},
                                 {
                                     "A e1+877: 29 66 C0 00 C0 01 21 C0 2E C2 EE",
                                     "B e1+24: 1F C0 26 C0 1F",
                                     "B e1+641: 29 06 C0 6E 29 16 C0 00 29 66 C0 00 C0 00 21 C0 2E C2 46",
                                 });
}

// Checks file 17158 and the second file 17248 together, and moves from 109 to 110.
void story_step_109(EventState& state, EventFile file_17158, EventFile file_17248) {
    require_stage(state, 109);
    check_rows(step_109, {file_17158, file_17248});
    finish_stage(state, 110);
}

namespace {
constexpr auto step_110_1767 =
    checks({{'A', 17158}, {'B', 17249}}, {
                                             "A e2+138: 21 C0 2E C2 EF",
                                             "B e1+29: 1F C0 26 C0 20",
                                             "B e1+399: 29 06 C0 6F",
                                             "B e1+407: 21 C0 2E C2 46 C6 E7 C0 01",
                                         });
constexpr auto step_110_1769 =
    checks({{'A', 17158}, {'B', 17250}}, {
                                             "A e2+319: 21 C0 2E C2 F0",
                                             "B e1+24: 1F C0 26 C0 21",
                                             "B e1+59: 29 16 C0 01 21 C0 2E C2 46 D2 91 C0 01",
                                             "A e1+2046: 29 06 C0 70 29 16 C0 00",
                                         });
}  // namespace

// Trigger 1767 moves 110 to 111, and trigger 1769 moves 111 to 112. The stage check forces that
// order, and each trigger has its own second file.
void story_step_110(EventState& state, EventFile file_17158, EventFile file_b, std::int32_t trigger) {
    require(trigger == 1767 || trigger == 1769);
    require_stage(state, trigger == 1767 ? 110 : 111);
    check_rows(trigger == 1767 ? step_110_1767.view({}) : step_110_1769.view({}), {file_17158, file_b});
    finish_stage(state, trigger == 1767 ? 111 : 112);
}

namespace {
constexpr auto step_112 = checks({{'A', 17158}, {'B', 17251}, {'C', 17252}, {'D', 17253}},
                                 {
                                     "A e2+667: 21 C0 2E C2 F1",
                                     "B e1+5: 1F C0 26 C0 22",
                                     "B e1+76: 21 C0 2E C2 F2",
                                     "C e1+5: 1F C0 26 C0 23",
                                     "C e1+69: 21 C0 2E C2 F3",
                                     "D e1+5: 1F C0 26 C0 24",
                                     "D e1+43: 29 16 C0 01 21 C0 2E C2 46 CC C8 C0 01",
                                     "A e1+3544: 29 4D C0 00 29 06 C0 71 29 16 C0 00",
                                 });
}

// Checks four files and clears vars[77], which the move to 71 or six trigger battles raised, then
// moves from 112 to 113.
void story_step_112(EventState& state, EventFile file_17158, EventFile file_17251, EventFile file_17252,
                    EventFile file_17253) {
    require_stage(state, 112);
    check_rows(step_112, {file_17158, file_17251, file_17252, file_17253});
    state.vars[77] = 0;
    finish_stage(state, 113);
}

namespace {
constexpr auto step_113_to_114 =
    checks({{'A', 17133}}, {
                               "e1+5070: 29 06 C0 72 29 16 C0 01 29 56 C0 00 29 5B C0 00 20 C0 59 C0",
                               "e1+5101: 21 C0 2E C0 9C FF FF FF FE C0 01",
                           });
constexpr auto step_113_to_115 = checks({{'A', 17167}}, {
                                                            "e1+2917: 22 C0 11 D2 9B",
                                                            "e1+3217: 29 06 C0 73 29 16 C0 00 29 20 C0 01",
                                                        });
constexpr auto step_113_to_117 = checks({{'A', 17167}}, {
                                                            "e1+3296: 22 C0 11 D2 95",
                                                            "e1+3522: 29 06 C0 75 29 16 C0 00",
                                                        });
constexpr StageCase step_113_cases[] = {
    {113, 114, step_113_to_114.view("story_step_113 to 114")},
    {114, 115, step_113_to_115.view("story_step_113 to 115")},
    {115, 117, step_113_to_117.view("story_step_113 to 117")},
};
}  // namespace

// The extra requires read flags set by earlier cases of this same step. The move to 114 sets
// vars[22] to 1, which the move to 115 needs, and the move to 115 sets vars[32] to 1, which the
// move to 117 needs.
void story_step_113(EventState& state, EventFile file, std::int32_t target) {
    const StageCase& c = case_for_target(step_113_cases, target);
    require_stage(state, c.stage);
    if (target == 115) require(state.vars[22] == 1);
    if (target == 117) require(state.vars[32] == 1);
    check_rows(c.table, {file});
    finish_stage(state, target);
    // These writes follow finish_stage, which would otherwise clear vars[22] again at once.
    if (target == 114) {
        state.vars[22] = 1;
        state.vars[91] = 0;
        state.vars[86] = 0;
    }
    if (target == 115) state.vars[32] = 1;
}

namespace {
constexpr auto step_117 = checks({{'A', 17167}}, {
                                                     "e1+3979: 21 C0 3B C0 00 C3 A5 C0 01",
                                                     "e1+4450: 22 C0 3A C0 02 C0 00 C0 01 C0 01",
                                                     "e1+4461: 29 06 C0 76 29 16 C0 00 29 42 C0 01",
                                                     "e1+4499: 21 C0 2E C0 93 CB 4B C0 00",
                                                 });
}

// Needs stage 117 with vars[32] at 2, rather than the 1 that story_step_113 left. It checks all
// four rows before setting the item count, formation and vars[66], then moves to 118.
void story_step_117(EventState& state, EventFile file, InventoryBlock& inventory) {
    require(story_stage(state) == 117 && state.vars[32] == 2);
    check_rows(step_117, {file});
    // The step sets the count rather than adding to it, as written.
    const std::uint32_t item = 768u + event_byte(file, 1, 3985);
    // The item is 768 plus byte 6 of the row checked at 3979. An id past the counts array throws
    // before any state is written, so the step still applies all of its effect or none.
    if (item >= inventory.counts.size()) platform::throw_array_subscript();
    inventory.counts[item] = 1;
    state.progress.formation = 1;
    state.vars[66] = 1;
    finish_stage(state, 118);
}

namespace {
constexpr auto step_118 = checks({{'A', 17167}, {'B', 17254}, {'C', 17133}},
                                 {
                                     "A e2+1828: 29 58 C0 01 29 4E C0 01 21 C0 2E C2 F4 FF FF FF FE",
                                     "B e1+330: 1F C0 26 C0 25",
                                     "B e1+440: 21 C0 2E C0 00 CD D3 C0 01",
                                     "C e1+5122: 29 58 C0 00",
                                     "C e1+5855: 21 C0 5B FF FF FF FF C8 8B C5 86",
                                     "C e1+5964: 29 06 C0 77 29 16 C0 00",
                                 });
}

// Checks three files, then returns the landing point. Its operands come from bytes 7–8 and 9–10 of
// file 17133's row at 5855 (5862 and 5864). It sets vars[78], which story_step_134 clears, and
// clears vars[88].
ScriptPosition story_step_118(EventState& state, EventFile file_17167, EventFile file_17254,
                              EventFile file_17133) {
    require_stage(state, 118);
    check_rows(step_118, {file_17167, file_17254, file_17133});
    const ScriptPosition landing{operand13(file_17133, 1, 5862), operand13(file_17133, 1, 5864)};
    state.vars[78] = 1;
    state.vars[88] = 0;
    finish_stage(state, 119);
    return landing;
}

namespace {
constexpr auto step_119 = checks({{'A', 17133}}, {
                                                     "e2+8109: 29 06 C0 7A",
                                                     "e2+8121: 1E C0 2D 7F",
                                                 });
}

// Jumps to 122 with set_story_stage, so 120 and 121 are skipped and vars[22] is kept.
void story_step_119(EventState& state, EventFile file) {
    require_stage(state, 119);
    check_rows(step_119, {file});
    set_story_stage(state, 122);
}

namespace {
constexpr auto step_122 = checks({{'A', 17166}, {'B', 17255}}, {
                                                                   "A e1+987: 21 C0 2E C2 F5",
                                                                   "A e1+998: 29 16 C0 01",
                                                                   "B e1+5: 1F C0 26 C0 26",
                                                                   "B e1+94: 21 C0 2E C0 7E",
                                                                   "A e1+1915: 21 C0 2E C0 8E D2 94 C0",
                                                                   "A e1+1932: 29 06 C0 7B 29 16 C0 00",
                                                               });
}

// Checks file 17166 and the second file 17255, then moves from 122 to 123.
void story_step_122(EventState& state, EventFile file_17166, EventFile file_17255) {
    require_stage(state, 122);
    check_rows(step_122, {file_17166, file_17255});
    finish_stage(state, 123);
}

namespace {
constexpr auto step_123 = checks({{'A', 17166}}, {
                                                     "e1+2699: 20 C0 13 C5 B8 C0",
                                                     "e1+2969: 21 C0 2E C0 8F D2 9C C0",
                                                     "e1+2989: 29 16 C0 01",
                                                     "e1+3211: 20 C0 13 C5 C1 C0",
                                                     "e1+3678: 29 06 C0 7C 29 0C C0 01",
                                                 });
}

// Moves to 124 with set_story_stage and then sets vars[22] and vars[12] to 1. The order matters,
// because story_step_124 reaches 125 through finish_stage, which clears vars[22] again.
void story_step_123(EventState& state, EventFile file) {
    require_stage(state, 123);
    check_rows(step_123, {file});
    set_story_stage(state, 124);
    state.vars[22] = 1;
    state.vars[12] = 1;
}

namespace {
constexpr auto step_124 = checks({{'A', 17166}}, {
                                                     "e1+2031: 20 C0 13 C5 CC",
                                                     "e1+2268: 29 06 C0 7D 29 16 C0 00",
                                                 });
}

// Moves from 124 to 125, leaving vars[22] at 0 for story_step_125's first call.
void story_step_124(EventState& state, EventFile file) {
    require_stage(state, 124);
    check_rows(step_124, {file});
    finish_stage(state, 125);
}

namespace {
constexpr auto step_125 = checks({{'A', 17166}}, {
                                                     "e2+1950: 20 C0 13 C5 D6 C0",
                                                     "e2+2111: 20 C0 13 C5 DF",
                                                     "e2+2179: 29 16 C0 01",
                                                     "e2+1796: 29 06 C0 7E 29 16 C0 00",
                                                 });
}

// Two calls finish the stage: selector 0 marks vars[22], and selector 1 moves to 126 only once
// that mark is there. A selector-1 call without the mark checks the file and returns with no
// change and no error.
void story_step_125(EventState& state, EventFile file, std::int32_t selector) {
    require(selector == 0 || selector == 1);
    require_stage(state, 125);
    check_rows(step_125, {file});
    if (selector == 0) {
        state.vars[22] = 1;
    } else if (state.vars[22] == 1) {
        finish_stage(state, 126);
    }
}

namespace {
constexpr auto step_126_to_128 = checks({{'A', 17133}}, {"e1+6725: 29 06 C0 80"});
constexpr auto step_126_to_129 = checks({{'A', 17133}}, {"e2+8516: 29 06 C0 81 29 16 C0 00"});
constexpr StageCase step_126_cases[] = {
    {126, 128, step_126_to_128.view("story_step_126 to 128")},
    {128, 129, step_126_to_129.view("story_step_126 to 129")},
};
}  // namespace

// Moves 126 to 128 and then 128 to 129, skipping 127. It returns the new stage for the caller.
std::int32_t story_step_126(EventState& state, EventFile file, std::int32_t target) {
    const StageCase& c = case_for_target(step_126_cases, target);
    require_stage(state, c.stage);
    check_rows(c.table, {file});
    finish_stage(state, target);
    return target;
}

namespace {
constexpr auto step_129 = checks({{'A', 17137}}, {
                                                     "e2+65: 20 C0 49 00 FF FF FF FF",
                                                     "e2+84: 1F C0 34 00",
                                                 });
constexpr auto step_129_battle_1341 = checks({{'A', 17137}}, {"e2+724: 29 16 C0 01"});
constexpr auto step_129_battle_1347 =
    checks({{'A', 17137}}, {
                               "e2+612: 20 C0 49 00",
                               "e2+711: 29 06 C0 82 29 16 C0 00 1F C0 34 00",
                           });
}  // namespace

// The common rows are checked for every battle id. Ids other than 1341 and 1347 change nothing.
void story_step_129(EventState& state, EventFile file, std::int32_t battle_id) {
    // Every battle of 1338 to 1347 reaches this step; two of them move the story.
    check_rows(step_129, {file});
    // Battle 1341 sets the sub-step at any stage, and story_step_132 needs it. finish_stage clears
    // vars[22] on reaching 130 and again on 132, so a 1341 win before stage 132 is wiped by those
    // clears.
    if (battle_id == 1341) {
        check_rows(step_129_battle_1341, {file});
        state.vars[22] = 1;
    } else if (battle_id == 1347) {
        require_stage(state, 129);
        check_rows(step_129_battle_1347, {file});
        finish_stage(state, 130);
    }
}

namespace {
constexpr auto step_130 =
    checks({{'A', 17137}, {'S', 17282}}, {
                                             "S e0+378: 29 06 C0 83 29 16 C0 00",
                                             "e1+621: 23 C0 39 C0 06 C0 01 C0 01 C0 01 C0 01",
                                             "e1+639: 20 C0 13 C6 08",
                                             "e1+1718: 29 06 C0 84 29 16 C0 00",
                                         });
}

// The second file is the battle script held in the state, bound to the table's 'S'. The step
// refills guest_f's hp from base_hp slot 6 and jumps to 132, skipping 131.
void story_step_130(EventState& state, EventFile file) {
    require_stage(state, 130);
    check_rows(step_130, {file, state.battle_script});
    state.progress.guest_f.hp = base_hp(state, 6);
    finish_stage(state, 132);
}

namespace {
constexpr auto step_132 = checks({{'A', 17137}}, {
                                                     "e1+1727: 0B 16 C0 01",
                                                     "e1+2259: 29 06 C0 85 29 16 C0 00",
                                                 });
}

// Needs the 1341 mark in vars[22] at stage 132, then moves to 133.
void story_step_132(EventState& state, EventFile file) {
    require(story_stage(state) == 132 && state.vars[22] == 1);
    check_rows(step_132, {file});
    finish_stage(state, 133);
}

namespace {
constexpr auto step_133 = checks({{'A', 17137}, {'B', 17256}, {'C', 18024}},
                                 {
                                     "A e2+1588: 21 C0 2E C2 F6",
                                     "B e1+143: 1F C0 26 C0 27",
                                     "B e1+1054: 20 C0 2F C3 8A C0 10",
                                     "B e1+1192: 29 06 C0 86 29 16 C0 00 1F C0 34 C5 39",
                                 });
}

// Checks three files and returns the encounter read at offset 906 of file 18024, without changing
// the story; the caller starts the battle. The read must hold exactly one id 176 and four entries
// of 0xFFFF.
EncounterIds story_step_133(EventState& state, EventFile file_17137, EventFile file_17256,
                            EventFile file_18024) {
    require_stage(state, 133);
    check_rows(step_133, {file_17137, file_17256, file_18024});
    const EncounterIds ids = read_encounter(file_18024, 906);
    require(std::count(ids.begin(), ids.end(), 176) == 1 && std::count(ids.begin(), ids.end(), 0xFFFF) == 4);
    return ids;
}

namespace {
constexpr auto step_134 = checks({{'A', 17191}, {'B', 17137}, {'S', 17282}},
                                 {
                                     "S e0+411: 29 06 C0 87 29 16 C0 00",
                                     "A e1+1065: 21 C0 2E C1 0E C5 39",
                                     "B e1+3190: 22 C0 3A C0 06",
                                     "B e1+3441: 21 C0 2E C0 00 CD AE C0 ?? 29 4E C0 00",
                                 });
}

// Checks two named files plus the battle script from the state. It may reassign the guest slot,
// clears vars[78] from story_step_118, and moves to 135.
void story_step_134(EventState& state, EventFile file_17191, EventFile file_17137) {
    require_stage(state, 134);
    check_rows(step_134, {file_17191, file_17137, state.battle_script});
    ProgressBlock& p = state.progress;
    if (p.guest_id == 4) {
        // A guest_id of 4 is replaced by the first guest with hp, searched from the other end: 2
        // for guest_d, then 1 for guest_c, else 0, which maps to guest_b.
        p.guest_id = p.guest_d.hp != 0 ? 2 : p.guest_c.hp != 0 ? 1 : 0;
        const std::uint16_t guest_hp = p.guest_id == 2   ? p.guest_d.hp
                                       : p.guest_id == 1 ? p.guest_c.hp
                                                         : p.guest_b.hp;
        // If that guest also has no hp and neither has the leader, the leader gets 1 hp. For
        // example, with guest_d, guest_c, guest_b and the leader all at 0, guest_id becomes 0 and
        // leader_hp becomes 1.
        if (guest_hp == 0 && p.leader_hp == 0) p.leader_hp = 1;
    }
    state.vars[78] = 0;
    finish_stage(state, 135);
}

namespace {
constexpr auto step_135 = checks({{'A', 17133}}, {
                                                     "e1+6785: 20 C0 13 C6 63",
                                                     "e1+6795: 29 06 C0 88 29 16 C0 00",
                                                     "e1+6808: 21 C0 2E C0 9C FF FF FF FE",
                                                 });
}

void story_step_135(EventState& state, EventFile file) {
    require_stage(state, 135);
    check_rows(step_135, {file});
    finish_stage(state, 136);
}

namespace {
constexpr auto step_136 = checks({{'A', 17167}}, {
                                                     "e1+4509: 20 C0 05 C0",
                                                     "e1+4665: 20 C0 65 C0",
                                                     "e1+4673: 0B 07 C0 01",
                                                     "e1+4713: 01 C0 49 22",
                                                     "e1+5244: 22 C0 3A C0 0A",
                                                     "e1+5622: 20 C0 13 C6 7A",
                                                     "e1+5981: 29 06 C0 8A 29 16 C0 00 20 C0 59 C0 00 C0 00",
                                                 });
}

// The answer is stored in vars[7], and the stage skips 137 to reach 138, where story_step_87
// carries on.
void story_step_136(EventState& state, EventFile file, std::int32_t answer) {
    require_stage(state, 136);
    require(answer == 0 || answer == 1);
    check_rows(step_136, {file});
    state.vars[7] = answer;
    finish_stage(state, 138);
}

namespace {
constexpr auto step_142_kind_0 = checks({{'A', 17164}}, {
                                                            "e2+1815: 20 C0 13 CF 70",
                                                            "e2+1827: 71",
                                                            "e2+1838: 29 12 C0 42",
                                                            "e2+1848: 1E C0 43",
                                                        });
constexpr auto step_142_kind_1 = checks({{'A', 17164}}, {
                                                            "e0+735: 29 16 C0 01",
                                                            "e1+6859: 29 06 C0 8F 29 16 C0 00",
                                                            "e1+6888: 21 C0 2E C0 41",
                                                        });
constexpr auto step_142_kind_2 = checks({{'A', 17164}}, {
                                                            "e0+837: 29 16 C0 01",
                                                            "e1+7518: 29 16 C0 02",
                                                            "e1+7527: 21 C0 2E C0 40",
                                                        });
constexpr auto step_142_kind_3 = checks({{'A', 17164}}, {
                                                            "e0+944: 29 16 C0 03",
                                                            "e1+7995: 0B 07 C0 01",
                                                            "e1+8633: 29 06 C0 90 29 16 C0 00",
                                                        });
// The kinds in order, with the stage and sub-step each needs.
struct Step142Kind {
    // The stage this kind requires.
    std::int32_t stage;
    std::int32_t v22;  // -1: any
    // The rows checked for this kind.
    CheckTable table;
};
// Kinds 0 and 1 run at 142 with any sub-step. Kind 2 needs vars[22] at 0, which finish_stage
// leaves on entry to 143, and sets it to 2 for kind 3.
constexpr Step142Kind step_142_kinds[] = {
    {142, -1, step_142_kind_0.view("story_step_142 kind 0")},
    {142, -1, step_142_kind_1.view("story_step_142 kind 1")},
    {143, 0, step_142_kind_2.view("story_step_142 kind 2")},
    {143, 2, step_142_kind_3.view("story_step_142 kind 3")},
};
}  // namespace

// Every require runs before check_rows and before any write, so a kind called out of order changes
// nothing.
void story_step_142(EventState& state, EventFile file, std::int32_t kind, std::int32_t answer) {
    // The answer must be 0 or 1 for every kind, though only kinds 0 and 3 store it.
    require(answer == 0 || answer == 1);
    require(kind >= 0 && kind <= 3);
    const Step142Kind& k = step_142_kinds[kind];
    require_stage(state, k.stage);
    if (k.v22 >= 0) require(state.vars[22] == k.v22);
    // Kind 0 needs vars[32] at 1, the value the move to 142 sets. The other kinds need vars[32] at
    // 2 and vars[18] at 66.
    if (kind == 0) {
        require(state.vars[32] == 1);
    } else {
        require(state.vars[32] == 2 && state.vars[18] == 66);
    }
    check_rows(k.table, {file});
    switch (kind) {
        case 0:
            state.vars[7] = answer;
            // Answer 0 sets vars[18] to 66, the value kinds 1 to 3 require, and sets vars[0] to
            // -1. Answer 1 only records the answer, which leaves kind 1 blocked unless vars[18] is
            // 66 already.
            if (answer == 0) {
                state.vars[18] = 66;
                state.vars[0] = -1;
            }
            break;
        case 1:
            // Kind 1 moves to 143 and clears vars[22], which kind 2 then requires to be 0.
            finish_stage(state, 143);
            break;
        case 2:
            // Kind 2 stays at 143 and marks the sub-step that kind 3 requires.
            state.vars[22] = 2;
            break;
        default:
            state.vars[7] = answer;
            // Kind 3 records the answer and ends at 144.
            finish_stage(state, 144);
    }
}

namespace {
constexpr auto step_144 = checks({{'A', 17164}}, {
                                                     "e0+1015: 29 16 C0 01",
                                                     "e1+9200: 1F C0 4E C0 00 20 C0 13 C6 FE",
                                                     "e1+9266: 29 06 C0 92 29 16 C0 00",
                                                 });
constexpr auto step_146 = checks({{'A', 17133}}, {
                                                     "e1+7161: 23 C0 39 C0 08 C0 00 C0 01 C0 01 C0 01",
                                                     "e1+7814: 29 06 C0 93",
                                                 });
constexpr auto step_147 = checks({{'A', 17133}}, {
                                                     "e2+8605: 20 C0 13 C7 10",
                                                     "e2+8648: 29 06 C0 94",
                                                 });
constexpr auto progress_flag_86 = checks({{'A', 17146}}, {"e2+223: 29 63 C0 08 C0 01 20 C0 13 D2 8E"});
}  // namespace

// Moves from 144 to 146, skipping 145.
void story_step_144(EventState& state, EventFile file) {
    require_stage(state, 144);
    check_rows(step_144, {file});
    finish_stage(state, 146);
}

// Stages 146 through 153 mostly advance with set_story_stage, so vars[22] is kept across them.
void story_step_146(EventState& state, EventFile file) {
    require_stage(state, 146);
    check_rows(step_146, {file});
    set_story_stage(state, 147);
}

void story_step_147(EventState& state, EventFile file) {
    require_stage(state, 147);
    check_rows(step_147, {file});
    set_story_stage(state, 148);
}

// Needs stage 148 or later and changes only the progress flag. Unlike mark_story_flag_54, nothing
// here stops a repeat call.
void mark_progress_flag_86(EventState& state, EventFile file) {
    require(story_stage(state) >= 148);
    check_rows(progress_flag_86, {file});
    state.progress.story_flag86 = 1;
}

namespace {
constexpr auto step_148_selector_0 = checks({{'A', 17133}}, {"e2+9056: 29 06 C0 95"});
constexpr auto step_148_selector_1 = checks({{'A', 17168}}, {
                                                                "e1+538: 29 06 C0 96",
                                                                "e1+550: 21 C0 2E C0 A1 D2 94",
                                                            });
constexpr auto step_150 = checks({{'A', 17168}}, {
                                                     "len(e1) >= 1657",
                                                     "e1+1100: 0B 07 C0 01 04 FF FF FF BB",
                                                     "e1+1607: 29 06 C0 97",
                                                     "e1+1616: 20 C0 05 C0 01 D2 9A",
                                                     "e1+1643: 23 C0 39 C0 07 C0 00 C0 01 C0 01 C0 01 00",
                                                 });
constexpr auto step_151 = checks({{'A', 17133}}, {
                                                     "len(e1) >= 8154",
                                                     "e1+7937: 1F C0 14 C7 32",
                                                     "e1+7987: 20 C0 13 C7 33",
                                                     "e1+8049: 20 C0 13 C7 35",
                                                     "e1+8150: 29 06 C0 99",
                                                 });
constexpr auto step_153 = checks({{'A', 17133}}, {
                                                     "e2+9260: 20 C0 13 C7 37",
                                                     "e2+9286: 38",
                                                     "e2+9361: 1F C0 34 C7 5B",
                                                     "e2+9371: 29 06 C0 9A",
                                                 });
constexpr auto step_154 =
    checks({{'A', 17133}, {'B', 17257}}, {
                                             "A e2+9390: 21 C0 2E C2 F7",
                                             "A e2+9401: 29 16 C0 01",
                                             "len(B e1) >= 1040",
                                             "B e1+125: 1F C0 26 C0 28",
                                             "B e1+1023: 29 06 C0 9B 29 16 C0 00 21 C0 2E C1 18 CD B2",
                                         });
constexpr auto step_155 = checks({{'A', 17140}}, {"e1+462: 29 06 C0 9C 29 16 C0 00 29 55 C0 00"});
}  // namespace

// Selector 0 moves 148 to 149 using file 17133, and selector 1 moves 149 to 150 using file 17168.
// The stage check forces that order.
void story_step_148(EventState& state, EventFile file, std::int32_t selector) {
    require(selector == 0 || selector == 1);
    require_stage(state, selector == 0 ? 148 : 149);
    check_rows(selector == 0 ? step_148_selector_0.view({}) : step_148_selector_1.view({}), {file});
    set_story_stage(state, selector == 0 ? 149 : 150);
}

void story_step_150(EventState& state, EventFile file) {
    require_stage(state, 150);
    check_rows(step_150, {file});
    set_story_stage(state, 151);
}

// Moves from 151 to 153, skipping 152.
void story_step_151(EventState& state, EventFile file) {
    require_stage(state, 151);
    check_rows(step_151, {file});
    set_story_stage(state, 153);
}

void story_step_153(EventState& state, EventFile file) {
    require_stage(state, 153);
    check_rows(step_153, {file});
    set_story_stage(state, 154);
}

// Checks file 17133 and the second file 17257, then moves from 154 to 155 with finish_stage.
void story_step_154(EventState& state, EventFile file_17133, EventFile file_17257) {
    require_stage(state, 154);
    check_rows(step_154, {file_17133, file_17257});
    finish_stage(state, 155);
}

// Moves from 155 to 156 and clears vars[85].
void story_step_155(EventState& state, EventFile file) {
    require_stage(state, 155);
    check_rows(step_155, {file});
    state.vars[85] = 0;
    finish_stage(state, 156);
}

namespace {
constexpr auto trigger_battle = checks({{'A', 17146}}, {
                                                           "len(e2) >= 116",
                                                           "e2+114: 3C 17",
                                                           "e2+123: 29 4D C0 01 20 C0 49 00",
                                                           "e2+146: 1F C0 34 00",
                                                       });
}

// Counts in vars[23] without recording which trigger fired, and checks no stage. Any sixth call,
// repeats included, raises vars[77].
void count_trigger_battle(EventState& state, EventFile file, std::int32_t trigger) {
    require(trigger >= 1503 && trigger <= 1508);
    check_rows(trigger_battle, {file});
    state.vars[23] += 1;
    if (state.vars[23] >= 6) state.vars[77] = 1;
}

namespace {
// These rows cover file 17167 only. The lift tables in archive entry 2 are checked by the reads in
// lift_floor_table.
constexpr auto lift_floors = checks({{'A', 17167}}, {"e2+3659: 1F C0 15 00 00 1F C0 16 07"});

// Archive entry 2's lift tables.
constexpr std::uint64_t floor_codes_at = 524848;
// Five button bytes, one per floor button. Each is an index into the 18 two-byte floor codes that
// begin at floor_codes_at and end at 524883.
constexpr std::uint64_t button_floors_at = 524888;
// The byte just after the five buttons, which must be 0xFF.
constexpr std::uint64_t buttons_end_at = 524893;
// One byte per lift 3400 to 3403, holding the index of the floor the lift stands at.
constexpr std::uint64_t lift_floor_at = 525000;
// One byte per lift, which must be zero.
constexpr std::uint64_t lift_zero_at = 525048;
constexpr std::int32_t current_floor = -9999;
}  // namespace

// Each button resolves to a floor code, and the button of the lift's own floor becomes -9999.
// Every read goes through checked_u8 or checked_u16le, so a short entry2 fails instead of reading
// past its end.
std::array<std::int32_t, 5> lift_floor_table(EventFile entry2, EventFile file_17167, std::int32_t lift) {
    require(lift >= 3400 && lift <= 3403);
    // Worked: lift 3402 gives p = 2, so its floor index is read at 525002 and its zero byte at
    // 525050.
    const auto p = static_cast<std::uint64_t>(lift - 3400);
    check_rows(lift_floors, {file_17167});
    require(platform::checked_u8(entry2, lift_zero_at + p) == 0);
    require(platform::checked_u8(entry2, buttons_end_at) == 0xFF);
    std::array<std::int32_t, 5> floors{};
    bool marked = false;
    for (std::uint64_t i = 0; i < floors.size(); ++i) {
        const std::uint8_t k = platform::checked_u8(entry2, button_floors_at + i);
        // An index of at most 17 keeps the code read inside the 18 codes.
        require(k <= 17);
        floors[i] =
            static_cast<std::int16_t>(platform::checked_u16le(entry2, floor_codes_at + 2 * std::uint64_t{k}));
        // Every button whose index equals the lift's own floor is replaced by the marker.
        if (k == platform::checked_u8(entry2, lift_floor_at + p)) {
            floors[i] = current_floor;
            marked = true;
        }
    }
    // The lift's own floor must appear among its five buttons.
    require(marked);
    return floors;
}

LiftRoute find_lift_route(EventFile map_file, std::int32_t floor_code) {
    std::uint16_t key = 0;
    // Only five floor codes lead anywhere: 0, -1, 1, 2 and 127 map to route keys 3800, 3801, 3802,
    // 3803 and 3811. Any other code fails the require.
    switch (floor_code) {
        case 0:
            key = 3800;
            break;
        case -1:
            key = 3801;
            break;
        case 1:
            key = 3802;
            break;
        case 2:
            key = 3803;
            break;
        case 127:
            key = 3811;
            break;
        default:
            require(false);
    }
    // The literal "MAP" is four chars including its terminating zero, so the first four bytes must
    // be M, A, P and 0. A size above 171 covers the header bytes read here and the start of the
    // record area at 172.
    require(map_file.size() > 171 && std::equal(map_file.begin(), map_file.begin() + 4, "MAP"));
    // The 32-bit little-endian length at byte 12 must equal the file's real size.
    require(platform::load_u32le(map_file.data() + 12) == map_file.size());
    // Byte 152 counts 32-byte blocks that sit before the route records, and byte 153 counts the
    // 36-byte records themselves.
    const std::uint64_t a = map_file[152];
    const std::uint64_t b = map_file[153];
    for (std::uint64_t i = 0; i < b; ++i) {
        // Worked: a = 2 and i = 3 put the record at 172 + 64 + 108 = 344.
        const std::uint64_t record = 172 + 32 * a + 36 * i;
        // Each record is bounds-checked before any of its fields are read.
        require(platform::in_bounds(map_file, record, 36));
        // The first record whose leading u16 matches the key wins. The room is its u16 at +4 plus
        // 17355, and the marker is its u16 at +6.
        if (platform::load_u16le(map_file.data() + record) == key)
            return {platform::load_u16le(map_file.data() + record + 4) + 17355,
                    platform::load_u16le(map_file.data() + record + 6)};
    }
    // A map without a matching record raises this message rather than a failed require.
    throw std::runtime_error("Missing TN06 lift route");
}

namespace {
// Lists every table of this file in file order, for tools and tests. A table added above must also
// be listed here, or it escapes audit. Tables that their steps check under an empty view name get
// their names here.
constexpr CheckTable tables_60_156[] = {
    step_60_to_61.view("story_step_60 to 61"),
    step_60_to_62.view("story_step_60 to 62"),
    step_60_to_63.view("story_step_60 to 63"),
    step_60_to_64.view("story_step_60 to 64"),
    step_60_to_65.view("story_step_60 to 65"),
    step_60_to_67.view("story_step_60 to 67"),
    story_flag_54.view("mark_story_flag_54"),
    step_to_69.view("story_step_to 69"),
    step_to_70.view("story_step_to 70"),
    step_to_71.view("story_step_to 71"),
    step_to_73.view("story_step_to 73"),
    step_to_74.view("story_step_to 74"),
    step_to_75.view("story_step_to 75"),
    step_to_79.view("story_step_to 79"),
    step_80_to_81.view("story_step_80 to 81"),
    step_80_to_82.view("story_step_80 to 82"),
    step_80_to_83.view("story_step_80 to 83"),
    step_83.view("story_step_83"),
    stage83_win.view("record_stage83_win"),
    stage83_win_series.view("record_stage83_win 1532 to 1538"),
    step_84.view("story_step_84"),
    step_85.view("story_step_85"),
    step_86.view("story_step_86"),
    step_87_to_88.view("story_step_87 to 88"),
    step_87_to_89.view("story_step_87 to 89"),
    step_87_to_90.view("story_step_87 to 90"),
    step_87_to_91.view("story_step_87 to 91"),
    step_87_to_92.view("story_step_87 to 92"),
    step_87_to_94_answer_0.view("story_step_87 to 94 answer 0"),
    step_87_to_94_answer_1.view("story_step_87 to 94 answer 1"),
    step_87_to_139.view("story_step_87 to 139"),
    step_87_to_142.view("story_step_87 to 142"),
    step_94_at_94.view("story_step_94 at 94"),
    step_94_at_95.view("story_step_94 at 95"),
    step_94_at_96.view("story_step_94 at 96"),
    step_97_at_97.view("story_step_97 at 97"),
    step_97_at_98.view("story_step_97 at 98"),
    step_97_at_99.view("story_step_97 at 99"),
    step_100_at_100.view("story_step_100 at 100"),
    step_100_at_101.view("story_step_100 at 101"),
    step_100_at_102.view("story_step_100 at 102"),
    step_104.view("story_step_104"),
    step_105.view("story_step_105"),
    step_105_to_108.view("story_step_105_to_108"),
    return_position.view("read_return_position"),
    step_108.view("story_step_108"),
    step_109.view("story_step_109"),
    step_110_1767.view("story_step_110 1767"),
    step_110_1769.view("story_step_110 1769"),
    step_112.view("story_step_112"),
    step_113_to_114.view("story_step_113 to 114"),
    step_113_to_115.view("story_step_113 to 115"),
    step_113_to_117.view("story_step_113 to 117"),
    step_117.view("story_step_117"),
    step_118.view("story_step_118"),
    step_119.view("story_step_119"),
    step_122.view("story_step_122"),
    step_123.view("story_step_123"),
    step_124.view("story_step_124"),
    step_125.view("story_step_125"),
    step_126_to_128.view("story_step_126 to 128"),
    step_126_to_129.view("story_step_126 to 129"),
    step_129.view("story_step_129"),
    step_129_battle_1341.view("story_step_129 1341"),
    step_129_battle_1347.view("story_step_129 1347"),
    step_130.view("story_step_130"),
    step_132.view("story_step_132"),
    step_133.view("story_step_133"),
    step_134.view("story_step_134"),
    step_135.view("story_step_135"),
    step_136.view("story_step_136"),
    step_142_kind_0.view("story_step_142 kind 0"),
    step_142_kind_1.view("story_step_142 kind 1"),
    step_142_kind_2.view("story_step_142 kind 2"),
    step_142_kind_3.view("story_step_142 kind 3"),
    step_144.view("story_step_144"),
    step_146.view("story_step_146"),
    step_147.view("story_step_147"),
    progress_flag_86.view("mark_progress_flag_86"),
    step_148_selector_0.view("story_step_148 selector 0"),
    step_148_selector_1.view("story_step_148 selector 1"),
    step_150.view("story_step_150"),
    step_151.view("story_step_151"),
    step_153.view("story_step_153"),
    step_154.view("story_step_154"),
    step_155.view("story_step_155"),
    trigger_battle.view("count_trigger_battle"),
    lift_floors.view("lift_floor_table"),
};
}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const CheckTable> story_check_tables_60_156() {
    return tables_60_156;
}
