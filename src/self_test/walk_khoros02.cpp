/*
 * Builds the khoros02 step table: 32 numbered rows, each a list of steps run in order plus a name,
 * some names empty. Each row starts from where the previous row left the session, so gates come in
 * chains. For example, row 1 enters through gate 3529, and row 15 leaves through 3529 to room 4.
 * Values noted in one row are checked in later rows. smoke_khoros02_table only pairs the table's
 * name with the array.
 */
#include "self_test/smoke_output.hpp"
#include "self_test/walk_khoros02_steps.hpp"
#include "self_test/walk_recruitment.hpp"
#include "self_test/walkthrough.hpp"

// The ruin of Khoros 02 with its card door and switch, Harrowick's approach,
// then DN10 with its five battles and Lissel's recruitment under both
// answers: story stages 53 to 62.

namespace {

using V = SmokeValue;
// Short aliases keep the row lists readable; frame is the standard smoke frame step.
constexpr std::int32_t enter = smoke_key::enter;
constexpr std::int32_t m_key = smoke_key::m;
constexpr std::int32_t down = smoke_key::down;
constexpr float frame = smoke_frame_dt;

// Row 19 runs the kit procedure before each of the five arenas, 1463 to 1467, and then requires
// that no trigger circles are left. Row 24 notes progress words 30 and 32 into the kept Iluin
// slots. Row 29 checks both words against those notes, and row 30 checks the restored guest's hit
// points against the first. Required stages climb through the table: 54 at row 5, 55 at row 10, 57
// at rows 12 and 20, at least 60 at row 22, 61 at row 27 and 62 at row 31.
constexpr StepRow khoros02_rows[] = {
    {1, {OverworldStep{3529}, gate(3529, 18639), require(V::placed_objects, 3)}, "Khoros 02 objects"},
    {2, {FaceStep{2760}, require(V::save_prompt, 1)}, "Khoros 02 station"},
    {3, {key(enter), SavedCheckStep{}}, "Khoros 02 station save"},
    {4, {key(enter), require(V::message_shown, 0)}, "Station dismissal"},
    {5,
     {gate(3758, 18641), CircleTestStep{}, StoryStep{}, StoryRunsStep{}, require(V::stage, 54),
      require(V::circle_id, 0)},
     "Khoros 02 Iluin contact"},
    {6,
     {procedure(card_taken_procedure), gate(3267, 18641), require(V::progress_int, 48, 0)},
     "Missing card accepted"},
    {7,
     {procedure(card_returned_procedure), gate(3267, 18643), require(V::progress_int, 48, 1),
      RoundTripStep{}},
     "Card door persistence"},
    {8, {gate(3268, 18643), FaceStep{1229}, require(V::room_story_flags, 7)}, "Switch not activated"},
    {9, {FaceStep{1229}, require(V::progress_int, 48, 7), RoundTripStep{}}, "Khoros 02 switch persistence"},
    {10, {gate(3268, 18645), require(V::stage, 55), RoundTripStep{}}, "Khoros 02 activation"},
    {11, {CircleTestStep{}, require(V::trigger_under_walker, 1739)}, "Harrowick approach"},
    {12,
     {ShotStep{"khoros02-core.bmp", frame}, StoryStep{}, StoryRunsStep{}, require(V::stage, 57),
      require(V::circle_id, 0), RoundTripStep{}},
     "Harrowick return"},
    {13, {gate(3268, 18643), gate(3268, 18645), require(V::circle_id, 0)}, "Harrowick repeated"},
    {14, {gate(3268, 18643), gate(3267, 18641), require(V::circle_id, 0)}, "Khoros 02 repeated Iluin"},
    {15,
     {gate(3758, 18639), gate(3529, 4),
      print("Khoros 02 return ", {{V::stage, 0}, {V::progress_int, 48}, {V::room_id, 0}})},
     ""},
    {16,
     {OverworldStep{3512}, gate(3512, 18179), FaceStep{2725}, require(V::save_prompt, 1)},
     "DN10 station"},
    {17, {key(enter), SavedCheckStep{}}, "DN10 station save"},
    {18,
     {key(enter), gate(3066, 18181), require(V::trigger_circles, 5), require(V::placed_objects, 5)},
     "DN10 roster"},
    {19,
     {procedure(dn10_kits_procedure), ArenaStep{1463}, procedure(dn10_kits_procedure), ArenaStep{1464},
      procedure(dn10_kits_procedure), ArenaStep{1465}, procedure(dn10_kits_procedure), ArenaStep{1466},
      procedure(dn10_kits_procedure), ArenaStep{1467}, require(V::trigger_circles, 0)},
     "DN10 room clear"},
    {20, {gate(3067, 18181), require(V::stage, 57)}, "DN10 locked gate"},
    {21,
     {gate(3066, 18179), gate(3512, 4), OverworldStep{3513}, gate(3513, 18183),
      procedure(lissel_start_procedure), PassesStep{1, {0, 1}}},
     ""},
    {22,
     {LaterPassStep{1}, procedure(lissel_restart_procedure), PassAnswerStep{}, ArenaStep{1462},
      RequirePassStep{V::last_answer}, RequireStep{V::stage, 0, Relation::at_least, 60}, RoundTripStep{}},
     "Lissel recruitment"},
    {23, {gate(3513, 4), gate(3513, 18183), require(V::trigger_circles, 0)}, "Lissel replay"},
    {24,
     {NoteValueStep{V::progress_word, 30, iluin_hp_kept_slot},
      NoteValueStep{V::progress_word, 32, iluin_exp_kept_slot}, PartySlotPageStep{3}},
     "Lissel selection"},
    {25, recruitment_slot("lissel-switch.bmp", 3), "Lissel slot"},
    {26, recruitment_status("lissel-party.bmp", "Lissel"), "Lissel status"},
    {27, then(recruitment_close("lissel-status.bmp"), {gate(3067, 18181), require(V::stage, 61)}),
     "DN10 unlock"},
    {28,
     {ArenaStep{1465}, print("Lissel party ", {{V::guest_character, 0},
                                               {V::guest_stat_word, 0},
                                               {V::guest_max_hp, 0},
                                               {V::guest_weapon_count, 0},
                                               {V::guest_weapon_item, 0},
                                               {V::guest_weapon_item, 1},
                                               {V::guest_weapon_item, 2},
                                               {V::guest_weapon_item, 3},
                                               {V::guest_weapon_item, 4},
                                               {V::progress_word, 54}})},
     ""},
    {29,
     {require(V::guest_character, 3), require(V::guest_stat_word, 1),
      RequireStep{V::progress_word, 54, Relation::not_equal, 0},
      RequireNotedStep{V::progress_word, 30, iluin_hp_kept_slot, 0},
      RequireNotedStep{V::progress_word, 32, iluin_exp_kept_slot, 0}, RoundTripStep{}},
     "Lissel settlement"},
    {30,
     {MenuCursorStep{4}, KeysStep{{m_key, enter, down, down, enter, m_key}}, require(V::guest_record, 1),
      RequireNotedStep{V::guest_hp, 0, iluin_hp_kept_slot, 0}},
     "Restore Iluin"},
    {31,
     {CloseMenuStep{}, gate(3067, 18183), gate(3513, 4), require(V::stage, 62), RoundTripStep{}},
     "DN10 world introduction"},
    {32, {print("DN10 return ", {{V::stage, 0}, {V::room_id, 0}, {V::last_answer, 0}})}, ""},
};

}  // namespace

// The rows array has static storage, so the returned table can refer to it for the whole run.
SmokeTable smoke_khoros02_table() {
    return {"khoros02", khoros02_rows};
}
