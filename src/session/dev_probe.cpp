/*
 * Holds the scripted checks of a developer probe run. `run_developer_probe` chooses by tool and by
 * `OSTRANE_CONFIG_TEST`. The map explorer walks the options page, and the battle simulator checks
 * the party switch and the command shortcuts. Otherwise the simulator's pilots attack and one more
 * frame is drawn, with the debug view or a capture set-up. Every game call goes through
 * `ProbeCalls`. Each check presses a fixed key sequence, inspects the resulting state and throws
 * `runtime_error` with a short label at the first mismatch. The checks edit the global option
 * tables directly and put the defaults back where they finish.
 */
#include "session/dev_probe.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <stdexcept>
#include <string>

#include "battle/battle_controller.hpp"
#include "battle/battle_playback.hpp"
#include "menus/camp_menu.hpp"
#include "render/draw_frame.hpp"
#include "session/battle_start.hpp"
#include "session/dev_tools.hpp"
#include "session/run_session.hpp"
#include "session/session.hpp"
#include "session/session_keys.hpp"
#include "settings/pad_bits.hpp"

namespace {

constexpr std::int32_t map_explorer = 1;
constexpr std::int32_t battle_simulator = 2;

constexpr std::int32_t top_menu_page = 1;
constexpr std::int32_t options_page = 9;
constexpr std::int32_t options_entry = 5;  // the top menu's row of the options page

constexpr std::size_t speed_option = 0;
constexpr std::size_t defend_shortcut_option = 1;
constexpr std::size_t formation_shortcut_option = 3;
constexpr std::size_t cursor_memory_option = 4;
constexpr std::size_t minimap_option = 5;

constexpr std::int32_t formation_cell = 6;
constexpr std::int32_t playback_phase = 3;
constexpr std::int32_t turn_over_phase = 4;
constexpr std::uint16_t no_unit = 0xFFFF;
constexpr std::int32_t most_playback_steps = 1000;
constexpr float playback_step = 0.1f;
constexpr float settle_step = 0.2f;
constexpr float strike_step = 0.4f;
constexpr float probe_frame_time = 1.0f / 60.0f;
constexpr std::uint16_t confirm_pad = pad::confirm;

void print_line(std::ostream& out, const std::string& line) {
    out << line << '\n' << std::flush;
}

// The label becomes the error's text, which is all the run reports about which step failed.
void require(bool holds, const char* failure) {
    if (!holds) throw std::runtime_error(failure);
}

void press(Session& session, const ProbeCalls& calls, std::initializer_list<std::int32_t> keys) {
    for (const std::int32_t key : keys) calls.key(session, key);
}

std::uint8_t option(std::size_t index) {
    // The live option table is read directly, so an edit shows here before the page commits it.
    return g_option_tables.current[index];
}

// One frame of the session with whatever the story queue holds in front.
void step_frame(Session& session) {
    const EventRecord* front = session.events.queue.empty() ? nullptr : &session.events.queue.front();
    draw_frame(session.frame, session.renderer, session.room, session.walker, session.player_name,
               probe_frame_time, nullptr, front, 0, nullptr, 0);
}

// The options page, driven key by key as a player would: open it, leave an
// edit unconfirmed, swap two shortcuts, commit two options, reset them all.
// A developer run has no options file, so none of this outlives the run.
void check_options_page(Session& session, const ProbeCalls& calls, std::ostream& out) {
    const CampMenu& menu = camp_menu(session);
    // M opens the camp menu; Up then Return must land on the options page from the top menu's row
    // 5.
    press(session, calls, {SDLK_m, SDLK_UP, SDLK_RETURN});
    require(menu.state == options_page && menu.top_cursor == options_entry && options_path.empty(),
            "Config entry");
    // The screenshot is taken by the next drawn frame, which the step below provides.
    session.frame.pending_screenshot = "config.bmp";
    step_frame(session);

    // Right changes the speed option to 1 and Down leaves the row without Return; the table
    // already holds the new value.
    press(session, calls, {SDLK_RIGHT, SDLK_DOWN});
    require(option(speed_option) == 1, "Config unconfirmed edit");

    press(session, calls, {SDLK_LEFT, SDLK_RETURN});
    // After Left and Return, the two shortcut options must read 3 and 0.
    require(option(defend_shortcut_option) == 3 && option(formation_shortcut_option) == 0, "Shortcut swap");

    press(session, calls,
          {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_LEFT, SDLK_RETURN, SDLK_DOWN, SDLK_RIGHT,
           SDLK_RETURN, SDLK_z});
    // Committing returns to the top page, with the minimap option at 0 and the mono flag set.
    require(menu.state == top_menu_page && option(minimap_option) == 0 && g_option_tables.mono.load(),
            "Config commit");

    // The reset must bring every value back to the defaults and clear the mono flag.
    press(session, calls, {SDLK_RETURN, SDLK_UP, SDLK_UP, SDLK_RETURN, SDLK_DOWN, SDLK_RETURN});
    require(menu.state == top_menu_page && options_equal(g_option_tables.current, g_option_tables.defaults) &&
                !g_option_tables.mono.load(),
            "Config reset");

    // M closes the menu so the session ends as it was entered.
    press(session, calls, {SDLK_m});
    print_line(out, "Config menu passed");
}

// The battle offers the party switch while its formation command can be
// chosen: the first pilot of the first turn, in a battle that allows it.
bool offers_party_switch(const BattleScene& battle) {
    // Both the battle's permission and the menu cell must allow it; either one alone is not
    // enough.
    return battle.formation_allowed != 0 && battle.menu.cell_disabled[formation_cell] == 0;
}

void check_party_switch(Session& session, const ProbeCalls& calls) {
    // E opens the formation screen from battle and Z cancels it. The reserve move comes before the
    // active move, because the last step checks that the second member is filled again.
    press(session, calls, {SDLK_e});
    require(session.formation_from_battle, "Switch shortcut");
    press(session, calls, {SDLK_z});
    require(!session.formation_from_battle, "Switch cancellation");
    press(session, calls, {SDLK_e, SDLK_DOWN, SDLK_RETURN});
    require(!session.formation_from_battle && session.battle_setup.member2.id == no_unit,
            "Switch to reserve");
    press(session, calls, {SDLK_e, SDLK_UP, SDLK_RETURN});
    require(!session.formation_from_battle && session.battle_setup.member2.id != no_unit, "Switch to active");
}

// Each pass binds Tab to one command, has every pilot take it, plays the
// turn out and looks at where the menu's cursor comes back.
void check_shortcut_pass(Session& session, const ProbeCalls& calls, std::int32_t pass, std::ostream& out) {
    BattleScene& battle = session.battle;
    start_battle_scene(session);
    // The pass number is used as the option index: pass 1 sets the defend shortcut option, pass 2
    // index 2. The scene is reset first, so each pass starts from a fresh turn.
    g_option_tables.current[static_cast<std::size_t>(pass)] = 1;
    // One Tab press per pilot, from 0 up to the party count inclusive: a party value of 2 gives
    // three presses.
    for (std::int32_t pilot = 0; pilot <= session.dev.party; ++pilot) calls.key(session, SDLK_TAB);
    const auto& actions = battle.turn_result.actions;
    // Defend always acts first; a charge may wait for faster units.
    require(battle.phase == playback_phase && !actions.empty() &&
                (pass != 1 || actions.front().kind == static_cast<std::uint8_t>(pass + 3)),
            "Battle shortcut");
    // The cap of 1000 steps at 0.1 s bounds playback at 100 s of battle time, so a turn that never
    // ends cannot hang the run.
    for (std::int32_t step = 0; step < most_playback_steps && battle.phase == playback_phase; ++step) {
        battle_frame_step(battle, playback_step);
    }
    const bool defeat = party_defeated(battle);
    const bool victory = battle_won(battle);
    print_line(out, fmt::format("Command {} defeat {} victory {}", pass, defeat ? 1 : 0, victory ? 1 : 0));
    // A battle that is over must sit in the turn-over phase and accept the confirm. Otherwise the
    // confirm returns to command choice (phase 0), and the remembered cursor must sit on the
    // command just used.
    if (defeat || victory) {
        require(battle.phase == turn_over_phase && calls.battle_pad(battle, confirm_pad), "Terminal command");
    } else {
        calls.battle_pad(battle, confirm_pad);
        require(battle.phase == 0 && battle.menu.selected_cell == pass + 3, "Cursor memory");
        // With cursor memory off, a freshly prepared menu must start on cell 0.
        g_option_tables.current[cursor_memory_option] = 0;
        calls.reset_menu(battle);
        require(battle.menu.selected_cell == 0, "Cursor reset");
    }
    // The defaults are restored only on success, because a failed check throws before this line.
    g_option_tables.current = g_option_tables.defaults;
}

void check_battle_shortcuts(Session& session, const ProbeCalls& calls, std::ostream& out) {
    if (offers_party_switch(session.battle)) check_party_switch(session, calls);
    // The party switch is tried first, while the first pilot of the first turn can still choose
    // it.
    for (const std::int32_t pass : {1, 2}) check_shortcut_pass(session, calls, pass, out);
    print_line(out, "Battle shortcuts passed");
}

// Every pilot attacks: the menu settles, then attack, weapon and target are
// each confirmed.
void check_developer_attack(Session& session, const ProbeCalls& calls) {
    BattleScene& battle = session.battle;
    for (std::int32_t pilot = 0; pilot <= session.dev.party; ++pilot) {
        // Each pilot's menu gets 0.2 s to settle before its three confirms: attack, weapon and
        // target.
        battle_frame_step(battle, settle_step);
        for (std::int32_t press_count = 0; press_count < 3; ++press_count)
            calls.battle_pad(battle, confirm_pad);
    }
    require(battle.phase == playback_phase, "Developer battle attack failed");
    // The strike step advances playback by 0.4 s before the final frame is drawn.
    battle_frame_step(battle, strike_step);
}

// A capture shows the room as a player sees it, unless a fixed view is asked
// for and given in full.
void prepare_capture(Session& session, std::ostream& out) {
    FrameRenderer& frame = session.frame;
    frame.dev_overlay = 0;
    frame.free_camera_on = 0;
    if (const char* view = std::getenv("OSTRANE_DEV_VIEW")) {
        // The view counts only when all six numbers parse; a partial read may still overwrite some
        // camera fields, but the free camera stays off.
        frame.free_camera_on = read_developer_view(view, frame.free_camera) == 6 ? 1 : 0;
    }
    frame.pending_screenshot = "developer-frame.bmp";
    const field::Room& room = session.room;
    // The fog range and the world's triangle count are printed before the capture frame is drawn.
    print_line(out,
               fmt::format("Fog {:g}..{:g} triangles {}", room.fog_start, room.fog_end, room.world.size()));
}

}  // namespace

