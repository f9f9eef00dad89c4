/*
 * Builds a character's battle row from the glbdata image, an archive whose header and offset table
 * battle_table checks before handing out a member's bytes. character_row validates the header,
 * fills the ItemLookup from members 2, 4 and 5, and copies the character's row from member 1. It
 * then gives every equipped slot a kind from its weapon record, places the built-in items of three
 * parts into slots, and sums parts, levels and weapons into the row's stat fields. stats_from_row,
 * which needs the lookup that character_row filled, reads those fields and a TP value from member
 * 0 into CharacterStats, and character_stats runs the two in order. The rest maps a progress
 * block's guest to a character number, its progress words and a name, and derives maximum HP with
 * saturation.
 */
#include "battle/game_data.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "field/battle_setup.hpp"
#include "platform/bytes.hpp"
#include "platform/errors.hpp"
#include "world/session_records.hpp"

namespace {

constexpr std::uint16_t empty_slot = 0xFFFF;
constexpr std::size_t slot_count = 6;

// Every malformed table, header or unknown slot kind ends here.
[[noreturn]] void invalid_table() {
    throw std::runtime_error("Invalid battle table in glbdata");
}

// A little-endian 16-bit value reinterpreted as signed, so 0xFFFF reads as -1.
std::int16_t load_i16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(platform::load_u16le(p));
}

// Row fields of the derived character row.
struct Row {
    // Writes go through to the caller's row; slot s keeps its kind at byte 34 + 4s and its item at
    // 36 + 4s, and the part words sit at 82 to 100.
    CharacterRow& bytes;

