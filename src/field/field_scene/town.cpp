/*
 * Fills a town room with its people, event circles, arrival markers and, in two cases, a posed
 * Vectorframe statue. populate_town maps the room's map entry to a town index and a talk
 * container, then walks the room's NPC members. Each member's markers are appended first, and each
 * record is tested in a fixed order: statue, fixed person, story circle, then the talk, inn and
 * shop rules that decide whether it becomes an InteractionPoint. The statue pass runs after the
 * loop because it may need a gathered arrival marker, and it turns the loaded suit into world
 * triangles, leaving no nodes or part groups.
 */
#include <algorithm>
#include <array>
#include <optional>

#include "data/inn_sites.hpp"
#include "data/room_classes.hpp"
#include "field/field_scene.hpp"
#include "field/field_scene/room_loader.hpp"
#include "field/field_scene/room_members.hpp"
#include "field/field_scene/suit.hpp"
#include "platform/errors.hpp"
#include "platform/math.hpp"

namespace field::detail {

namespace {

// Entry 2 holds two u16 tables at these offsets: models indexed by a record's code and clips
// indexed by its motion value.
constexpr std::int64_t tables_entry = 2;
constexpr std::uint64_t npc_models = 544894;
constexpr std::uint64_t npc_clips = 536264;
// Talk records are 20 bytes, with town at 0, person id at 2 and message at 8, each a u16.
constexpr std::uint64_t talk_record_size = 20;
constexpr std::int64_t pose_entry = 15959;
// This arrival marker places the statue when the room has no statue record.
constexpr std::uint32_t statue_marker = 4753;
constexpr float statue_scale = 0.45f;
// These parts are passed to load_suit when the statue is placed from the marker; a statue record
// uses load_suit's default parts.
constexpr std::array<std::uint32_t, 6> statue_parts = {1920, 1959, 2037, 1998, 2115, 2076};

// Towns whose people take their models and clips from the town tables.
bool town_tables(std::uint32_t e) {
    return odd_within(e, 17803, 17823) || odd_within(e, 17719, 17769) || odd_within(e, 17771, 17793) ||
           odd_within(e, 17489, 17505) || odd_within(e, 17519, 17529) || odd_within(e, 17569, 17663) ||
           odd_within(e, 17531, 17567);
}

// Messages whose people stand without a model.
bool modelless_message(std::uint32_t m) {
    return m == 5981 || (m >= 5743 && m <= 5747) || (m >= 4937 && m <= 4939) || (m >= 4786 && m <= 4790) ||
           (m >= 5159 && m <= 5177);
}

// Gives the clip entry for a motion value of a person outside the town tables; any other value
// yields nullopt, and the caller drops that person.
std::optional<std::uint32_t> fixed_motion(std::uint16_t code) {
    switch (code) {
        case 5022:
            return 20207;
        case 5280:
            return 20368;
        case 5366:
            return 20437;
        case 5371:
            return 20441;
        case 5710:
            return 20672;
        case 6742:
            return 21642;
        default:
            return std::nullopt;
    }
}

// A record whose id and map entry match, at the same stage or at any stage when stage is negative,
// becomes the room's event circle instead of a person.
struct StoryCircle {
    std::uint32_t map_entry;
    std::int64_t stage;  // -1: any stage
    std::uint16_t id;
};
constexpr std::array<StoryCircle, 7> story_circles = {{{17937, 96, 1973},
                                                       {17773, 98, 1938},
                                                       {17581, 87, 1923},
                                                       {17635, 90, 1926},
                                                       {17673, -1, 1929},
                                                       {17535, -1, 1918},
                                                       {17701, -1, 1928}}};

// A person who runs a shop; their shop number and this message replace what the talk list gives.
struct ShopKeeper {
    std::uint32_t town;
    std::uint16_t id;
    std::uint32_t shop;
    std::uint32_t message;
};
constexpr std::array<ShopKeeper, 4> shop_keepers = {
    {{114, 178, 8, 4443}, {113, 186, 9, 4431}, {104, 212, 10, 4455}, {24, 76, 0, 4335}}};

Point record_point(ByteSpan r, std::uint64_t at) {
    return {real(r, at), real(r, at + 4), real(r, at + 8)};
}

Point plus(Point a, Point b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// The circle is centred at the record's position (offset 24) plus its offset vector (48), and its
// radius is at offset 20.
TriggerCircle circle_at(ByteSpan r, std::uint32_t id) {
    const Point centre = plus(record_point(r, 24), record_point(r, 48));
    return {centre.x, centre.y, centre.z, real(r, 20), id};
}

// The last talk record of the town for the person, or 0.
std::uint32_t talk_message(ByteSpan talk, std::uint32_t town, std::uint16_t id) {
    std::uint32_t message = 0;
    // Only whole records are read, and a later match overwrites an earlier one.
    for (std::uint64_t at = 0; at + talk_record_size <= talk.size(); at += talk_record_size) {
        if (half(talk, at) == town && half(talk, at + 2) == id) message = half(talk, at + 8);
    }
    return message;
}

ByteSpan talk_list(ByteSpan container) {
    const std::uint64_t start = word(container, 20);
    // When the container's word 8 exceeds 3, word 24 ends the list; otherwise the list runs to the
    // container's end.
    const std::uint64_t end = word(container, 8) > 3 ? word(container, 24) : container.size();
    // This is checked before subspan, so a bad start or end fails verify rather than reading
    // outside the container.
    verify(start <= end && end <= container.size());
    return container.subspan(start, end - start);
}

// The player's Vectorframe as static scenery: posed by the first key of each
// track of the pose clip, at 0.45 of its size.
void pose_vectorframe(Room& room, EntryReader& entries, bool statue, Point at, float yaw) {
    // A statue record loads the default standard parts, otherwise statue_parts are loaded. The
    // caller verified that nodes and part groups were empty, so node numbers start at 0.
    load_suit(room, entries, false, statue ? std::span<const std::uint32_t>{} : std::span(statue_parts));
    const ByteSpan poses = entry_bytes(entries, pose_entry);
    // The clip sits at the offset in word 12; its length, at offset+4, excludes a 12-byte header.
    const std::uint64_t o = word(poses, 12);
    const Clip clip = animation(slice(poses, o, 12 + std::uint64_t{word(poses, o + 4)}), false);

    platform::Matrix4 scale = platform::identity_matrix();
    for (int i = 0; i < 3; ++i) scale.m[i][i] = statue_scale;
    // Matrices act on row vectors (a node's matrix is local times parent), so points are scaled,
    // then turned by yaw, then moved to `at`.
    const platform::Matrix4 root =
        scale * platform::rotation_y(yaw) * platform::translation_matrix(at.x, at.y, at.z);
    std::vector<platform::Matrix4> matrices;
    // Parents come before children in room.nodes, so each parent's matrix already exists when a
    // child needs it.
    for (const FieldNode& node : room.nodes) {
        platform::Matrix4 local = platform::identity_matrix();
        if (node.track >= 0) {
            // Only the first key of a node's track poses it; a node without a track keeps an
            // identity local matrix.
            const Key& key = platform::checked_at(clip.tracks, static_cast<std::size_t>(node.track)).front();
            local = platform::quaternion_matrix(
                {key.rotation[0], key.rotation[1], key.rotation[2], key.rotation[3]});
            local.m[3] = {key.translation[0], key.translation[1], key.translation[2], 1.0f};
        }
        matrices.push_back(node.parent >= 0
                               ? local * platform::checked_at(matrices, static_cast<std::size_t>(node.parent))
                               : local * root);
    }
    for (const TriangleGroup& group : room.part_groups) {
        const platform::Matrix4& m = platform::checked_at(matrices, group.node);
        // Each triangle is copied, moved into place by its node's matrix, greyed to 225 and added
        // to the static world.
        for (Triangle t : group.triangles) {
            for (Vertex& v : t.v) {
                const platform::Vector3 p = platform::transform_point({v.x, v.y, v.z}, m);
                v.x = p.x;
                v.y = p.y;
                v.z = p.z;
                v.r = v.g = v.b = 225;
            }
            room.world.push_back(t);
        }
    }
    // These are cleared so the posed suit remains only as world triangles.
    room.nodes.clear();
    room.part_groups.clear();
}

}  // namespace

// Each odd-entry range maps onto a block of town indices; e.g. 17805 gives (17805-17803)/2+161 =
// 162. Entries in no listed range use the last two formulas: 17771 gives (17771-17669)/2+94 = 145,
// and 17939 gives (17939-17937)/2+227 = 228.
std::uint32_t town_index(std::uint32_t e) {
    if (odd_within(e, 17803, 17823)) return (e - 17803) / 2 + 161;
    if (odd_within(e, 17719, 17769)) return (e - 17719) / 2 + 119;
    if (odd_within(e, 17531, 17567)) return (e - 17531) / 2 + 25;
    if (odd_within(e, 17569, 17663)) return (e - 17569) / 2 + 44;
    if (odd_within(e, 17489, 17505) || odd_within(e, 17519, 17529)) return (e - 17489) / 2 + 4;
    if (e == 17515) return 17;
    if (e < 17937) return (e - 17669) / 2 + 94;
    return (e - 17937) / 2 + 227;
}

// Returns the talk container entry for the map entry, grouped by the ranges that town_index uses.
std::int64_t talk_container(std::uint32_t e) {
    if (odd_within(e, 17803, 17823)) return 25607;
    if (odd_within(e, 17719, 17769)) return 25599;
    if (odd_within(e, 17771, 17793)) return 25603;
    if (odd_within(e, 17531, 17567)) return 25583;
    if (odd_within(e, 17569, 17663)) return 25587;
    if (odd_within(e, 17489, 17505) || odd_within(e, 17519, 17529) || e == 17515) return 25579;
    if (e < 17937) return 25595;
    return 25631;
}

void populate_town(Room& room, EntryReader& entries, const RoomContainer& container, std::uint32_t e,
                   std::uint32_t stage) {
    const std::uint32_t town = town_index(e);
    const ByteSpan talk = talk_list(entry_bytes(entries, talk_container(e)));
    const int inn = inn_row_for_map(static_cast<int>(e));

    bool statue = false;
    Point statue_point;
    float statue_yaw = 0;
    // Members from 9 onward are scanned, and only those starting with npc_magic hold people.
    for (std::uint64_t m = 9; m < container.count; ++m) {
        const ByteSpan member = room_member(container, m);
        if (!begins_with(member, npc_magic)) continue;
        const NpcMember npc = npc_member(member);
        // Adds one arrival marker for each 28 bytes of marker data.
        for (std::uint64_t k = 0; k * 28 < npc.markers.size(); ++k)
            room.arrival_markers.push_back(npc_marker(npc, k));

        for (const ByteSpan r : npc.records) {
            const std::uint16_t id = half(r, 2);
            // The statue record is remembered but not placed; its position and yaw pose the
            // Vectorframe after the loop.
            if (e == 17937 && id == 1025) {
                statue = true;
                statue_point = record_point(r, 24);
                statue_yaw = real(r, 40);
                continue;
            }
            // At two stages of this room, person 11 gets a fixed model and motion and also sets
            // the event circle.
            if (e == 17793 && (stage == 105 || stage == 118) && id == 11) {
                InteractionPoint person;
                person.id = id;
                person.position = record_point(r, 24);
                person.yaw = real(r, 40);
                person.model = 19796;
                person.motion = 21558;
                person.shop = 0xFFFF;
                room.placements.push_back(person);
                room.event_circle = circle_at(r, 11);
                continue;
            }
            const auto circle =
                std::find_if(story_circles.begin(), story_circles.end(), [&](const StoryCircle& c) {
                    return c.map_entry == e && c.id == id && (c.stage < 0 || c.stage == stage);
                });
            // A later matching record overwrites the event circle, so the last match wins.
            if (circle != story_circles.end()) {
                room.event_circle = circle_at(r, id);
                continue;
            }
            // Only ids 12 to 400 are people, plus two single exceptions.
            if (!((id >= 12 && id <= 400) || (id == 9 && e == 17607) || (id == 2 && e == 17535))) continue;

            std::uint32_t message = talk_message(talk, town, id);
            // inn is negative when the map has no inn row. An innkeeper loses their talk message
            // except in entry 17939.
            const bool innkeeper = inn >= 0 && inn_sites[static_cast<std::size_t>(inn)].innkeeper == id;
            if (innkeeper && e != 17939) message = 0;
            InteractionPoint person;
            person.shop = 0xFFFF;
            bool keeper = false;
            // The shop keeper entries name distinct town and id pairs, so at most one of them
            // matches.
            for (const ShopKeeper& s : shop_keepers) {
                if (s.town == town && s.id == id) {
                    person.shop = s.shop;
                    message = s.message;
                    keeper = true;
                }
            }
            // A person is kept only as a keeper, an innkeeper, or with a message other than 0 and
            // 0xFFFF; e.g. a talk message of 0xFFFF with no shop drops them.
            if (!keeper && !((message != 0 && message != 0xFFFF) || innkeeper)) continue;

            person.id = id;
            person.message = message;
            person.position = record_point(r, 24);
            // The interaction point is the position plus the offset at 48, as in circle_at.
            person.interaction_point = plus(person.position, record_point(r, 48));
            person.interaction_radius = real(r, 20);
            person.yaw = real(r, 40);
            person.radius = real(r, 12);
            // People with these messages are placed with no model or motion set.
            if (modelless_message(message)) {
                room.placements.push_back(person);
                continue;
            }
            const std::uint16_t code = half(r, 6);
            const std::uint16_t motion = half(r, 62);
            // The default model is code + 19785 for id 12 and code + 19782 otherwise; the table
            // path below replaces it.
            person.model = code + (id == 12 ? 19785u : 19782u);
            if ((innkeeper && e != 17939) || town_tables(e)) {
                // Motions outside 5000..10669 drop the person before either table is indexed.
                if (motion < 5000 || motion > 10669) continue;
                const ByteSpan entry2 = entry_bytes(entries, tables_entry);
                // Each table has one u16 per code, so code 3 reads its model at npc_models + 6.
                person.model = half(entry2, npc_models + 2 * std::uint64_t{code});
                person.motion = half(entry2, npc_clips + 2 * std::uint64_t{motion});
            } else {
                const std::optional<std::uint32_t> fixed = fixed_motion(motion);
                if (!fixed) continue;
                person.motion = *fixed;
            }
            room.placements.push_back(person);
        }
    }

    // A statue record, or entry 17599 at stage 144 through the statue marker, places the
    // Vectorframe.
    if (statue || (e == 17599 && stage == 144)) {
        const auto marker = std::find_if(room.arrival_markers.begin(), room.arrival_markers.end(),
                                         [](const ArrivalMarker& m) { return m.id == statue_marker; });
        // Without a statue record the marker must exist, because it is dereferenced below. The
        // suit must be the room's only nodes and groups, since pose_vectorframe converts and
        // clears all of them.
        verify((statue || marker != room.arrival_markers.end()) && room.nodes.empty() &&
               room.part_groups.empty());
        const Point at = statue ? statue_point : Point{marker->x, marker->y, marker->z};
        pose_vectorframe(room, entries, statue, at, statue ? statue_yaw : marker->yaw);
    }
}

}  // namespace field::detail
