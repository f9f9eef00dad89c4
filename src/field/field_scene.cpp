#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "data/room_classes.hpp"
#include "field/detail.hpp"
#include "platform/bytes.hpp"
#include "platform/errors.hpp"

namespace field::detail {

namespace {

std::string_view base_name(const char* file) {
    const std::string_view path = file;
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Exponent not all ones, and strictly inside (-1e7, 1e7).
bool acceptable_real(float value) {
    return std::isfinite(value) && std::fabs(value) < 1e7f;
}

std::uint64_t round_up_4(std::uint64_t n) {
    return (n + 3) & ~std::uint64_t{3};
}

}  // namespace

ByteSpan slice(ByteSpan bytes, std::uint64_t offset, std::uint64_t count, Position position) {
    if (!platform::in_bounds(bytes, offset, count)) {
        throw std::runtime_error(fmt::format("Invalid slice {} + {} of {} at {} {}", offset, count,
                                             bytes.size(), base_name(position.file_name()), position.line()));
    }
    return bytes.subspan(offset, count);
}

void verify(bool condition, Position position) {
    if (!condition) {
        throw std::runtime_error(fmt::format("Invalid Khoros 01 room data in {} at line {}",
                                             position.function_name(), position.line()));
    }
}

std::uint32_t word(ByteSpan bytes, std::uint64_t offset) {
    return platform::load_u32le(slice(bytes, offset, 4).data());
}

float real(ByteSpan bytes, std::uint64_t offset, Position position) {
    const float value = platform::load_f32le(slice(bytes, offset, 4).data());
    verify(acceptable_real(value), position);
    return value;
}

std::string name(ByteSpan bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), end);
}

ByteSpan member0(ByteSpan bytes) {
    // "MRG" and a zero byte; the count and length are only looked at after it.
    verify(word(bytes, 0) == 0x0047524Du && word(bytes, 8) != 0 && word(bytes, 4) == bytes.size());
    const std::uint64_t offset = word(bytes, 12);
    const std::uint64_t length = word(bytes, offset + 12);
    return slice(bytes, offset, length);
}

namespace {

// Rows are read from the last up and, within a row, z before y before x, so
// that of several bad values the first in that order is the one reported.
std::array<float, 3> matrix_row(ByteSpan bytes, std::uint64_t at) {
    std::array<float, 3> row;
    row[2] = real(bytes, at + 8);
    row[1] = real(bytes, at + 4);
    row[0] = real(bytes, at);
    return row;
}

}  // namespace

platform::Matrix4 matrix(ByteSpan bytes, std::uint64_t offset, std::uint64_t stride) {
    platform::Matrix4 m;
    for (int r = 3; r >= 0; --r) {
        const auto row = matrix_row(bytes, offset + static_cast<std::uint64_t>(r) * stride);
        m.m[r] = {row[0], row[1], row[2], r == 3 ? 1.0f : 0.0f};
    }
    return m;
}

platform::Matrix4 transform(ByteSpan bytes, std::uint64_t offset) {
    platform::Quaternion q;
    q.w = real(bytes, offset + 24);
    q.z = real(bytes, offset + 20);
    q.y = real(bytes, offset + 16);
    q.x = real(bytes, offset + 12);
    const float tz = real(bytes, offset + 8);
    const float ty = real(bytes, offset + 4);
    const float tx = real(bytes, offset);
    // A zero quaternion normalises to zero, whose matrix is the identity.
    return platform::quaternion_matrix(platform::normalize(q)) * platform::translation_matrix(tx, ty, tz);
}

std::vector<ByteSpan> chunks(ByteSpan bytes, std::uint32_t type) {
    std::vector<ByteSpan> found;
    std::uint64_t offset = 0;
    while (offset < bytes.size()) {
        const std::uint64_t length = word(bytes, offset + 4);
        // Every chunk is sliced, wanted or not, so a broken length anywhere in
        // the level is an error rather than a silently shortened walk.
        const ByteSpan payload = slice(bytes, offset + 12, length);
        if (word(bytes, offset) == type) found.push_back(payload);
        offset += 12 + length;
    }
    return found;
}

ByteSpan chunk(ByteSpan bytes, std::uint32_t type, Position position) {
    const std::vector<ByteSpan> found = chunks(bytes, type);
    verify(found.size() == 1, position);
    return found.front();
}

// ---------------------------------------------------------------------------
// Console textures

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

// ---------------------------------------------------------------------------
// Console geometry packets

