/*
 * Checks the game's dialogue motion and camera tables against a separately transcribed copy in
 * story_test. Motion rows are compared field by field in order. The set of messages with motions
 * is compared id by id against the transcribed inclusive runs. Camera rows are checked twice:
 * structurally, with each game row matched to one or two consecutive transcribed rows, and by
 * result, resolving each message's final shot from both tables with later rows winning.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>

#include "dialogue_tables_transcribed.hpp"
#include "story/dialogue_tables.hpp"

namespace {

using story_test::transcribed_motion_ranges;
using story_test::transcribed_motions;
using story_test::transcribed_shots;

// Every message id either table could name, with room to spare.
constexpr std::int32_t last_checked_message = 2100;

TEST(DialogueTablesTranscribed, MotionRowsMatchRowByRow) {
    const std::span<const MotionRow> game = dialogue_motion_table();
    // ASSERT rather than EXPECT stops the test before the loop indexes past the shorter table.
    ASSERT_EQ(game.size(), std::size(transcribed_motions));
    for (std::size_t i = 0; i < game.size(); ++i) {
        const auto& t = transcribed_motions[i];
        EXPECT_EQ(game[i].message, t.message) << "row " << i;
        EXPECT_EQ(game[i].kind, t.kind) << "row " << i << " of message " << t.message;
        EXPECT_EQ(game[i].motion, static_cast<std::uint32_t>(t.motion))
            << "row " << i << " of message " << t.message;
    }
}

TEST(DialogueTablesTranscribed, MotionMessagesMatch) {
    const Messages game = dialogue_motion_messages();
    for (std::int32_t m = 0; m <= last_checked_message; ++m) {
        bool listed = false;
        // Runs are inclusive pairs, so a run {5, 8} lists both 5 and 8; m is listed if any run
        // holds it.
        for (const auto& run : transcribed_motion_ranges) listed = listed || (m >= run[0] && m <= run[1]);
        EXPECT_EQ(game.contains(m), listed) << m;
    }
}

// Bundles the four words a camera row sets, so both sides compare as one value and print readably
// on failure.
struct Shot {
    std::int32_t w10, w11, w12, w13;
    bool operator==(const Shot&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Shot& s) {
        return out << "w10 " << s.w10 << ", w11 " << s.w11 << ", w12 " << s.w12 << ", w13 " << s.w13;
    }
};

// Keeps the last matching row, so later rows override earlier ones. A message in except is skipped
// for that row, and one in one_w11 gets a w11 of 1. Returns an empty optional when no row matches.
std::optional<Shot> game_shot(std::int32_t m) {
    std::optional<Shot> shot;
    for (const CameraRow& row : dialogue_camera_table()) {
        if (row.messages.contains(m) && !row.except.contains(m)) {
            shot = Shot{row.w10, row.one_w11.contains(m) ? 1 : row.w11, row.w12, row.w13};
        }
    }
    return shot;
}

// Uses the same last-match-wins rule, but transcribed rows already carry the split-out w11, so no
// except or one_w11 sets apply.
std::optional<Shot> transcribed_shot(std::int32_t m) {
    std::optional<Shot> shot;
    for (const auto& row : transcribed_shots) {
        for (const auto& run : row.ranges) {
            if (m >= run.first && m <= run.last) shot = Shot{row.w10, row.w11, row.w12, row.w13};
        }
    }
    return shot;
}

bool typed_row_covers(const story_test::TranscribedShot& row, std::int32_t m) {
    for (const auto& run : row.ranges) {
        if (m >= run.first && m <= run.last) return true;
    }
    return false;
}

// Row by row: the same messages and the same words, in the same order. The
// second copy writes a row's exceptions as runs of their own, and a row whose
// w11 differs at some messages as two rows, one for those messages.
TEST(DialogueTablesTranscribed, CameraRowsMatchRowByRow) {
    const std::span<const CameraRow> game = dialogue_camera_table();
    std::size_t typed = 0;
    for (std::size_t i = 0; i < game.size(); ++i) {
        const CameraRow& row = game[i];
        // A row with a nonempty one_w11 appears as two transcribed rows: first with its own w11,
        // then with w11 of 1.
        const std::size_t parts = row.one_w11.count == 0 ? 1 : 2;
        // Checking the bound before reading makes a short transcription fail instead of reading
        // past the array.
        ASSERT_LE(typed + parts, std::size(transcribed_shots)) << "row " << i;
        for (std::size_t part = 0; part < parts; ++part, ++typed) {
            const auto& t = transcribed_shots[typed];
            const std::int32_t w11 = part == 0 ? row.w11 : 1;
            EXPECT_EQ((Shot{row.w10, w11, row.w12, row.w13}), (Shot{t.w10, t.w11, t.w12, t.w13}))
                << "row " << i;
            for (std::int32_t m = 0; m <= last_checked_message; ++m) {
                // Part 0 covers the row's messages outside one_w11, and part 1 only those inside
                // it.
                const bool covered = row.messages.contains(m) && !row.except.contains(m) &&
                                     row.one_w11.contains(m) == (part == 1);
                EXPECT_EQ(covered, typed_row_covers(t, m)) << "row " << i << ", message " << m;
            }
        }
    }
    // Catches transcribed rows left over after every game row is consumed.
    EXPECT_EQ(typed, std::size(transcribed_shots));
}

// What each message ends with, a later row replacing an earlier one.
TEST(DialogueTablesTranscribed, CameraShotsMatchForEveryMessage) {
    for (std::int32_t m = 0; m <= last_checked_message; ++m) {
        const std::optional<Shot> game = game_shot(m);
        const std::optional<Shot> typed = transcribed_shot(m);
        // Stops before dereferencing when only one side yields a shot.
        ASSERT_EQ(game.has_value(), typed.has_value()) << m;
        if (game) {
            EXPECT_EQ(*game, *typed) << m;
        }
    }
}

}  // namespace
