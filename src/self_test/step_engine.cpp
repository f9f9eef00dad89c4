/*
 * Plays the self-test's step tables. A table's rows are first put in play order, with the rows
 * under a passes step repeated once per answer. Each row's steps are then expanded for later-pass
 * groups and repeats, and each step is dispatched by its type to the operations bound in SmokeOps.
 * Checking steps read session values through ops.read and end the run with the row's failure text.
 * SmokeRun carries the state between steps: the pass and its answer, the kept progress blocks, the
 * four noted values and whether the last dispatch ran a scene.
 */
#include "self_test/step_engine.hpp"

#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "self_test/smoke_output.hpp"

namespace {

// A default that tells which operation the session left unbound.
template <typename Function>
struct Unbound;

// Each default keeps its name in the thrown text and accepts any arguments. A call to an operation
// that was never set therefore fails with a logic_error naming it, distinct from a check's
// runtime_error.
template <typename Result, typename... Args>
struct Unbound<std::function<Result(Args...)>> {
    static std::function<Result(Args...)> make(std::string_view name) {
        return [text = "Self-test operation not bound: " + std::string(name)](Args...) -> Result {
            throw std::logic_error(text);
        };
    }
};

// Casts by the value's format before printing: a u16 value of -1 goes through int64 to 65535, an
// integer 3.7 truncates to 3, and real values print at stream precision.
std::string value_text(SmokeValue value, double number) {
    switch (smoke_value_format(value)) {
        case SmokeFormat::u16:
            return smoke_u16(static_cast<std::uint16_t>(static_cast<std::int64_t>(number)));
        case SmokeFormat::integer:
            return smoke_int(static_cast<std::int32_t>(number));
        case SmokeFormat::unsigned32:
            return smoke_uint(static_cast<std::int64_t>(number));
        case SmokeFormat::real:
            break;
    }
    return smoke_float(number);
}

// expected is the lower bound and upper the upper one, and within and outside both count the ends
// as inside. With 10 and 20, 20 is within and 21 is outside. A relation not listed never holds.
bool holds(const RequireStep& s, double value) {
    switch (s.relation) {
        case Relation::equal:
            return value == s.expected;
        case Relation::not_equal:
            return value != s.expected;
        case Relation::at_least:
            return value >= s.expected;
        case Relation::within:
            return value >= s.expected && value <= s.upper;
        case Relation::outside:
            return value < s.expected || value > s.upper;
        case Relation::below:
            return value < s.expected;
    }
    return false;
}

// A value of the session, or the engine's own pass answer.
double read_run_value(const SmokeRun& run, SmokeValue value, std::int32_t arg) {
    // pass_answer and noted values come from the run itself and never reach ops.read. A noted
    // index outside the array throws out_of_range.
    if (value == SmokeValue::pass_answer) return run.pass_answer;
    if (value == SmokeValue::noted) return run.noted.at(static_cast<std::size_t>(arg));
    return run.ops.read(value, arg);
}

// Visitor over one step of one row. It calls the matching operations and, for checks, fails with
// the row's failure text. It holds only references, so the state it changes is the caller's run.
struct StepRunner {
    SmokeRun& run;
    const StepRow& row;

    void check(bool ok) const {
        if (!ok) smoke_fail(row.failure);
    }

