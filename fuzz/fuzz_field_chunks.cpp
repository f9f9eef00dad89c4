// The chunk walker over arbitrary streams, walked a few levels deep as the
// loaders do. The first byte is the chunk type looked for.
#include <cstdint>

#include "field/field_scene/chunks.hpp"
#include "field_fuzz.hpp"
#include "fuzz_seeds.hpp"
#include "support/byte_writer.hpp"
#include "support/chunk_writer.hpp"
#include "support/model_writer.hpp"
#include "support/texture_writer.hpp"

namespace {

using field::detail::ByteSpan;

// Searches bytes for chunks of type, then recurses into their payloads and into any 0x01 chunks
// with one level fewer each time, so depth 4 reaches five levels.
void walk(ByteSpan bytes, std::uint32_t type, int depth) {
    const auto found = field::detail::chunks(bytes, type);
    // The single-chunk lookup runs only when exactly one match exists.
    if (found.size() == 1) (void)field::detail::chunk(bytes, type);
    if (depth == 0) return;
    for (const ByteSpan payload : field::detail::chunks(bytes, 0x01)) walk(payload, type, depth - 1);
    for (const ByteSpan payload : found) walk(payload, type, depth - 1);
}

fuzz_seeds::Seeds seeds() {
    using test_support::Bytes;
    // Prepends the type byte that the entry point reads as the searched type.
    const auto typed = [](std::uint8_t type, const Bytes& stream) {
        return test_support::concat({Bytes{type}, stream});
    };
    const Bytes native = test_support::rgba_texture_native("t", 1, 1, {1, 2, 3, 4});
    const Bytes materials = test_support::material_list_chunk(
        {test_support::textured_material_chunk("t"), test_support::plain_material_chunk({1, 2, 3, 4})});
    return {typed(0x15, test_support::rw_chunk(0x16, test_support::texture_dictionary({native, native}))),
            typed(0x07, materials), typed(0x09, test_support::atomic_section_chunk({}))};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no type byte.
    if (size == 0) return 0;
    // The first byte becomes the searched type and the rest becomes the stream.
    field_fuzz::guarded([&] { walk(ByteSpan(data + 1, size - 1), data[0], 4); });
    return 0;
}
