#pragma once

// The probe: the scripted check a developer run with OSTRANE_DEV_PROBE makes
// after its first frame, for the map explorer, the battle simulator and the
// story stage, before it ends the program.

#include <cstdint>
#include <functional>
#include <iosfwd>

#include "settings/option_tables.hpp"

struct BattleScene;
struct Session;

// The game's calls the probe drives, each replaceable so that a test can
// make one misbehave and see that the check meant to catch it does.
struct ProbeCalls {
    // One key press of the session, as the play loop gives it.
    std::function<bool(Session& session, std::int32_t key)> key;
    // One input step of a battle, by pad bits.
    std::function<bool(BattleScene& battle, std::uint16_t pad)> battle_pad;
    // The command menu of the pilot now choosing, prepared afresh.
    std::function<void(BattleScene& battle)> reset_menu;
};

// The game's own calls.
ProbeCalls game_probe_calls();

// The seven option values compared whole.
bool options_equal(const OptionValues& a, const OptionValues& b);

// Runs the probe on a session whose first frame has been drawn and returns
// the session's result: 0, the program ends. With OSTRANE_CONFIG_TEST the map explorer walks
// the options page and the battle simulator the battle shortcuts; otherwise
// the battle simulator's pilots attack once, then the room is drawn once more
// with the outlines and the free camera (or, with OSTRANE_DEV_CAPTURE, plain
// or from OSTRANE_DEV_VIEW, into "developer-frame.bmp"). A failed check
// raises its own text.
std::int32_t run_developer_probe(Session& session, const ProbeCalls& calls, std::ostream& out);
std::int32_t run_developer_probe(Session& session);