    void operator()(const GateStep& s) const {
        // smoke_visit_gate is a marker: the gate actually taken is the one held in run.visit_gate.
        run.ops.take_gate(s.trigger == smoke_visit_gate ? run.visit_gate : s.trigger, s.room);
    }
    void operator()(const OverworldStep& s) const { run.ops.return_to_overworld(s.marker); }
    void operator()(const TalkStep& s) const {
        run.ops.talk_resident(s.resident, smoke_shot_name(run.shots, s.shot), s.message, row.failure);
    }
    void operator()(const FaceStep& s) const { run.ops.face_object(s.object); }
    void operator()(const KeysStep& s) const {
        // Pressed in the order listed.
        for (const std::int32_t k : s.keys.list()) run.ops.press_key(k);
    }
    void operator()(const ChestStep& s) const { run.ops.open_chest(s.chest, s.item, s.count); }
    void operator()(const ArenaStep& s) const { run.ops.arena_battles(s.arena); }
    void operator()(const ShotStep& s) const {
        run.ops.frame_step(smoke_shot_name(run.shots, s.name), s.dt, s.record);
    }
    void operator()(const ContactStep& s) const {
        // The answer is set first so it is in place when the dispatcher runs. Whether a scene ran
        // is kept for a later StoryRunsStep.
        if (s.with_answer) run.ops.set_answer(s.answer);
        run.ops.stand_on_circle();
        run.story_ran = run.ops.run_story_triggers();
    }
    void operator()(const AnswerStep& s) const { run.ops.set_answer(s.answer); }
    void operator()(const RoomReloadStep& s) const {
        // A row with no stage threshold is passed on unchanged. Otherwise story_passed is worked
        // out now: threshold 40 with stage 41 gives true.
        if (s.passed_from_stage == 0) return run.ops.reload_room(s);
        RoomReloadStep reload = s;
        reload.story_passed = run.ops.read(SmokeValue::stage, 0) >= s.passed_from_stage;
        run.ops.reload_room(reload);
    }
    void operator()(const ImportStep& s) const {
        // Loads either the saved checkpoint or a progress block kept by an earlier
        // KeepProgressStep. A kept index out of range throws.
        if (s.checkpoint)
            run.ops.import_checkpoint();
        else
            run.ops.import_progress(run.kept.at(static_cast<std::size_t>(s.kept)));
    }
    void operator()(const KeepProgressStep& s) const {
        // Overwrites the slot, which later ImportStep, RestoreProgressStep or RequireKeptStep rows
        // read.
        run.kept.at(static_cast<std::size_t>(s.kept)) = run.ops.progress();
    }
    void operator()(const NoteValueStep& s) const {
        // Example: a read of 15 with divisor 2 notes 7.
        const double value = run.ops.read(s.value, s.arg);
        // A divided value (a half price) is whole; any other is kept as read.
        run.noted.at(static_cast<std::size_t>(s.slot)) =
            s.divisor == 1 ? value : std::trunc(value / s.divisor);
    }
    void operator()(const MenuCursorStep& s) const { run.ops.set_menu_cursor(s.cursor); }
    void operator()(const CloseMenuStep&) const { run.ops.close_menu(); }
    void operator()(const MarketStep& s) const { run.ops.set_market_selector(s.selector); }
    void operator()(const StoryStep&) const { run.story_ran = run.ops.run_story_triggers(); }
    void operator()(const NewWalkerStep&) const { run.ops.new_walker(); }
    void operator()(const SetValueStep& s) const {
        // A negative slot means no base, so the number is written as is. Otherwise the noted value
        // is truncated to int and added: noted 7.9 with number 3 writes 10.
        const double base = s.slot < 0 ? 0 : run.noted.at(static_cast<std::size_t>(s.slot));
        run.ops.write(s.value, s.arg, static_cast<std::int32_t>(base) + s.number);
    }
    void operator()(const PrintStep& s) const {
        // Values are appended directly after the text, with spaces only between them, so the text
        // must bring its own trailing space: "Gold " with 12 and 5 prints "Gold 12 5".
        std::string line(s.text);
        for (std::size_t i = 0; i < s.count; ++i) {
            if (i > 0) line += ' ';
            line += value_text(s.values[i], read_run_value(run, s.values[i], s.args[i]));
        }
        run.ops.write_line(line);
    }
    void operator()(const RequireStep& s) const { check(holds(s, run.ops.read(s.value, s.arg))); }
    void operator()(const RequireNotedStep& s) const {
        // Exact double equality with smoke_noted_sum over the noted slots.
        check(run.ops.read(s.value, s.arg) == smoke_noted_sum(run.noted, s));
    }
    // Compares with the flag left by the last ContactStep or StoryStep.
    void operator()(const StoryRunsStep& s) const { check(run.story_ran == s.runs); }
    void operator()(const SlotNameStep& s) const { check(run.ops.slot_name(s.slot) == s.name); }
    // The write must be refused: one that goes through fails the row.
    void operator()(const RefusedSaveStep& s) const { check(!run.ops.save_with_guest(s.guest_id)); }
    void operator()(const RestoreProgressStep& s) const {
        run.ops.set_progress(run.kept.at(static_cast<std::size_t>(s.kept)));
    }
    void operator()(const SyncInventoryStep&) const { run.ops.sync_inventory(); }
    void operator()(const CircleSceneStep& s) const { run.ops.circle_scene(s.circle); }
    void operator()(const CircleStageStep& s) const { run.ops.circle_stage(s.circle, s.stage); }
    void operator()(const RavineRoomStep& s) const {
        // Goes through the gate, prints the room id and placed object count, then draws one frame
        // whose picture is named ravine-<room>.bmp.
        run.ops.take_gate(s.trigger, s.room);
        const double room = run.ops.read(SmokeValue::room_id, 0);
        const double objects = run.ops.read(SmokeValue::placed_objects, 0);
        run.ops.write_line(fmt::format("Ravine room {} {}", value_text(SmokeValue::room_id, room),
                                       value_text(SmokeValue::placed_objects, objects)));
        run.ops.frame_step(smoke_shot_name(run.shots, fmt::format("ravine-{}.bmp", s.room)), smoke_frame_dt,
                           FrameRecord::none);
    }
    void operator()(const RequireSameStep& s) const {
        const double value = run.ops.read(s.value, s.arg);
        check(value == run.ops.read(s.other, s.other_arg));
    }
    void operator()(const RequireKeptStep& s) const {
        // Reads the kept block's 16-bit word at the offset as little-endian: bytes 52 and 18 give
        // 52 + 18 * 256 = 4660, which the live progress word must equal.
        const auto bytes = progress_bytes(run.kept.at(static_cast<std::size_t>(s.kept)));
        const auto at = static_cast<std::size_t>(s.offset);
        const double kept = static_cast<std::uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
        check(run.ops.read(SmokeValue::progress_word, s.offset) == kept);
    }
    // The count advance_prison returns for the given seconds must equal fires exactly.
    void operator()(const AdvancePrisonStep& s) const { check(run.ops.advance_prison(s.seconds) == s.fires); }
    void operator()(const CircleTestStep&) const {
        // After standing on the circle, a move by (0, 0) must still succeed.
        run.ops.stand_on_circle();
        check(run.ops.move_walker(0, 0));
    }
    void operator()(const RoundTripStep&) const { check(run.ops.save_and_compare()); }
    void operator()(const SavedCheckStep&) const { check(run.ops.checkpoint_matches()); }
    void operator()(const PartySlotPageStep& s) const {
        // Cursor 4, then m, enter, up; the menu must reach state 8 with the wanted page selection.
        run.ops.set_menu_cursor(4);
        for (const std::int32_t k : {smoke_key::m, smoke_key::enter, smoke_key::up}) run.ops.press_key(k);
        check(run.ops.read(SmokeValue::menu_state, 0) == 8 &&
              run.ops.read(SmokeValue::page_selection, 0) == s.selection);
    }
    void operator()(const StatusPageStep& s) const {
        // Cursor 3, then enter, up; the page selection must be 2 and slot 2 must carry the guest's
        // name.
        run.ops.set_menu_cursor(3);
        for (const std::int32_t k : {smoke_key::enter, smoke_key::up}) run.ops.press_key(k);
        check(run.ops.read(SmokeValue::page_selection, 0) == 2 && run.ops.slot_name(2) == s.guest);
    }
    void operator()(const ProcedureStep& s) const { run.ops.procedure(s.name); }
    void operator()(const BattleStartStep& s) const { run.ops.battle_start(s.team); }
    void operator()(const BattleStepStep& s) const { run.ops.battle_step(s.dt); }
    void operator()(const PlaybackStep& s) const { run.ops.playback(s.dt, s.most); }
    void operator()(const PadStep& s) const { run.ops.battle_pad(s.pad); }
    // Passes, preparations and repeats shape the order the steps are
    // played in (`smoke_row_steps`, `smoke_play_order`); they do nothing.
    void operator()(const PassesStep&) const {}
    void operator()(const LaterPassStep&) const {}
    void operator()(const RepeatStep&) const {}
    // The current pass's answer, which is 0 outside a passes group.
    void operator()(const PassAnswerStep&) const { run.ops.set_answer(run.pass_answer); }
    void operator()(const RequirePassStep& s) const { check(run.ops.read(s.value, 0) == run.pass_answer); }
    void operator()(const KeepRecordStep&) const { run.ops.keep_record(); }
    void operator()(const KeyWhenStep& s) const {
        // Presses at most once, and only when the value equals expected exactly.
        if (read_run_value(run, s.value, s.arg) == s.expected) run.ops.press_key(s.key);
    }
    void operator()(const MoveWalkerStep& s) const { check(run.ops.move_walker(s.dx, s.dz)); }
    void operator()(const ItemCursorStep& s) const { run.ops.set_item_cursor(s.cursor); }
    void operator()(const ItemCursorOnStep& s) const { check(run.ops.item_cursor_on(s.item)); }
    void operator()(const KeyUntilStep& s) const {
        // A most of smoke_per_inventory_entry means the current inventory entry count. The key is
        // pressed until the value reaches expected or the presses run out. Running out is not a
        // failure here, so a following check has to catch it.
        const double most = s.most == smoke_per_inventory_entry
                                ? read_run_value(run, SmokeValue::inventory_entries, 0)
                                : s.most;
        for (std::int32_t i = 0; i < most && read_run_value(run, s.value, s.arg) != s.expected; ++i)
            run.ops.press_key(s.key);
    }
};

}  // namespace

