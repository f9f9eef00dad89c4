/*
 * Tests the lift lookups. find_lift_route scans a route file built by MapRouteWriter for the first
 * route matching a code and returns its room and marker. lift_floor_table combines an entry-2
 * floor table with file 17167 to give five floor values for a room, marking the current floor with
 * -9999. Faults are detected by event_error, by the missing-route message, or by std::out_of_range
 * on a short entry.
 */
#include <gtest/gtest.h>

#include "story/story_steps.hpp"
#include "story_errors.hpp"
#include "support/expect_error.hpp"
#include "support/map_route_writer.hpp"
#include "support/room_encounter_writer.hpp"
#include "support/story_file_builder.hpp"

namespace {

using test_support::MapRouteWriter;
using test_support::raises;

using story_test::event_error;
// The message for a well-formed file with no matching route, as opposed to event_error for a
// malformed file.
const std::string missing_route = "Missing TN06 lift route";

// In each record, the second field plus 17355 gives the room (416 gives 17771 below) and the third
// field gives the marker. The trailing 3800 record repeats an earlier code and must never be
// chosen.
MapRouteWriter market_routes() {
    return MapRouteWriter{.a = 3,
                          .routes = {{3700, 1, 1},
                                     {3800, 416, 2},
                                     {3801, 418, 3},
                                     {3802, 420, 4},
                                     {3803, 422, 5},
                                     {3811, 424, 6},
                                     {3800, 9, 9}}};
}

TEST(LiftRoutes, EachCodeFindsItsFirstRoute) {
    const auto file = market_routes().bytes();
    // Code 0 matches the first 3800 record, so it returns room 17771 and marker 2 rather than the
    // later record's 9.
    const std::pair<std::int32_t, LiftRoute> cases[] = {
        {0, {17771, 2}}, {-1, {17773, 3}}, {1, {17775, 4}}, {2, {17777, 5}}, {127, {17779, 6}}};
    for (const auto& [code, route] : cases) {
        const LiftRoute found = find_lift_route(file, code);
        EXPECT_EQ(found.room, route.room) << code;
        EXPECT_EQ(found.marker, route.marker) << code;
    }
}

TEST(LiftRoutes, Faults) {
    const auto good = market_routes();
    MapRouteWriter no_routes = good;
    no_routes.routes.clear();
    MapRouteWriter no_match = good;
    no_match.routes = {{3700, 1, 1}};
    MapRouteWriter past_end = good;
    past_end.routes = {{3700, 1, 1}, {3800, 2, 2}};
    past_end.extra = -1;  // the second record's last byte is missing
    MapRouteWriter long_field = good;
    // The length field claims one byte more than the file holds.
    long_field.length_field = static_cast<std::uint32_t>(good.bytes().size() + 1);
    auto bad_magic = good.bytes();
    bad_magic[3] = 1;

    // Code 3 fails with event_error here, not with the missing-route message.
    EXPECT_TRUE(raises<std::runtime_error>([&] { find_lift_route(good.bytes(), 3); }, event_error));
    EXPECT_TRUE(raises<std::runtime_error>([&] { find_lift_route(no_routes.bytes(), 0); }, missing_route));
    EXPECT_TRUE(raises<std::runtime_error>([&] { find_lift_route(no_match.bytes(), 0); }, missing_route));
    EXPECT_TRUE(raises<std::runtime_error>([&] { find_lift_route(past_end.bytes(), 0); }, event_error));
    EXPECT_TRUE(raises<std::runtime_error>([&] { find_lift_route(long_field.bytes(), 0); }, event_error));
    EXPECT_TRUE(raises<std::runtime_error>([&] { find_lift_route(bad_magic, 0); }, event_error));
    // A header of exactly 171 bytes is too short, even without routes.
    const auto good_bytes = good.bytes();
    const std::vector<std::uint8_t> header(good_bytes.begin(), good_bytes.begin() + 171);
    EXPECT_TRUE(raises<std::runtime_error>([&] { find_lift_route(header, 0); }, event_error));
    // A match before the record past the end is found.
    MapRouteWriter early = past_end;
    // With the match placed first, the search stops before the truncated record and returns 2 +
    // 17355 = 17357.
    early.routes = {{3800, 2, 2}, {3700, 1, 1}};
    EXPECT_EQ(find_lift_route(early.bytes(), 0).room, 17357);
}

class LiftFloors : public ::testing::Test {
  protected:
    LiftFloors() : builder_(story_check_tables_60_156()) {}

    std::vector<std::uint8_t> file_17167() const { return builder_.file(17167); }

    test_support::StoryEntry2Writer entry2() const {
        test_support::StoryEntry2Writer w;
        // The floor codes run from -300 to 1400 in steps of 100, one for each of 18 indexes.
        for (std::size_t k = 0; k < 18; ++k) w.floor_codes[k] = static_cast<std::int16_t>(100 * k - 300);
        w.button_floors = {4, 3, 2, 1, 17};
        w.lift_floors = {2, 3, 17, 9};
        return w;
    }

    test_support::StoryFileBuilder builder_;
};

TEST_F(LiftFloors, MarksTheCurrentFloor) {
    const auto table = entry2().bytes();
    // The buttons take the codes at indexes 4, 3, 2, 1 and 17. For room 3400, lift floor 2 is
    // current, so index 2's code -100 becomes -9999. For room 3402, index 17 is current.
    EXPECT_EQ(lift_floor_table(table, file_17167(), 3400),
              (std::array<std::int32_t, 5>{100, 0, -9999, -200, 1400}));
    EXPECT_EQ(lift_floor_table(table, file_17167(), 3402),
              (std::array<std::int32_t, 5>{100, 0, -100, -200, -9999}));
}

TEST_F(LiftFloors, Faults) {
    auto index_18 = entry2();
    // Index 18 is one past the 18 floor codes.
    index_18.button_floors[1] = 18;
    auto no_current = entry2();
    // No button lists floor 5, so room 3400 has no current floor to mark.
    no_current.lift_floors[0] = 5;
    auto lift_not_zero = entry2();
    lift_not_zero.lift_zero[1] = 1;
    auto no_end_mark = entry2();
    no_end_mark.end_mark = 0xFE;
    const auto files = file_17167();
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { lift_floor_table(entry2().bytes(), files, 3404); }, event_error));
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { lift_floor_table(entry2().bytes(), files, 3399); }, event_error));
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { lift_floor_table(index_18.bytes(), files, 3400); }, event_error));
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { lift_floor_table(no_current.bytes(), files, 3400); }, event_error));
    EXPECT_TRUE(raises<std::runtime_error>([&] { lift_floor_table(lift_not_zero.bytes(), files, 3401); },
                                           event_error));
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { lift_floor_table(no_end_mark.bytes(), files, 3400); }, event_error));
    // Entry 2 one byte short of the first byte read.
    auto short_entry = entry2();
    short_entry.size = 525048 + 3;
    EXPECT_TRUE(raises<std::out_of_range>([&] { lift_floor_table(short_entry.bytes(), files, 3403); },
                                          "invalid vector subscript"));
    // A wrong script row fails before entry 2 is read.
    auto members = builder_.members(17167);
    members[2][3659] ^= 1;
    EXPECT_TRUE(raises<std::runtime_error>(
        [&] { lift_floor_table({}, test_support::StoryFileBuilder::container(members), 3400); },
        event_error));
}

}  // namespace
