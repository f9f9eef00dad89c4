/*
 * Queues canned answers for the self-test's steps and records what those steps drive. plan_answers
 * walks the rows in play order through a Planner, which visits each step and appends the values
 * that step's ops will read back. Each check's value is chosen so that it holds, except the
 * numbered broken one. recorder_ops builds SmokeOps whose drives append lines to the log and whose
 * queries pop those answers from the front, so the queued order must match the order in which the
 * steps call the ops. count_checks gives how many check numbers a run has to choose a broken one
 * from.
 */
#pragma once

#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "self_test/step_engine.hpp"

namespace test_support {

// Stands in for the session under the self-test's steps (header-only: the
// steps live in the game library, which the kit does not link). Every drive
// becomes one line of `log`; every check is answered so that it holds, except
// the one chosen check (counted from 0 over all rows in order), which is
// answered so that it fails.
struct SmokeRecorder {
    using Answer = std::variant<double, std::string>;
    // Each drive's line, in call order.
    std::vector<std::string> log;
    std::vector<std::string> lines;  // progress lines
    // Answers in the order the ops will read them; number() and text() take them from the front.
    std::deque<Answer> answers;
    // Returned as a copy by each gate_list call.
    std::vector<SmokeGate> gates;  // the room's gate list

    // Pops the front answer as a number. An empty queue or a text at the front throws logic_error,
    // so a step that reads more than was planned, or reads in another order, fails at once.
    double number() {
        if (answers.empty() || !std::holds_alternative<double>(answers.front()))
            throw std::logic_error("Recorder has no number to answer");
        const double n = std::get<double>(answers.front());
        answers.pop_front();
        return n;
    }
    // Same as number() for a text answer, the kind slot_name reads.
    std::string text() {
        if (answers.empty() || !std::holds_alternative<std::string>(answers.front()))
            throw std::logic_error("Recorder has no text to answer");
        std::string t = std::get<std::string>(answers.front());
        answers.pop_front();
        return t;
    }
};

namespace smoke_recorder_detail {

// Appends to `answers` what each visited step will read and counts checks through holds(). Within
// one planning run, its noted values and contact index carry over from row to row.
struct Planner {
    std::deque<SmokeRecorder::Answer>& answers;
    // Number of the check to fail; -1 fails none, since `checks` starts at 0 and only grows.
    std::int32_t broken;
    std::int32_t checks = 0;
    // The four noted slots, as NoteValueStep records them for RequireNotedStep.
    std::array<double, 4> noted{};
    std::optional<std::size_t> contact;  // the answer a contact's dispatch gives
    std::int32_t pass_answer = 0;        // the answer of the pass planned

    // Counts one check and says whether it is to hold. Each visitor that asks counts exactly one
    // check, whether or not that check is the broken one.
    bool holds() { return checks++ != broken; }

    // Remembers the played pass's answer for RequirePassStep, then visits the steps of this pass
    // of the row.
    void plan(const PlayedRow& played) {
        pass_answer = played.answer;
        for (const Step* step : smoke_row_steps(*played.row, played.pass)) std::visit(*this, *step);
    }

