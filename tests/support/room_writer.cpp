/*
 * Serialises the room data that tests feed the loader: MAP and world map records, HIT and NPC
 * members, the tables of archive entry 2, item box record files and a glbdata container. Each
 * record goes through a ByteWriter in field order, and patch_u32 fills size and count words once
 * the length is known. MapRecord's optional fields replace computed header values so a test can
 * build a broken header. Entry2Writer instead edits a fixed 582,000-byte image in place; its
 * setters chain and go through vector::at.
 */
#include "support/room_writer.hpp"

#include <algorithm>
#include <bit>

#include "support/picture_writer.hpp"

namespace test_support {

namespace {

constexpr std::size_t entry2_size = 582'000;

// The fixed fields take 24 bytes, and the rest up to `size` is zero. MAP records pass 32 and NPC
// members pass 28.
void marker_bytes(ByteWriter& w, const MarkerRecord& m, std::size_t size) {
    const std::size_t start = w.size();
    w.u16(m.id).u8(m.flags).u8(0).f32(m.x).f32(m.y).f32(m.z).u32(0).f32(m.yaw);
    w.zeros(size - (w.size() - start));
}

}  // namespace

Bytes MapRecord::bytes() const {
    ByteWriter w;
    // The size word at 12 is written as zero here and patched at the end, once the record's length
    // is known.
    w.u32(magic.value_or(0x0050'414D)).zeros(8).u32(0).u8(kind).u8(mode).zeros(2);
    for (float c : position) w.f32(c);
    w.f32(fov).f32(near).f32(far);
    for (float c : limit0) w.f32(c);
    for (float c : limit1) w.f32(c);
    w.zeros(40).f32(zoom_distance).f32(zoom_percentage).zeros(28);
    // The counts default to the vector sizes truncated to a byte. The overrides let a test claim
    // more or fewer entries than are written.
    w.u8(marker_count.value_or(static_cast<std::uint8_t>(markers.size())))
        .u8(exit_count.value_or(static_cast<std::uint8_t>(exits.size())))
        .zeros(6);
    // The entry code is entry - 17354, so the default 17501 gives 147. An entry below 17354 wraps
    // modulo 65536.
    w.u32(word_160.value_or(0x0001'0001))
        .u16(entry_code.value_or(static_cast<std::uint16_t>(entry - 17354)))
        .zeros(6);
    for (const MarkerRecord& m : markers) marker_bytes(w, m, 32);
    for (const ExitRecord& e : exits) w.u16(e.marker).u16(0).u16(e.destination).u16(e.arrival).zeros(28);
    // With no override, the size word is the whole record length. The header takes 172 bytes, so
    // one marker and no exits give 204.
    w.patch_u32(12, size_field.value_or(static_cast<std::uint32_t>(w.size())));
    return w.take();
}

MapRecord WorldMapRecord::world_camera() {
    MapRecord r;
    r.kind = 0;
    r.mode = 0;
    return r;
}

Bytes WorldMapRecord::bytes() const {
    // The camera's own markers and exits are cleared so header.bytes() holds only the 172-byte
    // header.
    MapRecord header = camera;
    header.markers.clear();
    header.exits.clear();
    Bytes head = header.bytes();
    // This keeps bytes 0 to 167, including the entry code at 164. The section table starts at 168.
    head.resize(168);
    ByteWriter w;
    w.bytes(head);
    // The 112 two-byte sections fill bytes 168 to 391, so with the default array the padding to
    // 392 adds nothing.
    for (const std::int16_t v : sections) w.u16(static_cast<std::uint16_t>(v));
    w.zeros(392 - w.size());
    for (const MarkerRecord& m : markers) marker_bytes(w, m, 32);
    for (const ExitRecord& e : exits) w.u16(e.marker).u16(0).u16(e.destination).u16(e.arrival).zeros(28);
    // N goes in byte 152 and X in byte 153, so 3 markers and 2 exits give 0x0203. Columns take the
    // low half of word 160 and rows the high half; the defaults 14 and 8 give 0x0008000E.
    w.patch_u32(12, static_cast<std::uint32_t>(w.size()))
        .patch_u32(152, static_cast<std::uint32_t>(markers.size() | exits.size() << 8))
        .patch_u32(160, columns | std::uint32_t{rows} << 16);
    Bytes out = w.take();
    return out;
}

Bytes HitMember::bytes() const {
    ByteWriter w;
    w.text("HIT").u8(0).zeros(60);
    // Both values are written as u32 patches, so bytes 22, 23, 62 and 63 stay zero, and the
    // records start at 64.
    w.patch_u32(20, wall_switch).patch_u32(60, static_cast<std::uint16_t>(records.size()));
    for (const HitRecord& r : records) {
        // Each HIT record is 4 bytes of kind, byte1 and id, 8 zeros, 24 bytes of corners, 4 zeros
        // and 16 bytes of plane, 56 in all.
        w.u8(r.kind).u8(r.byte1).u16(r.id).zeros(8);
        for (float c : r.corners) w.f32(c);
        w.zeros(4);
        for (float c : r.plane) w.f32(c);
    }
    return w.take();
}

Bytes NpcRecord::bytes() const {
    ByteWriter w;
    w.u16(record_class)
        .u16(id)
        .u16(static_cast<std::uint16_t>(presence))
        .u16(code)
        .zeros(4)
        .f32(radius)
        .zeros(4);
    w.f32(interaction_radius);
    for (float c : position) w.f32(c);
    w.zeros(4).f32(yaw).zeros(4);
    for (float c : offset) w.f32(c);
    // The fixed fields end at 64. The resize below pads to 172 or cuts an `extra` longer than 108
    // bytes.
    w.zeros(2).u16(motion).bytes(extra);
    Bytes out = w.take();
    out.resize(172, 0);
    return out;
}

Bytes NpcMember::bytes() const {
    ByteWriter w;
    // The header is 4 bytes of tag, 44 zeros, then the two counts at 48 and 50, so the records
    // start at 52.
    w.text("NPC")
        .u8(0)
        .zeros(44)
        .u16(static_cast<std::uint16_t>(records.size()))
        .u16(static_cast<std::uint16_t>(markers.size()));
    for (const NpcRecord& r : records) w.bytes(r.bytes());
    for (const MarkerRecord& m : markers) marker_bytes(w, m, 28);
    return w.take();
}

// Both 0xFFFF-terminated lists start out empty, holding only their end mark.
Entry2Writer::Entry2Writer() : bytes_(entry2_size, 0) {
    u16(460152, 0xFFFF);
    u16(458648, 0xFFFF);
}

Entry2Writer& Entry2Writer::battle_row(std::uint32_t kind, std::uint16_t wipe_switch, std::uint16_t music) {
    // Each battle kind owns a 4-byte row, so kind 2 lands at 521192.
    const std::uint64_t at = 521184 + 4 * std::uint64_t{kind};
    return u16(at, wipe_switch).u16(at + 2, music);
}

Entry2Writer& Entry2Writer::u8(std::uint64_t at, std::uint8_t v) {
    // vector::at throws std::out_of_range past the 582,000-byte image, so a bad offset fails
    // instead of growing the image.
    bytes_.at(at) = v;
    return *this;
}

Entry2Writer& Entry2Writer::u16(std::uint64_t at, std::uint16_t v) {
    // Stores low byte first through u8, so each byte is range-checked.
    return u8(at, static_cast<std::uint8_t>(v)).u8(at + 1, static_cast<std::uint8_t>(v >> 8));
}

Entry2Writer& Entry2Writer::u32(std::uint64_t at, std::uint32_t v) {
    return u16(at, static_cast<std::uint16_t>(v)).u16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

Entry2Writer& Entry2Writer::f32(std::uint64_t at, float v) {
    // The float's bit pattern is stored as a little-endian u32.
    return u32(at, std::bit_cast<std::uint32_t>(v));
}

Entry2Writer& Entry2Writer::encounters(const std::vector<std::pair<std::uint16_t, std::int16_t>>& list) {
    // Records overwrite from the list's start and a new end mark follows the last one; two records
    // put it at 460160. Bytes past that mark are left as they were.
    std::uint64_t at = 460152;
    for (const auto& [code, variant] : list) {
        u16(at, code).u16(at + 2, static_cast<std::uint16_t>(variant));
        at += 4;
    }
    return u16(at, 0xFFFF);
}

Entry2Writer& Entry2Writer::model_entry(std::uint32_t index, std::uint16_t entry) {
    return u16(572088 + 2 * std::uint64_t{index}, entry);
}

Entry2Writer& Entry2Writer::model_set(std::uint32_t row, std::uint32_t slot, std::uint32_t index) {
    // Rows are 24 bytes of six u32 slots, so row 1, slot 2 is at 573432.
    return u32(573400 + 24 * std::uint64_t{row} + 4 * std::uint64_t{slot}, index);
}

Entry2Writer& Entry2Writer::model_kind(std::uint32_t kind, std::uint32_t row) {
    return u32(576556 + 4 * std::uint64_t{kind}, row);
}

Entry2Writer& Entry2Writer::item_box_models(
    const std::vector<std::pair<std::uint16_t, std::uint16_t>>& list) {
    // Works like `encounters`: 4-byte records from 458648, then a 0xFFFF end mark.
    std::uint64_t at = 458648;
    for (const auto& [id, index] : list) {
        u16(at, id).u16(at + 2, index);
        at += 4;
    }
    return u16(at, 0xFFFF);
}

Entry2Writer& Entry2Writer::item_box_model_entry(std::uint32_t index, std::uint16_t entry) {
    return u16(546144 + 2 * std::uint64_t{index}, entry);
}

Bytes item_box_record_file(const std::vector<ItemBoxRecord>& records, std::uint32_t version,
                           const Bytes& trailing) {
    ByteWriter w;
    // The header is 32 bytes: version at 8, the first-record offset 32 at 24, and zeros elsewhere.
    // Each record follows as 12 bytes.
    w.zeros(8).u32(version).zeros(12).u32(32).zeros(4);
    for (const ItemBoxRecord& r : records) {
        w.u16(r.id).u8(r.kind).u8(r.layout).u16(r.item).u16(r.count).u16(r.flag).u16(r.extra);
    }
    w.bytes(trailing);
    return w.take();
}

Bytes glbdata_with_items(const std::vector<std::pair<std::uint16_t, std::string>>& names) {
    // Each item id must be below 983 for its name to land in the table. Names longer than 30 bytes
    // are cut, and the rest of each row stays zero.
    Bytes table(983 * 40, 0);
    for (const auto& [item, text] : names) {
        std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 30), table.begin() + 40 * item);
    }
    MrgContainer c;
    // The two 4-byte zero members put the table at member index 2.
    c.members = {Bytes(4, 0), Bytes(4, 0), table};
    return c.bytes();
}

}  // namespace test_support