ProbeCalls game_probe_calls() {
    return {
        .key = handle_session_key,
        .battle_pad = battle_input,
        .reset_menu = reset_command_menu,
    };
}

bool options_equal(const OptionValues& a, const OptionValues& b) {
    // The comparison is bytewise over `a`'s size; both tables have the same type, so their sizes
    // match.
    return std::memcmp(a.data(), b.data(), a.size()) == 0;
}

std::int32_t run_developer_probe(Session& session, const ProbeCalls& calls, std::ostream& out) {
    const std::int32_t tool = session.dev.tool;
    // Only the variable's presence matters; its value is never read.
    const bool config_test = std::getenv("OSTRANE_CONFIG_TEST") != nullptr;
    if (tool == map_explorer && config_test) {
        check_options_page(session, calls, out);
        return session_quit;
    }
    if (tool == battle_simulator && config_test) {
        check_battle_shortcuts(session, calls, out);
        return session_quit;
    }
    if (tool == battle_simulator) check_developer_attack(session, calls);

    // Non-simulator tools get the overlay. The free camera is switched on for every tool, and the
    // capture set-up below may turn both off again.
    if (tool != battle_simulator) session.frame.dev_overlay = 1;
    session.frame.free_camera_on = 1;
    if (std::getenv("OSTRANE_DEV_CAPTURE") != nullptr) prepare_capture(session, out);

    step_frame(session);
    print_line(out, fmt::format("Test rendered area {} stage {} actors {}", session.room.room_id,
                                session.events.progress.stage, session.room.placements.size()));
    return session_quit;
}

std::int32_t run_developer_probe(Session& session) {
    // This overload wires the game's own calls and standard output.
    return run_developer_probe(session, game_probe_calls(), std::cout);
}
