/*
 * Lays out the glbdata rows as fixed-size binary tables and hands the twelve members to an MRG
 * container. Each table starts zeroed. Every row set in a map is written by that member's lambda
 * through a ByteWriter, cut or zero-padded to the row size, and copied to its index. `weapon` and
 * `part` set an item's row index together with the row it names.
 */
#include "support/glbdata_writer.hpp"

#include <algorithm>

#include "support/picture_writer.hpp"

namespace test_support {

namespace {

// A table of `rows` rows of `size` bytes, each row written by `write` into a
// zeroed row.
template <typename Row, typename Write>
Bytes table(std::size_t rows, std::size_t size, const std::map<std::uint32_t, Row>& set, Write write) {
    // Rows not present in `set` stay all zero.
    Bytes out(rows * size, 0);
    for (const auto& [index, row] : set) {
        ByteWriter w;
        write(w, row);
        Bytes bytes = w.take();
        // Truncates a longer row or pads a shorter one to exactly `size` bytes; a pilot row writes
        // 14 + 1 + 5 + 2 + 10 + 56 = 88 bytes and gets 32 zeros to reach 120.
        bytes.resize(size, 0);
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(index * size));
    }
    return out;
}

template <typename Row>
std::size_t rows_for(const std::map<std::uint32_t, Row>& set) {
    // Map keys are sorted, so the last key is the highest; keys {0, 5} give 6 rows.
    return set.empty() ? 0 : set.rbegin()->first + 1;
}

// A text field of `width` bytes, NUL-padded (no terminator when it fills it).
void text_field(ByteWriter& w, const std::string& text, std::size_t width) {
    Bytes field(width, 0);
    // Longer text is cut at `width`; shorter text leaves NUL bytes after it.
    std::copy_n(text.begin(), std::min(text.size(), width), field.begin());
    w.bytes(field);
}

void i16(ByteWriter& w, std::int16_t v) {
    w.u16(static_cast<std::uint16_t>(v));
}

}  // namespace

GlbdataWriter& GlbdataWriter::weapon(std::uint32_t item, std::uint16_t row, const WeaponRow& weapon_row) {
    // Sets only the item's index; its name, type and price keep what was set before, or zero for
    // an item new to the map.
    items[item].index = row;
    weapons[row] = weapon_row;
    return *this;
}

GlbdataWriter& GlbdataWriter::part(std::uint32_t item, std::uint16_t row, const PartRow& part_row) {
    items[item].index = row;
    parts[row] = part_row;
    return *this;
}

std::vector<Bytes> GlbdataWriter::members() const {
    // Members 3, 7 and 11 are not built below and stay empty unless `other_members` supplies them.
    std::vector<Bytes> out(12);
    out[0] = table(rows_for(pilots), 120, pilots, [](ByteWriter& w, const PilotRow& r) {
        text_field(w, r.name, 14);
        w.u8(r.level).zeros(5).u16(r.tp);
        i16(w, r.melee_skill);
        i16(w, r.ranged_skill);
        i16(w, r.base_speed);
        i16(w, r.technique_power);
        i16(w, r.fifth);
        for (std::uint16_t t : r.techniques) w.u16(t);
    });
    out[1] = table(rows_for(characters), 124, characters, [](ByteWriter& w, const CharacterRowSpec& r) {
        text_field(w, r.frame_name, 18);
        // Name 18, three levels to 21, the stored bytes to 32, two zeros to 34, then six slot and
        // item pairs of 4 bytes each end at 58.
        w.u8(r.hp_level).u8(r.attack_level).u8(r.speed_level).bytes(r.stored_stats).zeros(2);
        for (std::size_t i = 0; i < 6; ++i) w.u16(r.slot_kinds[i]).u16(r.items[i]);
        // Pads from 58 to the main part at +82; the nine further part ids end at 102, and the pad
        // to 116 puts the pilot flags at +116..+119, leaving 4 zero bytes.
        w.zeros(82 - w.size()).u16(r.main_part);
        for (std::uint16_t p : r.optional_parts) w.u16(p);
        for (std::uint16_t p : r.required_parts) w.u16(p);
        for (std::uint16_t p : r.extra_parts) w.u16(p);
        w.zeros(116 - w.size()).u32(r.pilot_flags);
    });
    // The item table always has 983 rows, whatever keys are set.
    out[2] = table(983, 40, items, [](ByteWriter& w, const ItemRow& r) {
        text_field(w, r.name, 31);
        w.u8(r.type).u16(r.index).zeros(2).i32(r.price);
    });
    out[4] = table(440, 32, weapons, [](ByteWriter& w, const WeaponRow& r) {
        w.u8(r.en_cost).u8(0);
        i16(w, r.power);
        w.u8(r.hit).u8(r.critical).zeros(2);
        i16(w, r.melee_bonus);
        i16(w, r.defence_bonus);
        i16(w, r.speed_bonus);
        w.u8(r.slot_kind).u8(r.weapon_class);
    });
    out[5] = table(412, 20, parts, [](ByteWriter& w, const PartRow& r) {
        w.zeros(2);
        i16(w, r.hp);
        w.u8(static_cast<std::uint8_t>(r.en)).u8(0);
        i16(w, r.melee_attack);
        i16(w, r.ranged_attack);
        i16(w, r.defence);
        i16(w, r.speed_bonus);
        i16(w, r.builtin_item);
    });
    out[6] = table(70, 34, techniques, [](ByteWriter& w, const TechniqueRow& r) {
        text_field(w, r.name, 24);
        w.u8(r.tp_cost).u8(0).u8(r.check26).u8(r.check27).zeros(5).u8(r.check33);
    });
    out[8] = table(270, 20, enemies, [](ByteWriter& w, const EnemyRow& r) {
        w.u16(r.enemy_class).u16(r.unit_row).u16(r.stat_row).u16(r.weapon1).u16(r.weapon2).zeros(2);
        w.u16(r.exp).u16(r.credits).bytes(r.strategy);
    });
    out[9] = table(270, 112, enemy_stats, [](ByteWriter& w, const EnemyStatRow& r) {
        w.zeros(16).u16(r.tp);
        i16(w, r.melee_skill);
        i16(w, r.ranged_skill);
        i16(w, r.base_speed);
    });
    out[10] = table(270, 100, enemy_units, [](ByteWriter& w, const EnemyUnitRow& r) {
        text_field(w, r.name, 19);
        w.u8(r.level).i32(r.hp);
        i16(w, r.melee_attack);
        i16(w, r.ranged_attack);
        i16(w, r.defence);
        i16(w, r.speed_bonus);
        w.zeros(4);
        // Each equipment id takes 4 bytes except the last, so the six span 22 bytes from +36 and
        // the copied bytes start at +58.
        for (std::size_t i = 0; i < 6; ++i) w.u16(r.equipment[i]).zeros(i < 5 ? 2 : 0);
        w.bytes(r.copied);
        w.zeros(96 - w.size()).u32(r.ability_flags);
    });
    // `at` throws for an index above 11; a member set here replaces the table built above.
    for (const auto& [index, bytes] : other_members) out.at(index) = bytes;
    return out;
}

Bytes GlbdataWriter::bytes() const {
    return MrgContainer{.members = members()}.bytes();
}

}  // namespace test_support
