#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "fuzz_input.hpp"
#include "fuzz_seeds.hpp"
#include "session/dev_tools.hpp"
#include "support/fixture_edits.hpp"

namespace {

using Record = std::array<std::uint8_t, camera_record_size>;

std::vector<std::uint8_t> seed(std::uint16_t shot, std::uint8_t camera_cut, std::uint8_t battle_cut,
                               bool same) {
    std::vector<std::uint8_t> input(2);
    std::memcpy(input.data(), &shot, 2);
    input.push_back(camera_cut);
    input.push_back(battle_cut);
    input.push_back(same ? 1 : 0);
    for (std::uint8_t i = 0; i < 44; ++i) input.push_back(i == 0 ? 0x20 : i == 1 ? 0x03 : i);
    if (!same) input.resize(input.size() + 44, 7);
    return input;
}

fuzz_seeds::Seeds seeds() {
    return {seed(46, 44, 44, true), seed(359, 43, 44, true), seed(113, 44, 20, false)};
}

// A module holds nothing but zeros around the record: only the bounds matter
// here. Each is made once, as long as its last record reaches, and an input
// lays its record over it and cuts it short after the kept bytes, in place
// and given back afterwards (see support/fixture_edits.hpp): making a module
// of a megabyte for every input cost far more than the check.
test_support::Bytes& zero_module(std::uint64_t table) {
    static test_support::Bytes camera(camera_module_records + camera_record_size * 512, 0);
    static test_support::Bytes battle(battle_module_records + camera_record_size * 512, 0);
    return table == camera_module_records ? camera : battle;
}

// The module of `table` while it lives: the first `keep` bytes of `record` as
// the record of `shot`, and nothing after them.
test_support::Damage module_with(std::uint64_t table, std::uint32_t shot, const Record& record,
                                 std::size_t keep) {
    const auto at = static_cast<std::size_t>(table + camera_record_size * shot);
    const test_support::Damage::Patch patch{at, std::span(record).first(std::min(keep, record.size()))};
    return test_support::Damage(zero_module(table), std::span(&patch, 1), at + patch.bytes.size());
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

// Input: the shot (u16, below 512), how many bytes of its record each module
// keeps (u8 each), whether both modules hold the same record (u8, low bit),
// then the camera module's record and, when they differ, the battle module's.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input::Input in{data, size};
    const std::uint32_t shot = in.take<std::uint16_t>() % 512u;
    const std::size_t camera_keep = in.take<std::uint8_t>();
    const std::size_t battle_keep = in.take<std::uint8_t>();
    const bool same = (in.take<std::uint8_t>() & 1) != 0;
    Record own{};
    Record copy{};
    for (std::uint8_t& b : own) b = in.take<std::uint8_t>();
    if (same) {
        copy = own;
    } else {
        for (std::uint8_t& b : copy) b = in.take<std::uint8_t>();
    }
    const test_support::Damage camera_record = module_with(camera_module_records, shot, own, camera_keep);
    const test_support::Damage battle_record = module_with(battle_module_records, shot, copy, battle_keep);
    const std::vector<std::uint8_t>& camera = zero_module(camera_module_records);
    const std::vector<std::uint8_t>& battle = zero_module(battle_module_records);
    const bool whole = camera_keep >= camera_record_size && battle_keep >= camera_record_size;

    try {
        const bool ranged = camera_shot_ranged(camera, shot);
        if (camera_keep < camera_record_size || ranged != (own[2] != 0 || own[3] != 0)) std::abort();
    } catch (const std::out_of_range& e) {
        if (camera_keep >= camera_record_size || std::string_view(e.what()) != "invalid vector subscript")
            std::abort();
    }

    std::ostringstream out;
    try {
        verify_camera_records(std::filesystem::path("missing") / "AFSLIST0.AFS",
                              std::vector<TestTarget>{{static_cast<std::int32_t>(shot), ""}}, camera, battle,
                              out);
        // Nothing can decode without the archive's clip.
        std::abort();
    } catch (const std::out_of_range& e) {
        if (whole || std::string_view(e.what()) != "invalid vector subscript") std::abort();
    } catch (const std::runtime_error& e) {
        if (!whole) std::abort();
        if (std::string_view(e.what()) == "STEST / SENTO camera mismatch" && own == copy) std::abort();
    }
    return 0;
}
