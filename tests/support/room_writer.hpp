#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_writer.hpp"

namespace test_support {

// One arrival marker: u16 id at 0; f32 x, y, z at 4, 8, 12; f32 yaw at 20; the
// other bytes zero. The same 32-byte record serves MAP records; an NPC
// member's markers are its first 28 bytes.
struct MarkerRecord {
    std::uint16_t id = 0;
    float x = 0, y = 0, z = 0;
    float yaw = 0;
    std::uint8_t flags = 0;  // byte 2
};

// One exit: u16 marker at 0, u16 destination code (the destination's MAP entry
// - 17355) at 4, u16 arrival marker at 6, 36 bytes.
struct ExitRecord {
    std::uint16_t marker = 0;
    std::uint16_t destination = 0;
    std::uint16_t arrival = 0;
};

// A MAP record: "MAP" and a zero byte at 0; u32 size at 12; camera kind and
// mode bytes at 16 and 17; f32 camera position at 20, 24, 28, field of view at
// 32, near and far at 36 and 40; the two limit quaternions at 44..56 and
// 60..72; zoom distance and percentage at 116 and 120; the marker count N and
// exit count X bytes at 152 and 153; u32 0x00010001 at 160; u16 entry code
// (entry - 17354) at 164; markers of 32 bytes from 172, then exits of 36
// bytes.
struct MapRecord {
    std::uint32_t entry = 17501;
    std::uint8_t kind = 1;
    std::uint8_t mode = 1;
    std::array<float, 3> position{0, 50, -100};
    float fov = 60;
    float near = 10;
    float far = 5000;
    std::array<float, 4> limit0{0, 0, 0, 1};
    std::array<float, 4> limit1{0, 0.5f, 0, 0.5f};
    float zoom_distance = -1;
    float zoom_percentage = -1;
    std::vector<MarkerRecord> markers;
    std::vector<ExitRecord> exits;
    // Broken headers.
    std::optional<std::uint32_t> magic;
    std::optional<std::uint32_t> size_field;
    std::optional<std::uint32_t> word_160;
    std::optional<std::uint16_t> entry_code;
    std::optional<std::uint8_t> marker_count;
    std::optional<std::uint8_t> exit_count;

    Bytes bytes() const;
};

// The world map's MAP record (entry 17355): the camera block and header of
// `camera` (whose own markers and exits are left out), the marker count N and
// exit count X bytes at 152 and 153, u16 columns and rows at 160 and 162, the
// i16 section table (entry - 17355 per section, row * 14 + column) from 168,
// markers of 32 bytes from 392, then exits of 36 bytes; u32 size at 12.
struct WorldMapRecord {
    MapRecord camera = world_camera();
    std::vector<MarkerRecord> markers;
    std::vector<ExitRecord> exits;
    std::array<std::int16_t, 112> sections{};
    std::uint16_t columns = 14;
    std::uint16_t rows = 8;

    // A free camera (kind 0, mode 0), which only the world map may have.
    static MapRecord world_camera();
    Bytes bytes() const;
};

// One HIT record (56 bytes): kind byte at 0, byte 1 (zero in walls), u16 id at
// 2, corners x, z at 12..32 (three pairs), plane a, b, c, d at 40..52.
struct HitRecord {
    std::uint8_t kind = 1;
    std::uint8_t byte1 = 0;
    std::uint16_t id = 0;
    std::array<float, 6> corners{0, 0, 10, 0, 0, 10};
    std::array<float, 4> plane{0, 1, 0, 0};
};

// A HIT member: "HIT" and a zero byte, u16 wall switch at 20, u16 record count
// at 60, records from 64.
struct HitMember {
    std::uint16_t wall_switch = 0;
    std::vector<HitRecord> records;

    Bytes bytes() const;
};

// One NPC record (172 bytes): u16 class at 0, u16 id at 2, i16 presence at 4,
// u16 code at 6, f32 blocking radius at 12, f32 interaction radius at 20, f32
// position at 24, 28, 32, f32 yaw at 40, f32 talk point offset at 48, 52, 56,
// u16 motion at 62; `extra` bytes written from 64 on.
struct NpcRecord {
    std::uint16_t record_class = 0;
    std::uint16_t id = 0;
    std::int16_t presence = 0;
    std::uint16_t code = 0;
    float radius = 0;
    float interaction_radius = 0;
    std::array<float, 3> position{};
    float yaw = 0;
    std::array<float, 3> offset{};
    std::uint16_t motion = 0;
    Bytes extra;

    Bytes bytes() const;
};

// An NPC member: "NPC" and a zero byte, u16 record count at 48, u16 marker
// count at 50, records of 172 bytes from 52, then markers of 28 bytes.
struct NpcMember {
    std::vector<NpcRecord> records;
    std::vector<MarkerRecord> markers;

    Bytes bytes() const;
};

// Archive entry 2: the field data tables at fixed offsets, zeros but for what
// a test sets. Its lists that end in a 0xFFFF record (the encounter list, the
// item box model table) start out empty, that is with the end record.
class Entry2Writer {
  public:
    Entry2Writer();

    Entry2Writer& u8(std::uint64_t at, std::uint8_t v);
    Entry2Writer& u16(std::uint64_t at, std::uint16_t v);
    Entry2Writer& u32(std::uint64_t at, std::uint32_t v);
    Entry2Writer& f32(std::uint64_t at, float v);

    // The encounter list at 460152: {u16 code; i16 variant} records.
    Entry2Writer& encounters(const std::vector<std::pair<std::uint16_t, std::int16_t>>& list);
    // Model entry table (572088): index -> archive entry.
    Entry2Writer& model_entry(std::uint32_t index, std::uint16_t entry);
    // Model set table (573400): row, slot -> model entry index.
    Entry2Writer& model_set(std::uint32_t row, std::uint32_t slot, std::uint32_t index);
    // Model kind table (576556): kind -> model set row.
    Entry2Writer& model_kind(std::uint32_t kind, std::uint32_t row);
    // Item box model table (458648): {u16 object id; u16 model index}.
    Entry2Writer& item_box_models(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& list);
    // Item box model containers (546144): model index -> archive entry.
    Entry2Writer& item_box_model_entry(std::uint32_t index, std::uint16_t entry);
    // Battle table (521184): per battle kind a u16 screen-wipe switch and a
    // u16 music track.
    Entry2Writer& battle_row(std::uint32_t kind, std::uint16_t wipe_switch, std::uint16_t music);

    const Bytes& bytes() const { return bytes_; }

  private:
    Bytes bytes_;
};

// One item box record (12 bytes): u16 object id, u8 kind, u8 layout, u16 item,
// u16 count, u16 event flag, u16 extra value.
struct ItemBoxRecord {
    std::uint16_t id = 0;
    std::uint8_t kind = 0;
    std::uint8_t layout = 0;
    std::uint16_t item = 0;
    std::uint16_t count = 1;
    std::uint16_t flag = 0;
    std::uint16_t extra = 0;
};

// An item box record file: u32 4 at 8, u32 offset 32 of the first record at
// 24, the records from 32; `trailing` bytes after the last.
Bytes item_box_record_file(const std::vector<ItemBoxRecord>& records, std::uint32_t version = 4,
                           const Bytes& trailing = {});

// glbdata (archive entry 14): an MRG container whose member 2 is the item
// table, 983 rows of 40 bytes, the name in the first 30 bytes of each row.
Bytes glbdata_with_items(const std::vector<std::pair<std::uint16_t, std::string>>& names);

}  // namespace test_support
