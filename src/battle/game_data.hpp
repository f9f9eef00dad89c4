#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

struct MemberTriple;
struct ProgressBlock;
namespace field {
struct BattleSetup;
}

// Reading the global game data (glbdata): the bounds-tested member access, the
// derivation of a playable character's machine from its parts and equipment,
// and the stats and maximum HP that battle, camp menu and story share. Nothing
// is cached: every call works on the image it is given.

inline constexpr std::uint32_t glbdata_members = 12;
inline constexpr std::size_t item_count = 983;
inline constexpr std::size_t part_count = 412;
inline constexpr std::size_t weapon_count = 440;
inline constexpr std::size_t item_row_size = 40;
inline constexpr std::size_t weapon_row_size = 32;
inline constexpr std::size_t part_row_size = 20;
inline constexpr std::size_t character_row_size = 124;
inline constexpr std::size_t character_extra_row_size = 120;

// The first `min_size` bytes of member `member`; "Invalid battle table in
// glbdata" when its offset words lie outside the image, it ends before it
// starts or past the image, or it is shorter than `min_size`.
std::span<const std::uint8_t> battle_table(std::span<const std::uint8_t> image, std::uint32_t member,
                                           std::uint64_t min_size);

// Bytes +2..+15 of a part-table row.
struct PartRecord {
    std::int16_t hp = 0;
    std::int8_t en = 0;
    std::int16_t melee_attack = 0;
    std::int16_t ranged_attack = 0;
    std::int16_t defence = 0;
    std::int16_t speed_bonus = 0;
    std::int16_t builtin_item = -1;  // -1 = none
};

// Bytes +8..+15 of a weapon-table row.
struct WeaponRecord {
    std::int16_t melee_bonus = 0;
    std::int16_t defence_bonus = 0;
    std::int16_t speed_bonus = 0;
    std::uint8_t slot_kind = 0;
    std::uint8_t weapon_class = 0;
};

// The item tables in the form the character rules use.
struct ItemLookup {
    std::array<std::uint16_t, item_count> item_index{};  // weapon or part row of each item
    std::array<PartRecord, part_count> parts{};
    std::array<WeaponRecord, weapon_count> weapons{};
};

// A character-table row with its slot kinds, built-in items and derived
// values (+21 EN, +22 HP, +24 melee, +26 ranged, +28 defence, +30 speed bonus)
// rewritten.
using CharacterRow = std::array<std::uint8_t, character_row_size>;

struct CharacterStats {
    std::array<std::uint16_t, 6> parts{};  // +82, +84, +86, +88, +90, +92
    std::array<std::uint16_t, 6> items{};  // equipment slots 0 to 5
    std::int32_t base_hp = 0;
    std::int32_t melee_attack = 0;
    std::int32_t ranged_attack = 0;
    std::int32_t defence = 0;
    std::int32_t speed_bonus = 0;
    std::int32_t tp = 0;
    std::int32_t en = 0;
    std::int32_t hp_growth = 0;  // the main part's HP

    bool operator==(const CharacterStats&) const = default;
};

// Item ids of 983 or more and part or weapon rows outside their tables raise
// the standard out-of-range error; malformed tables "Invalid battle table in
// glbdata".
CharacterRow character_row(std::span<const std::uint8_t> image, ItemLookup& lookup, std::uint32_t character);
CharacterStats stats_from_row(std::span<const std::uint8_t> image, const CharacterRow& row,
                              const ItemLookup& lookup, std::uint32_t character);
CharacterStats character_stats(std::span<const std::uint8_t> image, std::uint32_t character);

// Maximum HP at a level, in single precision as the game computes it.
std::int32_t max_hp_of(const CharacterStats& stats, std::int32_t level);

// The game-data character that fills the third party slot, by the guest id
// and the story stage, and that member's words of the progress block.
std::uint32_t guest_character(const ProgressBlock& progress);
const MemberTriple& guest_triple(const ProgressBlock& progress);
MemberTriple& guest_triple(ProgressBlock& progress);
std::uint16_t guest_hp_value(const ProgressBlock& progress);
// The third member of a battle by its character.
std::string guest_name(const field::BattleSetup& setup);
