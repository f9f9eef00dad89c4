/*
 * Reads a room's MAP record: the header checks, the marker and exit tables after its fixed
 * 172-byte header, the arrival chosen from the markers, and the camera. check_map_header and
 * read_camera share header_accepted. map_exits and select_arrival both go through map_tables,
 * which sizes each table from the one-byte counts at 152 and 153.
 */
#include "field/field_scene/map_record.hpp"

#include "field/field_scene.hpp"

namespace field {

namespace detail {

namespace {

constexpr std::uint32_t map_magic = 0x0050'414D;  // "MAP" and a zero byte
constexpr std::uint64_t min_record = 172;
constexpr std::uint64_t marker_size = 32;
constexpr std::uint64_t exit_size = 36;
constexpr std::uint32_t first_map_entry = 17354;

// The size word at 12 must equal the span exactly, so trailing bytes are rejected as much as
// missing ones.
bool header_accepted(ByteSpan record) {
    return record.size() >= min_record && word(record, 0) == map_magic && word(record, 12) == record.size();
}

// -1 asks the camera for its default distance or share. Any other negative
// distance, or a share outside 0 to 100, makes the zoom's denominator zero or
// negative once the player is far enough away, leaving the room camera
// without a usable focal length.
bool zoom_accepted(float distance, float percentage) {
    const bool distance_ok = distance >= 0 || distance == -1;
    const bool percentage_ok = (percentage >= 0 && percentage <= 100) || percentage == -1;
    return distance_ok && percentage_ok;
}

}  // namespace

void check_map_header(ByteSpan record, std::uint32_t entry) {
    verify(header_accepted(record));
    // The entry code at 164 is counted from 17354, so entry 17360 needs code 6.
    verify(word(record, 160) == 0x0001'0001 && std::uint64_t{half(record, 164)} + first_map_entry == entry);
}

MapTables map_tables(ByteSpan record) {
    const std::uint64_t markers = slice(record, 152, 1)[0];
    const std::uint64_t exits = slice(record, 153, 1)[0];
    MapTables t;
    t.markers = slice(record, min_record, marker_size * markers);
    // The exit table starts right after the markers: three markers put it at 172 + 96 = 268.
    t.exits = slice(record, min_record + marker_size * markers, exit_size * exits);
    return t;
}

std::vector<MapExit> map_exits(ByteSpan record) {
    const ByteSpan table = map_tables(record).exits;
    std::vector<MapExit> exits;
    for (std::uint64_t at = 0; at < table.size(); at += exit_size) {
        exits.push_back({half(table, at), half(table, at + 4), half(table, at + 6)});
    }
    return exits;
}

bool select_arrival(Room& room, ByteSpan record, std::uint32_t marker) {
    const ByteSpan markers = map_tables(record).markers;
    // Marker 0 asks for the room's default: the second marker in room 5, the
    // first elsewhere.
    const std::uint64_t default_marker = room.room_id == 5 ? 1 : 0;
    bool found = false;
    for (std::uint64_t m = 0; m * marker_size < markers.size(); ++m) {
        const std::uint64_t at = m * marker_size;
        const std::uint32_t id = half(markers, at);
        // There is no early exit, so every match overwrites the arrival. With marker 0, a marker
        // whose id is 0 matches as well as the default index.
        if (id != marker && !(marker == 0 && m == default_marker)) continue;
        room.arrival.x = real(markers, at + 4);
        room.arrival.y = real(markers, at + 8);
        room.arrival.z = real(markers, at + 12);
        room.arrival_yaw = real(markers, at + 20);
        found = true;
    }
    return found;
}

}  // namespace detail

// Every room field is written before the last two checks, so a rejected record still leaves them
// changed.
void read_camera(Room& room, const std::vector<std::uint8_t>& bytes) {
    using namespace detail;
    const ByteSpan record = bytes;
    verify(header_accepted(record));
    room.camera_position = {real(record, 20), real(record, 24), real(record, 28)};
    room.fov = real(record, 32);
    const float near_distance = real(record, 36);
    const float far_distance = real(record, 40);
    const float zoom_distance = real(record, 116);
    const float zoom_percentage = real(record, 120);
    room.camera_kind = record[16];
    room.camera_mode = record[17];
    room.camera_params = {near_distance, far_distance, zoom_distance, zoom_percentage};
    room.camera_limits = {};
    // Two groups of four floats: limits 0 to 3 come from byte 44, limits 4 to 7 from byte 60.
    for (std::uint64_t i = 0; i < 4; ++i) {
        room.camera_limits[i] = real(record, 44 + 4 * i);
        room.camera_limits[4 + i] = real(record, 60 + 4 * i);
    }
    // Kinds 1 and 2 in mode 1 pass in any room, while kind 0 in mode 0 passes only in room 4. The
    // field of view must lie strictly between 1 and 179.
    const bool fixed = (room.camera_kind == 1 || room.camera_kind == 2) && room.camera_mode == 1;
    const bool world_map = room.room_id == 4 && room.camera_kind == 0 && room.camera_mode == 0;
    verify((fixed || world_map) && room.fov > 1 && room.fov < 179);
    verify(zoom_accepted(zoom_distance, zoom_percentage));
}

}  // namespace field
