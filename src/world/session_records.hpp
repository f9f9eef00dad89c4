#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The plain records a game session carries between its parts and across
// saves. Their byte forms are what save files hold.

// A party member's record; an unset member has hit points 0xFFFF.
struct MemberTriple {
    std::uint16_t hp = 0xFFFF;
    std::uint16_t exp = 0;
    std::uint16_t level = 0;

    bool operator==(const MemberTriple&) const = default;
};

// Story and party progress, one member per word of its 112-byte little-endian
// form (byte offsets in the comments). The defaults here are the only default
// block of the game: a new game, a fresh resume record and the save writer's
// "nothing beyond the defaults" test all start from them.
struct ProgressBlock {
    std::uint16_t stage = 1;               // 0: equal to script variable 6
    std::uint16_t leader_hp = 0;           // 2
    std::uint16_t leader_exp = 0;          // 4
    std::uint16_t legacy_money = 0;        // 6: money of old saves only, else 0
    std::uint16_t party_mode = 0xFFFF;     // 8: 2 = the three-slot party
    MemberTriple member2;                  // 10, 12, 14: Drusk
    std::uint16_t formation = 0;           // 16: 1 keeps Drusk out of battles
    std::uint16_t carrier_478 = 0;         // 18: who carries item 478 (0 nobody, 1 leader, 2 Drusk)
    std::uint16_t carrier_550 = 0;         // 20: likewise item 550
    std::uint16_t stage24_points = 0;      // 22: five bits
    MemberTriple guest_a;                  // 24: character 8 (guest 5, guest 0 before stage 30)
    MemberTriple guest_b;                  // 30: character 1 (guest 0 from stage 30)
    std::int32_t money = 200;              // 36: at most 999,999
    std::int32_t story_var38 = 0;          // 40: mirrored in script variable 38
    std::int32_t story_var39 = 0;          // 44: mirrored in script variable 39
    std::int32_t story_flags = 0;          // 48
    MemberTriple guest_c;                  // 52: character 3 (guest 1 and unlisted ids)
    std::uint16_t guest_id = 0;            // 58
    std::int32_t story_var54 = 0;          // 60: mirrored in script variable 54
    MemberTriple guest_d;                  // 64: character 4 (guest 2)
    std::uint16_t story_flag70 = 0;        // 70
    MemberTriple guest_e;                  // 72: character 7 (guest 3)
    std::uint16_t battle_bits = 0;         // 78: bit k for battle 1525 + k; bit 14 opens the series
    MemberTriple guest_f;                  // 80: character 6 (guest 4)
    std::uint16_t story_flag86 = 0;        // 86
    std::array<std::uint16_t, 12> wear{};  // 88: TP wear by character number

    bool operator==(const ProgressBlock&) const = default;
};

inline constexpr std::size_t progress_block_size = 112;

std::array<std::uint8_t, progress_block_size> progress_bytes(const ProgressBlock& progress);
ProgressBlock progress_from_bytes(std::span<const std::uint8_t, progress_block_size> bytes);
bool progress_equal(const ProgressBlock& a, const ProgressBlock& b);

// Chest and event flags for ids 2000 to 2767, then one count per item.
struct InventoryBlock {
    std::array<std::uint8_t, 96> flags{};
    std::array<std::uint8_t, 983> counts{};  // at most 99 each

    bool operator==(const InventoryBlock&) const = default;
};

inline constexpr std::uint32_t first_flag_id = 2000;
inline constexpr std::uint32_t last_flag_id = 2767;
inline constexpr std::uint8_t max_item_count = 99;

// Both raise the standard out-of-range error for a flag id outside 2000 to
// 2767; `open_chest` for an item id of 983 or more, once the flag and amount
// have let it get that far.
bool has_flag(const InventoryBlock& inventory, std::uint32_t flag_id);
bool open_chest(InventoryBlock& inventory, std::uint32_t flag_id, std::uint32_t item_id,
                std::uint32_t amount);
// Marks a chest or event as done; the same out-of-range error as `has_flag`.
void set_flag(InventoryBlock& inventory, std::uint32_t flag_id);

// Everything a session starts from.
struct ResumeRecord {
    std::string name;
    float x = 0;
    float y = 0;
    float z = 0;
    float camera_yaw = 0;
    float heading = 0;
    std::int32_t map_id = 0;  // 4 = the world map
    float camera_pitch = 0;
    float camera_distance = 0;
    std::uint8_t camera_follow = 0;
    InventoryBlock inventory;
    std::uint8_t has_leader_level = 0;
    std::uint8_t leader_level = 0;
    ProgressBlock progress;
};

// Field by field in the record's order; floats compare as floats (a NaN
// equals nothing, 0.0 equals -0.0).
bool resume_equal(const ResumeRecord& a, const ResumeRecord& b);
bool resume_differs(const std::optional<ResumeRecord>& loaded, const ResumeRecord& record);

// Stages 118 to 156 but 120, 121 and 127: Drusk is away.
bool in_guest_stage_set(const ProgressBlock& progress);
bool stage_at_least_147(const ProgressBlock& progress);
bool stage_in_132_134(const ProgressBlock& progress);

// One tick of the prison countdown: 4749 (the prison event) once it has run
// out, else 0.
std::int32_t prison_tick(std::int32_t& countdown, std::int32_t mode, std::int32_t busy,
                         std::uint32_t flag_word, std::int32_t blocker);
