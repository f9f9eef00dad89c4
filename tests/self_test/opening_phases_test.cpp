#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "self_test/opening_phases.hpp"
#include "support/afs_writer.hpp"
#include "support/expect_error.hpp"
#include "support/room_writer.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::MapRecord;

// hp_roll_value counts in n = 10 steps from 120 to 105, one per 1/60 s.
TEST(HpRollValue, RollsInEvenStepsPerFrame) {
    struct Case {
        std::int32_t start, end;
        float t;
        std::int32_t value;
    };
    const Case cases[] = {
        {120, 105, 0, 120},
        {120, 105, -1, 120},
        {120, 105, 1.0f / 60, 119},  // -15 * 1 / 10 truncates toward zero
        {120, 105, 8.0f / 60, 108},  // 8 * -15 / 10 = -12
        {120, 105, 8.9f / 60, 108},
        {120, 105, 9.0f / 60, 107},   // -13.5 truncates to -13
        {120, 105, 10.0f / 60, 105},  // the last step
        {120, 105, 1000, 105},
        {120, 105, 3e38f, 105},
        {120, 105, std::numeric_limits<float>::infinity(), 105},
        {120, 105, std::numeric_limits<float>::quiet_NaN(), 120},
        {50, 50, 1, 50},
        // a = 7: 7 steps of 1.
        {0, 7, 3.0f / 60, 3},
        {0, 7, 7.0f / 60, 7},
        // a = 15: 1 + 9 = 10 steps.
        {0, 15, 3.0f / 60, 4},
        // a = 120: 1 + 9 + 9 = 19 steps.
        {0, 120, 1.0f / 60, 6},
        {0, 120, 18.0f / 60, 113},
        {0, 120, 19.0f / 60, 120},
        {120, 0, 1.0f / 60, 114},
        // The difference of the extremes does not overflow: 2^32 - 1 has ten
        // digits, 4 + 81 = 85 steps.
        {INT32_MIN, INT32_MAX, 1.0f / 60, INT32_MIN + 50529027},
        {INT32_MAX, INT32_MIN, 2.0f, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end << " at " << c.t);
        EXPECT_EQ(hp_roll_value(c.start, c.end, c.t), c.value);
    }
}

constexpr std::int32_t first_map = 17953;
constexpr std::int32_t last_map = 18815;

// A dungeon map with one arrival in front of its camera, its camera limited
// unless the first limit orientation ends in 3.
MapRecord dungeon_map(std::int32_t entry, bool limited = true) {
    MapRecord r;
    r.entry = static_cast<std::uint32_t>(entry);
    r.markers.push_back({7, 0, 0, 0, 0});
    if (!limited) r.limit0 = {0, 0, 0, 3.0f};
    return r;
}

// The record's bytes with `extra` zero bytes after its tables, its size
// field counting them.
std::vector<std::uint8_t> with_tail(const MapRecord& record, std::size_t extra) {
    std::vector<std::uint8_t> bytes = record.bytes();
    bytes.resize(bytes.size() + extra, 0);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return bytes;
}

// The record's first `size` bytes, its size field counting only them.
std::vector<std::uint8_t> cut_to(const MapRecord& record, std::size_t size) {
    std::vector<std::uint8_t> bytes = record.bytes();
    bytes.resize(size);
    for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return bytes;
}

using MapEdit = std::function<void(std::int32_t, MapRecord&)>;

// The 432 dungeon map entries, as the audit expects them: 6 placeholders of 4
// bytes (bytes that are no SD0 stream, so reading one would fail), 24 maps
// without limits (the entries 17959 + 36k), 402 limited maps. `edit` may
// change any map; `records` replaces an entry with a whole record, and
// `placeholders` with four bytes.
struct DungeonArchive {
    test_support::TempDir dir;
    std::filesystem::path path = dir / "AFSLIST0.AFS";

    explicit DungeonArchive(const MapEdit& edit = {},
                            const std::map<std::int32_t, std::vector<std::uint8_t>>& records = {},
                            const std::vector<std::int32_t>& placeholders = {}) {
        test_support::AfsWriter afs;
        int index = 0;
        for (std::int32_t entry = first_map; entry <= last_map; entry += 2, ++index) {
            const auto at = static_cast<std::uint32_t>(entry);
            const bool placeholder =
                std::find(placeholders.begin(), placeholders.end(), entry) != placeholders.end();
            if (const auto found = records.find(entry); found != records.end()) {
                afs.sd0_entry(at, found->second);
            } else if (placeholder || index % 72 == 71) {
                afs.entry(at, {0xDE, 0xAD, 0xBE, 0xEF});
            } else {
                MapRecord record = dungeon_map(entry, index % 18 != 3);
                if (edit) edit(entry, record);
                afs.sd0_entry(at, record.bytes());
            }
        }
        afs.write(path);
    }
};

