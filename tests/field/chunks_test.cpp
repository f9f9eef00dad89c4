/*
 * Tests the chunk walker, which splits a byte stream into typed chunks with 12-byte headers and
 * returns spans over their payloads. chunks collects every top-level chunk of one type in stream
 * order. chunk insists on exactly one match and names the caller's position when it fails. A walk
 * never descends into payloads, so a nested chunk needs a second walk over its parent's span. A
 * stream that ends inside a header, or that declares a payload past its end, raises a slice error
 * carrying the offset, the length and the stream size.
 */
#include <gtest/gtest.h>

#include "field/field_scene/chunks.hpp"
#include "field_errors.hpp"
#include "support/byte_writer.hpp"
#include "support/chunk_writer.hpp"
#include "support/expect_error.hpp"

namespace {

using field::detail::ByteSpan;
using field_test::raises_slice;
using test_support::Bytes;
using test_support::concat;
using test_support::rw_chunk;

Bytes payload(std::initializer_list<std::uint8_t> bytes) {
    return Bytes(bytes);
}

// Two Structs and an Extension at the top level.
const Bytes three = concat({rw_chunk(0x01, payload({1, 1, 1, 1})), rw_chunk(0x01, payload({2, 2})),
                            rw_chunk(0x03, payload({3, 3, 3, 3, 3, 3}))});

// Copies a span's bytes so that payloads can be compared with plain vector equality.
std::vector<std::uint8_t> to_bytes(ByteSpan span) {
    return {span.begin(), span.end()};
}

TEST(Chunks, FindsEveryChunkOfATypeInOrder) {
    const auto structs = field::detail::chunks(three, 0x01);
    ASSERT_EQ(structs.size(), 2u);
    EXPECT_EQ(to_bytes(structs[0]), payload({1, 1, 1, 1}));
    EXPECT_EQ(to_bytes(structs[1]), payload({2, 2}));
    // Spans point into the caller's bytes.
    EXPECT_EQ(structs[0].data(), three.data() + 12);
    EXPECT_EQ(to_bytes(field::detail::chunk(three, 0x03)), payload({3, 3, 3, 3, 3, 3}));
    EXPECT_TRUE(field::detail::chunks(three, 0x02).empty());
    EXPECT_TRUE(field::detail::chunks(Bytes{}, 0x01).empty());
}

TEST(Chunks, ChunkWantsExactlyOneAndNamesItsCaller) {
    for (std::uint32_t type : {0x01u, 0x02u}) {
        // The position captured here is passed in and must appear in the room-data message, both
        // for type 0x01, which occurs twice, and for type 0x02, which is absent.
        const auto here = field::detail::Position::current();
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { field::detail::chunk(three, type, here); },
                                                             field_test::room_data_message(here)));
    }
}

TEST(Chunks, EmptyPayloadsAndNestedChunks) {
    const Bytes child = rw_chunk(0x02, payload({9, 9, 9, 9}));
    const Bytes stream =
        concat({rw_chunk(0x01, Bytes{}), rw_chunk(0x10, child), rw_chunk(0x01, payload({5}))});
    const auto structs = field::detail::chunks(stream, 0x01);
    ASSERT_EQ(structs.size(), 2u);
    EXPECT_TRUE(structs[0].empty());
    EXPECT_EQ(to_bytes(structs[1]), payload({5}));
    // A child is only found by a walk over its parent's payload.
    EXPECT_TRUE(field::detail::chunks(stream, 0x02).empty());
    EXPECT_EQ(field::detail::chunks(field::detail::chunk(stream, 0x10), 0x02).size(), 1u);
}

TEST(Chunks, TrailingBytesAreAnError) {
    // With 1 to 7 extra zero bytes, the length word at end + 4 cannot be read. With 8 to 11 it
    // reads as 0, but the payload start at end + 12 lies past the stream: 8 extra bytes, for
    // example, leave a stream ending at end + 8.
    for (std::size_t extra = 1; extra <= 11; ++extra) {
        SCOPED_TRACE(extra);
        Bytes stream = three;
        stream.resize(stream.size() + extra, 0);
        const std::uint64_t end = three.size();
        if (extra < 8) {
            // Too short for the length word.
            EXPECT_TRUE(
                raises_slice([&] { field::detail::chunks(stream, 0x01); }, end + 4, 4, stream.size()));
        } else {
            // The length (0) reads, the header does not fit.
            EXPECT_TRUE(
                raises_slice([&] { field::detail::chunks(stream, 0x01); }, end + 12, 0, stream.size()));
        }
    }
}

TEST(Chunks, ALengthPastTheSpanFailsWhateverTheType) {
    Bytes stream = three;
    test_support::ByteWriter tail;
    // Appends a header of type 0x7F with a length of 0xFFFFFFFF and a zero word, then four zero
    // bytes. The walk for type 0x01 still fails on that length, even though 0x7F is not the type
    // it looks for.
    tail.u32(0x7F).u32(0xFFFFFFFF).u32(0).zeros(4);
    stream.insert(stream.end(), tail.data().begin(), tail.data().end());
    EXPECT_TRUE(raises_slice([&] { field::detail::chunks(stream, 0x01); }, three.size() + 12, 0xFFFFFFFFu,
                             stream.size()));
}

}  // namespace