    std::uint16_t u16(std::size_t at) const { return platform::load_u16le(bytes.data() + at); }
    std::int16_t i16(std::size_t at) const { return load_i16(bytes.data() + at); }
    // Only the low 16 bits are stored, low byte first.
    void set_u16(std::size_t at, std::uint32_t value) const {
        bytes[at] = static_cast<std::uint8_t>(value);
        bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    // The derived values live in 16-bit fields: every sum wraps there.
    void add_i16(std::size_t at, std::int32_t value) const {
        // Example: 32767 + 1 stores 0x8000, which reads back as -32768.
        set_u16(at, static_cast<std::uint32_t>(i16(at) + value));
    }

    std::uint16_t kind(std::size_t slot) const { return u16(34 + 4 * slot); }
    std::uint16_t item(std::size_t slot) const { return u16(36 + 4 * slot); }
    void fill(std::size_t slot, std::uint16_t kind, std::uint16_t item) const {
        set_u16(34 + 4 * slot, kind);
        set_u16(36 + 4 * slot, item);
    }
};

// Items index one shared table whose entry then indexes the part or the weapon table; an item at
// or past item_count throws.
std::uint16_t table_index(const ItemLookup& lookup, std::uint32_t item) {
    if (item >= item_count) platform::throw_array_subscript();
    return lookup.item_index[item];
}

const PartRecord& part_of(const ItemLookup& lookup, std::uint32_t item) {
    const std::uint16_t index = table_index(lookup, item);
    // The shared index is bounded separately by each table it is used for.
    if (index >= part_count) platform::throw_array_subscript();
    return lookup.parts[index];
}

const WeaponRecord& weapon_of(const ItemLookup& lookup, std::uint32_t item) {
    const std::uint16_t index = table_index(lookup, item);
    if (index >= weapon_count) platform::throw_array_subscript();
    return lookup.weapons[index];
}

void fill_lookup(std::span<const std::uint8_t> image, ItemLookup& lookup) {
    const auto items = battle_table(image, 2, item_count * item_row_size);
    const auto weapons = battle_table(image, 4, weapon_count * weapon_row_size);
    const auto parts = battle_table(image, 5, part_count * part_row_size);
    for (std::size_t i = 0; i < item_count; ++i) {
        // Each item row keeps its table index at byte 32.
        lookup.item_index[i] = platform::load_u16le(items.data() + i * item_row_size + 32);
    }
    for (std::size_t i = 0; i < part_count; ++i) {
        const std::uint8_t* r = parts.data() + i * part_row_size;
        // Part rows are read from bytes 2 to 15, with the byte at 4 signed.
        lookup.parts[i] = PartRecord{load_i16(r + 2),  static_cast<std::int8_t>(r[4]),
                                     load_i16(r + 6),  load_i16(r + 8),
                                     load_i16(r + 10), load_i16(r + 12),
                                     load_i16(r + 14)};
    }
    for (std::size_t i = 0; i < weapon_count; ++i) {
        const std::uint8_t* r = weapons.data() + i * weapon_row_size;
        // Weapon rows are read from bytes 8 to 15.
        lookup.weapons[i] = WeaponRecord{load_i16(r + 8), load_i16(r + 10), load_i16(r + 12), r[14], r[15]};
    }
}

// Kind 3 or 4 for a slot whose weapon fits either: 3 once any equipped slot
// already holds kind 4. Slots before this one carry their new kinds, the rest
// still their disc kinds.
std::uint16_t paired_kind(const Row& row) {
    // Every slot is scanned, not only earlier ones: with such weapons in slots 0 and 1 and no kind
    // 4 on the disc, slot 0 gets 4 and slot 1 then gets 3.
    for (std::size_t j = 0; j < slot_count; ++j) {
        if (row.item(j) != empty_slot && row.kind(j) == 4) return 3;
    }
    return 4;
}

std::uint16_t slot_kind(const Row& row, const ItemLookup& lookup, std::uint16_t item) {
    const WeaponRecord& weapon = weapon_of(lookup, item);
    // Kinds 0, 1, 2 and 4 pass through, 3 is paired, and 5 depends on the weapon's class; any
    // other kind is an invalid table.
    switch (weapon.slot_kind) {
        case 0:
        case 1:
        case 2:
        case 4:
            return weapon.slot_kind;
        case 3:
            return paired_kind(row);
        case 5: {
            const std::uint8_t c = weapon.weapon_class;
            // Classes below 5 and class 35 give kind 0, any other class kind 5.
            const std::uint16_t plain = (c < 5 || c == 35) ? 0 : 5;
            if (c < 31 || c > 34) return plain;
            const std::int32_t second = part_of(lookup, row.u16(90)).builtin_item;
            const std::int32_t first = part_of(lookup, row.u16(88)).builtin_item;
            // For classes 31 to 34 the built-in items of the parts at words 88 and 90 decide:
            // matching only word 88's gives 3, only word 90's gives 4, both gives the paired kind,
            // and neither gives the plain kind.
            if (item != second) return item == first ? 3 : plain;
            if (item != first) return 4;
            return paired_kind(row);
        }
        default:
            invalid_table();
    }
}

// A part's built-in item goes to the first empty slot unless a slot of the
// same kind comes first.
void place_builtin(const Row& row, std::uint16_t kind, std::int16_t item) {
    for (std::size_t i = 0; i < slot_count; ++i) {
        // A slot already of this kind stops the search first: kinds {0, 3, empty} with kind 3
        // place nothing, while kinds {0, empty, 3} fill slot 1. With neither a match nor an empty
        // slot, nothing is placed.
        if (row.kind(i) == kind) return;
        if (row.kind(i) == empty_slot) {
            row.fill(i, kind, static_cast<std::uint16_t>(item));
            return;
        }
    }
}

// Item 608 replaces the first of the items 609 to 617 or fills the first empty
// slot, unless a plain kind-0 item below 609 is met first.
void place_item_608(const Row& row) {
    for (std::size_t i = 0; i < slot_count; ++i) {
        const std::uint16_t item = row.item(i);
        // Kind is checked first, so an empty slot (kind 0xFFFF) never triggers the early return;
        // for example, a slot of kind 2 holding 610 becomes kind 0 with 608.
        if (row.kind(i) == 0 && item < 609) return;
        if (row.kind(i) == empty_slot || (item >= 609 && item <= 617)) {
            row.fill(i, 0, 608);
            return;
        }
    }
}

void place_builtins(const Row& row, const ItemLookup& lookup) {
    // Built-in item -1 means none. The part at word 88 places first, so it takes the earliest
    // empty slot before the parts at words 90 and 82.
    const std::int16_t b = part_of(lookup, row.u16(88)).builtin_item;
    if (b == 608) {
        place_item_608(row);
    } else if (b != -1) {
        place_builtin(row, 3, b);
    }
    const std::int16_t c = part_of(lookup, row.u16(90)).builtin_item;
    if (c != -1) place_builtin(row, 4, c);
    const std::int16_t d = part_of(lookup, row.u16(82)).builtin_item;
    if (d == -1) return;
    // The main part's item takes the first empty slot as kind 5, even when a kind-5 slot already
    // exists.
    for (std::size_t i = 0; i < slot_count; ++i) {
        if (row.kind(i) == empty_slot) {
            row.fill(i, 5, static_cast<std::uint16_t>(d));
            return;
        }
    }
}

// EN is the single byte 21; the other stats are 16-bit fields from byte 22 to 31.
constexpr std::size_t en_at = 21;
constexpr std::size_t hp_at = 22;
constexpr std::size_t melee_at = 24;
constexpr std::size_t ranged_at = 26;
constexpr std::size_t defence_at = 28;
constexpr std::size_t speed_at = 30;

void derive_stats(const Row& row, const ItemLookup& lookup) {
    // The sums start from zero, whatever the copied row held in bytes 21 to 31.
    for (std::size_t at = en_at; at < 32; ++at) row.bytes[at] = 0;
    constexpr std::array<std::size_t, 10> part_words{82, 84, 86, 88, 90, 92, 94, 96, 98, 100};
    // Parts at words 82, 88, 90 and 92 are looked up even when 0xFFFF, so their bounds checks
    // apply; the rest are skipped when empty.
    constexpr std::array<bool, 10> required{true, false, false, true, true, true, false, false, false, false};
    for (std::size_t i = 0; i < part_words.size(); ++i) {
        const std::uint16_t id = row.u16(part_words[i]);
        if (!required[i] && id == empty_slot) continue;
        const PartRecord& part = part_of(lookup, id);
        // The EN byte wraps modulo 256.
        row.bytes[en_at] = static_cast<std::uint8_t>(row.bytes[en_at] + part.en);
        row.add_i16(hp_at, part.hp);
        row.add_i16(melee_at, part.melee_attack);
        row.add_i16(ranged_at, part.ranged_attack);
        row.add_i16(defence_at, part.defence);
        row.add_i16(speed_at, part.speed_bonus);
    }
    const PartRecord& main = part_of(lookup, row.u16(82));
    // Levels sit at bytes 18 to 20 and scale bonuses taken from the main part at word 82, with
    // division truncating.
    const std::int32_t hp_level = row.bytes[18];
    const std::int32_t attack_level = row.bytes[19];
    const std::int32_t speed_level = row.bytes[20];
    // Example: main part HP 45 at HP level 3 adds (4 + 10) * 3 = 42; speed bonus 30 at speed level
    // 5 adds (240 / 100 + 2) * 5 = 20.
    row.add_i16(hp_at, (main.hp / 10 + 10) * hp_level);
    row.add_i16(melee_at, attack_level * (main.melee_attack / 20 + 3));
    row.add_i16(ranged_at, attack_level * (main.ranged_attack / 20 + 3));
    row.add_i16(speed_at, (main.speed_bonus * 8 / 100 + 2) * speed_level);
    // Every non-empty slot counts, built-ins included, so this must follow place_builtins.
    for (std::size_t i = 0; i < slot_count; ++i) {
        if (row.kind(i) == empty_slot) continue;
        const WeaponRecord& weapon = weapon_of(lookup, row.item(i));
        row.add_i16(melee_at, weapon.melee_bonus);
        row.add_i16(defence_at, weapon.defence_bonus);
        row.add_i16(speed_at, weapon.speed_bonus);
    }
}

// The progress words of the member in the third party slot.
template <typename Block>
auto& triple_of_guest(Block& progress) {
    // Character 3 and any unlisted number fall to guest_c.
    switch (guest_character(progress)) {
        case 8:
            return progress.guest_a;
        case 1:
            return progress.guest_b;
        case 4:
            return progress.guest_d;
        case 7:
            return progress.guest_e;
        case 6:
            return progress.guest_f;
        default:
            return progress.guest_c;
    }
}

}  // namespace