// Chooses how value_text prints each value: seven game values as u16, three as unsigned 32-bit,
// walker and marker coordinates as real, and every other value as a signed integer.
SmokeFormat smoke_value_format(SmokeValue value) {
    switch (value) {
        case SmokeValue::stage:
        case SmokeValue::progress_word:
        case SmokeValue::guest_id:
        case SmokeValue::guest_character:
        case SmokeValue::guest_stat_word:
        case SmokeValue::weapon_list_item:
            return SmokeFormat::u16;
        case SmokeValue::guest_hp:
            return SmokeFormat::u16;
        case SmokeValue::guest_weapon_count:
        case SmokeValue::guest_record:
            return SmokeFormat::unsigned32;
        case SmokeValue::walker_x:
        case SmokeValue::walker_z:
        case SmokeValue::marker_x:
        case SmokeValue::marker_z:
            return SmokeFormat::real;
        case SmokeValue::item_price:
            return SmokeFormat::unsigned32;
        default:
            return SmokeFormat::integer;
    }
}

// Every operation starts unbound except write_line, which prints to standard output with a flush
// per line. Callers assign the operations they support.
SmokeOps::SmokeOps()
    : take_gate(Unbound<decltype(take_gate)>::make("take_gate")),
      return_to_overworld(Unbound<decltype(return_to_overworld)>::make("return_to_overworld")),
      talk_resident(Unbound<decltype(talk_resident)>::make("talk_resident")),
      face_object(Unbound<decltype(face_object)>::make("face_object")),
      press_key(Unbound<decltype(press_key)>::make("press_key")),
      open_chest(Unbound<decltype(open_chest)>::make("open_chest")),
      arena_battles(Unbound<decltype(arena_battles)>::make("arena_battles")),
      frame_step(Unbound<decltype(frame_step)>::make("frame_step")),
      stand_on_circle(Unbound<decltype(stand_on_circle)>::make("stand_on_circle")),
      move_walker(Unbound<decltype(move_walker)>::make("move_walker")),
      set_answer(Unbound<decltype(set_answer)>::make("set_answer")),
      run_story_triggers(Unbound<decltype(run_story_triggers)>::make("run_story_triggers")),
      reload_room(Unbound<decltype(reload_room)>::make("reload_room")),
      new_walker(Unbound<decltype(new_walker)>::make("new_walker")),
      progress(Unbound<decltype(progress)>::make("progress")),
      import_progress(Unbound<decltype(import_progress)>::make("import_progress")),
      import_checkpoint(Unbound<decltype(import_checkpoint)>::make("import_checkpoint")),
      save_and_compare(Unbound<decltype(save_and_compare)>::make("save_and_compare")),
      checkpoint_matches(Unbound<decltype(checkpoint_matches)>::make("checkpoint_matches")),
      set_menu_cursor(Unbound<decltype(set_menu_cursor)>::make("set_menu_cursor")),
      set_item_cursor(Unbound<decltype(set_item_cursor)>::make("set_item_cursor")),
      item_cursor_on(Unbound<decltype(item_cursor_on)>::make("item_cursor_on")),
      close_menu(Unbound<decltype(close_menu)>::make("close_menu")),
      set_market_selector(Unbound<decltype(set_market_selector)>::make("set_market_selector")),
      slot_name(Unbound<decltype(slot_name)>::make("slot_name")),
      read(Unbound<decltype(read)>::make("read")),
      write(Unbound<decltype(write)>::make("write")),
      save_with_guest(Unbound<decltype(save_with_guest)>::make("save_with_guest")),
      set_progress(Unbound<decltype(set_progress)>::make("set_progress")),
      sync_inventory(Unbound<decltype(sync_inventory)>::make("sync_inventory")),
      circle_scene(Unbound<decltype(circle_scene)>::make("circle_scene")),
      circle_stage(Unbound<decltype(circle_stage)>::make("circle_stage")),
      advance_prison(Unbound<decltype(advance_prison)>::make("advance_prison")),
      procedure(Unbound<decltype(procedure)>::make("procedure")),
      gate_list(Unbound<decltype(gate_list)>::make("gate_list")),
      walk_step(Unbound<decltype(walk_step)>::make("walk_step")),
      battle_start(Unbound<decltype(battle_start)>::make("battle_start")),
      battle_step(Unbound<decltype(battle_step)>::make("battle_step")),
      playback(Unbound<decltype(playback)>::make("playback")),
      battle_pad(Unbound<decltype(battle_pad)>::make("battle_pad")),
      keep_record(Unbound<decltype(keep_record)>::make("keep_record")),
      write_line([](std::string_view line) { smoke_line(std::cout, line); }) {}

