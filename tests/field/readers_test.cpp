/*
 * Tests the bounds-checked span readers in `field::detail`: `slice`, `verify`, `word`, `real`,
 * `read_at`, `name`, `member0`, `source_unit_file`, `matrix` and `transform`. Most errors carry
 * the source position of the failing check, so several tests pass an explicit `Position` or
 * compare the full messages. Comparing messages also pins down the order in which readers with
 * several values check them. `mrg` and `transform_record` build small byte layouts for the
 * container and transform readers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "field/cinema/matrices.hpp"
#include "field/cinema/mrg_member.hpp"
#include "field/field_scene/span_readers.hpp"
#include "field_errors.hpp"
#include "support/byte_writer.hpp"
#include "support/expect_error.hpp"

namespace {

using field::detail::ByteSpan;
using field_test::raises_room_data;
using field_test::raises_slice;
using field_test::room_data_message;
using test_support::ByteWriter;
using Bytes = std::vector<std::uint8_t>;

// Builds the exact slice error text. The file is shown as readers_test.cpp because
// `source_unit_file` reduces a path outside the folded folders to its base name.
std::string slice_message(std::uint64_t offset, std::uint64_t count, std::uint64_t length,
                          const field::detail::Position& at) {
    return fmt::format("Invalid slice {} + {} of {} at readers_test.cpp {}", offset, count, length,
                       at.line());
}

TEST(SpanReaders, SliceBounds) {
    const Bytes ten(10, 7);
    // An offset equal to the size with a zero count is a valid empty slice, not an error.
    EXPECT_TRUE(field::detail::slice(ten, 10, 0).empty());
    EXPECT_EQ(field::detail::slice(ten, 3, 7).data(), ten.data() + 3);

    struct Case {
        std::uint64_t offset, count;
    };
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // The cases are an offset past the end, an end past the size, a count larger than the buffer,
    // and an offset plus count that wraps past 2^64 (4 + max, max + 1). Passing `here` makes the
    // message name this test's line.
    for (const Case c : {Case{11, 0}, Case{8, 4}, Case{0, 11}, Case{4, max}, Case{max, 1}, Case{max, 0}}) {
        const auto here = field::detail::Position::current();
        EXPECT_TRUE(test_support::raises<std::runtime_error>(
            [&] { field::detail::slice(ten, c.offset, c.count, here); },
            slice_message(c.offset, c.count, 10, here)));
    }
}

// Calls `verify` without a position, so the error must name this function. That shows the default
// position is taken where the check is written.
void check_written_here(bool condition) {
    field::detail::verify(condition);
}

TEST(SpanReaders, VerifyNamesTheCheckingFunctionAndLine) {
    const auto here = field::detail::Position::current();
    EXPECT_NO_THROW(field::detail::verify(true, here));
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { field::detail::verify(false, here); },
                                                         room_data_message(here)));
    // Without a position the check names the place where it is written.
    EXPECT_TRUE(raises_room_data([] { check_written_here(false); }, "check_written_here"));
}

// `word` reads at any byte offset, not only aligned ones. At offset 1 the bytes 56 34 12 AA give
// 0xAA123456.
TEST(SpanReaders, WordIsLittleEndianAndReportsItsOwnPlace) {
    const Bytes bytes = {0x78, 0x56, 0x34, 0x12, 0xAA};
    EXPECT_EQ(field::detail::word(bytes, 0), 0x12345678u);
    EXPECT_EQ(field::detail::word(bytes, 1), 0xAA123456u);
    EXPECT_TRUE(raises_slice([&] { field::detail::word(ByteSpan(bytes).first(3), 0); }, 0, 4, 3));
    EXPECT_TRUE(raises_slice([&] { field::detail::word(bytes, 2); }, 2, 4, 5));
}

// `real` accepts -0, denormals and magnitudes up to 9999999. It rejects ±1e7, both infinities and
// every NaN shown.
TEST(SpanReaders, RealAcceptsOnlyFiniteValuesBelow1e7) {
    struct Case {
        std::uint32_t bits;
        bool accepted;
    };
    const Case cases[] = {
        {std::bit_cast<std::uint32_t>(-0.0f), true},
        {0x00000001u, true},  // smallest denormal
        {std::bit_cast<std::uint32_t>(9999999.0f), true},
        {std::bit_cast<std::uint32_t>(-9999999.0f), true},
        {std::bit_cast<std::uint32_t>(1e7f), false},
        {std::bit_cast<std::uint32_t>(-1e7f), false},
        {0x7F800000u, false},  // +infinity
        {0xFF800000u, false},  // -infinity
        {0x7FC00000u, false},  // quiet NaN
        {0x7F800001u, false},  // signalling NaN
        {0xFFFFFFFFu, false},  // NaN with the sign set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const Bytes bytes = ByteWriter().u32(c.bits).take();
        const auto here = field::detail::Position::current();
        if (c.accepted) {
            // Accepted values come back bit for bit, so -0 keeps its sign and the denormal is not
            // flushed to zero.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(field::detail::real(bytes, 0, here)), c.bits);
        } else {
            EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { field::detail::real(bytes, 0, here); },
                                                                 room_data_message(here)));
        }
    }
    // A short read is the reader's own slice fault, not the caller's.
    EXPECT_TRUE(raises_slice([] { field::detail::real(Bytes(6), 4); }, 4, 4, 6));
}

// Record is 12 bytes and is read at offset 2, after a u16, so the copy must work from a misaligned
// start.
TEST(SpanReaders, ReadAtCopiesPlainValues) {
    struct Record {
        std::uint32_t a;
        float b;
        std::uint16_t c, d;
    };
    static_assert(sizeof(Record) == 12);
    const Bytes bytes = ByteWriter().u16(0xBEEF).u32(7).f32(2.5f).u16(1).u16(2).take();
    const auto record = field::detail::read_at<Record>(bytes, 2);
    EXPECT_EQ(record.a, 7u);
    EXPECT_EQ(record.b, 2.5f);
    EXPECT_EQ(record.d, 2u);
    EXPECT_EQ(field::detail::read_at<std::uint16_t>(bytes, 0), 0xBEEFu);
    const auto here = field::detail::Position::current();
    // Offset 3 plus 12 bytes needs 15, one more than the 14 written.
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { field::detail::read_at<Record>(bytes, 3, here); }, slice_message(3, 12, 14, here)));
}

// `name` stops at the first zero byte, or at the end of the span when there is none, so an empty
// span gives an empty string.
TEST(SpanReaders, NameEndsAtTheFirstZero) {
    EXPECT_EQ(field::detail::name(Bytes{0, 'a'}), "");
    EXPECT_EQ(field::detail::name(Bytes{'a', 'b', 'c'}), "abc");
    EXPECT_EQ(field::detail::name(Bytes{'a', 'b', 0, 'c'}), "ab");
    EXPECT_EQ(field::detail::name(Bytes{}), "");
}

// An MRG container: "MRG" and a zero byte, u32 total length, u32 member count,
// an offset table; each member holds its own length 12 bytes in.
Bytes mrg(std::uint32_t count, std::int64_t length_adjust = 0) {
    // Layout: the magic at 0, the total length at 4 (patched below), the count at 8, member
    // offsets 32 and 48 at 12 and 16, then 12 zero bytes up to offset 32.
    ByteWriter w;
    w.text("MRG").u8(0).u32(0).u32(count).u32(32).u32(48).zeros(12);
    w.u32(0x11).u32(0x22).u32(0x33).u32(16);  // member 0: 16 bytes, its length at +12
    w.u32(0x44).u32(0x55).u32(0x66).u32(16);  // member 1
    // The length is patched once all 64 bytes are written. `length_adjust` makes the stored total
    // disagree with the real size.
    w.patch_u32(4, static_cast<std::uint32_t>(static_cast<std::int64_t>(w.size()) + length_adjust));
    return w.take();
}

// `member0` returns the span at member 0's offset (32) with the 16 bytes the member states at its
// own offset +12.
TEST(SpanReaders, Member0) {
    const Bytes container = mrg(2);
    const ByteSpan member = field::detail::member0(container);
    EXPECT_EQ(member.data(), container.data() + 32);
    EXPECT_EQ(member.size(), 16u);

    // A zero member count, and a total length one byte over or one byte under the real size, are
    // each rejected.
    for (const Bytes& bad : {mrg(0), mrg(2, 1), mrg(2, -1)}) {
        EXPECT_TRUE(raises_room_data([&] { field::detail::member0(bad); }, "member0"));
    }
    Bytes wrong_magic = mrg(2);
    wrong_magic[3] = ' ';
    EXPECT_TRUE(raises_room_data([&] { field::detail::member0(wrong_magic); }, "member0"));
    // The magic is read first, and a wrong one is reported before the count or
    // the length is looked at, even when the span is too short to hold them.
    EXPECT_TRUE(raises_room_data([] { field::detail::member0(Bytes{'M', 'R', 'X', 0}); }, "member0"));
    // The magic is right here, but the 8-byte span ends before the count word at offset 8 can be
    // read.
    EXPECT_TRUE(raises_slice([] { field::detail::member0(Bytes{'M', 'R', 'G', 0, 8, 0, 0, 0}); }, 8, 4, 8));
    Bytes long_member = mrg(2);
    // Byte 44 is member 0's length field, and 32 + 33 = 65 bytes runs past the 64-byte container.
    long_member[44] = 33;  // member 0 claims 33 bytes of the 64
    // The member's own slice is written in the cinema unit; the short word
    // read above is the field-scene reader's.
    EXPECT_TRUE(raises_slice([&] { field::detail::member0(long_member); }, 32, 33, 64, "cinema.cpp"));
}

// Paths under field/field_scene, field/cinema or field/encounter_model are shown as that folder's
// name plus ".cpp", with either separator and on relative paths too. Anything else, including
// look-alikes such as cinema_old or cinema_reader.cpp, keeps its base name.
TEST(SpanReaders, SliceErrorsNameTheSourceUnitOfTheFolder) {
    struct Case {
        std::string_view path, shown;
    };
    for (const Case c :
         {Case{"/home/a/src/field/field_scene/chunks.cpp", "field_scene.cpp"},
          Case{"../../src/field/cinema/matrices.cpp", "cinema.cpp"},
          Case{"C:\\src\\field\\encounter_model\\clump.cpp", "encounter_model.cpp"},
          Case{"cinema/matrices.cpp", "cinema.cpp"}, Case{"/src/field/room.hpp", "room.hpp"},
          Case{"/tests/field/readers_test.cpp", "readers_test.cpp"},
          Case{"/src/field/cinema_old/shots.cpp", "shots.cpp"},
          Case{"/src/other/cinema_reader.cpp", "cinema_reader.cpp"}, Case{"plain.cpp", "plain.cpp"}}) {
        EXPECT_EQ(field::detail::source_unit_file(c.path), c.shown) << c.path;
    }
}

// Twelve floats fill three values per row. The fourth column is 0 in the first three rows and 1 in
// the last.
TEST(SpanReaders, MatrixRows) {
    ByteWriter twelve;
    for (int i = 0; i < 12; ++i) twelve.f32(static_cast<float>(i));
    const platform::Matrix4 m = field::detail::matrix(twelve.data(), 0, 12);
    EXPECT_EQ(m, (platform::Matrix4{{{{0, 1, 2, 0}, {3, 4, 5, 0}, {6, 7, 8, 0}, {9, 10, 11, 1}}}}));

    ByteWriter sixteen;
    sixteen.u32(0xFFFFFFFF);  // bytes before the offset are not read
    // With 16 floats, each fourth value is skipped. Setting it to 1e9, which `real` would reject,
    // shows those slots are neither read nor checked.
    for (int i = 0; i < 16; ++i) sixteen.f32(i % 4 == 3 ? 1e9f : static_cast<float>(i));
    EXPECT_EQ(field::detail::matrix(sixteen.data(), 4, 16),
              (platform::Matrix4{{{{0, 1, 2, 0}, {4, 5, 6, 0}, {8, 9, 10, 0}, {12, 13, 14, 1}}}}));
}

// Places NaNs at chosen indices and compares the resulting messages: index 2 is row 0's z, index 9
// is row 3's x.
TEST(SpanReaders, MatrixReportsTheFirstBadValueFromTheLastRowUp) {
    const auto message_with_bad = [](std::initializer_list<int> bad) {
        ByteWriter w;
        for (int i = 0; i < 12; ++i) w.f32(std::find(bad.begin(), bad.end(), i) != bad.end() ? NAN : 1.0f);
        const Bytes bytes = w.take();
        return field_test::error_text([&] { field::detail::matrix(bytes, 0, 12); });
    };
    const std::string row0_z = message_with_bad({2});
    const std::string row3_x = message_with_bad({9});
    EXPECT_TRUE(raises_room_data([&] { throw std::runtime_error(row0_z); }, "matrix_row"));
    EXPECT_NE(row0_z, row3_x);  // z and x are checked on lines of their own
    // With row 0's z and row 3's x both bad, row 3 is reported, so the last row is checked first.
    EXPECT_EQ(message_with_bad({2, 9}), row3_x);
    // With x, y and z of row 3 all bad, z is reported, so z is checked before x within a row.
    EXPECT_EQ(message_with_bad({9, 10, 11}), message_with_bad({11}));
    // The last value, at offset 44, needs bytes up to 48 but only 47 exist. Its failure to read
    // shows the reading starts from that value.
    EXPECT_TRUE(raises_slice([] { field::detail::matrix(Bytes(47), 0, 12); }, 44, 4, 47));
}

// The record is 28 bytes: translation x, y, z, then quaternion x, y, z, w.
Bytes transform_record(std::array<float, 3> t, std::array<float, 4> q) {
    ByteWriter w;
    for (float v : t) w.f32(v);
    for (float v : q) w.f32(v);
    return w.take();
}

TEST(SpanReaders, TransformRotatesThenMoves) {
    // An all-zero record gives the identity matrix.
    EXPECT_EQ(field::detail::transform(Bytes(28), 0), platform::identity_matrix());
    // A quarter turn about z stored at twice unit length, then a move.
    const platform::Matrix4 m = field::detail::transform(transform_record({1, 2, 3}, {0, 0, 2, 2}), 0);
    const platform::Vector3 p = platform::transform_point({1, 0, 0}, m);
    EXPECT_NEAR(p.x, 1, 1e-6);
    EXPECT_NEAR(p.y, 3, 1e-6);
    EXPECT_NEAR(p.z, 3, 1e-6);
    EXPECT_EQ(m.m[3], (std::array<float, 4>{1, 2, 3, 1}));
    EXPECT_TRUE(raises_room_data(
        [] {
            field::detail::transform(transform_record({1, 2, 3}, {0, 0, INFINITY, 1}), 0);
        },
        "transform"));
    // At offset 4 the first read is w, at 4 + 24 = 28, and it fails against the 30 bytes.
    EXPECT_TRUE(raises_slice([] { field::detail::transform(Bytes(30), 4); }, 28, 4, 30));
}

TEST(SpanReaders, TransformReportsTheQuaternionBackwardsThenTheTranslationBackwards) {
    // Reading order: quaternion w, z, y, x, then translation z, y, x; of several
    // bad values the first in that order is the one reported.
    const auto message_with_bad = [](std::initializer_list<int> bad) {
        ByteWriter w;
        for (int i = 0; i < 7; ++i) w.f32(std::find(bad.begin(), bad.end(), i) != bad.end() ? NAN : 0.5f);
        const Bytes bytes = w.take();
        return field_test::error_text([&] { field::detail::transform(bytes, 0); });
    };
    std::vector<std::string> alone;
    for (int i = 0; i < 7; ++i) {
        alone.push_back(message_with_bad({i}));
        EXPECT_TRUE(raises_room_data([&] { throw std::runtime_error(alone.back()); }, "transform")) << i;
    }
    // Maps reading order to record slots. For each pair of bad slots, the one read earlier must be
    // the one whose message appears.
    const int order[] = {6, 5, 4, 3, 2, 1, 0};  // record slots: tx ty tz qx qy qz qw
    for (int earlier = 0; earlier < 7; ++earlier) {
        for (int later = earlier + 1; later < 7; ++later) {
            EXPECT_EQ(message_with_bad({order[earlier], order[later]}), alone[order[earlier]])
                << "slots " << order[earlier] << " and " << order[later];
        }
    }
    // Each value is checked on a line of its own, so the order shows.
    EXPECT_EQ(std::set<std::string>(alone.begin(), alone.end()).size(), 7u);
}

}  // namespace
