/*
 * Builds a Room from a room's MAP record in the archive and from its room container, the entry
 * right after that record. The MAP record gives the camera, fog, arrival and exits. The
 * container's numbered members give the animation clips, minimap, world model, scenery and HIT
 * geometry, and their positions differ between town and other rooms. The load then hands over to
 * populate_town or populate_field. Every bad offset or structural mismatch ends in the slice or
 * verify error rather than a partial Room.
 */
#include "field/field_scene/room_loader.hpp"

#include <algorithm>
#include <array>

#include "data/room_classes.hpp"
#include "field/encounter_model/field_model.hpp"
#include "field/field_scene.hpp"
#include "field/field_scene/chunks.hpp"
#include "field/field_scene/clump.hpp"
#include "field/field_scene/room_members.hpp"
#include "field/field_scene/suit.hpp"
#include "field/field_scene/textures.hpp"
#include "field/field_scene/world.hpp"
#include "platform/errors.hpp"
#include "platform/math.hpp"

namespace field {

namespace detail {

namespace {

// The archive entry that holds the fog tables read by apply_fog.
constexpr std::int64_t tables_entry = 2;
// Inclusive bounds on a room container's member count, which is the word at byte 8 of its MRG
// header.
constexpr std::uint64_t min_members = 14;
constexpr std::uint64_t max_members = 64;
// Byte offsets into entry 2: a table of fog_room_count u16 MAP entries, then a table of
// fog_record_count records of fog_record_size bytes.
constexpr std::uint64_t fog_rooms = 558360;
constexpr std::uint64_t fog_room_count = 657;
constexpr std::uint64_t fog_records = 464808;
constexpr std::uint64_t fog_record_count = 757;
constexpr std::uint64_t fog_record_size = 22;

// Rooms whose scenery members hold animated models as well as static ones.
bool animated_scenery(std::uint32_t room) {
    return is_mining_base_room(room) || is_kesh_room(room) || is_area_18179_room(room) ||
           is_area_18639_room(room) || is_ravine_room(room);
}

// Kinds whose models are loaded as field models tagged with open_id instead of as static scenery.
bool opening_model(std::uint16_t kind) {
    return (kind >= 3267 && kind <= 3272) || kind == 3066 || kind == 3067 || kind == 3070 || kind == 3071;
}

// Texture and clump areas of a model file.
struct ModelAreas {
    ByteSpan textures;
    ByteSpan clump;
};

// The header holds three sizes at bytes 120, 124 and 128, with data from byte 132: the texture
// area starts after the first size, and the clump follows it. For example, a=16 and s=100 put the
// textures at 148 and the clump at 248.
ModelAreas model_areas(ByteSpan model) {
    const std::uint64_t a = word(model, 120);
    const std::uint64_t s = word(model, 124);
    const std::uint64_t c = word(model, 128);
    return {slice(model, 132 + a, s), slice(model, 132 + a + s, c)};
}

// Draws the model's clump with its own dictionary's textures at the identity transform.
void static_scenery(Room& room, ByteSpan model) {
    const ModelAreas areas = model_areas(model);
    const TextureMap names = load_textures(room, chunk(areas.textures, chunk_id::texture_dictionary));
    add_clump(room, chunk(areas.clump, chunk_id::clump), names, platform::identity_matrix(), false);
}

// Copies the named textures another room's world model brings, so that this
// room's world can draw with them.
void share_textures(Room& room, EntryReader& entries, std::int64_t source, TextureMap& names) {
    const ByteSpan container = entry_bytes(entries, source);
    // The word at byte 52 is where the model starts inside that entry; checked before subspan,
    // because subspan does no bounds check.
    const std::uint64_t at = word(container, 52);
    verify(at <= container.size());
    const ByteSpan model = container.subspan(at);
    // Unlike model_areas, this takes the texture area straight from byte 132, with the size stored
    // at 124.
    const ByteSpan dictionary = chunk(slice(model, 132, word(model, 124)), chunk_id::texture_dictionary);
    for (const ByteSpan native : chunks(dictionary, chunk_id::texture_native)) {
        const std::vector<ByteSpan> strings = chunks(native, chunk_id::string);
        // A native texture without a string chunk has no name to match, and raises the standard
        // vector-subscript error.
        if (strings.empty()) platform::throw_vector_subscript();
        const std::string texture = name(strings.front());
        // Only these names are copied, two of them only into room 17991; every other texture of
        // the source is skipped.
        const bool taken = texture == "d_b01011" ||
                           (room.room_id == 17991 && (texture == "d_b01005" || texture == "d_b05015"));
        if (!taken) continue;
        // The name maps to the index the raster gets once it is appended.
        names[texture] = static_cast<std::uint32_t>(room.textures.size());
        room.textures.push_back(raster(native));
    }
}

// True only when both rooms belong to the area class the predicate tests.
bool same_area(std::uint32_t a, std::uint32_t b, bool (*area)(std::uint32_t)) {
    return area(a) && area(b);
}

}  // namespace

// The offset table starts at byte 12, one word per member. The end is the next member's offset,
// and the last member runs to the container's end. For example, member 0 spans word(12) to
// word(16).
ByteSpan room_member(const RoomContainer& container, std::uint64_t i) {
    verify(i < container.count);
    const std::uint64_t start = word(container.bytes, 12 + 4 * i);
    const std::uint64_t end =
        i + 1 < container.count ? word(container.bytes, 16 + 4 * i) : container.bytes.size();
    verify(end >= start);
    return slice(container.bytes, start, end - start);
}

bool begins_with(ByteSpan member, std::uint32_t magic) {
    return member.size() >= 4 && word(member, 0) == magic;
}

// Rooms 1 to 3 map to 18407, 18409 and 18411. Town-range rooms, dungeon rooms and 17515 are their
// own MAP entry.
std::uint32_t map_entry(std::uint32_t room) {
    if (room >= 1 && room <= 3) return 18407 + 2 * (room - 1);
    if (room == 5) return 17937;
    if (room == 6) return 17669;
    if (room == 7) return 18647;
    if (is_town_range_room(room) || room == 17515 || is_dungeon_room(room)) return room;
    return 0;
}

// Later rules override earlier ones, so the town rule and then the final code-0 rule take
// precedence over the area rules.
std::uint32_t exit_destination(std::uint32_t cur, const MapExit& exit) {
    const std::uint32_t c = exit.destination;
    const std::uint32_t d = c + 17355;
    // Codes 1052, 1054 and 1056 give d = 18407, 18409 and 18411, which are odd, and so lead to
    // rooms 1, 2 and 3 (the inverse of map_entry). The odd codes 1053 and 1055 give an even d and
    // lead nowhere.
    std::uint32_t dest = c >= 1052 && c <= 1056 && (d & 1) != 0 ? (c - 1052) / 2 + 1 : 0;
    for (const auto area : {is_quellspire_room, is_fort_vessin_room, is_mining_base_room, is_kesh_room,
                            is_area_18179_room, is_area_18639_room, is_area_18197_room}) {
        if (same_area(cur, d, area)) dest = d;
    }
    // Within the pirate base, an exit with marker 3686 keeps whatever the earlier rules gave.
    if (same_area(cur, d, is_pirate_base_room) && exit.marker != 3686) dest = d;
    if (same_area(cur, d, is_cindral_room) || same_area(cur, d, is_ravine_room)) dest = d;
    if (cur == 18649 && c == 1292) dest = 7;
    // In a town, this replaces every earlier result: only codes 314 and 582 or a town-range d lead
    // anywhere.
    if (is_town_room(cur)) dest = c == 314 ? 6 : c == 582 ? 5 : is_town_range_room(d) ? d : 0;
    if (cur == 18205 && c == 214) dest = 17569;
    // From room 5 on, destination code 0 always leads to room 4.
    if (cur >= 5 && c == 0) dest = 4;
    return dest;
}

// Scans the room table for the first slot p holding this MAP entry, then the record table for the
// first record whose row is p or 0xFFFF (which matches any room).
void apply_fog(Room& room, ByteSpan entry2, std::uint32_t map_entry) {
    for (std::uint64_t p = 0; p < fog_room_count; ++p) {
        if (half(entry2, fog_rooms + 2 * p) != map_entry) continue;
        for (std::uint64_t r = 0; r < fog_record_count; ++r) {
            const ByteSpan record = slice(entry2, fog_records + fog_record_size * r, fog_record_size);
            const std::uint16_t row = half(record, 0);
            if (row != p && row != 0xFFFF) continue;
            // The first record for the room decides alone.
            const float far = room.camera_params[1];
            const std::uint16_t start = half(record, 12);
            // A record with start 0, a nonzero byte 10, or a far plane of 1 or less stops the
            // search but leaves the fog untouched.
            if (start != 0 && record[10] == 0 && far > 1) {
                room.fog_color = {record[14], record[15], record[16]};
                // Fog starts at least one unit before the far plane: with far 100 and start 150,
                // the fog runs from 99 to 100.
                room.fog_start = std::min(far - 1, static_cast<float>(start));
                room.fog_end = far;
            }
            break;
        }
        break;
    }
    // Only a fog range that is really set recolours the clear colour.
    if (room.fog_end > room.fog_start) room.clear_color = room.fog_color;
}

Room load_room(EntryReader& entries, const LoadState& state) {
    const std::uint32_t number = state.arrival.room;
    // Room 4 and any room outside these classes is refused before anything is read.
    verify((number >= 1 && number <= 7 && number != 4) || is_town_room(number) || is_dungeon_room(number));
    Room room;
    room.room_id = number;
    const std::uint32_t e = map_entry(number);
    verify(e != 0);  // a room that passes the check without a MAP record of its own

    const std::vector<std::uint8_t>& record = entry_bytes(entries, e);
    check_map_header(record, e);
    read_camera(room, record);
    // Needs camera_params from read_camera, since the far plane bounds the fog.
    apply_fog(room, entry_bytes(entries, tables_entry), e);
    const bool arrival_found = select_arrival(room, record, state.arrival.marker);
    for (const MapExit& exit : map_exits(record)) {
        room.exits.push_back(Exit{exit.marker, exit_destination(number, exit), exit.arrival});
    }

    // The room container is the entry after the MAP record. Its header must give the MRG magic,
    // its own total size and a member count between 14 and 64.
    const ByteSpan bytes = entry_bytes(entries, std::int64_t{e} + 1);
    verify(word(bytes, 0) == mrg_magic && word(bytes, 4) == bytes.size() && word(bytes, 8) >= min_members &&
           word(bytes, 8) <= max_members);
    const RoomContainer container{bytes, word(bytes, 8)};
    const bool town = is_town_room(number);
    // Town rooms skip the suit load.
    if (!town) load_suit(room, entries, false, {});

    // Members holding the three room clips, whose positions depend on the room kind.
    const std::array<std::uint64_t, 3> clip_members =
        town ? std::array<std::uint64_t, 3>{6, 4, 5} : std::array<std::uint64_t, 3>{2, 3, 4};
    for (std::size_t k = 0; k < 3; ++k)
        room.room_clips[k] = animation(room_member(container, clip_members[k]), town);
    if (!town) load_minimap(room, room_member(container, 8));

    // The world model is member 8 in towns and 10 elsewhere. In Quellspire, any HIT members at
    // that place are skipped first.
    std::uint64_t w = town ? 8 : 10;
    const bool quellspire = is_quellspire_room(number);
    if (quellspire) {
        while (w < container.count && begins_with(room_member(container, w), hit_magic)) ++w;
    }
    const ByteSpan world_model = room_member(container, w);
    verify(begins_with(world_model, mdl_magic));

    TextureMap names;
    // Textures shared from other rooms' world models enter names before world() builds this room's
    // world.
    if (number == 17991 || number == 17997) share_textures(room, entries, 17982, names);
    if (number == 17991) share_textures(room, entries, 17990, names);
    world(room, world_model, names);

    // Plain rooms scan the MDL members after the world model and draw only kinds 0x3000 to 0x30FF
    // with both texture and clump areas non-empty. The scan stops at the first member without the
    // MDL magic.
    if (!animated_scenery(number)) {
        for (std::uint64_t j = w + 1; j < container.count; ++j) {
            const ByteSpan model = room_member(container, j);
            if (!begins_with(model, mdl_magic)) break;
            const std::uint16_t kind = half(model, 32);
            if (kind < 0x3000 || kind > 0x30FF || word(model, 124) == 0 || word(model, 128) == 0) continue;
            static_scenery(room, model);
        }
    } else if (container.count > 11) {
        for (std::uint64_t j = 11; j < container.count; ++j) {
            const ByteSpan model = room_member(container, j);
            if (!begins_with(model, mdl_magic)) break;
            const std::uint16_t kind = half(model, 32);
            if (kind == 0xFFFF) continue;
            if (opening_model(kind)) {
                const ModelAreas areas = model_areas(model);
                const Point position{real(model, 48), real(model, 52), real(model, 56)};
                field_model(room, areas.clump, model, areas.textures, position, -1, -1);
                // The tag lands on the model field_model has just appended.
                room.models.back().open_id = kind;
            } else {
                static_scenery(room, model);
            }
        }
    }
    if (number == 2 || number == 3) add_door(room, room_member(container, 11), nullptr);

    // The HIT scan starts at 9 in towns, 10 in Quellspire and 11 elsewhere. For rooms below 5 it
    // stops two members short of the end, and any member without the HIT magic in range is
    // skipped.
    const std::uint64_t first_hit = town ? 9 : quellspire ? 10 : 11;
    const std::uint64_t end_hit = number < 5 ? container.count - 2 : container.count;
    for (std::uint64_t i = first_hit; i < end_hit; ++i) {
        const ByteSpan member = room_member(container, i);
        if (begins_with(member, hit_magic)) import_hit(room, member);
    }

    if (town) {
        populate_town(room, entries, container, e, state.stage);
    } else if (number < 5 || is_dungeon_room(number)) {
        // The field path returns at once and skips the final checks below.
        populate_field(room, entries, container, state, arrival_found);
        return room;
    }
    // The rooms that reach this point must have an arrival, a floor and a world, and their minimap
    // is centred on the arrival.
    verify(arrival_found && !room.floor.empty() && !room.world.empty());
    room.minimap_origin = room.arrival;
    return room;
}

}  // namespace detail

// Every entry of one load is read through one reader, which is opened on the archive and the mods
// path.
Room load_room(const std::filesystem::path& archive, const std::filesystem::path& mods, Arrival arrival,
               bool story_passed, std::uint32_t aux_bits, std::uint32_t switch_bits, std::uint32_t stage,
               bool event_scene) {
    detail::EntryReader entries{archive, mods, {}};
    return detail::load_room(entries, {arrival, story_passed, aux_bits, switch_bits, stage, event_scene});
}

}  // namespace field
