/*
 * Builds the market walkthrough: 56 rows covering the workshop ticket, the Black Market and its
 * prison, Dorrac, the DN24 dungeon, the market inn, Drusk's letter, Skarn's departure and Quanli.
 * The rows sit in a std::array sized to exactly those rows, and they are fixed at compile time
 * from the shared step helpers. Rows share state through kept progress and noted slots: row 36
 * keeps block 0 and notes the money into slot 0, row 38 restores the block after the failed
 * payment, and rows 39 and 40 measure the rest and the stay against that money. Row 6 runs the one
 * procedure here, which reads a data asset and checks it. smoke_market_table and
 * smoke_market_procedures expose both arrays to the walkthrough.
 */
#include <array>
#include <string>

#include "data/archive.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "self_test/walk_market_prison.hpp"
#include "self_test/walkthrough.hpp"
#include "session/session.hpp"

namespace {

using V = SmokeValue;
// One frame's time step, passed to shot() in rows 37, 48 and 51. Row 37 also asks for
// FrameRecord::message.
constexpr float frame = smoke_frame_dt;
// smoke_key::enter as a plain int32, used in key(enter) and inside row 39's KeysStep {down,
// enter}.
constexpr std::int32_t enter = smoke_key::enter;

// The walker stands exactly where the scene's marker put it.
constexpr Step on_marker_z(std::int32_t marker) {
    // RequireSameStep compares two live values instead of a fixed number: the walker's z, read
    // with argument 0, against the z of marker `marker`. Rows 11, 12 and 33 use it to check that
    // the walker stands on markers 4759 and 4758 without writing a coordinate into the table.
    return RequireSameStep{V::walker_z, 0, V::marker_z, marker};
}

// The workshop ticket and the Black Market, the prison, Dorrac and Skarn,
// the DN24 dungeon, the market inn and Drusk's letter, Skarn's departure and
// Quanli: stages 95 to 128.
constexpr std::array<StepRow, 56> market_rows{{
    {1,
     {overworld(3546), gate(3546, 5), gate(2938, 17939), require(V::stage, 96),
      require(V::items_held, 935, 1)},
     "Ticket grant"},
    {2,
     {gate(2938, 5), gate(2938, 17939), gate(2938, 5), CircleSceneStep{1973}, require(V::room_id, 4),
      require(V::stage, 97), require(V::items_held, 935, 1), RoundTripStep{}},
     "Workshop ticket save"},
    {3, {overworld(3539), gate(3539, 17771), require(V::stage, 98)}, "Market approach"},
    // Refused at the door: the circle stays, and the scene moved the player
    // out of it.
    {4,
     {gate(3616, 17773), require(V::circle_id, 1938), contact_with(1), StoryRunsStep{}, require(V::stage, 98),
      require(V::last_answer, 1), require(V::circle_id, 1938), require_not(V::trigger_under_walker, 0, 1938)},
     "Market refusal"},
    {5,
     {answer(0), CircleSceneStep{1938}, require(V::stage, 100), require(V::room_id, 17775),
      require(V::items_held, 935, 1)},
     "Black Market admission"},
    {6, {ProcedureStep{smoke_prison_countdown}}, {}},
    {7, {gate(2889, 17773), require(V::circle_id, 0)}, "Repeated ticket check"},
    {8, {gate(3616, 17771), gate(3539, 4), RoundTripStep{}}, "Market checkpoint"},

    {9,
     {gate(3539, 17771), gate(3616, 17773), gate(2889, 17775), gate(3617, 17777), gate(3618, 17779),
      answer(1), gate(2893, 17787), require(V::stage, 101), require(V::last_answer, 1)},
     "Prison arrest"},
    // 5 s and 5 s run the cell's countdown out; the next 1/60 s fires the
    // breakout, after which nothing counts.
    {10, {answer(0), gate(2894, 17787), require(V::stage, 102), AdvancePrisonStep{5, false}}, "Prison lock"},
    {11,
     {gate(2894, 17787), AdvancePrisonStep{5, false}, AdvancePrisonStep{1.0 / 60, true},
      require(V::stage, 104), AdvancePrisonStep{12, false}, require(V::room_id, 17787), on_marker_z(4759)},
     "Prison release"},
    {12,
     {MarketStep{0}, gate(2894, 17787), MarketStep{2}, gate(2894, 17793), require(V::stage, 105),
      on_marker_z(4758)},
     "Control room meeting"},
    {13,
     {MarketStep{127}, gate(2896, 17781), MarketStep{-1}, gate(2897, 17787), MarketStep{1}, gate(2894, 17789),
      gate(2893, 17779), gate(3618, 17777), gate(3617, 17775), gate(2889, 17773), gate(3616, 17771),
      gate(3539, 4), require(V::stage, 105), RoundTripStep{}},
     "Control room world save"},
    {14, {print("Market return ", {{V::stage, 0}, {V::room_id, 0}})}, {}},
    {15,
     {gate(3539, 17771), gate(3616, 17773), gate(2889, 17775), gate(3617, 17777), gate(3618, 17779),
      gate(2893, 17789), MarketStep{2}, gate(2895, 17793), require(V::circle_id, 11)},
     "Dorrac contact"},
    {16,
     {contact_with(1), StoryRunsStep{}, require(V::last_answer, 1), require(V::stage, 105),
      require(V::circle_id, 11)},
     "Dorrac refusal"},
    // Accepted from where the refusal left the player: not placed again.
    {17,
     {set(V::current_trigger, 0, 0), answer(0), StoryStep{}, StoryRunsStep{}, require(V::last_answer, 0),
      require(V::stage, 108), require(V::room_id, 4), require(V::walker_x, 330), require(V::walker_z, 790),
      RoundTripStep{}},
     "Skarn return checkpoint"},

    {18,
     {gate(3530, 7), gate(3270, 18649), face(2762), require(V::save_prompt, 1), require(V::stage, 108)},
     "DN24 station"},
    {19, {key(enter), SavedCheckStep{}}, "DN24 station save"},
    {20, {key(enter), gate(3271, 18651), require(V::stage, 109)}, "DN24 briefing"},
    // The door does not open yet: the gate leaves the player where it was.
    {21,
     {chest(2545, 891, 1), chest(2546, 890, 1), gate(3272, 18651), require(V::progress_word, 70, 0)},
     "DN24 locked door"},
    {22, {face(1230), face(1230), require_not(V::progress_word, 70, 0)}, "DN24 switch"},
    {23, {gate(3271, 18649), face(2762), require(V::save_prompt, 1)}, "DN24 station revisit"},
    {24, {key(enter), SavedCheckStep{}}, "DN24 switch checkpoint"},
    {25,
     {key(enter),
      print("DN24 station ",
            {{V::stage, 0}, {V::progress_word, 70}, {V::chest_open, 2545}, {V::chest_open, 2546}})},
     {}},
    {26,
     {gate(3270, 7), gate(3269, 4), gate(3530, 7), gate(3270, 18649), gate(3271, 18651), gate(3272, 18653),
      require(V::stage, 110), require_not(V::progress_word, 70, 0)},
     "DN24 cutaway"},
    {27,
     {set(V::guest_id, 0, 2), SyncInventoryStep{}, arena(1764), arena(1765), arena(1766),
      CircleStageStep{1767, 111}, arena(1768), require(V::trigger_circles, 1), require(V::stage, 111)},
     "DN24 settlement"},
    {28,
     {CircleStageStep{1769, 112}, require(V::circle_id, 0), require(V::trigger_circles, 1)},
     "DN24 core replay"},
    {29, {gate(3272, 18653), require(V::stage, 113), require(V::circle_id, 0)}, "DN24 exit replay"},
    {30,
     {gate(3272, 18651), gate(3271, 18649), face(2762), require(V::save_prompt, 1)},
     "DN24 return station"},
    {31, {key(enter), SavedCheckStep{}}, "DN24 stage 113 checkpoint"},
    {32, {key(enter), print("DN24 saved ", {{V::stage, 0}, {V::room_id, 0}})}, {}},

    {33,
     {gate(3270, 7), gate(3269, 17793), require(V::stage, 115), require(V::circle_id, 0), on_marker_z(4758)},
     "Market briefing return"},
    {34, {MarketStep{1}, gate(2896, 17789), gate(2893, 17779), require(V::stage, 117)}, "Drusk reunion"},
    // The last gate does not leave the room.
    {35,
     {gate(3618, 17777), gate(3617, 17775), gate(2889, 17775), require(V::stage, 117)},
     "Market rest gate"},
    // S is kept with its money, which the paid rest and stay are measured
    // from.
    {36,
     {gate(2892, 17785), KeepProgressStep{0}, NoteValueStep{V::money, 0, 0}, face(219),
      require(V::inn_open, 1), require(V::inn_stay_price, 150), require(V::inn_rest_price, 50)},
     "Inn rates"},
    {37,
     {shot("market-inn.bmp", frame, FrameRecord::message), set(V::money, 0, 0), key(enter),
      require(V::message_shown, 1), require(V::money, 0), require_not(V::script_variable, 32, 2)},
     "Inn funds"},
    {38,
     {key(smoke_key::z), RestoreProgressStep{0}, gate(2891, 17775), require(V::stage, 117),
      require_not(V::script_variable, 32, 2)},
     "Inn cancellation"},
    {39,
     {gate(2892, 17785), set(V::progress_word, 10, 0), face(219), KeysStep{{smoke_key::down, enter}},
      require(V::message_shown, 0), require(V::progress_word, 10, 0), RequireNotedStep{V::money, 0, 0, -50},
      require(V::script_variable, 32, 2)},
     "Inn rest"},
    {40,
     {ImportStep{false, 0}, set(V::progress_word, 10, 0), face(219), key(enter), require(V::message_shown, 0),
      RequireSameStep{V::progress_word, 10, V::slot_max_hp, 1}, RequireNotedStep{V::money, 0, 0, -150},
      require(V::script_variable, 32, 2)},
     "Inn repairs"},
    {41,
     {gate(2891, 17775), require(V::in_guest_stage_set, 1), require_not(V::progress_word, 16, 0),
      require(V::items_held, 933, 1), require(V::next_party_slot, 0, 2), require(V::repair_kit_usable, 1, 0)},
     "Drusk letter"},
    {42, {gate(2889, 17773), gate(3616, 17771), gate(3539, 4), RoundTripStep{}}, "Market letter checkpoint"},
    {43, {print("Market letter return ", {{V::stage, 0}, {V::room_id, 0}})}, {}},

    {44,
     {gate(3539, 17771), gate(3616, 17773), gate(2889, 17775), gate(3617, 17777), gate(3618, 17779),
      gate(2893, 17789), MarketStep{2}, gate(2895, 17793), require(V::circle_id, 11)},
     "Missing Skarn departure"},
    {45,
     {contact_with(1), StoryRunsStep{}, require(V::last_answer, 1), require(V::stage, 118),
      require(V::room_id, 17793)},
     "Skarn wait choice"},
    {46,
     {set(V::current_trigger, 0, 0), answer(0), StoryStep{}, StoryRunsStep{}, require(V::last_answer, 0),
      require(V::stage, 119), require(V::room_id, 4), require(V::walker_x, 2187), require(V::walker_z, 1414),
      require(V::in_guest_stage_set, 1), RoundTripStep{}},
     "Quanli landing checkpoint"},
    {47, {overworld(3538), gate(3538, 17719), require(V::stage, 122)}, "Quanli arrival"},
    {48,
     {shot("quanli-gate.bmp", frame), gate(3606, 17727), gate(3606, 17719), gate(3538, 4), RoundTripStep{}},
     "Quanli exit checkpoint"},
    {49,
     {gate(3538, 17719), print("Quanli revisit ", {{V::stage, 0}, {V::room_id, 0}, {V::placed_objects, 0}})},
     {}},
    {50, {gate(3606, 17727), gate(3612, 17767), require(V::stage, 124)}, "Quanli manor return"},
    {51,
     {shot("quanli-upstairs.bmp", frame), gate(3615, 17765), shot("quanli-room.bmp", frame),
      gate(2880, 17733), require(V::stage, 125)},
     "Quanli courtyard"},
    {52,
     {gate(3612, 17727), gate(3611, 17725), gate(3610, 17723), gate(3609, 17721), gate(2872, 17763),
      answer(1), face(184), require(V::last_answer, 1), require(V::ravine_clue, 0)},
     "Child refusal"},
    {53, {gate(2872, 17721), require(V::stage, 125)}, "Premature ravine clue"},
    {54,
     {gate(2872, 17763), answer(0), face(184), require(V::last_answer, 0), require(V::ravine_clue, 1)},
     "Ravine clue"},
    {55,
     {gate(2872, 17721), gate(3609, 17723), gate(3610, 17725), gate(3611, 17727), gate(3606, 17719),
      gate(3538, 4), require(V::stage, 128), RoundTripStep{}},
     "Cindral world checkpoint"},
    {56, {print("Quanli clue saved ", {{V::stage, 0}, {V::room_id, 0}})}, {}},
}};

// This array holds exactly one procedure. Row 6 runs it by name through
// ProcedureStep{smoke_prison_countdown}, between the Black Market admission and the repeated
// ticket check.
constexpr std::array<SmokeProcedure, 1> market_procedures{{
    {smoke_prison_countdown,
     [](SmokeContext& c) {
         // The scene provides the archive and the mod list that the asset is read through.
         const SceneContext& scene = c.session.scene;
         // Asset 17167 is read whole, and its bytes are what smoke_prison_check examines.
         const Asset file = read_asset(scene.archive, scene.mods, 17167);
         // smoke_prison_check, declared in walk_market_prison.hpp, gets only the raw bytes, not
         // the scene or the context.
         smoke_prison_check(file.bytes);
         // This line is written only if smoke_prison_check returns, so its presence in the output
         // means the check ran to the end.
         c.run.ops.write_line("Prison timeout 4749 checked at both divisors");
     }},
}};

}  // namespace

// Names the table "market" and spans all 56 rows.
SmokeTable smoke_market_table() {
    return {"market", market_rows};
}

// market_procedures lives at namespace scope, so the returned span stays valid for the whole run.
std::span<const SmokeProcedure> smoke_market_procedures() {
    return market_procedures;
}