std::span<const std::uint8_t> battle_table(std::span<const std::uint8_t> image, std::uint32_t member,
                                           std::uint64_t min_size) {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    // Member m's start is the word at 12 + 4m and its end the next word, so member 2 spans the
    // words at 20 and 24.
    const std::uint64_t at = 12 + 4 * std::uint64_t{member};
    // The member must lie within the image, start no later than it ends, and hold at least
    // min_size bytes.
    if (!platform::try_read_u32le(image, at, start) || !platform::try_read_u32le(image, at + 4, end) ||
        start > end || end > image.size() || end - start < min_size) {
        invalid_table();
    }
    // Only the first min_size bytes of the member are returned.
    return image.subspan(start, static_cast<std::size_t>(min_size));
}

CharacterRow character_row(std::span<const std::uint8_t> image, ItemLookup& lookup, std::uint32_t character) {
    std::uint32_t total = 0;
    std::uint32_t count = 0;
    // The header must begin with MRG and a zero byte, state the image's exact size at byte 4, and
    // give glbdata_members as the member count at byte 8.
    if (image.size() < 4 || std::memcmp(image.data(), "MRG\0", 4) != 0 ||
        !platform::try_read_u32le(image, 4, total) || total != image.size() ||
        !platform::try_read_u32le(image, 8, count) || count != glbdata_members) {
        invalid_table();
    }
    // The lookup is refilled on every call, and stats_from_row depends on it.
    fill_lookup(image, lookup);
    // Character c's row ends c + 1 rows into member 1, so character 2 occupies the third row.
    const std::uint64_t row_end = character_row_size * (std::uint64_t{character} + 1);
    const auto table = battle_table(image, 1, row_end);
    CharacterRow bytes{};
    std::memcpy(bytes.data(), table.data() + row_end - character_row_size, character_row_size);
    const Row row{bytes};
    // Slots are re-kinded in order; an empty item keeps the empty kind.
    for (std::size_t i = 0; i < slot_count; ++i) {
        const std::uint16_t item = row.item(i);
        row.set_u16(34 + 4 * i, item == empty_slot ? empty_slot : slot_kind(row, lookup, item));
    }
    place_builtins(row, lookup);
    derive_stats(row, lookup);
    return bytes;
}