// The slot's own value always counts once, in addition to any weight that times gives it. Example:
// noted {100, 40, 0, 0}, slot 0, offset -5 and times {0, 1, 0, 0} give 100 - 5 + 40 = 135.
double smoke_noted_sum(const std::array<double, 4>& noted, const RequireNotedStep& step) {
    double sum = noted.at(static_cast<std::size_t>(step.slot)) + step.offset;
    for (std::size_t i = 0; i < noted.size(); ++i) sum += step.times[i] * noted[i];
    return sum;
}

// Expands a row into the steps to play on a pass. A later-pass group is dropped on pass 0 and
// played from pass 1 on, and a repeat group is played times times. The two markers themselves are
// never played. Example: A, Repeat{3 times, 1 step}, B, C plays A, B, B, B, C.
std::vector<const Step*> smoke_row_steps(const StepRow& row, std::int32_t pass) {
    const std::span<const Step> steps = row.steps.list();
    auto group = [&](std::size_t at, std::int32_t count) {
        // A group may not run past the row's end; a negative or too-long count is a table error,
        // not a check failure.
        if (count < 0 || static_cast<std::size_t>(count) > steps.size() - at - 1)
            throw std::logic_error("Steps past the end of row " + std::to_string(row.number));
        return steps.subspan(at + 1, static_cast<std::size_t>(count));
    };
    std::vector<const Step*> played;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (const auto* later = std::get_if<LaterPassStep>(&steps[i])) {
            if (pass == 0) i += group(i, later->steps).size();
        } else if (const auto* repeat = std::get_if<RepeatStep>(&steps[i])) {
            const std::span<const Step> repeated = group(i, repeat->steps);
            for (std::int32_t t = 0; t < repeat->times; ++t)
                for (const Step& step : repeated) played.push_back(&step);
            i += repeated.size();
        } else {
            played.push_back(&steps[i]);
        }
    }
    return played;
}

