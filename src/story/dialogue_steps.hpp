#pragma once

// The dialogue steps: for each message record the dialogue runner shows, one
// step finds the script instructions that showed this message on the disc
// (its speaker call, the word call and picture call run before it), compares
// them byte for byte and copies the record's speaker code (`value`), picture
// (presentation word 1) and word 11. A step sets all three, or none where
// the script shows the message without choosing them (855 and 876), or raises
// "Unsupported Khoros 01 event data" and leaves the record as it was (also
// for a row found without its word or picture call, and for a picture call
// in the long form where the step allows only the short one).
//
// The instructions, at an offset X of a script member:
//   speaker call S19   20 C0 13 hi lo C0 v   message ((hi & 0x1F) << 8) | lo, code v
//   speaker call S101  20 C0 65 C0 v hi lo
//   word call          21 C0 22 C0 k C0 x    selector k, word x
//   picture call       20 C0 0D C0 k hi lo   slot k, picture ((hi & 0x1F) << 8) | lo;
//                      in the long form hi is E0 and the picture (X[7] << 8) | X[8]

#include <cstdint>
#include <optional>
#include <span>

struct EventRecord;

using DialogueFile = std::span<const std::uint8_t>;

void dialogue_step_295(DialogueFile file, EventRecord& record);
void dialogue_step_395(DialogueFile file, EventRecord& record);
void dialogue_step_446(DialogueFile file, EventRecord& record);
void dialogue_step_545(DialogueFile file, EventRecord& record);
void dialogue_step_599(DialogueFile file, EventRecord& record);
void dialogue_step_634(DialogueFile file, EventRecord& record);
void dialogue_step_710(DialogueFile file, EventRecord& record);
void dialogue_step_832(DialogueFile file, EventRecord& record);
void dialogue_step_1002(DialogueFile file, EventRecord& record);
void dialogue_step_1217(DialogueFile file, EventRecord& record);
void dialogue_step_1522(DialogueFile file, EventRecord& record);

// The steps whose rows, beyond the few the game lists, are found in the
// script the step is given.
enum class DialogueGroup { step_710, step_832, step_1002, step_1217, step_1522 };

// Where the instructions of one message stand in its script member: the
// speaker call D with its code, the word call G and the picture call H.
struct DialogueRow {
    std::uint64_t d = 0;
    std::optional<std::uint64_t> g;
    std::optional<std::uint64_t> h;
    std::int32_t code = 0;

    bool operator==(const DialogueRow&) const = default;
};

// The script member (1 or 2 of the file) that holds message `m` of a group;
// the event-data error for a message outside the group.
std::uint32_t dialogue_entry(DialogueGroup group, std::int32_t m);

// Finds message `m`'s row in `member` by scanning it, each time anew:
//   D  the first speaker call of m, in the group's form with hi = 0xC0 +
//      m / 256 and lo = m % 256 (none: the event-data error); its code v;
//      messages 855 and 876 stop here;
//   G  the last word call that ends at or before D with selector s(v);
//   H  the last picture call that ends at or before D with slot v (any slot
//      for 890), in the long form only where the group allows it; G and H
//      are empty when there is none.
// s(v) is the selector of the first row the game lists for the same step
// and member whose speaker call stands at its D in `member` with code v and
// whose G holds a word call; else v - 1. Every call is matched whole, at
// every offset where it lies wholly inside the member.
DialogueRow derive_dialogue_row(std::span<const std::uint8_t> member, std::int32_t m, DialogueGroup group);

// The code of message `m`'s speaker call when one stands at `offset`,
// matched whole as the derivation matches it.
std::optional<std::int32_t> dialogue_speaker_at(std::span<const std::uint8_t> member, std::int32_t m,
                                                DialogueGroup group, std::uint64_t offset);

// The messages of a group, and the rows the game lists for it, in the
// order it lists them (for tools that check the derivation on a disc).
struct ListedDialogueRow {
    std::int32_t m = 0;
    DialogueRow row;  // its code is not listed
};
std::span<const ListedDialogueRow> listed_dialogue_rows(DialogueGroup group);
bool in_dialogue_group(DialogueGroup group, std::int32_t m);
