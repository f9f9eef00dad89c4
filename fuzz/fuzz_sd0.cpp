#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>

#include "data/sd0.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        std::vector<std::uint8_t> out = decode_sd0(std::span(data, size));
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
    return 0;
}
