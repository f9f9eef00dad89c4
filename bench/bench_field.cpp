// Console texture decoding in megapixels per second and strip decoding in
// triangles per second, on synthetic data of the sizes rooms carry.
#include <benchmark/benchmark.h>

#include <random>

#include "field/field_scene/strips.hpp"
#include "field/field_scene/textures.hpp"
#include "support/geometry_writer.hpp"
#include "support/texture_writer.hpp"

namespace {

using test_support::Bytes;

// Builds the native bytes of a square texture of random content for the decode benchmark. The
// generator is seeded from size and bits, so each argument pair decodes the same bytes on every
// run. At 32 bits the pixels are stored directly as RGBA; any other depth becomes an indexed
// raster with a palette of 2^bits entries and one index per pixel.
Bytes noise_texture(std::uint32_t size, std::uint32_t bits) {
    // Seed example: size 256 and bits 8 give 256 * 31 + 8 = 7944.
    std::mt19937 random(size * 31 + bits);
    if (bits == 32) {
        // Widened to size_t before multiplying; 256 gives 256 * 256 * 4 = 262,144 bytes.
        Bytes pixels(std::size_t{size} * size * 4);
        for (auto& b : pixels) b = static_cast<std::uint8_t>(random());
        return test_support::rgba_texture_native("noise", size, size, pixels);
    }
    test_support::IndexedRaster raster{size, size, bits, {}, {}, std::nullopt, std::nullopt};
    // The palette has 1u << bits entries: 16 at 4 bits, 256 at 8.
    for (std::uint32_t i = 0; i < (1u << bits); ++i) {
        // Alpha is random() % 0x81, so it falls in 0 to 0x80 inclusive, while the colour channels
        // take any byte.
        raster.table.push_back({static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                static_cast<std::uint8_t>(random()),
                                static_cast<std::uint8_t>(random() % 0x81)});
    }
    // Each index is reduced modulo the palette size, so no index points past the table; at 4 bits
    // they run from 0 to 15.
    for (std::uint32_t i = 0; i < size * size; ++i)
        raster.entries.push_back(static_cast<std::uint8_t>(random() % (1u << bits)));
    return test_support::indexed_texture_native("noise", raster);
}

// Decodes the same native bytes on every iteration. The rate counter credits size * size / 1e6
// megapixels per decode, e.g. 0.262144 at size 512.
void BM_DecodeTexture(benchmark::State& state) {
    const auto size = static_cast<std::uint32_t>(state.range(0));
    const auto bits = static_cast<std::uint32_t>(state.range(1));
    const Bytes native = noise_texture(size, bits);
    for (auto _ : state) {
        Atlas atlas = field::detail::raster(native);
        benchmark::DoNotOptimize(atlas.pixels.data());
    }
    state.counters["Mpixels/s"] = benchmark::Counter(static_cast<double>(size) * size / 1e6,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeTexture)
    ->ArgNames({"size", "bits"})
    ->Args({256, 4})
    ->Args({256, 8})
    ->Args({512, 8})
    ->Args({1024, 8})
    ->Args({256, 32})
    ->Unit(benchmark::kMicrosecond);

// The upper bound beside it: a plain copy into a new picture of the same
// output size, as if the stored pixels needed no decoding at all.
void BM_DecodeTexture_PlainCopy(benchmark::State& state) {
    const auto size = static_cast<std::uint32_t>(state.range(0));
    // Source bytes of the size a 32-bit picture would have; each iteration copies them into a
    // freshly allocated Atlas, as a decode also produces a new one.
    const Bytes source(std::size_t{size} * size * 4, 0x5A);
    for (auto _ : state) {
        Atlas atlas{size, size, Bytes(source.begin(), source.end())};
        benchmark::DoNotOptimize(atlas.pixels.data());
    }
    state.counters["Mpixels/s"] = benchmark::Counter(static_cast<double>(size) * size / 1e6,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeTexture_PlainCopy)
    ->ArgName("size")
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Unit(benchmark::kMicrosecond);

// A world sector's worth of strips: batches of 24 to 72 vertices, as the vector
// unit's memory holds, with texture coordinates, colours and normals.
Bytes strip_packet(std::size_t batches) {
    // Fixed seed, so a given batch count always yields the same packet.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f);
    test_support::PacketWriter packet;
    for (std::size_t b = 0; b < batches; ++b) {
        // random() % 49 spans 0 to 48, giving 24 to 72 vertices per batch.
        const std::size_t n = 24 + random() % 49;
        std::vector<std::array<float, 3>> xyz(n);
        std::vector<std::array<float, 2>> uv(n);
        std::vector<std::array<std::uint8_t, 4>> rgba(n);
        std::vector<std::array<std::int8_t, 3>> normal(n);
        for (std::size_t i = 0; i < n; ++i) {
            xyz[i] = {coordinate(random), coordinate(random), coordinate(random)};
            // Dividing by 500 keeps texture coordinates within -1 to 1.
            uv[i] = {coordinate(random) / 500, coordinate(random) / 500};
            rgba[i] = {static_cast<std::uint8_t>(random()), 128, 64, 0x80};
            normal[i] = {static_cast<std::int8_t>(random()), 0, 127};
        }
        packet.code(0x01).positions(xyz).uvs(uv).colours(rgba).normals(normal).flush();
    }
    return packet.bytes();
}

void BM_DecodeStrips(benchmark::State& state) {
    const Bytes packet = strip_packet(static_cast<std::size_t>(state.range(0)));
    std::vector<field::Triangle> probe;
    // Decoded once outside the timing to count the triangles that both counters use.
    field::detail::strips(probe, packet, 0, {}, true);
    std::vector<field::Triangle> out;
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so after the first iteration the timing covers
        // decoding rather than growth.
        out.clear();
        field::detail::strips(out, packet, 0, {}, true);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(probe.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["triangles"] = static_cast<double>(probe.size());
}
BENCHMARK(BM_DecodeStrips)->Arg(40)->Arg(600)->Unit(benchmark::kMicrosecond);

}  // namespace
