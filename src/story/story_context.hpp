#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "story/dialogue_context.hpp"
#include "story/scene_context.hpp"
#include "world/encounter_roll.hpp"

struct BattleScene;
struct SaveStorage;

// A short notice over the field: shown while SDL's millisecond tick count is
// below `expiry`. Cleared, it has no text and expiry 0.
struct Toast {
    std::string text;
    std::uint64_t expiry = 0;

    bool operator==(const Toast&) const = default;
};

// The session's values that the story dispatcher and its scenes read and
// advance between frames. The session keeps one for the whole game; a
// `StoryContext` refers to its members.
struct StoryValues {
    std::int32_t trigger = 0;  // the region the walker stood in at the last call; 0 none
    Toast toast;
    std::int32_t story_battle = 0;   // trigger id of the last scripted battle started
    std::int32_t stage24_point = 0;  // trigger id of the stage-24 point battle
    bool hall_battle = false;        // the stage-31 battle of room 18197
    bool courtyard_battle = false;   // the stage-26 battle
    bool opening_done = false;
    std::int32_t prison_countdown = -1;  // ticks; -1 off
    double prison_clock = 0;             // tick accumulator of the countdown
    std::int32_t lift_floor = 0;         // the market lift floor asked for
    EncounterRoll encounter_roll;
};

// What the story dispatcher and the story scenes work on, all the session's:
// the scene context (room, walker, event state, renderer, quit flag, loaders),
// the dialogue runner's context, the battle, the story values, and the four
// players of blocking scenes. The players take the context so that the
// session binds the real ones and tests bind recorders without either
// capturing a context that may move.
struct StoryContext {
    using CaptionPlayer = std::function<bool(StoryContext&, std::int32_t set)>;
    using CinemaPlayer = std::function<bool(StoryContext&, std::int32_t cinema)>;
    using DialoguePlayer = std::function<void(StoryContext&, std::int32_t file, std::int32_t first,
                                              std::int32_t last, BattleScene* battle)>;
    using BattleStarter = std::function<void(const EncounterRoll& roll, std::int32_t arena, bool raw)>;

    SceneContext& scene;
    // The dialogue runner's context over the same scene: it also keeps the
    // event file every scene shares (archive entry 17133), the choice answer
    // and the self-test's answer switch.
    DialogueContext& dialogue;
    BattleScene& battle;  // the session's battle, shown under battle messages
    // Where the session keeps its checkpoint (a test storage under the
    // self-test): the courtyard battle checks a save round trip there.
    const SaveStorage& storage;
    std::int32_t& trigger;
    Toast& toast;
    std::int32_t& story_battle;
    std::int32_t& stage24_point;
    bool& hall_battle;
    bool& courtyard_battle;
    bool& opening_done;
    std::int32_t& prison_countdown;
    double& prison_clock;
    std::int32_t& lift_floor;
    EncounterRoll& encounter_roll;
    CaptionPlayer play_captions;
    CinemaPlayer play_cinema;
    DialoguePlayer play_dialogue;
    BattleStarter start_battle;
};

// A context over the session's scene and dialogue contexts, story values and
// save storage, with the caption cards, cut-scenes and dialogues bound to the
// real players and the battle starter the caller's.
StoryContext make_story_context(SceneContext& scene, DialogueContext& dialogue, BattleScene& battle,
                                StoryValues& values, const SaveStorage& storage,
                                StoryContext::BattleStarter start_battle);
