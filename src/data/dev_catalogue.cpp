/*
 * Builds the lists of targets each developer test tool can offer, and checks the chosen selection
 * against them. build_test_catalogue switches on the tool number, reads the field, camera, sound
 * or encounter module straight from the archive, and passes its bytes to the detail builders,
 * which turn tables in those bytes into labelled TestTarget entries. validate_dev_selection
 * rebuilds the catalogue for the tool in g_dev_selection and requires the selected target id to be
 * in it. It then range-checks option and party for some tools and looks up the module exports that
 * the tool's start needs. Tool 0 means nothing is selected, and no check runs.
 */
#include "data/dev_catalogue.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

#include "data/archive.hpp"
#include "data/room_classes.hpp"
#include "data/snr1_module.hpp"
#include "platform/bytes.hpp"
#include "platform/errors.hpp"
#include "platform/file_names.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::span<const std::uint8_t>;

// Archive entry numbers of the modules read here. They always go through read_module, so a mod
// file never replaces them.
constexpr std::int32_t field_module_entry = 8;
constexpr std::int32_t camera_module_entry = 9;
constexpr std::int32_t sound_module_entry = 10;
constexpr std::int32_t encounter_entry = 17356;

// The camera module holds shot_count records of shot_record_size bytes from this byte offset.
// Record k starts at 1'009'224 + 44k, so record 2 is at 1'009'312. Its u16 at 0 marks presence,
// its u16 at 2 is the relative flag and its u32 at 40 is the frame count.
constexpr std::uint64_t shot_records_at = 1'009'224;
constexpr std::uint64_t shot_record_size = 44;
constexpr std::int32_t shot_count = 360;

[[noreturn]] void invalid_selection() {
    throw std::runtime_error("Invalid developer test selection");
}

// The tests run in order and the first match wins. Every id up to 17505 is Veloria, and 17519 to
// 17529 are caught here before the Port Halloway range that starts at 17531. Any id that matches
// nothing falls back to "Dungeon".
const char* area_name(std::uint32_t j) {
    if (j <= 17505 || (j >= 17519 && j <= 17529)) return "Veloria";
    if (j >= 17569 && j <= 17663) return "Durnhelm";
    if (j >= 17719 && j <= 17769) return "Quanli";
    if (j >= 17531 && j <= 17567) return "Port Halloway";
    if (j >= 17771 && j <= 17793) return "Black Market";
    if (j >= 17803 && j <= 17823) return "Sandreach";
    if (is_mining_base_room(j)) return "Mining base";
    if (is_fort_vessin_room(j)) return "Fort Vessin";
    if (is_quellspire_room(j)) return "Quellspire";
    if (is_kesh_room(j)) return "Kesh";
    if (j == 18041) return "Kovrin base";
    if (is_pirate_base_room(j)) return "Pirate base";
    if (is_cindral_room(j)) return "Cindral";
    if (is_town_room(j)) return "Town interior";
    return "Dungeon";
}

// Ascending thresholds with the first match winning. For id 12 the tests <=3, <=7, <=10 and ==11
// all fail, and <=14 gives "Orphanage". Any id above 39 is "Kovrin base".
const char* cutscene_name(std::int32_t id) {
    if (id <= 3) return "Opening";
    if (id <= 7) return "Khoros 01";
    if (id <= 10) return "Maevin";
    if (id == 11) return "Orphanage fire";
    if (id <= 14) return "Orphanage";
    if (id <= 18) return "Quellspire";
    if (id == 19) return "Bedroom";
    if (id <= 21) return "Fort Vessin";
    if (id == 22) return "Grumm";
    if (id == 23) return "Khoros 02";
    if (id == 24) return "Brakka";
    if (id <= 27) return "Jorvo rescue";
    if (id <= 29) return "Skarn";
    if (id <= 39) return "Story";
    return "Kovrin base";
}

bool is_silent_effect(std::int32_t id) {
    return std::find(silent_effect_ids.begin(), silent_effect_ids.end(), id) != silent_effect_ids.end();
}

