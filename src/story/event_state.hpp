#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "battle/battle_scene.hpp"
#include "world/event_record.hpp"
#include "world/resume_record.hpp"
#include "world/session_records.hpp"

// The story state of one game session: the event data read from the disc,
// the presentation words and script variables the scripts and story steps
// change, the queue of messages and battle requests, the scripted first
// battle and the session's progress block.
//
// Queued records point at `battle`, so the state is neither copied nor moved:
// the session builds exactly one and keeps it in place.
struct EventState {
    // Reads the event data (through the archive and mods folder) and, for a
    // new game, runs the opening's init script with the player name. A
    // resumed game or a developer tool passes `resume` and skips the script.
    EventState(const std::filesystem::path& archive, const std::filesystem::path& mods,
               std::string_view player_name, bool resume);

    // The state before any event data is read: every file empty, every value
    // its default. For tests and tools that work without a disc.
    struct NoDisc {};
    explicit EventState(NoDisc) {}

    EventState(const EventState&) = delete;
    EventState& operator=(const EventState&) = delete;

    std::array<std::int32_t, 16> presentation = default_presentation;
    std::vector<std::uint8_t> after_battle_script;  // entry 17222
    std::vector<std::uint8_t> stage4_script;        // entry 17223
    std::vector<std::uint8_t> item_messages;        // entry 25470
    std::vector<std::uint8_t> battle_camera_data;   // entry 4
    std::vector<std::uint8_t> event_script;         // entry 17152: init and trigger scripts
    std::vector<std::uint8_t> event_messages;       // entry 25543
    std::vector<std::uint8_t> room_script;          // entry 17221
    std::vector<std::uint8_t> first_battle_map;     // entry 19047
    std::vector<std::uint8_t> glbdata;              // entry 14
    std::vector<std::uint8_t> battle_script;        // entry 17282
    std::vector<std::uint8_t> battle_messages;      // entry 25469
    std::uint64_t saved_position = 0;               // where a paused script resumes; 0 = none
    std::int32_t next_action = 0;
    std::array<std::int32_t, 128> vars{};  // variable 6 is the story stage
    std::deque<EventRecord> queue;         // front first
    std::uint8_t leader_level = 0;
    std::int32_t script_battle = 0;  // 898 while the scripted first battle runs
    std::int32_t script_arena = 0;   // 0 or 42
    BattleScene battle;              // the scripted battle
    std::array<std::uint32_t, 5> enemy_ids{};
    ProgressBlock progress;
    bool flash_requested = false;
};

// Event data is never repaired: every access that does not find what a story
// step expects raises "Unsupported Khoros 01 event data".

// Member `index` of an MRG container (a container of count c has members 0 to
// c - 2; the last offset closes the last member).
std::span<const std::uint8_t> mrg_entry(std::span<const std::uint8_t> container, std::uint32_t index);
// The little-endian u32 at `offset`.
std::uint32_t event_word(std::span<const std::uint8_t> bytes, std::uint64_t offset);
void require(bool condition);

// Takes over a progress block (a resumed game, a developer stage, a reload)
// and derives the script variables from it. Unset HP of story members who
// have joined by its stage are filled in the caller's block too.
void import_progress(EventState& state, ProgressBlock& progress);
// Recomputes the stage-24 search variables from the state's progress block.
void derive_stage24_flags(EventState& state);

// A story member's HP when they join: the maximum HP at level 0 of a
// game-data character of the state's glbdata.
std::uint16_t base_hp(const EventState& state, std::uint32_t character);

bool stage125_pending(const EventState& state);

// The live session as a record: the walker's place, the camera-follow flag
// and inventory (both kept by the frame renderer, which the caller reads
// them from), and the event state's leader level and progress.
ResumeRecord build_resume_record(const Walker& walker, const std::string& name, std::uint8_t camera_follow,
                                 const InventoryBlock& inventory, const EventState& state);
