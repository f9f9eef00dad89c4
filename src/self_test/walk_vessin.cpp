/*
 * Lists the Fort Vessin walkthrough rows, from entering the fort off the overworld, through its
 * chests, its defenders and the Brann return, to Bruk's payment in Veloria. Each row has a failure
 * text, or an empty one where a procedure or a print stands alone. The defender fights, the
 * fixtures and the set-aside work run in procedures named in walk_vessin.hpp, and
 * smoke_vessin_table returns the rows under the name "vessin".
 */
#include "self_test/walk_vessin.hpp"

#include "self_test/smoke_output.hpp"
#include "self_test/walkthrough.hpp"

namespace {

using V = SmokeValue;
namespace key_code = smoke_key;

// The frame time passed by each timed ShotStep in these rows.
constexpr float dt = smoke_frame_dt;

// The procedures in rows 7 and 8 must leave progress word 22 at 31 and no trigger circles, which
// row 9 checks. Row 21 notes the money, and row 22 requires 1000 more once the stage reaches 29.
// Row 14 requires 7 of item 852, the item the Jorvo repair uses, after that repair.
constexpr StepRow vessin_rows[] = {
    {1,
     {OverworldStep{3510}, gate(3510, 18173), require(V::circle_id, 1452), require(V::placed_objects, 1)},
     "Vessin entry"},
    {2, {FaceStep{2723}, require(V::save_prompt, 1)}, "Vessin station"},
    {3, {key(key_code::enter), SavedCheckStep{}}, "Vessin station save"},
    {4,
     {key(key_code::enter), ShotStep{"vessin-west.bmp", dt}, ContactStep{}, StoryRunsStep{},
      require(V::circle_id, 0), require(V::stage, 24)},
     "Vessin contact"},
    {5, {gate(3064, 18175), require(V::placed_objects, 4)}, "Vessin courtyard"},
    {6,
     {ShotStep{"vessin-center.bmp", dt}, ChestStep{2265, 941, 1}, ChestStep{2266, 435, 1},
      ChestStep{2267, 858, 1}, ChestStep{2268, 852, 3}, RoundTripStep{}},
     "Vessin save"},
    {7, {ProcedureStep{smoke_vessin_fixture_procedure}}, ""},
    {8, {ProcedureStep{smoke_vessin_defenders_procedure}}, ""},
    {9, {require(V::progress_word, 22, 31), require(V::trigger_circles, 0)}, "Vessin clear"},
    {10, {print("Vessin kits ", {{V::items_held, 852}})}, ""},
    {11,
     {require(V::stage, 28), require(V::progress_word, 2, 1), require(V::progress_word, 10, 1)},
     "Brann field return"},
    {12, {print("Brann return ", {{V::stage, 0}, {V::progress_word, 2}, {V::progress_word, 10}})}, ""},
    {13,
     {ProcedureStep{smoke_jorvo_fixture_procedure}, key(key_code::m), ShotStep{"jorvo-party.bmp", 0},
      MenuCursorStep{3}, KeysStep{{key_code::enter, key_code::up}}, require(V::menu_state, 5),
      require(V::page_selection, 2), NoteValueStep{V::progress_word, 24, 1},
      RequireNotedStep{V::slot_hp, 2, 1, 0}},
     "Jorvo status"},
    {14,
     {ShotStep{"jorvo-status.bmp", 0}, key(key_code::z), MenuCursorStep{0}, key(key_code::enter),
      ItemCursorOnStep{852}, key(key_code::enter), KeyUntilStep{key_code::down, V::page_selection, 0, 2, 3},
      KeysStep{{key_code::enter, key_code::m}}, require(V::slot_hp_at_max, 2, 1),
      require(V::items_held, 852, 7)},
     "Jorvo repair"},
    {15, {print("Jorvo camp ", {{V::slot_hp, 2}, {V::items_held, 852}})}, ""},
    {16, {ProcedureStep{smoke_guest_restore_procedure}}, "Guest fixture leaked"},
    {17, {gate(3065, 18175), gate(3064, 18173), require(V::circle_id, 0)}, "Vessin repeated contact"},
    {18,
     {gate(3510, 4), OverworldStep{3511}, gate(3511, 18177), require(V::placed_objects, 1)},
     "Vessin east"},
    {19, {ChestStep{2269, 228, 1}, ShotStep{"vessin-east.bmp", dt}, RoundTripStep{}}, "Vessin east save"},
    {20, {gate(3065, 18177), gate(3511, 4), print("Vessin return ", {{V::stage, 0}})}, ""},
    {21,
     {OverworldStep{3534}, ProcedureStep{smoke_vessin_set_aside_procedure}, NoteValueStep{V::money, 0, 0},
      PassesStep{2}},
     ""},
    {22,
     {gate(3534, 17489), gate(2803, 17501), gate(2812, 17505), require(V::stage, 29),
      RequireNotedStep{V::money, 0, 0, 1000}},
     "Veloria reward or repeat"},
    {23,
     {gate(2812, 17501), gate(2803, 17489), gate(3534, 4), RoundTripStep{}, ImportStep{true, 0}},
     "Veloria payment save"},
    {24, {print("Bruk payment ", {{V::noted, 0}, {V::money, 0}, {V::stage, 0}})}, ""},
};

}  // namespace

// The rows live in a constexpr array with static storage, so the returned table may keep referring
// to them after the call.
SmokeTable smoke_vessin_table() {
    return {"vessin", vessin_rows};
}
