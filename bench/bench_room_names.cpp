// The field module's map names over a regular module, and over a hostile one
// whose records all point into one long run of bytes that names pass over:
// the work per name must not grow with the length of that run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data/dev_catalogue.hpp"
#include "data/snr1_module.hpp"
#include "support/dev_disc_writer.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// 710 named maps, spread over the catalogue's town rooms.
Bytes regular_module() {
    std::vector<test_support::MapName> names;
    for (std::uint32_t i = 0; i < 710; ++i) {
        names.push_back(
            {i, static_cast<std::uint16_t>(17489 + 2 * (i % 40)), "FM_MAP_NAME_" + std::to_string(i)});
    }
    return test_support::field_module(names).bytes();
}

// `relocations` records of map 20 (room 17489) whose names start at spread
// places inside a run of control bytes `run` long.
Bytes hostile_module(std::uint32_t relocations, std::uint32_t run) {
    test_support::Snr1Writer m = test_support::field_module({{20, 17489, "x"}});
    const std::uint32_t text = test_support::map_name_text_offset + 16;
    m.data(text, Bytes(run, 0x01)).text(text + run, "end");
    for (std::uint32_t r = 0; r < relocations; ++r) {
        m.relocation(test_support::map_names_offset,
                     text + static_cast<std::uint32_t>((std::uint64_t{r} * 7919) % run));
    }
    return m.bytes();
}

void BM_RoomNamesRegular(benchmark::State& state) {
    const Bytes module = regular_module();
    const std::vector<TestTarget> rooms = detail::room_targets();
    for (auto _ : state) {
        std::vector<TestTarget> list = rooms;
        load_room_names(list, module);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_RoomNamesRegular)->Unit(benchmark::kMicrosecond);

void BM_RoomNamesLongPassedOverRun(benchmark::State& state) {
    const Bytes module = hostile_module(static_cast<std::uint32_t>(state.range(0)), 4u << 20);
    const std::vector<TestTarget> rooms = detail::room_targets();
    for (auto _ : state) {
        std::vector<TestTarget> list = rooms;
        load_room_names(list, module);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RoomNamesLongPassedOverRun)->Arg(1000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
