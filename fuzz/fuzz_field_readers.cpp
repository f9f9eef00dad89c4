// The field readers over arbitrary bytes: the chunk walker, the console texture
// decoder, the strip decoder and the world reader. The first byte picks the
// reader and its options; the rest is the data, or for the world reader with
// option 7 the makings of a sound model file (see model_from). Every failure
// must be one of the readers' own errors.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "field/cinema/matrices.hpp"
#include "field/cinema/mrg_member.hpp"
#include "field/field_scene/chunks.hpp"
#include "field/field_scene/strips.hpp"
#include "field/field_scene/textures.hpp"
#include "field/field_scene/world.hpp"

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

// The input bytes in order, then zeros.
struct Cursor {
    ByteSpan bytes;
    std::size_t at = 0;
    std::uint8_t next() { return at < bytes.size() ? bytes[at++] : 0; }
};

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_f32(std::vector<std::uint8_t>& out, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put_u32(out, bits);
}

void put_code(std::vector<std::uint8_t>& out, std::uint8_t count, std::uint8_t command) {
    out.insert(out.end(), {0, 0, count, command});
}

// One geometry packet of up to three strips whose counts always agree, with
// positions on a coarse grid (so that rims line up), texture coordinates that
// are sometimes raw input bytes, and normals on request.
std::vector<std::uint8_t> packet_from(Cursor& in) {
    std::vector<std::uint8_t> out(8, 0);
    const int batches = 1 + in.next() % 3;
    for (int b = 0; b < batches; ++b) {
        const std::uint8_t flags = in.next();
        const std::uint8_t n = static_cast<std::uint8_t>(3 + flags % 6);
        put_code(out, n, 0x68);
        for (int i = 0; i < 3 * n; ++i)
            put_f32(out, static_cast<float>(static_cast<std::int8_t>(in.next()) % 8) * 4.0f);
        put_code(out, n, 0x64);
        for (int i = 0; i < 2 * n; ++i) {
            if (flags & 0x40) {
                std::uint32_t raw = 0;
                for (int k = 0; k < 4; ++k) raw |= std::uint32_t{in.next()} << (8 * k);
                put_u32(out, raw);
            } else {
                put_f32(out, static_cast<float>(in.next()) / 16.0f);
            }
        }
        put_code(out, n, 0x6E);
        for (int i = 0; i < 4 * n; ++i) out.push_back(in.next());
        if (flags & 8) {
            put_code(out, n, 0x6A);
            for (int i = 0; i < 3 * n; ++i) out.push_back(in.next());
            while (out.size() % 4 != 0) out.push_back(0);
        }
        if (flags & 0x80) put_code(out, 0, 0x00);
        put_code(out, 0, 0x14);
    }
    while (out.size() % 16 != 0) out.push_back(0);
    const auto tag = static_cast<std::uint32_t>(6u << 28 | (out.size() / 16 - 1));
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(tag >> (8 * i));
    return out;
}

// A whole model file: a dictionary with the rim-band texture, a world with a
// textured and an untextured material and one atomic section (sometimes below
// a plane section) whose packets come from the input. The bytes the builder
// leaves over are edits (u16 position, u8 value to mix in) on the result.
std::vector<std::uint8_t> model_from(ByteSpan bytes) {
    Cursor in{bytes};
    const std::uint8_t layout = in.next();

    std::vector<std::uint8_t> header;
    for (std::uint32_t w : {2u, 1u + layout % 2, 32u}) put_u32(header, w);
    header.resize(52, 0);
    std::vector<std::uint8_t> pixels(80, 0);
    for (int i = 0; i < 4 * (2 + 2 * (layout % 2)); ++i) pixels.push_back(in.next());
    const std::vector<std::uint8_t> native =
        joined({framed(0x01, std::vector<std::uint8_t>(8, 0)),
                framed(0x02, std::vector<std::uint8_t>{'t', '_', 'm', '0', '1', '0', '1', '3', 0, 0, 0, 0}),
                framed(0x01, joined({framed(0x01, header), framed(0x01, pixels)}))});
    const std::vector<std::uint8_t> dictionary = framed(0x16, framed(0x15, native));

    const std::vector<std::uint8_t> textured = framed(
        0x07,
        framed(0x06, framed(0x02, std::vector<std::uint8_t>{'t', '_', 'm', '0', '1', '0', '1', '3', 0})));
    std::vector<std::uint8_t> colour(4, 0);
    for (int i = 0; i < 4; ++i) colour.push_back(in.next());
    const std::vector<std::uint8_t> plain = framed(0x07, framed(0x01, colour));
    const std::vector<std::uint8_t> materials = framed(0x08, joined({textured, plain}));

    const int packets = 1 + in.next() % 3;
    std::vector<std::uint8_t> meshes;
    std::vector<std::uint8_t> data;
    for (std::uint32_t w : {1u, static_cast<std::uint32_t>(packets), 0u, 0u}) put_u32(meshes, w);
    for (std::uint32_t w : {0u, 0u, 0u, 4u}) put_u32(data, w);
    for (int k = 0; k < packets; ++k) {
        put_u32(meshes, in.next() % 2);
        put_u32(meshes, 0);
        const std::vector<std::uint8_t> packet = packet_from(in);
        put_u32(data, static_cast<std::uint32_t>(packet.size()));
        put_u32(data, 1);
        data.insert(data.end(), packet.begin(), packet.end());
    }
    std::vector<std::uint8_t> section =
        framed(0x09, framed(0x03, joined({framed(0x50E, meshes), framed(0x510, data)})));
    if (layout & 2) section = framed(0x0A, section);
    const std::vector<std::uint8_t> world = framed(0x0B, joined({materials, section}));

    std::vector<std::uint8_t> model(124, 0);
    put_u32(model, static_cast<std::uint32_t>(dictionary.size()));
    put_u32(model, static_cast<std::uint32_t>(world.size()));
    model = joined({model, dictionary, world});
    for (; in.at + 3 <= bytes.size(); in.at += 3) {
        const std::size_t position = bytes[in.at] | (bytes[in.at + 1] << 8);
        if (position < model.size()) model[position] ^= bytes[in.at + 2];
    }
    return model;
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
                // The small readers first, each on its own, then the walk.
                for (int reader = 0; reader < 3; ++reader) {
                    try {
                        if (reader == 0) (void)field::detail::member0(bytes);
                        platform::Matrix4 m;
                        if (reader == 1)
                            m = field::detail::matrix(bytes, options >> 6, 12 + (options >> 3 & 7));
                        if (reader == 2) m = field::detail::transform(bytes, options >> 3);
                        for (const auto& row : m.m) {
                            for (float f : row) {
                                if (!std::isfinite(f)) std::abort();  // checked reals give finite matrices
                            }
                        }
                    } catch (const std::runtime_error& e) {
                        if (!expected_error(e.what())) std::abort();
                    }
                }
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
            case 6:
                field::detail::world(room, bytes, {});
                for (const field::Triangle& t : room.world) {
                    if (t.texture >= room.textures.size()) std::abort();  // every index names a texture
                }
                break;
            default:
                field::detail::world(room, model_from(bytes), {});
                for (const field::Triangle& t : room.world) {
                    if (t.texture >= room.textures.size()) std::abort();  // every index names a texture
                    for (const field::Vertex& v : t.v) {
                        // Positions are checked and bad texture coordinates replaced.
                        for (float f : {v.x, v.y, v.z, v.u, v.v}) {
                            if (!std::isfinite(f)) std::abort();
                        }
                    }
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
