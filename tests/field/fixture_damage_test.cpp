#include <gtest/gtest.h>

#include <initializer_list>
#include <numeric>
#include <utility>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "support/fixture_edits.hpp"

namespace {

using test_support::Bytes;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FIXTURE_TEST_ASAN 1
#endif
#endif

// Whether AddressSanitizer catches a read of the byte past the end (always
// true without it).
bool end_guarded([[maybe_unused]] const Bytes& bytes) {
#ifdef FIXTURE_TEST_ASAN
    return __asan_address_is_poisoned(bytes.data() + bytes.size()) != 0;
#else
    return true;
#endif
}

Bytes counting(std::size_t size) {
    Bytes out(size);
    std::iota(out.begin(), out.end(), std::uint8_t{1});
    return out;
}

// The fuzz targets damage fixtures held for a whole run in place: the bytes a
// reader sees must be the ones a damaged copy would hold (writes, wrapped
// positions, cuts and edits after them), and the fixture must be whole again
// for the next input.
TEST(FixtureDamage, HoldsWhatEditedMakesAndGivesTheFixtureBack) {
    const Bytes fixture = counting(300);
    const std::vector<Bytes> cases = {
        {},
        {5, 0, 0xAA},
        {0x10, 0x02, 1},                    // wraps past the end
        {0xFF, 0xFF, 3, 1, 0, 9},           // a cut, then a write in what is left
        {1, 0, 7, 0xFF, 0xFF, 0, 2, 0, 1},  // cut to nothing: later edits do nothing
        {0xFF, 0xFF, 200, 0xFF, 0xFF, 1, 0, 0, 4},
        {9, 0, 0x55, 9, 0, 0x66, 3},  // the same byte twice; a partial edit
    };
    for (const std::size_t base : {std::size_t{0}, std::size_t{1000}}) {
        for (const Bytes& edits : cases) {
            const Bytes want = test_support::edited(fixture, edits, base);
            Bytes held = fixture;
            {
                const test_support::Damage damage(held, edits, base);
                EXPECT_EQ(held, want) << "base " << base << ", " << edits.size() << " edit bytes";
                // A cut leaves no spare capacity for a read past the end to hide in.
                if (test_support::cuts(edits)) {
                    EXPECT_EQ(held.capacity(), held.size());
                }
            }
            EXPECT_EQ(held, fixture);
        }
    }
}

TEST(FixtureDamage, DamagesAPackedMemberWhereItLies) {
    const Bytes container = counting(100);
    const Bytes edits = {3, 0, 0xAB, 45, 0, 0xCD};  // the second wraps to 5
    const Bytes member(container.begin() + 20, container.begin() + 60);
    const Bytes damaged = test_support::edited(member, edits);
    Bytes want = container;
    std::copy(damaged.begin(), damaged.end(), want.begin() + 20);

    Bytes held = container;
    {
        const test_support::Damage damage(held, 20, 40, edits);
        EXPECT_EQ(held, want);
    }
    EXPECT_EQ(held, container);
}

TEST(FixtureDamage, LetsOtherBytesStandInForAWhile) {
    const Bytes fixture = counting(50);
    Bytes held = fixture;
    {
        const test_support::Damage damage(held, Bytes{7, 8});
        EXPECT_EQ(held, (Bytes{7, 8}));
    }
    EXPECT_EQ(held, fixture);
}

TEST(FixtureDamage, LaysPatchesThenCutsAndGivesTheFixtureBack) {
    const Bytes fixture = counting(40);
    using Patch = test_support::Damage::Patch;
    const Bytes a{0xA0, 0xA1, 0xA2}, same{11, 12}, tail{0xB0, 0xB1, 0xB2, 0xB3};
    struct Case {
        const char* what;
        std::vector<Patch> patches;
        std::size_t length;
        Bytes want;
    };
    const auto with = [&](std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes,
                          std::size_t length) {
        Bytes out = fixture;
        for (const auto& [at, value] : bytes) out[at] = value;
        out.resize(length);
        return out;
    };
    const Case cases[] = {
        {"nothing", {}, 40, fixture},
        {"two patches", {{4, a}, {10, same}}, 1000, with({{4, 0xA0}, {5, 0xA1}, {6, 0xA2}}, 40)},
        {"a patch running past the end", {{38, tail}}, 40, with({{38, 0xB0}, {39, 0xB1}}, 40)},
        {"a patch past the end", {{40, tail}}, 40, fixture},
        {"a patch then a cut through it", {{4, a}}, 5, with({{4, 0xA0}}, 5)},
        {"a cut to nothing", {{0, a}}, 0, {}},
    };
    for (const Case& c : cases) {
        Bytes held = fixture;
        {
            const test_support::Damage damage(held, c.patches, c.length);
            EXPECT_EQ(held, c.want) << c.what;
            EXPECT_TRUE(end_guarded(held)) << c.what;
        }
        EXPECT_EQ(held, fixture) << c.what;
    }
}

}  // namespace
