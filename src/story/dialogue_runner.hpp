#pragma once

#include <cstdint>

struct BattleScene;
struct DialogueContext;
struct EventRecord;

// Plays messages `first` to `last` of message file `file` (an archive entry)
// over the field: stages the room and the player for the conversation, shows
// every page through the frame renderer, waits for each to be confirmed, and
// puts the staging back at the end. `battle` is the won battle the dialogue
// follows (null for none): its pages are then shown over that battle.
//
// The answer of the last choice lands in the context's choice answer. A
// closed window sets the quit flag and returns at once, leaving the staging
// as it was; so does a skipped caption set that stands in for a message.
// Raises "Missing story dialogue" for a message the file does not hold,
// "Bruk choices" for a choice of other than two answers under the self-test,
// and the staging's own errors, leaving the staging as it was at the fault.
void play_story_dialogue(DialogueContext& context, std::int32_t file, std::int32_t first, std::int32_t last,
                         BattleScene* battle);

// Makes `record` a page shown over the won battle it follows: a battle page
// hosted by `battle`, which takes no input from it, carrying the leader's
// status of the battle's set-up.
void show_over_battle(EventRecord& record, BattleScene& battle);
