/*
 * Lists the walkthrough rows from the home-town yard through Veloria and Quellspire to Bruk's
 * reply, each row holding its number, its steps and a failure text. Steps go through gates, talk,
 * take screenshots, press keys and require session values, and RoundTripStep marks a save round
 * trip. ProcedureStep refers by name to the procedures declared in walk_quellspire.hpp, which
 * cover work a row cannot state, such as the room audit and the boss battle.
 * smoke_quellspire_table hands these rows out under the name "quellspire".
 */
#include "self_test/walk_quellspire.hpp"

#include "self_test/smoke_output.hpp"
#include "self_test/walkthrough.hpp"

namespace {

using V = SmokeValue;
namespace key_code = smoke_key;

// The frame time passed by each timed ShotStep in these rows; it is the same smoke_frame_dt the
// exchange procedure steps frames by.
constexpr float dt = smoke_frame_dt;

// Item 932 follows the home-town story: 1 while its errand runs, 0 after.
constexpr Step errand_item(std::int32_t count) {
    // Rows 3, 5, 7 and 9 require one of item 932 and row 12 requires none, so a story that hands
    // the item over early or late fails those rows.
    return require(V::items_held, 932, count);
}

// Rows run in order, and an empty text marks rows that only print or hand off to a procedure whose
// own checks carry their texts. The stage is required at values climbing from 7 to 23. Row 22
// notes the money before opening chest 2162 and requires 10000 more afterwards. Row 33 reloads the
// boss room and requires no circle there, so a boss that came back after the reload fails the row.
constexpr StepRow quellspire_rows[] = {
    {1, {require(V::stage, 7)}, "Missing yard story"},
    {2, {gate(3546, 4), RoundTripStep{}}, "Yard save"},
    {3, {gate(3546, 5), gate(2938, 17939), require(V::stage, 8), errand_item(1)}, "Missing introduction"},
    {4,
     {TalkStep{12, "town-maevin.bmp", 0}, gate(2939, 17941), gate(2939, 17939), gate(2940, 17943),
      gate(2940, 17939), gate(2938, 5), gate(3546, 4), RoundTripStep{}},
     "Workshop save"},
    {5, {gate(3546, 5), gate(2938, 17939), require(V::stage, 10), errand_item(1)}, "Workshop replay"},
    {6, {gate(2938, 5), gate(3546, 4), print("Workshop return ", {{V::stage, 0}, {V::items_held, 932}})}, ""},
    {7, {gate(4744, 4), require(V::stage, 12), errand_item(1), RoundTripStep{}}, "Orphanage return"},
    {8, {print("Orphanage return ", {{V::stage, 0}, {V::walker_x, 0}, {V::walker_z, 0}})}, ""},
    {9, {gate(3534, 17489), require(V::stage, 13), errand_item(1)}, "Veloria arrival"},
    {10, {ShotStep{"veloria.bmp", dt}, gate(3534, 4), RoundTripStep{}}, "Veloria save"},
    {11,
     {gate(3534, 17489), gate(2802, 17529), TalkStep{76, "veloria-store.bmp", 0}, require(V::shop_stock, 3)},
     "Veloria shop"},
    {12,
     {key(key_code::z), gate(2802, 17489), gate(2803, 17501), gate(2812, 17505), require(V::stage, 15),
      errand_item(0)},
     "Bruk handoff"},
    {13,
     {TalkStep{60, "ulverin-book.bmp", 0}, gate(2812, 17501), gate(2803, 17489), gate(3534, 4),
      RoundTripStep{}},
     "Ulverin Base save"},
    {14,
     {print("Veloria return ", {{V::stage, 0}, {V::items_held, 932}}),
      ProcedureStep{smoke_veloria_keep_procedure}},
     ""},
    {15, {gate(3500, 17953), require(V::stage, 16)}, "Quellspire arrival"},
    // The audit's loaders and walkers fail with their own texts.
    {16, {ShotStep{"quellspire.bmp", dt}, ProcedureStep{smoke_quellspire_audit_procedure}}, ""},
    {17, {gate(3000, 17955), FaceStep{2700}, require(V::save_prompt, 1)}, "Quellspire station"},
    {18, {key(key_code::enter), SavedCheckStep{}}, "Quellspire station save"},
    {19, {key(key_code::enter), ShotStep{"quellspire-station.bmp", dt}, RoundTripStep{}}, "Quellspire save"},
    {20,
     {gate(3001, 17957), FaceStep{2155}, require(V::message_shown, 1), require(V::chest_open, 2155, 1),
      RequireStep{V::items_held, 477, Relation::not_equal, 0}},
     "Quellspire chest"},
    {21,
     {ShotStep{"quellspire-box.bmp", dt, FrameRecord::message}, key(key_code::enter), gate(3001, 17955),
      gate(3002, 17959), gate(3003, 17961), gate(3004, 17967), gate(3007, 17969), FaceStep{2161},
      require(V::chest_open, 2161, 0)},
     "Locked chest"},
    {22,
     {key(key_code::enter), gate(3009, 17975), gate(3010, 17977), gate(3011, 17979),
      NoteValueStep{V::money, 0, 0}, FaceStep{2162}, key(key_code::enter), FaceStep{2162},
      key(key_code::enter), RequireNotedStep{V::money, 0, 0, 10000}, require(V::chest_open, 2162, 1)},
     "Quellspire credit chest"},
    {23,
     {gate(3011, 17977), gate(3010, 17975), gate(3009, 17969), gate(3008, 17971),
      KeysStep{{key_code::m, key_code::down, key_code::down, key_code::enter, key_code::right,
                key_code::enter, key_code::down, key_code::left, key_code::enter, key_code::z, key_code::up,
                key_code::up, key_code::enter}},
      require(V::menu_state, 2)},
     "Quellspire inventory"},
    {24,
     {KeyUntilStep{key_code::down, V::item_under_cursor, 0, 852, smoke_per_inventory_entry},
      KeysStep{{key_code::enter, key_code::enter, key_code::enter, key_code::m}},
      require(V::leader_hp_at_max, 1), require(V::progress_word, 18, 1), require(V::progress_word, 20, 2)},
     "Quellspire party preparation"},
    {25, {ItemCursorStep{0}, gate(3012, 17973), require(V::circle_id, 1300)}, "Missing Quellspire encounter"},
    {26,
     {ContactStep{}, StoryRunsStep{}, require(V::queue_empty, 0), require(V::battle_mode, 41)},
     "Missing Quellspire battle"},
    {27, {ProcedureStep{smoke_quellspire_exchange_procedure}}, "Quellspire exchange"},
    {28,
     {require(V::message_id, 175), require(V::stage, 18), require(V::queue_empty, 0),
      require(V::front_is_battle, 1)},
     "Quellspire handoff"},
    // The battle fails with "Quellspire commands", "Quellspire defeat" or
    // "Quellspire victory".
    {29,
     {ShotStep{"quellspire-battle.bmp", dt, FrameRecord::front},
      ProcedureStep{smoke_quellspire_battle_procedure}},
     ""},
    {30,
     {key(key_code::enter), require(V::stage, 20), require(V::room_id, 17939), require(V::queue_empty, 1)},
     "Quellspire result"},
    {31, {print("Quellspire victory ", {{V::progress_word, 2}, {V::progress_word, 10}, {V::money, 0}})}, ""},
    {32, {gate(2938, 5), gate(3546, 4), RoundTripStep{}}, "Quellspire exit"},
    // Passed when the stage is 17 or later, read at the reload: a story that
    // fell back would bring the boss back and fail the row.
    {33,
     {RoomReloadStep{17973, 3012, false, 0, 0, 0, false, false, 17}, require(V::circle_id, 0)},
     "Quellspire boss replay"},
    {34, {ProcedureStep{smoke_quellspire_counts_procedure}}, ""},
    {35,
     {gate(3546, 5), gate(2938, 17939), TalkStep{12, "maevin-bedroom.bmp", 202}, gate(2939, 17941),
      require(V::stage, 22)},
     "Iluin introduction"},
    {36,
     {gate(2939, 17939), gate(2939, 17941), gate(2939, 17939), gate(2938, 5), gate(3546, 4), RoundTripStep{}},
     "Iluin save"},
    {37, {print("Bedroom return ", {{V::stage, 0}})}, ""},
    {38, {KeepProgressStep{0}, OverworldStep{3510}, gate(3510, 4), OverworldStep{3534}, PassesStep{2}}, ""},
    {39,
     {PassAnswerStep{}, ImportStep{false, 0}, gate(3534, 17489), gate(2803, 17501), gate(2812, 17505),
      require(V::stage, 23), RequirePassStep{V::last_answer}},
     "Bruk reply"},
    {40, {gate(2812, 17501), gate(2803, 17489), gate(3534, 4), RoundTripStep{}}, "Bruk save"},
};

}  // namespace

// The rows live in a constexpr array with static storage, so the returned table may keep referring
// to them after the call.
SmokeTable smoke_quellspire_table() {
    return {"quellspire", quellspire_rows};
}