CharacterStats stats_from_row(std::span<const std::uint8_t> image, const CharacterRow& row,
                              const ItemLookup& lookup, std::uint32_t character) {
    const std::uint64_t row_end = character_extra_row_size * (std::uint64_t{character} + 1);
    const auto extra = battle_table(image, 0, row_end);
    // Row writes through a non-const reference, hence the copy.
    CharacterRow copy = row;
    const Row r{copy};
    CharacterStats stats;
    for (std::size_t i = 0; i < slot_count; ++i) {
        // Six part words from 82 on, and the six slot items.
        stats.parts[i] = r.u16(82 + 2 * i);
        stats.items[i] = r.item(i);
    }
    stats.base_hp = r.i16(hp_at);
    stats.melee_attack = r.i16(melee_at);
    stats.ranged_attack = r.i16(ranged_at);
    stats.defence = r.i16(defence_at);
    stats.speed_bonus = r.i16(speed_at);
    // TP is the 16-bit word at byte 20 of the character's row in member 0.
    stats.tp = platform::load_u16le(extra.data() + row_end - character_extra_row_size + 20);
    stats.en = row[en_at];
    // HP growth is the HP of the main part, the one at word 82.
    stats.hp_growth = part_of(lookup, r.u16(82)).hp;
    return stats;
}

CharacterStats character_stats(std::span<const std::uint8_t> image, std::uint32_t character) {
    ItemLookup lookup;
    const CharacterRow row = character_row(image, lookup, character);
    return stats_from_row(image, row, lookup, character);
}

std::int32_t max_hp_of(const CharacterStats& stats, std::int32_t level) {
    // Example: growth 50 at level 4 gives 50 * 10 / 100 * 4 + 40 = 60, so a base of 300 yields
    // 360.
    const float growth = static_cast<float>(stats.hp_growth) * 10.0f / 100.0f * static_cast<float>(level) +
                         static_cast<float>(std::int64_t{level} * 10);
    // Base and growth come from the disc's tables and the level from a save, so either can be far out of
    // range: the sum is taken in 64 bits and held inside the 32-bit range instead of overflowing.
    constexpr float limit = 2147483648.0f;
    // Growth past either bound is held at ±2^31 before the 64-bit sum, which is then clamped to
    // the 32-bit range.
    const std::int64_t grown = growth >= limit    ? std::int64_t{1} << 31
                               : growth <= -limit ? -(std::int64_t{1} << 31)
                                                  : static_cast<std::int64_t>(growth);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{stats.base_hp} + grown,
                                                              std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t guest_character(const ProgressBlock& progress) {
    switch (progress.guest_id) {
        case 0:
            // Guest id 0 maps to character 8 before stage 30 and to 1 from then on; ids not listed
            // map to 3.
            return progress.stage < 30 ? 8 : 1;
        case 2:
            return 4;
        case 3:
            return 7;
        case 4:
            return 6;
        case 5:
            return 8;
        default:
            return 3;
    }
}

// Both overloads share triple_of_guest, so the mapping from guest to progress words lives in one
// place.
MemberTriple& guest_triple(ProgressBlock& progress) {
    return triple_of_guest(progress);
}

const MemberTriple& guest_triple(const ProgressBlock& progress) {
    return triple_of_guest(progress);
}

std::uint16_t guest_hp_value(const ProgressBlock& progress) {
    return guest_triple(progress).hp;
}

std::string guest_name(const field::BattleSetup& setup) {
    // The guest id is compared against character numbers; 8 and any id not listed give the default
    // name.
    switch (setup.guest.id) {
        case 3:
            return "Lissel";
        case 4:
            return "Harrowick";
        case 6:
            return "Suvei";
        case 7:
            return "Malvek";
        case 1:
            return "Iluin";
        default:
            return "Jorvo";
    }
}
