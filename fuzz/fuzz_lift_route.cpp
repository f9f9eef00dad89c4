// find_lift_route on random bytes, and on the same bytes behind a valid
// header with random record counts, for every floor code. Only "Missing TN06
// lift route" and the event-data error may come out.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "story/story_steps.hpp"

namespace {

void try_route(std::span<const std::uint8_t> file, std::int32_t code) {
    try {
        const LiftRoute route = find_lift_route(file, code);
        if (route.room < 17355 || route.room > 17355 + 0xFFFF) std::abort();
    } catch (const std::runtime_error& e) {
        const std::string_view message = e.what();
        if (message != "Missing TN06 lift route" && message != "Unsupported Khoros 01 event data")
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::int32_t codes[] = {0, -1, 1, 2, 127, 3};
    for (std::int32_t code : codes) try_route({data, size}, code);
    if (size < 2) return 0;
    // A header that passes: "MAP" NUL, the length at 12, the counts from the
    // input's first two bytes, then the rest of the input as records.
    std::vector<std::uint8_t> file(172, 0);
    std::memcpy(file.data(), "MAP", 4);
    file[152] = data[0];
    file[153] = data[1];
    file.insert(file.end(), data + 2, data + size);
    const auto length = static_cast<std::uint32_t>(file.size());
    for (int i = 0; i < 4; ++i) file[12 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    for (std::int32_t code : codes) try_route(file, code);
    return 0;
}