    // Queues 1 for the dispatch and remembers where it sits, so a later StoryRunsStep can turn it
    // to 0.
    void operator()(const ContactStep&) {
        contact = answers.size();
        answers.emplace_back(1.0);
    }
    void operator()(const StoryStep&) {
        contact = answers.size();
        answers.emplace_back(1.0);
    }
    // Nothing is queued for a reload that reads no stage (0).
    void operator()(const RoomReloadStep& s) {  // the stage it reads, passed
        if (s.passed_from_stage != 0) answers.emplace_back(static_cast<double>(s.passed_from_stage));
    }
    void operator()(const CircleTestStep&) { answers.emplace_back(holds() ? 1.0 : 0.0); }
    // Slot 2 answers 1200 and, with divisor 7, notes trunc(1200 / 7) = 171; a slot outside 0 to 3
    // makes `noted.at` throw.
    void operator()(const NoteValueStep& s) {
        const double answer = 1000 + 100 * s.slot;
        noted.at(static_cast<std::size_t>(s.slot)) = s.divisor == 1 ? answer : std::trunc(answer / s.divisor);
        answers.emplace_back(answer);
    }
    // Values of kind pass_answer or noted take no queued answer; each other printed value takes a
    // 0.
    void operator()(const PrintStep& s) {
        for (std::size_t i = 0; i < s.count; ++i)
            if (s.values[i] != SmokeValue::pass_answer && s.values[i] != SmokeValue::noted)
                answers.emplace_back(0.0);
    }
    // One more than the pass's answer when this check is the broken one.
    void operator()(const RequirePassStep&) {
        answers.emplace_back(static_cast<double>(pass_answer + (holds() ? 0 : 1)));
    }
    void operator()(const KeyWhenStep& s) { answers.emplace_back(s.expected + 1); }  // no key
    void operator()(const MoveWalkerStep&) { answers.emplace_back(holds() ? 1.0 : 0.0); }
    void operator()(const ItemCursorOnStep&) { answers.emplace_back(holds() ? 1.0 : 0.0); }
    // Queues 1 first when `most` is smoke_per_inventory_entry, then `expected` unless `most` is 0.
    void operator()(const KeyUntilStep& s) {  // there at once: no key
        if (s.most == smoke_per_inventory_entry) answers.emplace_back(1.0);
        if (s.most != 0) answers.emplace_back(s.expected);
    }
    // Holding answers meet the relation and failing ones break it. With expected 5: equal answers
    // 5 or 6, not_equal 6 or 5, at_least 5 or 4, below 4 or 5. Within answers `expected` or upper
    // + 1, outside upper + 1 or `expected`; any other relation answers `expected` either way.
    void operator()(const RequireStep& s) {
        const bool ok = holds();
        double answer = s.expected;
        if (s.relation == Relation::equal && !ok) answer = s.expected + 1;
        if (s.relation == Relation::not_equal && ok) answer = s.expected + 1;
        if (s.relation == Relation::at_least && !ok) answer = s.expected - 1;
        if (s.relation == Relation::within && !ok) answer = s.upper + 1;
        if (s.relation == Relation::outside && ok) answer = s.upper + 1;
        if (s.relation == Relation::below) answer = ok ? s.expected - 1 : s.expected;
        answers.emplace_back(answer);
    }
    // The sum smoke_noted_sum makes of the noted slots, plus 1 when broken.
    void operator()(const RequireNotedStep& s) {
        answers.emplace_back(smoke_noted_sum(noted, s) + (holds() ? 0 : 1));
    }
    // Rewrites the last contact's queued answer: 1 when the check holds and the story should run,
    // or when it fails and the story should not. With no contact before it, only a check is
    // counted.
    void operator()(const StoryRunsStep& s) {
        const bool ok = holds();
        if (contact) answers.at(*contact) = ok == s.runs ? 1.0 : 0.0;
    }
    // A wrong name, "Nobody", stands for a failing check.
    void operator()(const SlotNameStep& s) {
        answers.emplace_back(holds() ? std::string(s.name) : std::string("Nobody"));
    }
    // A holding check answers 0, so save_with_guest returns false.
    void operator()(const RefusedSaveStep&) { answers.emplace_back(holds() ? 0.0 : 1.0); }
    // The room number for the first read, then 0 for the second.
    void operator()(const RavineRoomStep& s) {
        answers.emplace_back(static_cast<double>(s.room));
        answers.emplace_back(0.0);
    }
    // A 0 for the first read, then 0 when holding or 1 when broken.
    void operator()(const RequireSameStep&) {
        answers.emplace_back(0.0);
        answers.emplace_back(holds() ? 0.0 : 1.0);
    }
    void operator()(const RequireKeptStep& s) {
        // The recorder keeps default progress blocks.
        const auto bytes = progress_bytes(ProgressBlock{});
        const auto at = static_cast<std::size_t>(s.offset);
        // Reads the little-endian 16-bit word at `offset` of a default block, the same block
        // ops.progress returns; an offset past the block's end makes `at` throw.
        const double kept = static_cast<std::uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
        answers.emplace_back(holds() ? kept : kept + 1);
    }
    // 1 when the check holds and the advance should fire, or when it fails and it should not.
    void operator()(const AdvancePrisonStep& s) { answers.emplace_back(holds() == s.fires ? 1.0 : 0.0); }
    void operator()(const RoundTripStep&) { answers.emplace_back(holds() ? 1.0 : 0.0); }
    void operator()(const SavedCheckStep&) { answers.emplace_back(holds() ? 1.0 : 0.0); }
    // 8 when holding or 7 when broken, then the selection.
    void operator()(const PartySlotPageStep& s) {
        answers.emplace_back(holds() ? 8.0 : 7.0);
        answers.emplace_back(static_cast<double>(s.selection));
    }
    // 2 for the first read, then the guest's name, or "Nobody" when broken.
    void operator()(const StatusPageStep& s) {
        answers.emplace_back(2.0);
        answers.emplace_back(holds() ? std::string(s.guest) : std::string("Nobody"));
    }
    // Any other step, GateStep included, queues nothing and counts no check.
    template <typename Other>
    void operator()(const Other&) {}
};

// The values a step sets, by the names the op logs use.
inline std::string value_name(SmokeValue v) {
    // An unlisted value is logged by its number, as "value 9".
    switch (v) {
        case SmokeValue::money:
            return "money";
        case SmokeValue::progress_word:
            return "word";
        case SmokeValue::items_held:
            return "item";
        case SmokeValue::progress_int:
            return "int";
        case SmokeValue::guest_id:
            return "guest";
        case SmokeValue::current_trigger:
            return "trigger";
        default:
            return fmt::format("value {}", static_cast<int>(v));
    }
}

// Anything that is neither none nor message is named "front".
inline const char* record_name(FrameRecord r) {
    return r == FrameRecord::none ? "none" : r == FrameRecord::message ? "message" : "front";
}

}  // namespace smoke_recorder_detail

// Answers for `rows` run in order (two-pass rows in each pass), with check
// number `broken` failing (-1: none fails).
inline void plan_answers(SmokeRecorder& recorder, std::span<const StepRow> rows, std::int32_t broken = -1) {
    // One planner serves all rows, so check numbers run on across rows and passes.
    smoke_recorder_detail::Planner planner{recorder.answers, broken, 0, {}, std::nullopt, 0};
    for (const PlayedRow& played : smoke_play_order(rows)) planner.plan(played);
}

// How many checks one played row makes.
inline std::int32_t count_checks(const PlayedRow& played) {
    // A throwaway recorder with no broken check; only the count is kept.
    SmokeRecorder scratch;
    smoke_recorder_detail::Planner planner{scratch.answers, -1, 0, {}, std::nullopt, 0};
    planner.plan(played);
    return planner.checks;
}

// How many checks `rows` make, played in order (rows of two passes twice).
inline std::int32_t count_checks(std::span<const StepRow> rows) {
    std::int32_t checks = 0;
    // Each played row gets a fresh planner, which changes no count, because holds() counts the
    // same whether or not a check breaks.
    for (const PlayedRow& played : smoke_play_order(rows)) checks += count_checks(played);
    return checks;
}

// How many gate steps `rows` list, each row once.
inline std::int32_t gate_steps(std::span<const StepRow> rows) {
    std::int32_t gates = 0;
    for (const StepRow& row : rows)
        for (const Step& step : row.steps.list()) gates += std::holds_alternative<GateStep>(step) ? 1 : 0;
    return gates;
}

// Operations that log to and answer from `recorder`, which must outlive them.
inline SmokeOps recorder_ops(SmokeRecorder& r) {
    SmokeOps ops;
    // Each lambda keeps a copy of `add`, which holds a reference to `r`.
    auto add = [&r](std::string line) { r.log.push_back(std::move(line)); };
    ops.take_gate = [add](std::int32_t t, std::int32_t room) { add(fmt::format("gate {} {}", t, room)); };
    ops.return_to_overworld = [add](std::int32_t m) { add(fmt::format("overworld {}", m)); };
    ops.talk_resident = [add](std::int32_t n, std::string_view shot, std::int32_t e, std::string_view) {
        add(fmt::format("talk {} '{}' {}", n, shot, e));
    };
    ops.face_object = [add](std::int32_t i) { add(fmt::format("face {}", i)); };
    ops.press_key = [add](std::int32_t k) { add(fmt::format("key {}", k)); };
    ops.open_chest = [add](std::int32_t c, std::int32_t i, std::int32_t n) {
        add(fmt::format("chest {} {} {}", c, i, n));
    };
    ops.arena_battles = [add](std::int32_t n) { add(fmt::format("arena {}", n)); };
    ops.frame_step = [add](std::string_view shot, float dt, FrameRecord record) {
        add(fmt::format("frame '{}' {} {}", shot, dt, smoke_recorder_detail::record_name(record)));
    };
    ops.stand_on_circle = [add] { add("stand on circle"); };
    // Logs the move before popping its answer; any nonzero answer returns true.
    ops.move_walker = [add, &r](float dx, float dz) {
        add(fmt::format("move {} {}", dx, dz));
        return r.number() != 0;
    };
    ops.set_answer = [add](std::int32_t a) { add(fmt::format("answer {}", a)); };
    ops.run_story_triggers = [add, &r] {
        add("run story");
        return r.number() != 0;
    };
    ops.reload_room = [add](const RoomReloadStep& s) {
        add(fmt::format("reload {} {} {} {} {} {} {} {}", s.room, s.marker, s.story_passed, s.points,
                        s.variant, s.stage, s.last, s.into_session ? "session" : "scratch"));
    };
    ops.new_walker = [add] { add("new walker"); };
    // Always a default block, which RequireKeptStep's planning assumes.
    ops.progress = [add] {
        add("progress");
        return ProgressBlock{};
    };
    ops.import_progress = [add](const ProgressBlock& p) { add(fmt::format("import stage {}", p.stage)); };
    ops.import_checkpoint = [add] { add("import checkpoint"); };
    ops.save_and_compare = [add, &r] {
        add("round trip");
        return r.number() != 0;
    };
    ops.checkpoint_matches = [add, &r] {
        add("saved check");
        return r.number() != 0;
    };
    ops.set_menu_cursor = [add](std::int32_t c) { add(fmt::format("menu cursor {}", c)); };
    ops.set_item_cursor = [add](std::int32_t c) { add(fmt::format("item cursor {}", c)); };
    ops.item_cursor_on = [add, &r](std::int32_t item) {
        add(fmt::format("item cursor on {}", item));
        return r.number() != 0;
    };
    ops.close_menu = [add] { add("close menu"); };
    ops.set_market_selector = [add](std::int32_t v) { add(fmt::format("market {}", v)); };
    // The slot number is ignored; the next text answer is returned.
    ops.slot_name = [&r](std::int32_t) { return r.text(); };
    // Ignores which value and argument are read; each read takes the next number.
    ops.read = [&r](SmokeValue, std::int32_t) { return r.number(); };
    ops.write = [add](SmokeValue v, std::int32_t arg, std::int32_t n) {
        add(fmt::format("set {} {} {}", smoke_recorder_detail::value_name(v), arg, n));
    };
    ops.save_with_guest = [add, &r](std::int32_t guest) {
        add(fmt::format("save with guest {}", guest));
        return r.number() != 0;
    };
    ops.procedure = [add](std::string_view name) { add(fmt::format("procedure {}", name)); };
    ops.set_progress = [add](const ProgressBlock& p) { add(fmt::format("restore stage {}", p.stage)); };
    ops.sync_inventory = [add] { add("sync inventory"); };
    ops.circle_scene = [add](std::int32_t circle) { add(fmt::format("circle scene {}", circle)); };
    ops.circle_stage = [add](std::int32_t circle, std::int32_t stage) {
        add(fmt::format("circle stage {} {}", circle, stage));
    };
    ops.advance_prison = [add, &r](double seconds) {
        add(fmt::format("advance {}", seconds));
        return r.number() != 0;
    };
    ops.gate_list = [add, &r] {
        add("gate list");
        return r.gates;
    };
    ops.walk_step = [add](std::uint32_t pad, float dt) { add(fmt::format("walk {:#x} {}", pad, dt)); };
    ops.battle_start = [add](std::int32_t team) { add(fmt::format("battle start {}", team)); };
    ops.battle_step = [add](float dt) { add(fmt::format("step {}", dt)); };
    ops.playback = [add](float dt, std::int32_t most) { add(fmt::format("playback {} {}", dt, most)); };
    ops.battle_pad = [add](std::uint16_t pad) { add(fmt::format("pad {:#x}", pad)); };
    ops.keep_record = [add] { add("keep record"); };
    // Progress lines go to `lines`, not to `log`.
    ops.write_line = [&r](std::string_view line) { r.lines.emplace_back(line); };
    return ops;
}

}  // namespace test_support