// Ids 0 to 40 without 30, which gives 40 targets. Id 5 is labelled "05   /   Khoros 01".
std::vector<TestTarget> cutscene_targets() {
    std::vector<TestTarget> list;
    for (std::int32_t id = 0; id <= 40; ++id) {
        if (id == 30) continue;
        append_test_target(list, {id, fmt::format("{:02}   /   {}", id, cutscene_name(id))});
    }
    return list;
}

// With an empty mods path mod_override_path finds no override, so the entry always comes from the
// archive, SD0-decoded.
Asset read_module(const fs::path& archive, std::int32_t entry) {
    return read_asset(archive, {}, entry);
}

}  // namespace

// clang-format off
const std::array<std::string_view, 73> music_names{
    /* 0 */ "Opening", "Early field", "Late field", "Sky", "Moon",
    /* 5 */ "Home town", "Port", "Military city", "Pirate hideout", "Desert town",
    /* 10 */ "Chinese town", "American town", "Underground city", "Hidden village", "Arena",
    /* 15 */ "Old military facility", "Durnhelm army", "Guardians", "Forest", "Cave",
    /* 20 */ "Mountains", "Snowy mountains", "Legacy of the past", "Fort assault", "Base showdown",
    /* 25 */ "Danger zone", "Unknown base", "Moon base", "Moon depths", "Normal battle",
    /* 30 */ "Midboss", "Boss", "Durnhelm army", "Black Valkar", "Final battle I",
    /* 35 */ "Final battle II", "Event battle", "Victory I", "Victory II", "Game over",
    /* 40 */ "Midgame field", "Title", "Credits", "Peace", "Fun",
    /* 45 */ "Joy", "Sadness", "Farewell", "Foreboding", "Battle begins",
    /* 50 */ "Rival A", "Rival B", "Approaching fear", "Emergency", "Briefing",
    /* 55 */ "Nightmare", "Memories", "Everyday scene", "Ending", "Sage's house",
    /* 60 */ "Flashback", "Music", "Music", "Music", "Music",
    /* 65 */ "Music", "Music", "Music", "Music", "Inn",
    /* 70 */ "Key item", "Party member", "Quest complete",
};
// clang-format on

// clang-format off
const std::array<std::string_view, 66> effect_names{
    /* 252 */ "Cursor", "Confirm", "Cancel", "Warning", "Equip part",
    /* 257 */ "Level up", "Credits", "Save or load complete", "Communication point", "Battle start",
    /* 262 */ "Tavrin footsteps", "Wooden door", "Metal door", "Automatic door", "Dungeon chest",
    /* 267 */ "Item received", "Suit footsteps", "Suit hover loop", "Machine gun", "Shotgun",
    /* 272 */ "Missile", "Bazooka", "Beam pistol", "Beam rifle", "Beam cannon",
    /* 277 */ "Slash", "Thrust", "Heat rod", "Suit technique", "Impact explosion",
    /* 282 */ "Impact", "Slash hit", "Thrust hit", "Heat rod short", "Melee hit",
    /* 287 */ "Defeat explosion", "Ranged guard", "Melee guard", "Stat boost", "Stat loss",
    /* 292 */ "Recovery", "Suit drive", "Suit landing", "Charge", "EN recovery",
    /* 297 */ "HP recovery", "Revive", "Bomb hit", "Acid hit", "Heat hit",
    /* 302 */ "Short circuit", "Shock hit", "Stun hit", "Confusion", "Open menu",
    /* 307 */ "Manor door", "Town chest", "Large suit attack", "Elevator running", "Elevator stop",
    /* 312 */ "Suit elevator loop", "Suit elevator stop", "Cut in", "Cut out", "Advance dialogue",
    /* 317 */ "Guard effect",
};
// clang-format on

std::uint16_t read_u16_at(Bytes bytes, std::uint64_t offset) {
    return platform::checked_u16le(bytes, offset);
}

void append_test_target(std::vector<TestTarget>& list, TestTarget&& target) {
    list.push_back(std::move(target));
}

