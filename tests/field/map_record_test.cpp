/*
 * Checks the readers of a room's map record: read_camera, which fills the Room's camera fields and
 * rejects records outside its accepted ranges, check_map_header, map_exits and select_arrival.
 * Each case starts from a default test_support::MapRecord, changes one field and serialises it
 * with bytes(). Some rules depend on the room, so each case builds a Room with a chosen room_id
 * first. Rejection is checked through the room-data error text, or through the slice error for
 * tables that run past the record.
 */
#include <gtest/gtest.h>

#include <limits>

#include "field/field_scene.hpp"
#include "field/field_scene/map_record.hpp"
#include "field_errors.hpp"
#include "support/room_writer.hpp"

namespace {

using field_test::raises_room_data;
using test_support::MapRecord;
using test_support::MarkerRecord;

// Only room_id is set; the camera and arrival rules read it.
field::Room room_numbered(std::uint32_t id) {
    field::Room room;
    room.room_id = id;
    return room;
}

// Every value but the kind comes from the MapRecord defaults.
TEST(ReadCamera, FillsTheCameraFields) {
    MapRecord record;
    record.kind = 2;
    const std::vector<std::uint8_t> bytes = record.bytes();
    field::Room room = room_numbered(17501);
    field::read_camera(room, bytes);
    EXPECT_EQ(room.camera_position, (field::Point{0, 50, -100}));
    EXPECT_EQ(room.fov, 60.0f);
    EXPECT_EQ(room.camera_kind, 2u);
    EXPECT_EQ(room.camera_mode, 1u);
    EXPECT_EQ(room.camera_params, (std::array<float, 4>{10, 5000, -1, -1}));
    EXPECT_EQ(room.camera_limits, (std::array<float, 8>{0, 0, 0, 1, 0, 0.5f, 0, 0.5f}));
}

TEST(ReadCamera, HeaderAndCameraAcceptance) {
    struct Case {
        const char* what;
        MapRecord record;
        std::uint32_t room;
        bool accepted;
    };
    // Builds a default record and lets the lambda change one field.
    const auto with = [](auto change) {
        MapRecord r;
        change(r);
        return r;
    };
    // The size field must be exactly 172; fov 1 and 179 fail while 178.9 passes; kind 0 with mode
    // 0 is allowed only in room 4; the default kind 1 needs a mode other than 0; an infinite limit
    // is rejected.
    const std::vector<Case> cases = {
        {"exactly 172 bytes", MapRecord{}, 17501, true},
        {"size field one byte more", with([](MapRecord& r) { r.size_field = 173; }), 17501, false},
        {"size field one byte less", with([](MapRecord& r) { r.size_field = 171; }), 17501, false},
        {"magic", with([](MapRecord& r) { r.magic = 0x0050414E; }), 17501, false},
        {"fov 1", with([](MapRecord& r) { r.fov = 1; }), 17501, false},
        {"fov 179", with([](MapRecord& r) { r.fov = 179; }), 17501, false},
        {"fov 178.9", with([](MapRecord& r) { r.fov = 178.9f; }), 17501, true},
        {"kind 0 mode 0 in room 4", with([](MapRecord& r) { r.kind = 0, r.mode = 0; }), 4, true},
        {"kind 0 mode 0 elsewhere", with([](MapRecord& r) { r.kind = 0, r.mode = 0; }), 5, false},
        {"kind 3", with([](MapRecord& r) { r.kind = 3; }), 17501, false},
        {"kind 1 mode 0", with([](MapRecord& r) { r.mode = 0; }), 17501, false},
        {"bad limit", with([](MapRecord& r) { r.limit1[3] = std::numeric_limits<float>::infinity(); }), 17501,
         false},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes = c.record.bytes();
        field::Room room = room_numbered(c.room);
        if (c.accepted) {
            EXPECT_NO_THROW(field::read_camera(room, bytes)) << c.what;
        } else {
            // An empty function name matches any error: find("") returns 0, which never lies past
            // " at line ", so only the prefix and the line number are checked.
            EXPECT_TRUE(raises_room_data([&] { field::read_camera(room, bytes); }, "")) << c.what;
        }
    }
    // Shorter than 172 bytes whatever its size field says.
    std::vector<std::uint8_t> short_record = MapRecord{}.bytes();
    // Cut one byte short, with byte 12 set to 171 to agree with the new length, and still refused.
    short_record.resize(171);
    short_record[12] = 171;
    field::Room room = room_numbered(17501);
    EXPECT_TRUE(raises_room_data([&] { field::read_camera(room, short_record); }, "read_camera"));
}

TEST(ReadCamera, ZoomDistanceAndShareKeepTheZoomedViewDefined) {
    // -1 is the default of both; otherwise the distance is 0 or more and the
    // share 0 to 100.
    struct Case {
        float value;
        bool distance_accepted, percentage_accepted;
    };
    // 100.5 passes as a distance but not as a share; -0.5 fails as both, while -1, the default,
    // passes as both.
    const Case cases[] = {
        {0, true, true}, {100, true, true}, {100.5f, true, false}, {-1, true, true}, {-0.5f, false, false},
    };
    for (const Case& c : cases) {
        for (const bool distance : {true, false}) {
            MapRecord record;
            (distance ? record.zoom_distance : record.zoom_percentage) = c.value;
            const std::vector<std::uint8_t> bytes = record.bytes();
            field::Room room = room_numbered(17501);
            const char* what = distance ? "distance " : "percentage ";
            if (distance ? c.distance_accepted : c.percentage_accepted) {
                EXPECT_NO_THROW(field::read_camera(room, bytes)) << what << c.value;
                // The distance is read into camera_params[2] and the share into camera_params[3].
                EXPECT_EQ(room.camera_params[distance ? 2 : 3], c.value) << what << c.value;
            } else {
                EXPECT_TRUE(raises_room_data([&] { field::read_camera(room, bytes); }, "read_camera"))
                    << what << c.value;
            }
        }
    }
}

TEST(MapHeader, LoaderChecksWordAndEntryCode) {
    MapRecord record;
    record.entry = 17601;
    // The record's entry code must equal the code the loader passes in, and word_160 must keep its
    // default.
    EXPECT_NO_THROW(field::detail::check_map_header(record.bytes(), 17601));
    EXPECT_TRUE(raises_room_data([&] { field::detail::check_map_header(record.bytes(), 17603); }, ""));
    record.word_160 = 0x00010002;
    EXPECT_TRUE(raises_room_data([&] { field::detail::check_map_header(record.bytes(), 17601); }, ""));
}

TEST(MapRecord, TablesLieInsideTheRecord) {
    MapRecord record;
    record.markers = {MarkerRecord{7}};
    record.exits = {{3, 146, 2}, {4, 0, 0}};
    const auto exits = field::detail::map_exits(record.bytes());
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_EQ(exits[0].marker, 3);
    EXPECT_EQ(exits[0].destination, 146);
    EXPECT_EQ(exits[0].arrival, 2);
    record.exit_count = 3;
    // Three exits at 36 bytes each need 108 bytes from offset 204, but the 276-byte record ends
    // after the two written (204 + 72).
    EXPECT_TRUE(field_test::raises_slice([&] { field::detail::map_exits(record.bytes()); }, 204, 108, 276));
}

TEST(Arrival, MarkerSelection) {
    struct Case {
        std::vector<MarkerRecord> markers;
        std::uint32_t room;
        std::uint32_t marker;
        float x;  // 0 = no arrival
    };
    // The second field is the arrival x, so the expected x tells which marker was chosen: 1 to 4
    // in list order here.
    const std::vector<MarkerRecord> plain = {
        {9, 1, 0, 0, 0.1f}, {7, 2, 0, 0, 0.2f}, {5, 3, 0, 0, 0.3f}, {7, 4, 0, 0, 0.4f}};
    const std::vector<MarkerRecord> with_zero = {{9, 1, 0, 0, 0}, {6, 2, 0, 0, 0}, {0, 5, 0, 0, 0}};
    // Marker 0 asks for the default: index 1 in room 5, 0 elsewhere; a marker
    // whose id is 0 matches as well. The last match wins.
    const std::vector<Case> cases = {
        {plain, 5, 0, 2},         {plain, 17501, 0, 1}, {plain, 17501, 9, 1}, {plain, 17501, 7, 4},
        {plain, 17501, 65543, 0}, {plain, 17501, 8, 0}, {with_zero, 5, 0, 5}, {with_zero, 17501, 0, 5},
    };
    for (const Case& c : cases) {
        MapRecord record;
        record.markers = c.markers;
        field::Room room = room_numbered(c.room);
        // True when a marker matched; with no match the arrival x stays 0.
        const bool found = field::detail::select_arrival(room, record.bytes(), c.marker);
        EXPECT_EQ(found, c.x != 0) << c.room << " " << c.marker;
        EXPECT_EQ(room.arrival.x, c.x) << c.room << " " << c.marker;
    }
    MapRecord record;
    record.markers = {
        {7, 1, 0, 0, std::numeric_limits<float>::quiet_NaN()}, {7, 2, 0, 0, 0}, {8, 0, 0, 0, 1e8f}};
    field::Room room = room_numbered(17501);
    // Marker 0 matches id 7 and holds a NaN, and the error comes even though marker 1, the later
    // match, is valid, so every matching marker is checked; marker 2's large value has id 8 and is
    // not reached.
    EXPECT_TRUE(
        raises_room_data([&] { field::detail::select_arrival(room, record.bytes(), 7); }, "select_arrival"));
    // A bad value on a marker that does not match is never read.
    record.markers[0].id = 6;
    EXPECT_TRUE(field::detail::select_arrival(room, record.bytes(), 7));
}

}  // namespace
