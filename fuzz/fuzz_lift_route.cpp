// find_lift_route on random bytes, and on the same bytes behind a valid
// header with random record counts, for every floor code. Only "Missing TN06
// lift route" and the event-data error may come out.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "fuzz_seeds.hpp"
#include "story/story_steps.hpp"
#include "support/map_route_writer.hpp"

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

// Two whole MAP files (one with a skipped record block and a route for each
// floor, one that holds no route for the floors asked), and one input of the
// built-around form: the counts, then the records of a writer-made file.
fuzz_seeds::Seeds seeds() {
    test_support::MapRouteWriter all_floors;
    all_floors.a = 1;
    all_floors.routes = {{3800, 4, 1}, {3801, 5, 2}, {3802, 6, 3}, {3803, 7, 4}, {3811, 8, 5}};
    test_support::MapRouteWriter no_match;
    no_match.routes = {{17, 1, 1}, {3799, 2, 2}};
    no_match.extra = 8;

    const std::vector<std::uint8_t> whole = all_floors.bytes();
    std::vector<std::uint8_t> built_around = {all_floors.a,
                                              static_cast<std::uint8_t>(all_floors.routes.size())};
    built_around.insert(built_around.end(), whole.begin() + 172, whole.end());
    return {whole, no_match.bytes(), built_around};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::int32_t codes[] = {0, -1, 1, 2, 127, 3};
    for (std::int32_t code : codes) try_route({data, size}, code);
    if (size < 2) return 0;
    // A header that passes, from the test kit's writer: the counts from the
    // input's first two bytes, then the rest of the input as records.
    test_support::MapRouteWriter header;
    header.a = data[0];
    header.b = data[1];
    header.extra = static_cast<std::int64_t>(size - 2) - 32 * std::int64_t{data[0]};
    std::vector<std::uint8_t> file = header.bytes();
    std::copy(data + 2, data + size, file.begin() + 172);
    for (std::int32_t code : codes) try_route(file, code);
    return 0;
}
