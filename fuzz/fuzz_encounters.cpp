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

#include "fuzz_seeds.hpp"
#include "platform/bytes.hpp"
#include "story/encounters.hpp"
#include "support/byte_writer.hpp"
#include "support/room_encounter_writer.hpp"

namespace {

constexpr std::size_t pairs_at = 566584;
constexpr std::size_t entry2_size = pairs_at + 4 * 324;

void expect_event_error(const std::runtime_error& e) {
    if (std::string_view(e.what()) != "Unsupported Khoros 01 event data") std::abort();
}

// The input's head: two trigger pairs, the trigger (less 1300), the entry
// length pick and the encounter (a quarter of it); the map file follows.
std::vector<std::uint8_t> input(std::uint16_t trigger, std::uint16_t encounter, std::uint8_t quarter,
                                const std::vector<std::uint8_t>& map) {
    test_support::ByteWriter w;
    w.u16(trigger).u16(encounter).u16(1321).u16(517);
    w.u16(static_cast<std::uint16_t>(trigger - 1300)).u8(1).u8(quarter).bytes(map);
    return w.take();
}

fuzz_seeds::Seeds seeds() {
    test_support::RoomEncounterBlock block;
    block.d = 1;
    block.f = 1;
    block.e = 2;
    for (std::uint16_t k = 0; k < 6; ++k)
        block.encounters.push_back({static_cast<std::uint16_t>(k), 0xFFFF, 7, 8, 0xFFFF});
    const std::vector<std::uint8_t> room = test_support::room_map_file(block.bytes());
    return {input(1353, 2, 1, room), input(1439, 5, 0, test_support::room_map_file(block.bytes(), 20)),
            input(1522, 1, 1, test_support::six_member_file(block.bytes()))};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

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