// The block must be longer than 29 bytes so that the formation count at byte 28 can be read, and
// index must be below that count. Formation records start after a region of 20 bytes for each unit
// of the u16 at 26 (the same count that sizes the team list) and are 12 bytes each. With n = 3 and
// index 2 the first slot is at 2798 + 60 + 24 = 2882.
Formation read_formation(Bytes block, std::uint32_t index) {
    if (block.size() <= 29) platform::throw_vector_subscript();
    if (index >= read_u16_at(block, 28)) throw std::runtime_error("Unknown formation");
    const std::uint64_t n = read_u16_at(block, 26);
    const std::uint64_t first = 2798 + 20 * n + 12 * std::uint64_t{index};
    Formation formation;
    for (std::size_t i = 0; i < formation.slots.size(); ++i)
        formation.slots[i] = read_u16_at(block, first + 2 * i);
    return formation;
}

namespace detail {

// Seven fixed entries come first. After them come the odd ids from 17489 to 18653 that are town or
// dungeon rooms, each labelled with its area_name.
std::vector<TestTarget> room_targets() {
    std::vector<TestTarget> list{
        {4, "World map   /   Khoros 01 coast"},
        {1, "Khoros 01   /   Room 1"},
        {2, "Khoros 01   /   Room 2"},
        {3, "Khoros 01   /   Room 3"},
        {5, "Orphanage"},
        {6, "Desert town"},
        {7, "Ravine"},
    };
    for (std::uint32_t j = 17489; j <= 18653; j += 2) {
        if (!is_town_room(j) && !is_dungeon_room(j)) continue;
        append_test_target(list, {static_cast<std::int32_t>(j), fmt::format("{}   /   {}", area_name(j), j)});
    }
    return list;
}

// The u32 at byte 60 of the entry gives where the encounter block starts, and the block must begin
// with "ENC\0".
std::vector<TestTarget> team_targets(Bytes entry) {
    const std::uint64_t block_at = platform::checked_u32le(entry, 60);
    if (!platform::in_bounds(entry, block_at, 4) || std::memcmp(entry.data() + block_at, "ENC\0", 4) != 0) {
        throw std::runtime_error("Invalid world encounter table");
    }
    const Bytes block = entry.subspan(static_cast<std::size_t>(block_at));

    // Each read of the team list is tested, so the list can never run past
    // the block whatever its count says.
    const std::uint64_t team_slots = 10 * std::uint64_t{read_u16_at(block, 26)};
    // A std::set drops repeated team numbers and keeps them in ascending order, so each team is
    // listed once. 0xFFFF marks an empty slot.
    std::set<std::uint16_t> teams;
    for (std::uint64_t k = 0; k < team_slots; ++k) {
        const std::uint16_t team = read_u16_at(block, 2796 + 2 * k);
        if (team != 0xFFFF) teams.insert(team);
    }

    std::vector<TestTarget> list;
    for (std::uint16_t team : teams) {
        const Formation formation = read_formation(block, team);
        std::string slots;
        for (std::uint16_t slot : formation.slots) {
            slots += slot == 0xFFFF ? std::string("  -") : fmt::format("  {}", slot);
        }
        // Team 7 with slots 12 and 0xFFFF gives "Team 007   /    12  -".
        append_test_target(list, {team, fmt::format("Team {:03}   /  {}", team, slots)});
    }
    return list;
}

// Track k's archive entry is the u16 at sndFileTbl + 2k. Only tracks 1 to 72 are listed, which
// keeps the index inside the 73 music_names. A value of 0xFFFF means the track has no file and is
// skipped.
std::vector<TestTarget> music_targets(Bytes module) {
    const std::uint64_t table = find_module_export(module, "sndFileTbl");
    std::vector<TestTarget> list;
    for (std::int32_t track = 1; track <= 72; ++track) {
        const std::uint16_t entry = read_u16_at(module, table + 2 * static_cast<std::uint64_t>(track));
        if (entry == 0xFFFF) continue;
        append_test_target(list, {track, fmt::format("{:02}   /   {}   /   AFS {}", track,
                                                     music_names[static_cast<std::size_t>(track)], entry)});
    }
    return list;
}

std::vector<TestTarget> effect_targets(Bytes module) {
    // The effect player needs the sound module's table even though the
    // labels do not.
    find_module_export(module, "sndFileTbl");
    std::vector<TestTarget> list;
    // The ids 252 to 317 are 66 effects, and id - 252 indexes effect_names exactly.
    for (std::int32_t id = 252; id <= 317; ++id) {
        append_test_target(list, {id, fmt::format("0x{:03X}   /   {}{}", id,
                                                  effect_names[static_cast<std::size_t>(id - 252)],
                                                  is_silent_effect(id) ? " (silent)" : "")});
    }
    return list;
}

std::vector<TestTarget> shot_targets(Bytes module) {
    // Only the lookup's check matters here, so its result is not kept.
    find_module_export(module, "SEC_StartCameraTest");
    std::vector<TestTarget> list;
    for (std::int32_t k = 0; k < shot_count; ++k) {
        const std::uint64_t record = shot_records_at + shot_record_size * static_cast<std::uint64_t>(k);
        const std::uint16_t present = read_u16_at(module, record);
        // A presence word of 0 or 0xFFFF marks an unused shot, which stays out of the list.
        if (present == 0 || present == 0xFFFF) continue;
        const bool relative = read_u16_at(module, record + 2) != 0;
        const auto frames = static_cast<std::int32_t>(platform::checked_u32le(module, record + 40));
        append_test_target(list, {k, fmt::format("Shot {:03}   /   {}   /   {} frames", k,
                                                 relative ? "Relative" : "World", frames)});
    }
    return list;
}

}  // namespace detail

