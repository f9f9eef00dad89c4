// Scene construction over damaged entries: the story scene of cinema 0 and the
// staged shot of cinema 9 of the test kit (`scene_disc_entries`), and its scene
// of props, cinema 4 (`prop_scene_entries`), with one entry damaged by the
// input (see support/fixture_edits.hpp) or replaced by it. The first byte picks
// the entry and the cinema (bit 0x40: the props); entry 2's edits count from
// its tables' start. Every failure must be one of the constructor's own
// errors.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string_view>

#include "field/cinema.hpp"
#include "field/field_scene/entries.hpp"
#include "field_fuzz.hpp"
#include "fuzz_seeds.hpp"
#include "support/fixture_edits.hpp"
#include "support/prop_writer.hpp"
#include "support/scene_writer.hpp"

namespace {

using test_support::Bytes;

// Entries the input may damage, in the order the mode byte names them.
constexpr std::int64_t targets[] = {17311, 2, 20010, 20002, 20001, 19021, 19762, 20773};
// The same for the scene of props: its container, the clumps, switch files,
// textures and clip of kinds 10063 and 10033, and the model file of 30448.
constexpr std::int64_t prop_targets[] = {17312, 229, 231, 132, 134, 133, 19303, 230};
// Entry 2's tables lie from here on, within the 16-bit reach of an edit.
constexpr std::size_t entry2_tables = 500000;

// The scenes' entries, held for the whole process; an input damages one of
// them in place (see support/fixture_edits.hpp). The constructor reads them through
// the reader it is lent and keeps none of its own.
field::detail::EntryReader& reader(bool prop_scene) {
    static field::detail::EntryReader sound{{}, {}, test_support::exact(test_support::scene_disc_entries(2))};
    static field::detail::EntryReader props{{}, {}, test_support::exact(test_support::prop_scene_entries())};
    return prop_scene ? props : sound;
}

void run(std::uint8_t mode, std::span<const std::uint8_t> raw) {
    const bool prop_scene = (mode & 0x40) != 0;
    field::detail::EntryReader& entries = reader(prop_scene);
    const std::int64_t target = (prop_scene ? prop_targets : targets)[mode & 0x07];
    Bytes& bytes = entries.kept.at(target);
    const test_support::Damage damage =
        (mode & 0x80) != 0 && target != 2 ? test_support::Damage(bytes, test_support::exact(raw))
                                          : test_support::Damage(bytes, raw, target == 2 ? entry2_tables : 0);
    const int cinema = prop_scene ? 4 : (mode & 0x08) != 0 ? 9 : 0;
    const int clip = (mode & 0x10) != 0 ? 5852 : 0;
    field::Cinema built(std::move(entries), cinema, (mode & 0x20) ? 16 : -1, clip);
    built.sample(3.5f);
}

fuzz_seeds::Seeds seeds() {
    fuzz_seeds::Seeds out;
    for (std::uint8_t mode = 0; mode < 8; ++mode) {
        out.push_back({mode});
        out.push_back({static_cast<std::uint8_t>(mode | 0x08)});
        out.push_back({static_cast<std::uint8_t>(mode | 0x40)});
    }
    return out;
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The scene line goes to standard output; keep it out of the fuzzer's.
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    try {
        run(data[0], std::span<const std::uint8_t>(data + 1, size - 1));
    } catch (const std::out_of_range& e) {
        const std::string_view message = e.what();
        if (message != "invalid vector subscript" && message != "invalid map<K, T> key") std::abort();
    } catch (const std::runtime_error& e) {
        // Besides the field errors: the palette limit, and an entry number the
        // damage made up (the reader holds no such entry and no archive stands
        // behind it).
        const std::string_view message = e.what();
        if (!field_fuzz::expected_error(message) && !message.starts_with("Town pose size ") &&
            message != field_fuzz::no_archive) {
            std::fprintf(stderr, "unexpected error: %s\n", e.what());
            std::abort();
        }
    }
    return 0;
}
