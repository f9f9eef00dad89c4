#include "field/field_scene/textures.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "data/room_classes.hpp"
#include "field/field_scene/chunks.hpp"
#include "platform/errors.hpp"

namespace field::detail {

namespace {

// The console keeps alpha in half range: 0x80 is opaque.
std::uint8_t full_alpha(std::uint8_t a) {
    return static_cast<std::uint8_t>(std::min(2 * a, 255));
}

// Output bytes an indexed raster may make per byte of its Texture Native: a
// 4-bit picture makes eight from each index byte, and headers and colour table
// only lower the ratio, so twice that never refuses a picture the data holds.
constexpr std::uint64_t max_indexed_expansion = 16;

// Names of the textures whose first row gives a town room its background.
constexpr std::array<std::string_view, 8> town_backdrop_textures = {
    "t_m01013", "t_a03007", "t_b01047", "t_b02134", "t_b03234", "t_d01012", "t_f01027", "t_e01007"};

// The first String chunk of a payload; a texture without one is malformed in a
// way the game reports as a bounds fault.
std::string first_string(ByteSpan payload) {
    const std::vector<ByteSpan> strings = chunks(payload, chunk_id::string);
    if (strings.empty()) platform::throw_vector_subscript();
    return name(strings.front());
}

}  // namespace

Atlas raster(ByteSpan texture_native) {
    const std::vector<ByteSpan> outer = chunks(texture_native, chunk_id::struct_data);
    verify(outer.size() == 2);
    const std::vector<ByteSpan> inner = chunks(outer[1], chunk_id::struct_data);
    verify(inner.size() == 2);
    const ByteSpan header = inner[0];
    const ByteSpan data = inner[1];

    const std::uint32_t width = word(header, 0);
    const std::uint32_t height = word(header, 4);
    const std::uint32_t bits = word(header, 8);
    const bool size_ok = width >= 1 && width <= 1024 && height >= 1 && height <= 1024;

    Atlas atlas{width, height, {}};
    if (bits == 32 && size_ok) {
        const ByteSpan pixels = slice(data, 80, std::uint64_t{width} * height * 4);
        atlas.pixels.assign(pixels.begin(), pixels.end());
        for (std::size_t i = 3; i < atlas.pixels.size(); i += 4)
            atlas.pixels[i] = full_alpha(atlas.pixels[i]);
        return atlas;
    }
    verify(size_ok && (bits == 4 || bits == 8));

    // An indexed picture takes at most eight output bytes per stored byte; only
    // a degenerate row unit lets a few stored bytes cover a large picture.
    // Refusing that keeps a small hostile dictionary from making gigabytes of
    // textures out of kilobytes.
    verify(std::uint64_t{width} * height * 4 <= max_indexed_expansion * texture_native.size());

    const std::uint64_t section = word(header, 48);
    const std::uint64_t g = word(data, 32);
    const ByteSpan indices = section < 80 ? ByteSpan{} : slice(data, 80, section - 80);
    const ByteSpan table = slice(data, section + 80, std::uint64_t{4} << bits);
    atlas.pixels.assign(std::size_t{width} * height * 4, 0);

    std::uint8_t* out = atlas.pixels.data();
    for (std::uint64_t y = 0; y < height; ++y) {
        const std::uint64_t row_base = ((y & ~std::uint64_t{3}) + 2 * (y & 1)) * 2 * g;
        for (std::uint64_t x = 0; x < width; ++x, out += 4) {
            // The console's swizzled layout: bit 2 of x flips where bits 1 and 2
            // of y differ, row pairs interleave byte by byte and column groups
            // of eight alternate.
            const std::uint64_t sx = x ^ (((2 * y) ^ y) & 4);
            const std::uint64_t i = row_base + 4 * ((sx & 7) | ((sx >> 1) & ~std::uint64_t{7})) +
                                    ((y >> 1) & 1) + 2 * ((sx >> 3) & 1);
            unsigned entry;
            if (bits == 8) {
                const unsigned b = slice(indices, i, 1)[0];
                entry = (b & 0xE7u) | ((b & 0x08u) << 1) | ((b >> 1) & 0x08u);
            } else {
                const unsigned b = slice(indices, i >> 1, 1)[0];
                entry = (i & 1) ? b >> 4 : b & 0x0Fu;
            }
            const std::uint8_t* colour = table.data() + 4 * entry;
            out[0] = colour[0];
            out[1] = colour[1];
            out[2] = colour[2];
            out[3] = full_alpha(colour[3]);
        }
    }
    return atlas;
}

TextureMap load_textures(Room& room, ByteSpan dictionary) {
    TextureMap names;
    for (const ByteSpan native : chunks(dictionary, chunk_id::texture_native)) {
        const std::string texture_name = first_string(native);
        names[texture_name] = static_cast<std::uint32_t>(room.textures.size());
        room.textures.push_back(raster(native));

        if (is_town_room(room.room_id) &&
            std::find(town_backdrop_textures.begin(), town_backdrop_textures.end(), texture_name) !=
                town_backdrop_textures.end()) {
            const Atlas& atlas = room.textures.back();
            for (int channel = 0; channel < 3; ++channel) {
                std::uint64_t sum = 0;
                for (std::uint32_t x = 0; x < atlas.width; ++x)
                    sum += atlas.pixels[4 * std::size_t{x} + channel];
                room.clear_color[channel] = static_cast<std::uint8_t>(sum / atlas.width);
            }
        }
    }
    return names;
}

std::vector<std::uint32_t> material_list(Room& room, ByteSpan payload, const TextureMap& names) {
    const std::vector<ByteSpan> lists = chunks(payload, chunk_id::material_list);
    verify(lists.size() == 1);
    std::vector<std::uint32_t> result;
    for (const ByteSpan material : chunks(lists.front(), chunk_id::material)) {
        const std::vector<ByteSpan> textures = chunks(material, chunk_id::texture);
        if (!textures.empty()) {
            verify(textures.size() == 1);
            const std::string texture_name = first_string(textures.front());
            const auto found = names.find(texture_name);
            if (found == names.end()) throw std::runtime_error("Missing material texture " + texture_name);
            result.push_back(found->second);
        } else {
            const std::vector<ByteSpan> structs = chunks(material, chunk_id::struct_data);
            verify(structs.size() == 1);
            const ByteSpan colour = slice(structs.front(), 4, 4);
            // An untextured material draws with a 1x1 texture of its colour,
            // alpha as stored.
            room.textures.push_back(Atlas{1, 1, {colour.begin(), colour.end()}});
            result.push_back(static_cast<std::uint32_t>(room.textures.size() - 1));
        }
    }
    return result;
}

}  // namespace field::detail