std::string audit_output(const DungeonArchive& disc) {
    testing::internal::CaptureStdout();
    try {
        audit_dungeon_cameras(disc.path, {});
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

MapEdit at_entry(std::int32_t target, std::function<void(MapRecord&)> change) {
    return [target, change](std::int32_t entry, MapRecord& r) {
        if (entry == target) change(r);
    };
}

TEST(AuditDungeonCameras, CountsMapsLimitsAndArrivalsSkippingPlaceholders) {
    const DungeonArchive disc;
    EXPECT_EQ(audit_output(disc), "BMAP cameras: 426 dungeon maps, 402 limited, 426 arrivals\n");

    // Markers count one by one, and a map without any adds none. A marker
    // needs only its first 16 bytes inside the record: the third marker of
    // 18001 ends its position exactly at the record's end.
    MapRecord short_marker = dungeon_map(18001);
    short_marker.markers.push_back({8, 5, 0, 5, 0});
    short_marker.marker_count = 3;
    const DungeonArchive more(
        [](std::int32_t entry, MapRecord& r) {
            if (entry == first_map) r.markers.push_back({8, 5, 0, 5, 0});
            if (entry == first_map + 2) r.markers.clear();
        },
        {{18001, with_tail(short_marker, 16)}});
    EXPECT_EQ(audit_output(more), "BMAP cameras: 426 dungeon maps, 402 limited, 428 arrivals\n");

    // A block of 18 x 1 words puts the markers at 36 + 171 = 207 rounded down
    // to 204, so the one marker read is the record's last 16 bytes; rounding
    // up, or from 172, would take it past the end.
    MapRecord even_block = dungeon_map(18001);
    even_block.word_160 = 0x0001'0012;
    const DungeonArchive rounded({}, {{18001, with_tail(even_block, 16)}});
    EXPECT_EQ(audit_output(rounded), "BMAP cameras: 426 dungeon maps, 402 limited, 426 arrivals\n");
}

TEST(AuditDungeonCameras, RefusesIncompleteOrBrokenMaps) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    MapRecord short_marker = dungeon_map(18001);
    short_marker.marker_count = 2;
    // 65535 * 32769 * 2 + 171 wraps 32 bits to 65705: in 32-bit arithmetic the
    // marker would lie inside this 64 KiB record.
    MapRecord wrapping = dungeon_map(18001);
    wrapping.word_160 = 0x8001FFFF;
    struct Case {
        const char* name;
        MapEdit edit;
        std::map<std::int32_t, std::vector<std::uint8_t>> records;
        std::vector<std::int32_t> placeholders;
        std::string error;
    };
    const Case cases[] = {
        {"a marker past the end",
         at_entry(18001, [](MapRecord& r) { r.marker_count = 2; }),
         {},
         {},
         "Bad MAP arrival offset"},
        {"a marker whose position ends a byte past the end",
         {},
         {{18001, with_tail(short_marker, 15)}},
         {},
         "Bad MAP arrival offset"},
        {"255 markers after a block of 65535 * 65535 words",
         at_entry(18001,
                  [](MapRecord& r) {
                      r.marker_count = 255;
                      r.word_160 = 0xFFFFFFFF;
                  }),
         {},
         {},
         "Bad MAP arrival offset"},
        {"a marker offset that wraps 32 bits",
         {},
         {{18001, with_tail(wrapping, 65536)}},
         {},
         "Bad MAP arrival offset"},
        {"a near distance of 0",
         at_entry(17955, [](MapRecord& r) { r.near = 0; }),
         {},
         {},
         "Invalid dungeon camera at AFS 17955"},
        {"a far distance below the near one",
         at_entry(17955, [](MapRecord& r) { r.far = 0.5f; }),
         {},
         {},
         "Invalid dungeon camera at AFS 17955"},
        {"a marker that is no number",
         at_entry(17955, [](MapRecord& r) { r.markers[0].x = nan; }),
         {},
         {},
         "Invalid dungeon camera at AFS 17955"},
        {"a camera without limits too many",
         at_entry(17955, [](MapRecord& r) { r.limit0[3] = 3.0f; }),
         {},
         {},
         "Incomplete dungeon camera audit"},
        {"a limited map too many: only the fourth value marks none",
         at_entry(17959,
                  [](MapRecord& r) {
                      r.limit0 = {3.0f, 3.0f, 3.0f, 1};
                  }),
         {},
         {},
         "Incomplete dungeon camera audit"},
        {"no arrival at all",
         [](std::int32_t, MapRecord& r) { r.markers.clear(); },
         {},
         {},
         "Incomplete dungeon camera audit"},
        {"a map in a placeholder's place",
         {},
         {{18095, dungeon_map(18095).bytes()}},
         {},
         "Incomplete dungeon camera audit"},
        {"a placeholder in a map's place", {}, {}, {18001}, "Incomplete dungeon camera audit"},
        {"a record that ends before its marker count",
         {},
         {{17955, cut_to(dungeon_map(17955), 150)}},
         {},
         "Invalid Khoros 01 room data"},
        {"a camera the room reader refuses",
         at_entry(17955, [](MapRecord& r) { r.fov = 179; }),
         {},
         {},
         "Invalid Khoros 01 room data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DungeonArchive disc(c.edit, c.records, c.placeholders);
        try {
            audit_output(disc);
            ADD_FAILURE() << "raised nothing";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error);
        }
    }
}

}  // namespace
