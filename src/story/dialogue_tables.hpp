#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

struct DialogueContext;
struct DialogueStaging;
struct EventRecord;

// How a conversation is staged and presented: who stands where and moves how,
// which music plays, whose portrait and which camera shot each page takes.
// The rules are keyed on message ids, which are unique across the message
// files; a few also look at the file or at the first message of the call.
// Nothing here draws: the dialogue runner applies these at its steps and the
// frame renderer shows the result on its next frame.
//
// Headings are atan2(dx, dz) towards what is faced, as the walker's own.
// Rules that change the cast drop the renderer's actor cinema so that it
// recasts the room. A fault leaves everything as it was when it was raised:
// each rule checks what it needs before it writes.

// An inclusive run of message ids; one id converts to a run of one.
struct MessageRange {
    std::int32_t first = 0;
    std::int32_t last = -1;

    constexpr MessageRange() = default;
    constexpr MessageRange(std::int32_t id) : first(id), last(id) {}
    constexpr MessageRange(std::int32_t from, std::int32_t to) : first(from), last(to) {}
    constexpr bool contains(std::int32_t m) const { return m >= first && m <= last; }
};

constexpr MessageRange range(std::int32_t from, std::int32_t to) {
    return {from, to};
}

// A few runs of message ids.
struct Messages {
    std::array<MessageRange, 8> runs{};
    std::size_t count = 0;

    constexpr Messages() = default;
    constexpr Messages(std::initializer_list<MessageRange> list) {
        for (const MessageRange& run : list) runs[count++] = run;
    }
    constexpr bool contains(std::int32_t m) const {
        for (std::size_t i = 0; i < count; ++i) {
            if (runs[i].contains(m)) return true;
        }
        return false;
    }
};

// Sets the staging modes of the call from its file, first message and
// battle.
void choose_staging_modes(DialogueStaging& staging);

// The event file a message file's dialogue steps read beside it, if any.
std::optional<std::int32_t> companion_event_file(std::int32_t file, std::int32_t first);

// The staging of the active modes before the first message. Raises "Missing
// workshop marker", "Missing Jorvo", "Missing Ilsabet marker" or "Missing
// Vael Quessa marker".
void stage_dialogue_entry(DialogueContext& context);

// What the runner does with a message after its staging.
enum class MessageStaging {
    show,  // load and show the message
    next,  // the message was played another way: go on with the next one
    stop,  // the caption cards in its place were skipped or closed: return at once
};

// The actor, music and caption rules of message `m`, in their order. Raises
// "Missing Elder" and "Missing Iluin" when the actor a rule moves is absent,
// "Missing Scripttf marker " and the id for a marker a rule moves an actor
// to, and the vector's out-of-range error for an actor index past the list.
MessageStaging stage_dialogue_message(DialogueContext& context, std::int32_t m);

// Speaker code, portrait (w1) and its placement (w11) of a page. The choice
// answer is the last one given in the call.
void present_speaker(EventRecord& record, std::int32_t m, std::int32_t choice_answer);
// The camera shots that come before the battle fields are set.
void present_early_camera(EventRecord& record, std::int32_t m);
// Item 932 taken at 142 (the camp menu's list follows the counts) or given at
// 87. An id of 983 or more in the menu's list raises the array's out-of-range
// error.
void give_or_take_item_932(DialogueContext& context, std::int32_t m);
// Mode A from message 112: the player steps to marker 4754 and faces the last
// actor. Raises "Missing workshop marker".
void face_mode_a(DialogueContext& context, std::int32_t m);
// The camera table; message 1748 plays effect 265 on the queue's first record.
void present_camera_table(EventRecord& record, std::int32_t m, bool first_of_queue);
// The camera shots of the staging modes.
void present_mode_camera(const DialogueContext& context, EventRecord& record, std::int32_t m);

// Puts back what the staging of the call changed: room variant, the length of
// the actor list, the player's place in a workshop set, and its companion's
// rest motion in modes C and D.
void end_dialogue_staging(DialogueContext& context);

// The motion table of the message loop's first rule: each row sets the
// motion of every actor of `kind` at `message`, in order.
struct MotionRow {
    std::int32_t message = 0;
    std::uint32_t kind = 0;
    std::uint32_t motion = 0;
};
std::span<const MotionRow> dialogue_motion_table();
// The messages the motion rule stages (it sets the variant and recasts at
// every one of them, with rows or without).
Messages dialogue_motion_messages();

// A camera shot for the messages of a row, but not for `except`. At the
// messages of `one_w11`, w11 is 1.
struct CameraRow {
    Messages messages;
    std::int32_t w10 = 0, w11 = 0, w12 = 0, w13 = 0;
    Messages except{};
    Messages one_w11{};
};
// Rows in order; a later match replaces an earlier one.
std::span<const CameraRow> dialogue_camera_table();