// Tools 1 and 6 share the room list. Any other unknown tool gets an empty list, and
// validate_dev_selection then rejects every target for it.
std::vector<TestTarget> build_test_catalogue(std::int32_t tool, const fs::path& archive) {
    switch (tool) {
        case 1:
        case 6: {
            std::vector<TestTarget> list = detail::room_targets();
            // A missing archive only means the rooms go without their map names.
            if (platform::is_regular_file_or_raise(archive)) {
                // Without this call the room labels would carry no map names.
                load_room_names(list, read_module(archive, field_module_entry).bytes);
            }
            return list;
        }
        case 2:
            // Tool 3 (cutscenes) is the only case that reads nothing from the archive.
            return detail::team_targets(read_module(archive, encounter_entry).bytes);
        case 3:
            return cutscene_targets();
        case 4:
            return detail::music_targets(read_module(archive, sound_module_entry).bytes);
        case 5:
            return detail::effect_targets(read_module(archive, sound_module_entry).bytes);
        case 7:
            return detail::shot_targets(read_module(archive, camera_module_entry).bytes);
        default:
            return {};
    }
}

// The checks run in a fixed order: the target must be in the catalogue, then option and party must
// be in range, then the exports must exist. A selection that fails the first or second check
// throws "Invalid developer test selection".
void validate_dev_selection(const fs::path& archive) {
    const DevSelection& selection = g_dev_selection;
    if (selection.tool == 0) return;

    const std::vector<TestTarget> catalogue = build_test_catalogue(selection.tool, archive);
    if (std::none_of(catalogue.begin(), catalogue.end(),
                     [&](const TestTarget& t) { return t.id == selection.target; })) {
        invalid_selection();
    }
    switch (selection.tool) {
        case 2:
        case 7:
            // Tools 2 and 7 take an option from 1 to 7 and a party from 0 to 2. Tool 6 takes an
            // option from 1 to 156.
            if (selection.option < 1 || selection.option > 7 || selection.party < 0 || selection.party > 2) {
                invalid_selection();
            }
            break;
        case 6:
            if (selection.option < 1 || selection.option > 156) invalid_selection();
            break;
        default:
            break;
    }
    switch (selection.tool) {
        case 1:
        case 6:
            // Both room tools need the field module's FMAP_haichi export.
            find_module_export(read_module(archive, field_module_entry).bytes, "FMAP_haichi");
            break;
        case 2: {
            // The battle test needs both camera-module entry points, so the module is read once
            // and searched twice.
            const Asset module = read_module(archive, camera_module_entry);
            find_module_export(module.bytes, "STST_StartSentoTest");
            find_module_export(module.bytes, "SEC_StartCameraTest");
            break;
        }
        case 4:
        case 5:
            find_module_export(read_module(archive, sound_module_entry).bytes, "SndTest_Start");
            break;
        default:
            break;
    }
}

// These are the same two tools that share the room catalogue in build_test_catalogue.
bool is_room_tool() {
    return g_dev_selection.tool == 1 || g_dev_selection.tool == 6;
}
