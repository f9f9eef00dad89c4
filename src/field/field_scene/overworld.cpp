/*
 * Loads the world map as room 4. MAP entry 17355 supplies the camera, landmark, arrival and exits;
 * entry 17356 supplies the minimap, NPC circle, encounter data and texture dictionary; entry 18412
 * supplies three room clips. The section, from the caller or from the arrival position, picks a
 * grid cell whose neighbours, up to a 3 by 3 block, add door models and hit triangles from their
 * own containers. The dictionary is loaded before that loop because add_door takes its names.
 * overworld_destination turns stored exit codes into destination entries, and overworld_cell maps
 * a position onto the 14 by 8 grid of 600-unit cells.
 */
#include "field/field_scene/overworld.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "field/field_scene.hpp"
#include "field/field_scene/chunks.hpp"
#include "field/field_scene/clump.hpp"
#include "field/field_scene/map_record.hpp"
#include "field/field_scene/room_members.hpp"
#include "field/field_scene/suit.hpp"
#include "field/field_scene/textures.hpp"

namespace field {

namespace detail {

namespace {

constexpr std::int64_t map_entry = 17355;
constexpr std::int64_t shared_entry = 17356;
constexpr std::int64_t clips_entry = 18412;
constexpr std::uint32_t map_magic = 0x0050'414D;  // "MAP" and a zero byte
constexpr std::uint32_t mdl_magic = 0x004C'444D;
constexpr std::uint32_t hit_magic = 0x0054'4948;
constexpr std::uint32_t npc_magic = 0x0043'504E;
constexpr std::uint32_t enc_magic = 0x0043'4E45;
constexpr std::int32_t columns = 14;
constexpr std::int32_t rows = 8;
// The 14 by 8 table of 16-bit cell values at 168 takes 8 * 28 = 224 bytes, so the markers begin at
// 392.
constexpr std::uint64_t markers_at = 392;
constexpr std::uint64_t marker_size = 32;
constexpr std::uint64_t exit_size = 36;
constexpr std::uint16_t landmark_marker = 3534;
constexpr std::uint16_t npc_code = 1883;
constexpr std::uint32_t encounter_code = 17352;
constexpr std::uint16_t trigger_id = 4744;
constexpr std::uint16_t walls_enabled = 0xFFFF;
constexpr std::uint64_t hit_record_size = 56;

// Member i of a world-map container: up to the next member's offset, the
// last one to the container's end.
ByteSpan member(ByteSpan container, std::uint64_t i) {
    verify(word(container, 0) == mrg_magic);
    const std::uint64_t count = word(container, 8);
    verify(i < count);
    const std::uint64_t start = word(container, 12 + 4 * i);
    const std::uint64_t end = i + 1 < count ? word(container, 16 + 4 * i) : container.size();
    verify(start <= end);
    return slice(container, start, end - start);
}

// Index of the first marker with `id`, or `count` when none has it.
std::uint64_t find_marker(ByteSpan record, std::uint64_t count, std::uint32_t id) {
    for (std::uint64_t m = 0; m < count; ++m) {
        if (half(record, markers_at + marker_size * m) == id) return m;
    }
    return count;
}

Point marker_point(ByteSpan record, std::uint64_t m) {
    const std::uint64_t at = markers_at + marker_size * m;
    return {real(record, at + 4), real(record, at + 8), real(record, at + 12)};
}

// A plane value of the world map only has to be a number.
float finite(ByteSpan r, std::uint64_t offset, Position position = Position::current()) {
    const auto value = read_at<float>(r, offset, position);
    verify(std::isfinite(value), position);
    return value;
}

bool even_in(std::uint32_t j, std::uint32_t first, std::uint32_t last) {
    return (j & 1) == 0 && j >= first && j <= last;
}

}  // namespace

// Order matters. The listed codes keep code + 17355 (626 gives 17981) and code 1284 goes to 18639.
// Markers 3503, 3535 and 3536 then redirect before codes 818 to 822 are tried, so code 818 at
// marker 3503 gives 18025, not 18173. 0 means no destination, and load_overworld drops such exits.
std::uint32_t overworld_destination(std::uint16_t code, std::uint16_t marker) {
    const std::uint32_t j = code;
    const std::uint32_t same = j + map_entry;
    if (j == 686 || j == 448 || j == 364 || j == 416 || j == 646) return same;
    if (even_in(j, 626, 644) || even_in(j, 824, 828) || even_in(j, 836, 840)) return same;
    if (j == 1284) return 18639;
    if (marker == 3503) return 18025;
    if (marker == 3535) return 17531;
    if (marker == 3536) return 18197;
    if (even_in(j, 818, 822)) return same;
    struct Fixed {
        std::uint32_t code, room;
    };
    static constexpr std::array<Fixed, 6> fixed = {
        {{598, 17953}, {134, 17489}, {1052, 1}, {582, 5}, {314, 6}, {1292, 7}}};
    for (const Fixed& f : fixed) {
        if (j == f.code) return f.room;
    }
    return 0;
}

void import_overworld_hit(Room& room, ByteSpan member_bytes) {
    const bool walls = half(member_bytes, 20) == walls_enabled;
    const std::uint64_t count = half(member_bytes, 60);
    for (std::uint64_t k = 0; k < count; ++k) {
        const ByteSpan r = slice(member_bytes, 64 + hit_record_size * k, hit_record_size);
        // Every record is checked whatever its kind.
        WalkTriangle t = hit_corners(r);
        // Plane values are checked on every record, including those dropped next.
        t.a = finite(r, 40);
        t.b = finite(r, 44);
        t.c = finite(r, 48);
        t.d = finite(r, 52);
        // Records whose b lies within 1e-7 of zero add nothing.
        if (std::fabs(t.b) < 0.0000001f) continue;
        const std::uint16_t id = half(r, 2);
        const std::uint8_t kind = r[0];
        t.region = id;

        if (kind == 1) room.floor.push_back(t);
        // Walls test the 16-bit value at 0, not just the kind byte, and only when the header's
        // half at 20 is 0xFFFF.
        if (walls && half(r, 0) == 2) room.walls.push_back(t);
        // Kind 8 always becomes a trigger; kind 4 does only with id 4744.
        if (kind == 8 || (kind == 4 && id == trigger_id)) {
            room.trigger_triangles.push_back(trigger_triangle(t, id, kind));
        }
    }
}

Room load_overworld(EntryReader& entries, std::int32_t section, std::uint32_t marker) {
    Room room;
    room.room_id = 4;

    const std::vector<std::uint8_t>& record = entry_bytes(entries, map_entry);
    // In unsigned arithmetic -1 becomes 0 and passes, while -2 becomes 4294967295 and fails, so
    // section is -1 or 0 to 111; -1 is later replaced by the arrival's cell.
    verify(word(record, 0) == map_magic && half(record, 160) == columns && half(record, 162) == rows &&
           static_cast<std::uint32_t>(section) + 1 <= 112);
    read_camera(room, record);

    const std::uint64_t marker_count = read_at<std::uint8_t>(record, 152);
    const std::uint64_t exit_count = read_at<std::uint8_t>(record, 153);
    const std::uint64_t landmark = find_marker(record, marker_count, landmark_marker);
    // The landmark marker must exist, and bit 1 of its byte at offset 2 must be clear.
    verify(landmark < marker_count &&
           (read_at<std::uint8_t>(record, markers_at + marker_size * landmark + 2) & 2) == 0);
    room.landmark = marker_point(record, landmark);

    // A marker above 65535 matches no stored id.
    const std::uint64_t arrival = find_marker(record, marker_count, marker);
    verify(arrival < marker_count);
    room.arrival = marker_point(record, arrival);
    room.arrival_yaw = real(record, markers_at + marker_size * arrival + 20);

    if (section < 0) section = overworld_cell(room.arrival.x, room.arrival.z);
    room.variant = section;

    const std::uint64_t exits_at = markers_at + marker_size * marker_count;
    for (std::uint64_t k = 0; k < exit_count; ++k) {
        const std::uint64_t at = exits_at + exit_size * k;
        const std::uint16_t exit_marker = half(record, at);
        const std::uint32_t destination = overworld_destination(half(record, at + 4), exit_marker);
        if (destination == 0) continue;
        // Marker 3536 always arrives at 3518, whatever the exit stores.
        const std::uint32_t arrival_marker = exit_marker == 3536 ? 3518 : half(record, at + 6);
        room.exits.push_back(Exit{exit_marker, destination, arrival_marker});
    }
    // At least four exits must survive once destinations of 0 are dropped.
    verify(room.exits.size() >= 4);

    const std::vector<std::uint8_t>& shared = entry_bytes(entries, shared_entry);
    load_minimap(room, member(shared, 10));

    const ByteSpan npc = member(shared, 11);
    verify(word(npc, 0) == npc_magic && half(npc, 48) != 0 && half(npc, 58) == npc_code);
    // The radius comes from 72 and the centre from 76 to 84.
    room.npc_circle = TriggerCircle{real(npc, 76), real(npc, 80), real(npc, 84), real(npc, 72), npc_code};

    const ByteSpan encounters = member(shared, 12);
    verify(word(encounters, 0) == enc_magic && word(encounters, 12) == encounter_code);
    room.encounter_data.assign(encounters.begin(), encounters.end());

    const ByteSpan model = member(shared, 9);
    // Member 9 follows the door model layout: dictionary size at 124, bytes from 132. Exactly one
    // dictionary is allowed.
    const std::vector<ByteSpan> dictionaries =
        chunks(slice(model, 132, word(model, 124)), chunk_id::texture_dictionary);
    verify(dictionaries.size() == 1);
    const TextureMap names = load_textures(room, dictionaries.front());

    load_suit(room, entries, false, {});

    const std::vector<std::uint8_t>& clips = entry_bytes(entries, clips_entry);
    for (std::uint64_t c = 0; c < 3; ++c) room.room_clips[c] = animation(member(clips, c + 2), false);

    // Section 30 gives row 2, column 2 and cells in rows 1 to 3, columns 1 to 3; section 0 gets
    // only the four cells of rows and columns 0 and 1.
    const std::int32_t r = section / columns;
    const std::int32_t c = section % columns;
    for (std::int32_t row = std::max(0, r - 1); row <= std::min(rows - 1, r + 1); ++row) {
        for (std::int32_t column = std::max(0, c - 1); column <= std::min(columns - 1, c + 1); ++column) {
            const auto v =
                static_cast<std::int16_t>(half(record, 168 + 28 * std::uint64_t(row) + 2 * column));
            // Cell values are signed. Below 3, including negatives, the cell adds nothing;
            // otherwise entry 17355 + v is read.
            if (v < 3) continue;
            const std::vector<std::uint8_t>& container = entry_bytes(entries, map_entry + v);
            const std::uint64_t count = word(container, 8);
            for (std::uint64_t i = 0; i < count; ++i) {
                const ByteSpan m = member(container, i);
                const std::uint32_t magic = m.size() >= 4 ? word(m, 0) : 0;
                // Members shorter than four bytes count as having no magic; an MDL member with a
                // nonzero word at 128 becomes a door under the shared dictionary.
                if (magic == mdl_magic && word(m, 128) != 0) {
                    add_door(room, m, &names);
                } else if (magic == hit_magic) {
                    import_overworld_hit(room, m);
                }
            }
        }
    }
    // The loaded cells must have yielded floor triangles and world geometry.
    verify(!room.floor.empty() && !room.world.empty());
    return room;
}

}  // namespace detail

std::int32_t overworld_cell(float x, float z) {
    // Truncation toward zero puts the first 600 units either side of an axis
    // into column or row 0. The clamp comes first, in floating point, so that
    // no position (huge, infinite or NaN) reaches a conversion it overflows.
    const auto index = [](float v, std::int32_t count) {
        const float cells = std::trunc(v / 600.0f);
        // x = 1900 gives trunc(3.17) = 3; z = -50 gives -0, which is not above 0, so row 0, giving
        // cell 3. x = 9000 clamps to column 13.
        if (!(cells > 0)) return 0;  // NaN too
        if (cells >= static_cast<float>(count - 1)) return count - 1;
        return static_cast<std::int32_t>(cells);
    };
    return index(z, detail::rows) * detail::columns + index(x, detail::columns);
}

Room load_overworld(const std::filesystem::path& archive, const std::filesystem::path& mods,
                    std::int32_t section, std::uint32_t marker) {
    // Each call makes a fresh reader, so no entry bytes are shared between loads.
    detail::EntryReader entries{archive, mods, {}};
    return detail::load_overworld(entries, section, marker);
}

}  // namespace field
