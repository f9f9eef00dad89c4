// The encounter readers over random map files, with a sparse archive entry 2
// whose first trigger pairs come from the input. Only the event-data error
// may come out.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/bytes.hpp"
#include "story/encounters.hpp"

namespace {

constexpr std::size_t pairs_at = 566584;
constexpr std::size_t entry2_size = pairs_at + 4 * 324;

void expect_event_error(const std::runtime_error& e) {
    if (std::string_view(e.what()) != "Unsupported Khoros 01 event data") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 12) return 0;
    static std::vector<std::uint8_t> entry2(entry2_size, 0);
    // Two pairs from the input; the rest of the table stays zero.
    std::memcpy(entry2.data() + pairs_at, data, 8);
    const std::int32_t trigger = 1300 + platform::load_u16le(data + 8) % 500;
    const std::size_t entry2_length = data[10] & 1 ? entry2_size : pairs_at + data[10] % 16;
    const std::int32_t encounter = data[11] * 4;
    const std::span<const std::uint8_t> map(data + 12, size - 12);
    const std::span<const std::uint8_t> table(entry2.data(), entry2_length);

    try {
        (void)trigger_encounter(table, map, trigger);
    } catch (const std::runtime_error& e) {
        expect_event_error(e);
    }
    try {
        (void)read_encounter(map, encounter);
    } catch (const std::runtime_error& e) {
        expect_event_error(e);
    }
    try {
        (void)read_encounter_899(map);
    } catch (const std::runtime_error& e) {
        expect_event_error(e);
    }
    try {
        (void)read_six_member_encounter(map, encounter);
    } catch (const std::runtime_error& e) {
        expect_event_error(e);
    }
    return 0;
}
