// SD0 decoding beside zlib's inflate of the same content, both reported as
// decoded megabytes per second.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <stdexcept>
#include <string_view>

#include "data/sd0.hpp"
#include "support/sd0_writer.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// About 4 MiB shaped like disc entries: tables of small numbers, runs of
// padding, repeated structures, text and incompressible texture noise.
const Bytes& varied_content() {
    // Built on the first call only, from a fixed seed, so every run and both benchmarks see the
    // same bytes. The last piece can carry the total a few hundred bytes past 4 MiB.
    static const Bytes content = [] {
        std::mt19937 random(20261214);
        Bytes out;
        out.reserve(4u << 20);
        while (out.size() < (4u << 20)) {
            // Each of the five kinds of piece is picked with equal odds.
            switch (random() % 5) {
                case 0:
                    for (unsigned i = 0, n = random() % 256; i < n; ++i)
                        out.push_back(static_cast<std::uint8_t>(random()));
                    break;
                case 1:
                    out.insert(out.end(), random() % 512 + 1, 0);
                    break;
                case 2:
                    for (unsigned i = 0, n = random() % 128; i < n; ++i)
                        out.push_back(static_cast<std::uint8_t>(random() % 8));
                    break;
                case 3:
                    // Copies 3 to 302 bytes from up to 4000 back. Reads may reach bytes this same
                    // copy has just pushed. With from = size - 1, for example, one byte is
                    // repeated n times.
                    if (out.size() > 4096) {
                        std::size_t from = out.size() - 1 - random() % 4000;
                        for (std::size_t i = 0, n = random() % 300 + 3; i < n; ++i)
                            out.push_back(out[from + i]);
                    }
                    break;
                default:
                    for (char c : std::string_view("Vectorframe parts and pilots, "))
                        out.push_back(static_cast<std::uint8_t>(c));
            }
        }
        return out;
    }();
    return content;
}

void BM_DecodeSd0(benchmark::State& state) {
    const Bytes& content = varied_content();
    // Encoded once, outside the timed loop.
    const Bytes packed = test_support::sd0_encode(content);
    for (auto _ : state) {
        Bytes out = decode_sd0(packed);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts decoded bytes, so the rate is output megabytes per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
    // Packed size over content size, so a lower value means tighter packing.
    state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(content.size());
}
BENCHMARK(BM_DecodeSd0)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
    const Bytes& content = varied_content();
    // compressBound gives the worst case. compress2 then writes the real size back into
    // packed_size, and the buffer is shrunk to it.
    uLongf packed_size = compressBound(content.size());
    Bytes packed(packed_size);
    if (compress2(packed.data(), &packed_size, content.data(), content.size(), Z_DEFAULT_COMPRESSION) !=
        Z_OK) {
        throw std::runtime_error("zlib compression failed");
    }
    packed.resize(packed_size);
    for (auto _ : state) {
        // A fresh buffer is allocated each iteration, as decode_sd0 returns a new vector, and it
        // is sized exactly to the content.
        Bytes out(content.size());
        uLongf out_size = out.size();
        if (uncompress(out.data(), &out_size, packed.data(), packed.size()) != Z_OK) {
            state.SkipWithError("inflate failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
    state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(content.size());
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

}  // namespace
