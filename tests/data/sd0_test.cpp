/*
 * Tests decode_sd0 on streams built token by token with Sd0Writer. The tests cover each writer
 * call, the points where the output or the packed length ends, the error messages for malformed
 * input, the 64 MiB cap on the unpacked size, and round trips through test_support::sd0_encode.
 * They compute the packed length as 12 plus the writer's stream size, so the packed length counts
 * a 12-byte header ahead of the tokens. Errors are checked as std::runtime_error by their message
 * through raises.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "data/sd0.hpp"
#include "support/expect_error.hpp"
#include "support/sd0_writer.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using test_support::raises;
using test_support::Sd0Writer;

// Builds a stream with no tokens. The parameters are in the opposite order to finish, which takes
// the unpacked size first, so header(12, 0) is a bare header whose packed length covers just
// itself.
Bytes header(std::uint32_t packed, std::uint32_t unpacked) {
    return Sd0Writer().finish(unpacked, packed);
}

TEST(Sd0, HandMadeStreams) {
    const Bytes eight{1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes raw20{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
    struct Case {
        const char* name;
        Bytes stream;
        Bytes expected;
    };
    auto literals = [](const Bytes& bytes) {
        Sd0Writer w;
        for (auto b : bytes) w.literal(b);
        return w;
    };
    // A copy whose distance is shorter than its length reads bytes it has just written, so
    // distance 1 after the single literal 0x7A yields six 0x7A bytes.
    const Case cases[] = {
        {"empty", header(12, 0), {}},
        {"eight literals", literals(eight).finish(8), eight},
        {"fill of six", Sd0Writer().fill(0x41, 6).finish(6), Bytes(6, 0x41)},
        {"short copy at distance 1 repeats", Sd0Writer().literal(0x7A).copy(1, 5).finish(6), Bytes(6, 0x7A)},
        {"long copy at distance 2", Sd0Writer().literal(1).literal(2).long_copy(2, 20).finish(22),
         [] {
             // Two literals followed by a 20-byte copy at distance 2 give 22 alternating bytes: 1,
             // 2, 1, 2 and so on.
             Bytes b;
             for (int i = 0; i < 22; ++i) b.push_back(static_cast<std::uint8_t>(1 + i % 2));
             return b;
         }()},
        {"long copy of 271", Sd0Writer().literal(9).long_copy(1, 271).finish(272), Bytes(272, 9)},
        {"raw run", Sd0Writer().raw(raw20).finish(20), raw20},
        {"copy from far back",
         [&] {
             // Distance 8 after eight literals reaches back to the first byte, so the copy repeats
             // the whole block once.
             Sd0Writer w = literals(eight);
             w.copy(8, 8);
             return w.finish(16);
         }(),
         Bytes{1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    // The case name is printed on failure because one test covers all the cases.
    for (const Case& c : cases) EXPECT_EQ(decode_sd0(c.stream), c.expected) << c.name;
}

TEST(Sd0, StopsWhenOutputIsCompleteAndIgnoresWhatFollows) {
    // The fill completes the output mid-control-byte; the later token (a bad
    // back reference) and the bytes past the packed length are never read.
    Sd0Writer w;
    w.fill(5, 4).copy(0, 3);
    const Bytes trailing{0xFF, 0xFF, 0xFF};
    // The packed length is 12 plus the token bytes, so the trailing bytes lie past it. Decoding
    // must end once four bytes are out, before the copy(0, 3) token is read.
    Bytes stream = w.finish(4, static_cast<std::uint32_t>(12 + w.stream_size()), trailing);
    EXPECT_EQ(decode_sd0(stream), Bytes(4, 5));
}

TEST(Sd0, RunThatExactlyFillsTheRoomLeftSucceeds) {
    // One literal plus a fill of three reaches exactly the unpacked size of 4. One byte more
    // fails, as the "fill one past room" error case shows.
    EXPECT_EQ(decode_sd0(Sd0Writer().literal(1).fill(2, 3).finish(4)), (Bytes{1, 2, 2, 2}));
}

TEST(Sd0, Errors) {
    struct Case {
        const char* name;
        Bytes stream;
        const char* message;
    };
    // One byte of the magic is overwritten, and dropping the last byte of a bare header leaves
    // eleven bytes; both get the same message.
    Bytes bad_magic = header(12, 0);
    bad_magic[2] = '1';
    Bytes eleven = header(12, 0);
    eleven.pop_back();
    // The unpacked size is one past 64 MiB. ExactlyTheLimitIsAllowed decodes exactly 64 MiB, so
    // the two tests bound the cap from both sides.
    Bytes huge = Sd0Writer().literal(1).finish(64u * 1024 * 1024 + 1);
    // Run-length cases count the room left in the output. In "copy past room", one literal leaves
    // 3 of the 4 bytes, so a copy of 5 fails. In "distance past output", only two bytes are out,
    // so distance 3 has nothing to reach.
    const Case cases[] = {
        {"eleven bytes", eleven, "Expected an SD0 asset"},
        {"magic", bad_magic, "Expected an SD0 asset"},
        {"packed below header", header(11, 0), "Invalid SD0 sizes"},
        {"packed past buffer", header(13, 0), "Invalid SD0 sizes"},
        {"unpacked past limit", huge, "Invalid SD0 sizes"},
        {"no control byte", header(12, 1), "Truncated SD0 token"},
        {"literal missing", Sd0Writer().literal(1).finish(2), "Truncated SD0 token"},
        {"token cut after b0", Sd0Writer().stray_token_bytes(Bytes{0x31}).finish(6), "Truncated SD0 token"},
        {"long copy without b2", Sd0Writer().literal(1).stray_token_bytes(Bytes{0x10, 0x00}).finish(20),
         "Truncated SD0 token"},
        {"raw run cut short", Sd0Writer().stray_token_bytes(Bytes{0x02, 0x00, 1, 2, 3}).finish(18),
         "Truncated SD0 token"},
        {"fill one past room", Sd0Writer().literal(1).fill(2, 4).finish(4), "Invalid SD0 run length"},
        {"copy past room", Sd0Writer().literal(1).copy(1, 5).finish(4), "Invalid SD0 run length"},
        {"raw past room", Sd0Writer().raw(Bytes(18, 1)).finish(17), "Invalid SD0 run length"},
        {"distance 0", Sd0Writer().literal(1).copy(0, 3).finish(4), "Invalid SD0 back reference"},
        {"distance past output", Sd0Writer().literal(1).literal(2).copy(3, 3).finish(5),
         "Invalid SD0 back reference"},
        {"long copy distance 0", Sd0Writer().literal(1).long_copy(0, 16).finish(17),
         "Invalid SD0 back reference"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(raises<std::runtime_error>([&] { decode_sd0(c.stream); }, c.message)) << c.name;
    }
}

TEST(Sd0, PackedLengthBoundsTheStream) {
    // The stream is whole, but the packed length stops short of its last byte.
    Sd0Writer w;
    for (int i = 0; i < 4; ++i) w.literal(static_cast<std::uint8_t>(i));
    // One less than 12 plus the stream size cuts off the last literal, so decoding must fail even
    // though the writer produced a whole stream.
    Bytes stream = w.finish(4, static_cast<std::uint32_t>(12 + w.stream_size() - 1));
    EXPECT_TRUE(raises<std::runtime_error>([&] { decode_sd0(stream); }, "Truncated SD0 token"));
}

TEST(Sd0, ExactlyTheLimitIsAllowed) {
    // 64 MiB of one byte: fills and long copies expand it from a small stream.
    const std::uint32_t limit = 64u * 1024 * 1024;
    // Each pass adds min(271, limit - made). After the first literal, 67108863 bytes remain, which
    // is 247634 copies of 271 and a last copy of 49. The literal branch, kept for a remainder of 1
    // or 2, therefore does not run at this limit.
    Sd0Writer w;
    w.literal(7);
    std::uint32_t made = 1;
    while (made < limit) {
        std::uint32_t n = std::min<std::uint32_t>(271, limit - made);
        if (n >= 3) {
            w.copy(1, n);
        } else {
            w.literal(7);
            n = 1;
        }
        made += n;
    }
    // Checks the size and the two ends rather than every byte.
    Bytes out = decode_sd0(w.finish(limit));
    ASSERT_EQ(out.size(), limit);
    EXPECT_EQ(out.front(), 7);
    EXPECT_EQ(out.back(), 7);
}

// Round trips through the greedy encoder, which uses all four token forms.
TEST(Sd0, RoundTripOverVariedData) {
    // The seed is fixed, so the same inputs are generated on each run and a failure can be
    // reproduced.
    std::mt19937 random(1234);
    std::vector<Bytes> inputs;
    inputs.push_back({});
    inputs.push_back({42});
    Bytes mixed;
    for (int block = 0; block < 400; ++block) {
        switch (random() % 4) {
            case 0:  // noise: literals and raw runs
                for (unsigned i = 0, n = random() % 60; i < n; ++i)
                    mixed.push_back(static_cast<std::uint8_t>(random()));
                break;
            case 1:  // runs: fills
                mixed.insert(mixed.end(), random() % 40 + 1, static_cast<std::uint8_t>(random()));
                break;
            case 2:  // repeats of earlier data: short and long copies
                // The source start lies 1 to 300 bytes back from the end, and n is 3 to 282. When
                // n passes that distance, the loop reads bytes it has itself just appended, as an
                // overlapping copy would.
                if (mixed.size() > 300) {
                    std::size_t from = mixed.size() - 1 - random() % 300;
                    std::size_t n = random() % 280 + 3;
                    for (std::size_t i = 0; i < n; ++i) mixed.push_back(mixed[from + i]);
                }
                break;
            default:  // text-like
                for (char c : std::string_view("the quick brown vectorframe "))
                    mixed.push_back(static_cast<std::uint8_t>(c));
        }
    }
    inputs.push_back(mixed);
    // 5000 random bytes give little to repeat; the shrink check below is made on mixed only.
    Bytes noise(5000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    inputs.push_back(noise);

    for (const Bytes& input : inputs) {
        Bytes packed = test_support::sd0_encode(input);
        EXPECT_EQ(decode_sd0(packed), input) << input.size();
    }

    // The mixed input exercises each token form, so a fault in any of them shows.
    Bytes packed = test_support::sd0_encode(mixed);
    // Checks that the encoder actually compresses the mixed input, not only that the input round
    // trips.
    EXPECT_LT(packed.size(), mixed.size());
}

}  // namespace
