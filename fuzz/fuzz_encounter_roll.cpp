// The world-map encounter roll over fuzzed encounter bytes: up to 16 frames,
// each with its own terrain, position and distance as raw float bits (NaN,
// infinities, huge walks), on one roll that carries over. Only the two
// table errors and the subscript fault may come out.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "field/room.hpp"
#include "fuzz_input.hpp"
#include "fuzz_seeds.hpp"
#include "support/byte_writer.hpp"
#include "support/encounter_writer.hpp"
#include "world/encounter_roll.hpp"
#include "world/walker.hpp"

namespace {

// Each frame sets up one roll call: the terrain byte goes to the walker's floor_id, x and z go to
// its position, and distance is passed to the roll.
struct Frame {
    std::uint8_t terrain;
    float x, z, distance;
};

// Serializes frames in the layout the entry point reads: a count byte, 13 bytes per frame (one u8
// then three f32), then the encounter block. Counts above 16 would wrap under the %17.
std::vector<std::uint8_t> input(const std::vector<Frame>& frames, const std::vector<std::uint8_t>& enc) {
    test_support::ByteWriter w;
    w.u8(static_cast<std::uint8_t>(frames.size()));
    for (const Frame& f : frames) w.u8(f.terrain).f32(f.x).f32(f.z).f32(f.distance);
    w.bytes(enc);
    return w.take();
}

fuzz_seeds::Seeds seeds() {
    test_support::EncounterBlockWriter block;
    block.n = 2;
    block.group(0, {0, 1, 2}, 3).group(1, {-1, 2}, -1, 1);
    for (std::uint16_t k = 0; k < 4; ++k)
        block.formations.push_back({static_cast<std::uint16_t>(k + 1), 0xFFFF, 7, 8, 0xFFFF});
    block.terrain(3, 20, 3).terrain(7, 0, 300).terrain(12, 0, 1);
    block.cell(0, 0, 3, 0).cell(1, 0, 3, 1).cell(13, 7, 12, 1).cell(2, 2, 7, 0).cell(3, 3, 3, -1);
    const std::vector<std::uint8_t> enc = block.bytes();
    return {input({{3, 100, 100, 25}, {3, 700, 100, 10}, {3, 100, 100, 40}, {3, 1900, 1900, 5}}, enc),
            input({{7, 1300, 1300, 1e30f}, {12, 9000, 9000, 11}, {0, 0, 0, 10}}, enc)};
}

bool allowed(std::string_view message) {
    return message == "Invalid ENC group" || message == "Invalid ENC team";
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input::Input in{data, size};
    // This allows 0 to 16 frames, so a count byte of 20 gives 3.
    const int frames = in.take<std::uint8_t>() % 17;
    std::vector<Frame> plan;
    for (int k = 0; k < frames; ++k)
        plan.push_back({in.take<std::uint8_t>(), in.take<float>(), in.take<float>(), in.take<float>()});
    field::Room room;
    // Any bytes left after the frames become the room's encounter data.
    room.encounter_data.assign(in.data, in.data + in.size);

    // The roll and walker are built once, so their state carries over from frame to frame.
    EncounterRoll roll;
    Walker walker;
    for (const Frame& f : plan) {
        // The byte is reinterpreted as signed, so 200 becomes floor -56.
        walker.floor_id = static_cast<std::int8_t>(f.terrain);
        walker.x = f.x;
        walker.z = f.z;
        // Only a subscript fault with the library's message, or one of the two table errors, may
        // escape a roll; anything else aborts.
        try {
            (void)roll_random_encounter(roll, room, walker, f.distance);
        } catch (const std::out_of_range& e) {
            if (std::string_view(e.what()) != "invalid vector subscript") std::abort();
        } catch (const std::runtime_error& e) {
            if (!allowed(e.what())) std::abort();
        }
    }
    return 0;
}