void run_step_row(SmokeRun& run, const StepRow& row) {
    // The first failing check throws, and the rest of the row does not run.
    for (const Step* step : smoke_row_steps(row, run.pass)) std::visit(StepRunner{run, row}, *step);
}

// Each row plays once as pass 0 with answer 0. A row with a passes step (the last one in the row
// wins) is followed by its next rows, played once per answer with that pass index and answer;
// those rows are not played again on their own. Example: row 5 with rows 2 and answers 1, 3 gives
// 5, then 6 and 7 with answer 1, then 6 and 7 with answer 3, then 8.
std::vector<PlayedRow> smoke_play_order(std::span<const StepRow> rows) {
    std::vector<PlayedRow> order;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        order.push_back({&rows[i], 0, 0});
        const PassesStep* passes = nullptr;
        for (const Step& step : rows[i].steps.list())
            if (const auto* p = std::get_if<PassesStep>(&step)) passes = p;
        if (passes == nullptr) continue;
        const auto group = static_cast<std::size_t>(passes->rows);
        if (passes->rows < 0 || group > rows.size() - i - 1)
            throw std::logic_error("Two passes past the table's end at row " +
                                   std::to_string(rows[i].number));
        // An empty answer list leaves the grouped rows unplayed.
        for (std::size_t pass = 0; pass < passes->answers.size(); ++pass)
            for (std::size_t k = 1; k <= group; ++k)
                order.push_back({&rows[i + k], static_cast<std::int32_t>(pass), passes->answers[pass]});
        i += group;
    }
    return order;
}

void run_step_rows(SmokeRun& run, std::span<const StepRow> rows) {
    for (const PlayedRow& played : smoke_play_order(rows)) {
        // Set before each row so that its pass-dependent steps see this pass and answer.
        run.pass = played.pass;
        run.pass_answer = played.answer;
        run_step_row(run, *played.row);
    }
    // Reset after the table so steps outside it see pass 0 and answer 0. A throw leaves the values
    // the failing row had.
    run.pass = 0;
    run.pass_answer = 0;
}

void smoke_open_loop(const std::function<bool()>& going, const std::function<void()>& pass,
                     std::string_view failure) {
    // going is asked before each pass, so a loop that has already finished runs no pass; at most
    // smoke_open_loop_cap passes run.
    for (std::int32_t i = 0; i < smoke_open_loop_cap; ++i) {
        if (!going()) return;
        pass();
    }
    // One last check after the cap, so a loop that ended on the final pass does not fail. An empty
    // failure text falls back to the dialogue message.
    if (going()) smoke_fail(failure.empty() ? std::string_view("Dialogue loop did not end") : failure);
}
