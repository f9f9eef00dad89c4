// The field readers over arbitrary bytes: the chunk walker, the console texture
// decoder, the strip decoder and the world reader. The first byte picks the
// reader and its options; the rest is the data. Every failure must be one of
// the readers' own errors.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "field/detail.hpp"

namespace {

using field::detail::ByteSpan;

// Walks a stream and the payloads below it, as the loaders do, a few levels deep.
void walk(ByteSpan bytes, std::uint32_t type, int depth) {
    const auto found = field::detail::chunks(bytes, type);
    if (found.size() == 1) (void)field::detail::chunk(bytes, type);
    if (depth == 0) return;
    for (const ByteSpan payload : field::detail::chunks(bytes, 0x01)) walk(payload, type, depth - 1);
    for (const ByteSpan payload : found) walk(payload, type, depth - 1);
}

bool expected_error(std::string_view message) {
    return message.starts_with("Invalid slice ") || message.starts_with("Invalid Khoros 01 room data in ") ||
           message.starts_with("Missing material texture ");
}

// Chunk framing around fuzz bytes, so that the decoders behind the walker are
// reached without the fuzzer having to find valid chunk headers first.
std::vector<std::uint8_t> framed(std::uint32_t type, ByteSpan payload) {
    std::vector<std::uint8_t> out(12);
    const auto put = [&out](std::size_t at, std::uint64_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, type);
    put(4, payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A Texture Native whose raster header is the first 52 bytes of the input and
// whose raster data is the rest.
std::vector<std::uint8_t> texture_native_around(ByteSpan bytes) {
    const std::size_t split = std::min<std::size_t>(bytes.size(), 52);
    const std::vector<std::uint8_t> platform(8, 0);
    return joined(
        {framed(0x01, platform), framed(0x02, std::vector<std::uint8_t>{'t', 0, 0, 0}),
         framed(0x01, joined({framed(0x01, bytes.first(split)), framed(0x01, bytes.subspan(split))}))});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t options = data[0];
    const ByteSpan bytes(data + 1, size - 1);
    try {
        field::Room room;
        // Room 5 is a town room with the rim band; 17515 a town without it.
        room.room_id = (options & 8) ? 5 : (options & 16) ? 17515 : 2;
        switch (options & 7) {
            case 0:
                walk(bytes, options >> 3, 4);
                break;
            case 1:
            case 2: {
                const Atlas atlas =
                    field::detail::raster((options & 7) == 1 ? bytes : texture_native_around(bytes));
                if (atlas.pixels.size() != std::size_t{atlas.width} * atlas.height * 4) std::abort();
                break;
            }
            case 3: {
                static constexpr std::uint16_t bones[] = {1, 2, 3, 4, 5, 6, 7, 8};
                std::vector<field::Triangle> out;
                field::detail::strips(out, bytes, 0,
                                      (options & 8) ? std::span(bones) : std::span<const std::uint16_t>{},
                                      (options & 16) != 0);
                break;
            }
            case 4: {
                // A dictionary of one texture, then the materials of a World payload.
                const auto names =
                    field::detail::load_textures(room, framed(0x15, texture_native_around(bytes)));
                (void)field::detail::material_list(room, bytes, names);
                break;
            }
            case 5:
                // The input as a World payload's sector tree, with two materials.
                field::detail::sectors(room, bytes, {0, 1}, 0);
                break;
            default:
                field::detail::world(room, bytes, {});
                for (const field::Triangle& t : room.world) {
                    if (t.texture >= room.textures.size()) std::abort();  // every index names a texture
                }
                break;
        }
    } catch (const std::out_of_range& e) {
        if (std::string_view(e.what()) != "invalid vector subscript") std::abort();
    } catch (const std::runtime_error& e) {
        if (!expected_error(e.what())) std::abort();
    }
    return 0;
}