void strips(std::vector<Triangle>& out, ByteSpan packet, std::uint32_t texture,
            std::span<const std::uint16_t> bones, bool read_uv) {
    const std::uint32_t tag = word(packet, 0);
    verify((tag >> 28) == 6);
    packet = slice(packet, 0, 16 + 16 * std::uint64_t{tag & 0xFFFFu});
    if (packet.size() <= 8) return;

    ByteSpan positions, uvs, colours, normals;
    std::uint64_t bone_cursor = 0;
    std::vector<Vertex> batch;

    // A texture coordinate that is not a usable number repeats the previous
    // vertex's.
    const auto coordinate = [&uvs](std::uint32_t k, float fallback) {
        const float value = platform::load_f32le(slice(uvs, 4 * std::uint64_t{k}, 4).data());
        return acceptable_real(value) ? value : fallback;
    };

    std::uint64_t o = 8;
    while (o < packet.size()) {
        const ByteSpan code = slice(packet, o, 4);
        const std::uint8_t command = code[3];
        const std::uint64_t count = code[2] == 0 ? 256 : code[2];
        ByteSpan* stream = nullptr;
        std::uint64_t element = 0;
        switch (command) {
            case 0x68:
                stream = &positions, element = 12;
                break;  // V3-32
            case 0x64:
                stream = &uvs, element = 8;
                break;  // V2-32
            case 0x6E:
                stream = &colours, element = 4;
                break;  // V4-8
            case 0x6A:
                stream = &normals, element = 3;
                break;  // V3-8
            case 0x14:  // MSCAL
            case 0x15:  // MSCALF
            case 0x17:  // MSCNT
                break;
            case 0x00:  // NOP
            case 0x01:  // STCYCL
            case 0x04:  // ITOP
            case 0x05:  // STMOD
            case 0x11:  // FLUSH
                o += 4;
                continue;
            default:
                verify(false);
        }
        if (stream != nullptr) {
            // A second unpack of a kind before the flush replaces the first.
            *stream = slice(packet, o + 4, count * element);
            o += 4 + round_up_4(count * element);
            continue;
        }

        // A microprogram start draws what was unpacked since the last one. The
        // checks stay in this function so that faults name it.
        const std::uint64_t n = positions.size() / 12;
        verify(n >= 3 && uvs.size() == 8 * n && colours.size() == 4 * n);
        batch.clear();
        for (std::uint64_t i = 0; i < n; ++i) {
            Vertex vertex;
            vertex.x = real(positions, 12 * i);
            vertex.y = real(positions, 12 * i + 4);
            vertex.z = real(positions, 12 * i + 8);
            if (read_uv) {
                const bool first = i == 0;
                vertex.u = coordinate(static_cast<std::uint32_t>(2 * i), first ? 0.0f : batch.back().u);
                vertex.v = coordinate(static_cast<std::uint32_t>(2 * i + 1), first ? 0.0f : batch.back().v);
            }
            const std::uint8_t* colour = colours.data() + 4 * i;
            vertex.r = colour[0];
            vertex.g = colour[1];
            vertex.b = colour[2];
            vertex.alpha = colour[3];
            if (!normals.empty()) {
                verify(normals.size() == 3 * n);
                for (std::uint64_t c = 0; c < 3; ++c)
                    vertex.normal[c] = static_cast<std::int8_t>(normals[3 * i + c]);
            }
            if (!bones.empty()) {
                verify(bone_cursor < bones.size());
                vertex.bone = bones[bone_cursor++];
            }
            batch.push_back(vertex);
        }
        // Plain strip order: the winding is never flipped on odd triangles.
        for (std::size_t i = 2; i < batch.size(); ++i) {
            out.push_back(Triangle{{batch[i - 2], batch[i - 1], batch[i]}, texture});
        }
        positions = uvs = colours = normals = ByteSpan{};
        o += 4;
    }
}

// ---------------------------------------------------------------------------
// World geometry

