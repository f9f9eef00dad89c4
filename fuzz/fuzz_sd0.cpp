// The SD0 decoder over arbitrary entries: a result always has the announced
// length, and every failure is one of the decoder's own errors. The input also
// goes through the test kit's encoder, and decoding that must give it back.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "data/sd0.hpp"
#include "fuzz_seeds.hpp"
#include "support/byte_writer.hpp"
#include "support/sd0_writer.hpp"

namespace {

fuzz_seeds::Seeds seeds() {
    const std::vector<std::uint8_t> text =
        test_support::text_bytes("a room, a room, a room of rooms; aaaaaaaaaaaaaaaa");
    std::vector<std::uint8_t> mixed(600);
    for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<std::uint8_t>(i < 300 ? i * 7 : 9);
    return {test_support::sd0_encode(text), test_support::sd0_encode(mixed), test_support::sd0_encode({})};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    try {
        std::vector<std::uint8_t> out = decode_sd0(input);
        if (out.size() !=
            std::uint64_t{data[8]} + (data[9] << 8) + (data[10] << 16) + (std::uint64_t{data[11]} << 24)) {
            std::abort();  // a result must always have the announced length
        }
    } catch (const std::runtime_error& e) {
        const std::string_view message = e.what();
        if (message != "Expected an SD0 asset" && message != "Invalid SD0 sizes" &&
            message != "Truncated SD0 token" && message != "Invalid SD0 run length" &&
            message != "Invalid SD0 back reference") {
            std::abort();
        }
    }
    // Round trip: whatever the encoder makes of the input decodes to it.
    if (decode_sd0(test_support::sd0_encode(input)) != std::vector<std::uint8_t>(input.begin(), input.end()))
        std::abort();
    return 0;
}
