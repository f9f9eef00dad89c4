#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct BattleScene;
struct CampMenu;
struct SceneContext;

// How a conversation is staged, chosen once per call from its message file
// and first message. More than one may hold at once.
enum class DialogueMode : std::uint8_t { a, b, c, d, e, f, g, h, i, j, k };

// What one conversation keeps between its set-up and its end step: the call,
// its staging modes, and what the end step puts back.
struct DialogueStaging {
    std::int32_t file = 0;   // the message file, an archive entry number
    std::int32_t first = 0;  // the first and last message of the call
    std::int32_t last = 0;
    BattleScene* battle = nullptr;  // the won battle the dialogue follows; null for none
    std::array<bool, 11> modes{};   // indexed by DialogueMode

    // Saved at entry, before anything is staged.
    float walker_x = 0;
    float walker_y = 0;
    float walker_z = 0;
    float walker_heading = 0;
    std::int32_t variant = -1;    // the room's variant key
    std::size_t actor_count = 0;  // the room's placed actors
};

inline bool has_mode(const DialogueStaging& staging, DialogueMode mode) {
    return staging.modes[static_cast<std::size_t>(mode)];
}

// Modes A to F and K stage the player and companions at the workshop markers.
inline bool workshop_staging(const DialogueStaging& staging) {
    using enum DialogueMode;
    for (const DialogueMode mode : {a, b, c, d, e, f, k}) {
        if (has_mode(staging, mode)) {
            return true;
        }
    }
    return false;
}

// What the dialogue runner works on. The session builds one when it starts
// and keeps it for the whole game. What it shares with the caption cards and
// the room staging (archive, mods, walker, room, frame renderer, quit flag,
// player name, screenshot switch, self-test flag, SDL renderer and the loop
// services) it reaches through `scene`, the caption player.
struct DialogueContext {
    SceneContext& scene;
    // The event data, archive entry 17133, which the dialogue steps check.
    std::vector<std::uint8_t> event_data;
    // The answer picked at the last message that offered a choice; callers
    // that must tell "no choice seen" set it to -1 first.
    std::int32_t choice_answer = 0;
    CampMenu& camp_menu;
    // Under the self-test, non-zero picks the other answer of a choice.
    std::int32_t self_test_answer = 0;
    // The call in progress; rewritten by every call of the runner.
    DialogueStaging staging{};
};