namespace {

constexpr std::string_view band_texture = "t_m01013";

// Builds the far end of the band past one end of the rim: the vertex pushed 60
// along z and one texture step along u, with two triangles down to the floor.
Vertex band_end(Room& room, std::uint32_t texture, float bottom, const Vertex& start, float u_step) {
    Vertex end = start;
    end.z = start.z + 60.0f;
    end.u = start.u + u_step;
    Vertex start_low = start;
    start_low.y = bottom;
    start_low.v = 0.998f;
    Vertex end_low = end;
    end_low.y = bottom;
    end_low.v = 0.998f;
    room.world.push_back(Triangle{{start, end, start_low}, texture});
    room.world.push_back(Triangle{{start_low, end, end_low}, texture});
    return end;
}

// Room 5 closes the top edge of one texture's geometry with a strip in the
// background colour.
void add_rim_band(Room& room, std::uint32_t texture) {
    float top = -1e6f;
    float bottom = 1e6f;
    for (const Triangle& t : room.world) {
        if (t.texture != texture) continue;
        for (const Vertex& v : t.v) {
            top = std::max(top, v.y);
            bottom = std::min(bottom, v.y);
        }
    }
    std::vector<Vertex> rim;
    for (const Triangle& t : room.world) {
        if (t.texture != texture) continue;
        for (const Vertex& v : t.v) {
            // The bound is 0.01 itself: the nearest float lies just below it
            // and would leave out a difference of exactly that float.
            if (std::fabs(v.y - top) < 0.01) rim.push_back(v);
        }
    }
    std::stable_sort(rim.begin(), rim.end(), [](const Vertex& a, const Vertex& b) { return a.x < b.x; });
    if (rim.size() < 2 || !(top > bottom)) return;

    const Vertex first = band_end(room, texture, bottom, rim.front(), -1.0f);
    const Vertex last = band_end(room, texture, bottom, rim.back(), 1.0f);
    rim.insert(rim.begin(), first);
    rim.push_back(last);

    room.textures.push_back(Atlas{1, 1, {255, 255, 255, 255}});
    const auto white = static_cast<std::uint32_t>(room.textures.size() - 1);
    const auto& clear = room.clear_color;
    for (Vertex& v : rim) {
        v.r = static_cast<std::uint8_t>(v.r * clear[0] / 255);
        v.g = static_cast<std::uint8_t>(v.g * clear[1] / 255);
        v.b = static_cast<std::uint8_t>(v.b * clear[2] / 255);
    }
    const auto raised = [&clear](Vertex v) {
        v.y += 18.0f;
        v.r = clear[0];
        v.g = clear[1];
        v.b = clear[2];
        return v;
    };
    for (std::size_t i = 0; i + 1 < rim.size(); ++i) {
        const Vertex& a = rim[i];
        const Vertex& b = rim[i + 1];
        if (a.x == b.x && a.z == b.z) continue;
        const Vertex a_up = raised(a);
        const Vertex b_up = raised(b);
        room.world.push_back(Triangle{{a, b, a_up}, white});
        room.world.push_back(Triangle{{a_up, b, b_up}, white});
    }
}

}  // namespace

void world(Room& room, ByteSpan model_file, TextureMap names) {
    const std::uint64_t dictionary_length = word(model_file, 124);
    const ByteSpan dictionary_section = slice(model_file, 132, dictionary_length);
    const std::vector<ByteSpan> dictionaries = chunks(dictionary_section, chunk_id::texture_dictionary);
    verify(dictionaries.size() == 1);
    TextureMap textures = load_textures(room, dictionaries.front());
    // The room's own dictionary wins over names loaded before it.
    textures.merge(names);

    const std::uint64_t world_length = word(model_file, 128);
    const ByteSpan world_section = slice(model_file, 132 + dictionary_length, world_length);
    const std::vector<ByteSpan> worlds = chunks(world_section, chunk_id::world);
    verify(worlds.size() == 1);
    const std::vector<std::uint32_t> materials = material_list(room, worlds.front(), textures);
    sectors(room, worlds.front(), materials, 0);

    if (room.room_id == 5) {
        const auto band = textures.find(std::string(band_texture));
        if (band != textures.end()) add_rim_band(room, band->second);
    }
}

void sectors(Room& room, ByteSpan payload, const std::vector<std::uint32_t>& materials, std::int32_t depth) {
    verify(depth < 64);
    for (const ByteSpan plane : chunks(payload, chunk_id::plane_section))
        sectors(room, plane, materials, depth + 1);
    for (const ByteSpan atomic : chunks(payload, chunk_id::atomic_section)) {
        const ByteSpan extension = chunk(atomic, chunk_id::extension);
        const ByteSpan meshes = chunk(extension, chunk_id::bin_mesh);
        const ByteSpan native = chunk(extension, chunk_id::native_data);
        const std::uint32_t count = word(meshes, 4);
        if (count != 0) verify(word(meshes, 0) == 1 && word(native, 12) == 4);
        std::uint64_t g = 16;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint32_t material = word(meshes, 16 + 8 * i);
            const std::uint64_t length = word(native, g);
            verify(material < materials.size() && word(native, g + 4) == 1);
            strips(room.world, slice(native, g + 8, length), materials[material], {}, true);
            g += 8 + length;
        }
    }
}

}  // namespace field::detail
