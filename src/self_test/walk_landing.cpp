/*
 * Builds the landing walkthrough: 64 numbered rows, each a list of steps with a label, running
 * from the Cindral ravine and Suvei through the Skarn farewell, Durnhelm, the palace hangar, Kesh
 * and Sandreach to the Kovrin landing, with a roll-back in the last row. Small constexpr helpers
 * turn notes, noted checks, key lists and whole ravine rooms into Step values, so the whole table
 * is fixed at compile time. Rows are linked by kept progress blocks and noted slots: one row keeps
 * or notes a value, and a step in that row or a later one imports it or compares against it.
 * smoke_landing_table hands the rows out under the name "landing", and smoke_landing_procedures
 * gives the three functions that the rows' procedure steps name.
 */
#include "self_test/walk_landing.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <variant>

#include "self_test/walkthrough.hpp"

namespace {

using V = SmokeValue;
using smoke_key::down;
using smoke_key::enter;
using smoke_key::m;
using smoke_key::up;
using smoke_key::z;
// One frame's time step. Some rows pass it as a ShotStep's second argument, and others pass 0
// there instead.
constexpr float dt = smoke_frame_dt;

// A row's steps with whole ravine rooms among them.
using LandingPart = std::variant<Step, RavineRoom>;

// Flattens a row's parts, in order, into one StepList. Each RavineRoom becomes the three steps
// smoke_ravine_room returns (its gate, a "Ravine room " print and its shot), and each plain Step
// is copied once, so count ends as the number of steps written. Row 5, for example, has six ravine
// rooms, one ArenaStep and two gates, so it yields 6 × 3 + 3 = 21 steps.
constexpr StepList landing_steps(std::initializer_list<LandingPart> parts) {
    StepList list;
    for (const LandingPart& part : parts) {
        if (std::holds_alternative<RavineRoom>(part)) {
            // The room's three steps keep smoke_ravine_room's order, so its print and shot come
            // after the gate that enters the room.
            for (const Step& s : smoke_ravine_room(std::get<RavineRoom>(part)))
                list.steps.at(list.count++) = s;
        } else {
            // A plain Step keeps its place among the rooms, so row 12's FaceStep and save-prompt
            // check follow its last ravine room.
            list.steps.at(list.count++) = std::get<Step>(part);
        }
    }
    return list;
}

// A NoteValueStep stores the value read with arg in noted slot `slot`, for a later noted() check.
// Row 10 notes progress words 64 and 66 into slots 0 and 1 before the Bastiol arena.
constexpr Step note(V value, std::int32_t arg, std::int32_t slot) {
    return NoteValueStep{value, arg, slot};
}
// A RequireNotedStep requires the value to match what the slot holds, moved by offset. Row 10
// passes no offset, so progress words 64 and 66 must come out of the arena unchanged. Row 29
// passes -10, the rest price row 26 requires, against the money noted in row 25. Row 30 passes
// -30, the stay price.
constexpr Step noted(V value, std::int32_t arg, std::int32_t slot, double offset = 0) {
    return RequireNotedStep{value, arg, slot, offset};
}
// Wraps a KeyList so one step sends several keys in order, such as {m, enter} after
// MenuCursorStep{4} or row 54's six-key run.
constexpr Step keys(KeyList list) {
    return KeysStep{list};
}

// The progress blocks the rows keep: R for the second answer of the Skarn
// farewell, S around the Durnhelm inn, S2 across the Kesh gates, S3 over the
// Sandreach briefing.
constexpr std::int32_t kept_r = 0;
// Row 25 keeps S and checks after the refusal that progress still matches it. Row 28 restores S
// after the Durnhelm cancel. Row 30 imports S again and reloads the inn, so the stay starts from
// the same money, noted in row 25, that the rest was measured from.
constexpr std::int32_t kept_s = 1;
// Kept in row 39 before the far gate at 3517. Row 40 imports it, so entry through 3516 starts from
// the same progress, with progress word 86 still 0.
constexpr std::int32_t kept_s2 = 2;
// Row 51 keeps it before answer 1 at the briefing.
constexpr std::int32_t kept_s3 = 3;

// Noted values: S's money, and a marker's coordinate the walker must match.
constexpr std::int32_t s_money = 0;
// Slot 3 keeps the marker check clear of slots 0 to 2, which row 51 fills with progress words in
// the same row as its marker check. Each marker check notes the marker's coordinate and then
// requires the walker's coordinate to match it with no offset.
constexpr std::int32_t marker_at = 3;

// A require with a Relation compares against bounds instead of one value. Row 4 accepts any stage
// within 132 and 134, while row 14 demands stage 135 and, with Relation::outside, that the stage
// has left that range. Rows whose label is empty still run their steps; row 5's gates, for
// instance, check with their own text.
constexpr StepRow landing_rows[] = {
    // The Cindral ravine and Suvei.
    {1, {OverworldStep{3502}, gate(3502, 18001), require(V::stage, 129)}, "Cindral entry"},
    {2, {FaceStep{2706}, require(V::save_prompt, 1)}, "Ravine save point"},
    {3, {key(enter), SavedCheckStep{}}, "Ravine station save"},
    {4,
     {key(enter), ArenaStep{1347}, require(V::stage, 0, Relation::within, 132, 134), RoundTripStep{}},
     "Suvei recruitment checkpoint"},
    // Only the gates check here, with their own text.
    {5,
     landing_steps({RavineRoom{3667, 18003, "ravine-18003.bmp"}, RavineRoom{3669, 18005, "ravine-18005.bmp"},
                    ArenaStep{1338}, RavineRoom{3670, 18007, "ravine-18007.bmp"}, gate(3670, 18005),
                    gate(3669, 18003), RavineRoom{3667, 18001, "ravine-18001.bmp"},
                    RavineRoom{3668, 18009, "ravine-18009.bmp"},
                    RavineRoom{3671, 18011, "ravine-18011.bmp"}}),
     ""},
    {6, {PartySlotPageStep{5}}, "Suvei selection"},
    {7,
     {ShotStep{"suvei-switch.bmp", 0}, key(enter), require(V::guest_record, 6),
      require(V::slot_hp_at_max, 2, 1), RoundTripStep{}},
     "Suvei slot"},
    {8, {ImportStep{true, 0}, ShotStep{"suvei-party.bmp", 0}, StatusPageStep{"Suvei"}}, "Suvei status"},
    {9, {ShotStep{"suvei-status.bmp", 0}, key(m), CloseMenuStep{}}, ""},
    // Bastiol: guest 2's HP and experience (triple D) stay as they were.
    {10,
     {note(V::progress_word, 64, 0), note(V::progress_word, 66, 1), set(V::progress_word, 84, 8),
      ArenaStep{1341}, require(V::guest_character, 6), require(V::guest_stat_word, 0, 3),
      require(V::guest_stat_word, 1, 198), require(V::guest_stat_word, 2, 224),
      require(V::guest_stat_word, 3, 126), require(V::guest_stat_word, 4, 130),
      require(V::guest_stat_word, 5, 42), require(V::guest_weapon_count, 2),
      require(V::weapon_list_item, 14, 614), require(V::progress_word, 82, 1000),
      noted(V::progress_word, 64, 0), noted(V::progress_word, 66, 1)},
     "Bastiol loadout or settlement"},
    {11,
     {print("Suvei party ", {{V::guest_character, 0},
                             {V::guest_stat_word, 0},
                             {V::guest_weapon_count, 0},
                             {V::weapon_list_item, 14},
                             {V::progress_word, 82}})},
     ""},
    {12,
     landing_steps({RavineRoom{3672, 18013, "ravine-18013.bmp"}, RavineRoom{3674, 18015, "ravine-18015.bmp"},
                    gate(3674, 18013), gate(3672, 18011), RavineRoom{3673, 18017, "ravine-18017.bmp"},
                    RavineRoom{3675, 18019, "ravine-18019.bmp"}, RavineRoom{3676, 18021, "ravine-18021.bmp"},
                    FaceStep{2707}, require(V::save_prompt, 1)}),
     "Ravine upper save point"},
    {13, {key(enter), SavedCheckStep{}}, "Ravine upper save"},
    {14,
     landing_steps({key(enter), RavineRoom{3677, 18023, "ravine-18023.bmp"}, ArenaStep{1337},
                    require(V::stage, 135), require(V::room_id, 4),
                    require(V::stage, 0, Relation::outside, 132, 134),
                    require(V::guest_id, 0, Relation::not_equal, 4), require(V::in_guest_stage_set, 1),
                    RoundTripStep{}}),
     "Lanmei return checkpoint"},
    {15,
     {print("Lanmei return ",
            {{V::stage, 0}, {V::room_id, 0}, {V::guest_record, 0}, {V::progress_word, 82}})},
     ""},
    // Both answers of the Skarn farewell from one start: answer 1, then back to
    // R and the world map for answer 0.
    {16,
     {KeepProgressStep{kept_r}, AnswerStep{1}, StoryStep{}, StoryRunsStep{}, require(V::quit, 0),
      require(V::last_answer, 1), require(V::stage, 138), require(V::room_id, 17793),
      require(V::in_guest_stage_set, 1), ImportStep{false, kept_r}, OverworldStep{3502}, AnswerStep{0},
      StoryStep{}, StoryRunsStep{}, require(V::quit, 0), require(V::last_answer, 0), require(V::stage, 138),
      require(V::room_id, 17793), require(V::in_guest_stage_set, 1)},
     "Skarn farewell branch"},
    {17,
     {MenuCursorStep{4}, keys({m, enter}), ShotStep{"skarn-garage.bmp", dt}, key(m), CloseMenuStep{}},
     ""},
    {18,
     {MarketStep{1}, gate(2896, 17789), gate(2893, 17779), gate(3618, 17777), gate(3617, 17775),
      gate(2889, 17773), gate(3616, 17771), gate(3539, 4), RoundTripStep{}},
     "Tessaryn return save"},
    {19, {print("Skarn departure ", {{V::stage, 0}, {V::room_id, 0}, {V::money, 0}})}, ""},
    // The palace district, the Durnhelm inn and the hangar.
    {20,
     {OverworldStep{3536}, gate(3536, 17569), gate(3565, 17571), require(V::stage, 139),
      note(V::marker_z, 4761, marker_at), noted(V::walker_z, 0, marker_at)},
     "Ilsabet street return"},
    {21, {gate(3565, 17569), gate(3536, 4), RoundTripStep{}}, "Ilsabet world checkpoint"},
    {22,
     {gate(3536, 17569), gate(3565, 17571), gate(2829, 17611), gate(2840, 17615), gate(2843, 17607),
      require(V::stage, 142), require(V::in_guest_stage_set, 1)},
     "Jorvo arms report"},
    {23,
     {gate(2843, 17615), gate(2843, 17607), gate(2843, 17615), gate(2840, 17611), gate(2829, 17571),
      gate(3565, 17571), gate(3570, 17581), gate(3574, 17585), gate(3575, 17587), gate(3576, 17589),
      gate(2839, 17589), require(V::stage, 142), require(V::current_trigger, 2839)},
     "Unprotected palace"},
    {24, {print("Jorvo curfew ", {{V::stage, 0}, {V::room_id, 0}, {V::current_trigger, 0}})}, ""},
    {25,
     {gate(3576, 17587), gate(3575, 17585), gate(3574, 17581), gate(3570, 17571), gate(2829, 17611),
      KeepProgressStep{kept_s}, note(V::money, 0, s_money), AnswerStep{1}, FaceStep{112},
      require(V::message_shown, 0), require(V::script_variable, 32, Relation::not_equal, 2),
      require(V::progress_matches_kept, kept_s, 1)},
     "Rest refusal"},
    {26,
     {AnswerStep{0}, FaceStep{112}, require(V::inn_open, 1), require(V::inn_stay_price, 30),
      require(V::inn_rest_price, 10)},
     "Durnhelm rates"},
    {27,
     {ShotStep{"durnhelm-inn.bmp", dt, FrameRecord::message}, set(V::money, 0, 9), keys({down, enter}),
      require(V::message_shown, 1), require(V::script_variable, 32, Relation::not_equal, 2),
      require(V::money, 9)},
     "Durnhelm funds"},
    {28,
     {key(z), RestoreProgressStep{kept_s}, require(V::message_shown, 0),
      require(V::script_variable, 32, Relation::not_equal, 2), require(V::stage, 142)},
     "Durnhelm cancel"},
    // The rest (answer 1), then the stay (answer 0) from S in the reloaded inn.
    {29,
     {AnswerStep{0}, FaceStep{112}, AnswerStep{1}, key(down), key(enter), require(V::message_shown, 0),
      require(V::stage, 144), require(V::room_id, 17609), require(V::last_answer, 1),
      noted(V::money, 0, s_money, -10), require(V::in_guest_stage_set, 1), note(V::marker_x, 4760, marker_at),
      noted(V::walker_x, 0, marker_at)},
     "Durnhelm briefing"},
    {30,
     {ImportStep{false, kept_s}, RoomReloadStep{17611, 2829, true, 0, 0, 142, false, true}, NewWalkerStep{},
      AnswerStep{0}, FaceStep{112}, key(enter), require(V::message_shown, 0), require(V::stage, 144),
      require(V::room_id, 17609), require(V::last_answer, 0), noted(V::money, 0, s_money, -30),
      require(V::in_guest_stage_set, 1), note(V::marker_x, 4760, marker_at),
      noted(V::walker_x, 0, marker_at)},
     "Durnhelm briefing"},
    {31,
     {gate(2842, 17615), gate(2840, 17611), gate(2829, 17571), gate(3565, 17571), gate(3566, 17599),
      require(V::stage, 146)},
     "Missing Valkar"},
    {32,
     {MenuCursorStep{4}, keys({m, enter}), ShotStep{"hangar-garage.bmp", dt}, key(m), CloseMenuStep{},
      gate(3566, 17571), gate(3566, 17599), gate(3566, 17571), gate(3565, 17569), gate(3536, 4),
      RoundTripStep{}},
     "Hangar checkpoint"},
    {33, {print("Hangar departure ", {{V::stage, 0}, {V::room_id, 0}, {V::money, 0}})}, ""},
    // Jorvo back in the party.
    {34, {RefusedSaveStep{5}}, "Early Jorvo selection"},
    {35,
     {ImportStep{true, 0}, StoryStep{}, StoryRunsStep{}, require(V::quit, 0),
      require(V::stage, 0, Relation::at_least, 147), require(V::in_guest_stage_set, 1)},
     "Jorvo world return"},
    {36, {PartySlotPageStep{5}}, "Jorvo switch"},
    {37,
     {ShotStep{"jorvo-rejoined.bmp", dt}, keys({enter, m}), require(V::guest_record, 8),
      SlotNameStep{2, "Jorvo"}, procedure(smoke_rejoined_hp_procedure), RoundTripStep{}},
     "Jorvo roster save"},
    {38,
     {print("Jorvo switch ", {{V::stage, 0}, {V::guest_record, 0}, {V::guest_id, 0}}), CloseMenuStep{}},
     ""},
    // The fort of Kesh.
    {39,
     {KeepProgressStep{kept_s2}, OverworldStep{3517}, gate(3517, 18195), require(V::stage, 148),
      require(V::progress_word, 86, 0)},
     "Kesh far gate"},
    {40,
     {gate(3517, 4), ImportStep{false, kept_s2}, OverworldStep{3516}, gate(3516, 18191),
      require(V::stage, 148), require(V::progress_word, 86, 0)},
     "Kesh entry"},
    {41,
     {ChestStep{2311, 510, 1}, gate(3070, 18193), require(V::progress_word, 86, Relation::not_equal, 0),
      require(V::trigger_circles, 6)},
     "Kesh defenders"},
    {42,
     {ShotStep{"kesh-corridor.bmp", dt}, ArenaStep{1503}, ArenaStep{1504}, ArenaStep{1505}, ArenaStep{1506},
      ArenaStep{1507}, ArenaStep{1508}, require(V::trigger_circles, 0)},
     "Kesh settlement"},
    {43,
     {gate(3071, 18195), ChestStep{2310, 873, 1}, FaceStep{2729}, require(V::save_prompt, 1)},
     "Kesh station"},
    {44, {key(enter), SavedCheckStep{}}, "Kesh station checkpoint"},
    {45, {key(enter), gate(3517, 4), RoundTripStep{}}, "Kesh world checkpoint"},
    {46,
     {print("Kesh return ", {{V::stage, 0}, {V::room_id, 0}, {V::money, 0}, {V::progress_word, 86}})},
     ""},
    // Sandreach and its roster.
    {47,
     {OverworldStep{3540}, gate(3540, 17803), require(V::stage, 150), note(V::marker_x, 4756, marker_at),
      noted(V::walker_x, 0, marker_at)},
     "Sandreach arrival"},
    {48, {gate(3540, 4), RoundTripStep{}}, "Sandreach world checkpoint"},
    {49, {OverworldStep{3506}, gate(3506, 4), require(V::stage, 150)}, "Kovrin early entry"},
    {50, {OverworldStep{3540}, gate(3540, 17803), require(V::stage, 150)}, "Sandreach replay"},
    // Stage 151 also passes `stage_81_84_or_151_up` and lies above 146.
    {51,
     {KeepProgressStep{kept_s3}, note(V::progress_word, 72, 0), note(V::progress_word, 74, 1),
      note(V::progress_word, 76, 2), AnswerStep{1}, gate(2898, 17821), gate(2905, 17823),
      require(V::stage, 151), require(V::in_guest_stage_set, 1), note(V::marker_x, 4762, marker_at),
      noted(V::walker_x, 0, marker_at), noted(V::progress_word, 72, 0), noted(V::progress_word, 74, 1),
      noted(V::progress_word, 76, 2)},
     "Sandreach briefing state"},
    {52,
     {gate(2905, 17821), gate(2905, 17823), gate(2905, 17821), gate(2898, 17803), gate(3540, 4),
      PartySlotPageStep{6}},
     "Sandreach roster"},
    {53,
     {ShotStep{"sandreach-roster.bmp", 0}, keys({enter, m}), require(V::guest_record, 7), RoundTripStep{}},
     "Sandreach Malvek checkpoint"},
    {54,
     {MenuCursorStep{4}, keys({m, enter, up, up, enter, m}), require(V::guest_record, 8), RoundTripStep{}},
     "Sandreach Jorvo checkpoint"},
    {55, {CloseMenuStep{}, print("Sandreach roster 7 8 ", {{V::stage, 0}, {V::room_id, 0}})}, ""},
    // The Kovrin signal and the landing.
    {56,
     {ImportStep{true, 0}, StoryStep{}, StoryRunsStep{}, require(V::quit, 0), require(V::stage, 153),
      RoundTripStep{}},
     "Sandreach departure checkpoint"},
    {57,
     {procedure(smoke_contact_range_procedure), StoryStep{}, StoryRunsStep{false}, require(V::stage, 153)},
     "Kovrin contact range"},
    {58,
     {ContactStep{}, StoryRunsStep{}, require(V::stage, 154), require(V::circle_id, 0), RoundTripStep{}},
     "Kovrin signal checkpoint"},
    {59,
     {ImportStep{true, 0}, gate(3506, 18041), require(V::stage, 156), require(V::placed_objects, 1),
      require(V::placed_object_id, 0, 2713)},
     "Kovrin landing"},
    {60, {ShotStep{"kovrin-entry.bmp", dt}, FaceStep{2713}, require(V::save_prompt, 1)}, "Kovrin station"},
    {61, {key(enter), SavedCheckStep{}}, "Kovrin station checkpoint"},
    {62, {key(enter), gate(3506, 4), gate(3506, 18041), require(V::stage, 156)}, "Kovrin reentry"},
    {63, {print("Kovrin station 2713 ", {{V::stage, 0}, {V::room_id, 0}})}, ""},
    // Back to the early game; the visit loop then takes its next gate.
    {64, {procedure(smoke_roll_back_procedure)}, ""},
};

// Pairs each name used by the rows' procedure steps (rows 57, 37 and 64) with the function that
// carries it out.
constexpr SmokeProcedure landing_procedures[] = {
    {smoke_contact_range_procedure, smoke_stand_outside_circle},
    {smoke_rejoined_hp_procedure, smoke_check_rejoined_hp},
    {smoke_roll_back_procedure, smoke_roll_back},
};

}  // namespace

// Names the table "landing" and spans all of landing_rows.
SmokeTable smoke_landing_table() {
    return {"landing", landing_rows};
}

// landing_procedures lives at namespace scope, so the returned span stays valid for the whole run.
std::span<const SmokeProcedure> smoke_landing_procedures() {
    return landing_procedures;
}
