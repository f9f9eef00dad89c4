// Picture decoding and the 16:9 widening, reported as output megabytes per
// second: a font page is decoded per glyph sheet, a full-screen picture
// widened once per backdrop.
#include <benchmark/benchmark.h>

#include <random>

#include "data/pictures.hpp"
#include "support/picture_writer.hpp"

namespace {

Asset random_page(std::uint32_t width, std::uint32_t height) {
    std::mt19937 random(1214);
    test_support::IndexedImage image;
    image.width = width;
    image.height = height;
    image.indices.resize(std::size_t{width} * height);
    for (auto& index : image.indices) index = static_cast<std::uint8_t>(random());
    return Asset{image.bytes(), false};
}

void DecodeIndexedImage(benchmark::State& state) {
    const Asset asset = random_page(512, 512);
    for (auto _ : state) {
        std::uint64_t budget = 0;
        benchmark::DoNotOptimize(decode_indexed_image(asset, 0, budget));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 512 * 512 * 4);
}
BENCHMARK(DecodeIndexedImage);

void Widen512To684(benchmark::State& state) {
    std::uint64_t budget = 0;
    const Atlas source = decode_indexed_image(random_page(512, 448), 0, budget);
    const bool title = state.range(0) != 0;
    for (auto _ : state) benchmark::DoNotOptimize(widen_512_to_684(source, title));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 684 * 448 * 4);
}
BENCHMARK(Widen512To684)->Arg(0)->Arg(1);

}  // namespace
