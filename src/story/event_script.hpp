#pragma once

// The event-script interpreter of the opening area and the opening steps that
// drive it. A script is one member of an MRG script file: one-byte opcodes
// with operands, run against the event state. Everything works on the
// `EventState` alone, so that each operation runs on a state built in memory.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

struct EventState;
struct InventoryBlock;

// A read position inside one script member.
struct ScriptCursor {
    std::span<const std::uint8_t> bytes;
    std::uint64_t position = 0;
};

// Decodes one operand at the cursor and moves past it: a script variable
// (0x00-0x7F), a 13-bit number (0xC0-0xDF and one byte), or a big-endian
// 32-bit number (0xE0-0xEF masked to 29 bits, 0xF0-0xFF as it stands).
// 0x80-0xBF and a read past the member's end are the event-data error.
std::int32_t script_operand(ScriptCursor& cursor, const EventState& state);

// Runs member `entry` of a script file until its end or a pause. Plain mode
// (neither flag) runs the init and trigger scripts, pausable mode the room
// script, battle mode the scripted battle's script; both flags count as
// battle mode. The file is `file` when given, else the battle script, the
// room script or the event script by mode. A pausable or battle run resumes
// at `saved_position`; every run clears it.
void run_script(EventState& state, std::int32_t entry, std::string_view player_name, bool pausable,
                bool battle, std::optional<std::span<const std::uint8_t>> file = std::nullopt);

// The player confirmed the front record: it leaves the queue, and once the
// queue is empty a paused script resumes, a lost scripted battle is fought
// again, or the scripted battle ends.
void advance_event_queue(EventState& state, std::string_view player_name);

// Native call 47: the scripted first battle, encounter 898 of the first
// battle map in arena 42.
void start_script_battle(EventState& state, std::int32_t a, std::int32_t b);

// The trigger script of a new trigger in the opening area; it may start the
// room script.
void run_trigger_script(EventState& state, std::int32_t trigger, std::string_view player_name);

// The stage-4 script, run when its trigger fires.
void run_stage4_script(EventState& state, std::string_view player_name);

// After the scripted battle was won: the leader's HP, the rewards and the two
// salvaged weapons go into the progress and inventory, the battle block is
// cleared and the battle script's closing member runs.
void settle_first_battle(EventState& state, std::string_view player_name, InventoryBlock& inventory);

// After the won battle's cut-scene: the story reaches stage 4.
void finish_first_battle(EventState& state, std::string_view player_name);
