/*
 * Stages dialogue scenes and fills in their presentation words. choose_staging_modes must run
 * first: it sets the eleven mode flags from the event file and first message, and every later step
 * reads them through modes_of. stage_dialogue_entry places the walker and any companion actors in
 * the room. For each message, stage_dialogue_message applies the motion, facing, music and cast
 * rules, and the present_* functions write speaker and camera words into the EventRecord.
 * end_dialogue_staging writes back the variant, actor count and walker pose kept in the staging.
 * Most rules end in restage, which sets the room variant and drops the renderer's cast.
 */
#include "story/dialogue_tables.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "field/cinema.hpp"
#include "media/game_audio.hpp"
#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "platform/errors.hpp"
#include "render/frame_renderer.hpp"
#include "story/caption_cards.hpp"
#include "story/dialogue_context.hpp"
#include "story/scene_context.hpp"
#include "story/staging.hpp"
#include "world/event_record.hpp"
#include "world/walker.hpp"

namespace {

// lowest and highest stand as open ends of a MessageRange, so a row built with them matches every
// message on that side.
constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
constexpr MessageRange any{lowest, highest};

// from(832) gives {832, highest}. Paired with below(832), which gives {lowest, 831}, it splits the
// message numbers of file 25523 at 832.
constexpr MessageRange from(std::int32_t first) {
    return {first, highest};
}

// The bound itself is excluded: below(832) ends at 831.
constexpr MessageRange below(std::int32_t bound) {
    return {lowest, bound - 1};
}

// The staging modes of a call, by letter.
struct Modes {
    // modes_of copies staging.modes[0] to [10] into a to k in order. choose_staging_modes stores
    // each flag at the index of its DialogueMode value, so that enum's order must stay a to k.
    bool a, b, c, d, e, f, g, h, i, j, k;
};

Modes modes_of(const DialogueStaging& staging) {
    const auto& m = staging.modes;
    return {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10]};
}

// ---- Companion event files -------------------------------------------------

struct CompanionRow {
    // companion_event_file scans these rows in order and takes the first whose file equals the
    // event file and whose range contains the first message. More specific rows for a file must
    // come before its catch-all row.
    std::int32_t file;
    MessageRange first;
    // A matching row with companion 0 makes the lookup return no companion file. It does not fall
    // through to later rows.
    std::int32_t companion;  // 0: none
};

// The first row of the file whose first message matches.
constexpr CompanionRow companion_rows[] = {
    {25479, 798, 17187},  {25479, any, 17136},       {25483, 1583, 17256},   {25483, 1603, 17191},
    {25483, any, 17137},  {25511, any, 17144},       {25523, 896, 17242},    {25523, 902, 17243},
    {25523, 879, 17195},  {25523, from(832), 17147}, {25523, below(832), 0}, {25563, any, 17157},
    {25567, 1236, 17249}, {25567, 1230, 17248},      {25567, any, 17158},
};

// ---- The room, the walker and the cast ------------------------------------

using Actors = std::vector<field::InteractionPoint>;

// This is a linear search by id over the room's arrival markers. It returns a pointer into that
// container, or null when no marker has the id.
const field::ArrivalMarker* find_marker(const field::Room& room, std::uint32_t id) {
    const auto& markers = room.arrival_markers;
    const auto found = std::find_if(markers.begin(), markers.end(),
                                    [id](const field::ArrivalMarker& m) { return m.id == id; });
    return found == markers.end() ? nullptr : &*found;
}

// This throws std::runtime_error carrying `missing` when the id is absent. Callers look up every
// marker they need before they change anything, so a missing marker leaves the room and walker as
// they were.
const field::ArrivalMarker& marker_or(const field::Room& room, std::uint32_t id, const char* missing) {
    const field::ArrivalMarker* marker = find_marker(room, id);
    if (marker == nullptr) throw std::runtime_error(missing);
    return *marker;
}

// The angle is atan2(dx, dz), measured from the +z axis toward +x. A target straight along +z
// gives 0, and one straight along +x gives about 1.5708.
float facing(float from_x, float from_z, float to_x, float to_z) {
    return std::atan2(to_x - from_x, to_z - from_z);
}

float facing(const field::InteractionPoint& from, const field::InteractionPoint& to) {
    return facing(from.position.x, from.position.z, to.position.x, to.position.z);
}

float facing(const field::InteractionPoint& from, const Walker& to) {
    return facing(from.position.x, from.position.z, to.x, to.z);
}

float facing(const Walker& from, const field::InteractionPoint& to) {
    return facing(from.x, from.z, to.position.x, to.position.z);
}

// This copies only the position and keeps the walker's heading. Callers then aim the heading at an
// actor, using the new position.
void move_walker(Walker& walker, const field::ArrivalMarker& marker) {
    walker.x = marker.x;
    walker.y = marker.y;
    walker.z = marker.z;
}

// This differs from move_walker only in also taking the marker's yaw as the heading.
void place_walker(Walker& walker, const field::ArrivalMarker& marker) {
    move_walker(walker, marker);
    walker.heading = marker.yaw;
}

// Unlike move_walker, this also turns the actor to the marker's yaw.
void move_actor(field::InteractionPoint& actor, const field::ArrivalMarker& marker) {
    actor.position = {marker.x, marker.y, marker.z};
    actor.yaw = marker.yaw;
}

// Every actor whose id equals `kind` gets the motion. With no match nothing changes and nothing is
// raised, so table rows naming absent actors are harmless.
void set_motion(Actors& actors, std::uint32_t kind, std::uint32_t motion) {
    for (field::InteractionPoint& actor : actors) {
        if (actor.id == kind) actor.motion = motion;
    }
}

// This returns the first actor with the id, or null. Callers that need the actor throw their own
// error on null.
field::InteractionPoint* first_of_kind(Actors& actors, std::uint32_t kind) {
    const auto found = std::find_if(actors.begin(), actors.end(),
                                    [kind](const field::InteractionPoint& a) { return a.id == kind; });
    return found == actors.end() ? nullptr : &*found;
}

// The actors at `index` and after must exist before a rule touches them.
void need_actors(const Actors& actors, std::size_t count) {
    // This raises the platform's vector-subscript error before any back(), front() or offset index
    // could run on a list that is too short.
    if (actors.size() < count) platform::throw_vector_subscript();
}

// The renderer casts the room's actors again on its next frame.
void drop_cast(FrameRenderer& frame) {
    replace_cinema(frame.town_scene, nullptr);
}

// The renderer rebuilds its room data for the new key and recasts.
void restage(SceneContext& context, std::int32_t m) {
    // While a dialogue runs, the room variant is keyed by the current message.
    // end_dialogue_staging puts back the variant saved in the staging.
    context.room.variant = m;
    drop_cast(context.frame);
}

void music(std::int32_t track) {
    // Every cue goes through the same fixed arguments. Only the track varies, and stop_music (0)
    // is passed for cues that end the music.
    play_music(track, 127, 127, 0);
}

constexpr std::int32_t stop_music = 0;

// ---- Entry staging ----------------------------------------------------------

constexpr const char* missing_workshop = "Missing workshop marker";
constexpr const char* missing_ilsabet = "Missing Ilsabet marker";
constexpr const char* missing_vael_quessa = "Missing Vael Quessa marker";

struct WorkshopMarkers {
    std::uint32_t player;     // P
    std::uint32_t companion;  // Q
};

// The first case that holds.
WorkshopMarkers workshop_markers(const DialogueStaging& s) {
    // Example: with mode c or d the player stands at 4755 and the companion entry is 9. In that
    // branch stage_workshop does not use the companion entry and takes the actor with id 9
    // instead. With no mode flag and a first message of 68, the result is {4753, 4754}.
    const Modes mode = modes_of(s);
    if (mode.f) return {4759, 4757};
    if (mode.c || mode.d) return {4755, 9};
    if (mode.e) return {4758, 4766};
    if (s.first == 204) return {4754, 4755};
    if (mode.b) return {4755, 4756};
    if (mode.a) return {4753, 4755};
    if (s.first == 68) return {4753, 4754};
    return {4756, 4757};
}

// The marker of the second companion (R), 0 for none.
std::uint32_t second_companion_marker(const DialogueStaging& s) {
    // 0 means the entry places no second actor. Mode f is tested before e, and e before message
    // 204.
    if (modes_of(s).f) return 4758;
    if (modes_of(s).e) return 4767;
    if (s.first == 204) return 4753;
    return 0;
}

// The tests run in the same order as in workshop_markers: f, e, a, then a first message of 68.
std::uint32_t companion_motion(const DialogueStaging& s) {
    if (modes_of(s).f) return 20920;
    if (modes_of(s).e) return 20917;
    if (modes_of(s).a) return 24666;
    if (s.first == 68) return 20906;
    return 20886;
}

// Entry staging for workshop scenes. In modes c and d only the walker moves and the existing actor
// changes motion. Otherwise one or two new actors are appended after the room's own placements.
void stage_workshop(SceneContext& context, const DialogueStaging& s) {
    field::Room& room = context.room;
    Walker& walker = context.walker;
    const Modes mode = modes_of(s);
    const WorkshopMarkers markers = workshop_markers(s);
    // P is looked up before either branch runs, so a missing player marker throws before the
    // walker or the actor list changes.
    const field::ArrivalMarker& p = marker_or(room, markers.player, missing_workshop);
    if (mode.c || mode.d) {
        // The conversation is Jorvo's alone: his is the only actor.
        if (room.placements.size() != 1 || room.placements[0].id != 9)
            throw std::runtime_error("Missing Jorvo");
        // place_walker runs only after the actor check passes, so a room without the single id-9
        // actor stays untouched.
        place_walker(walker, p);
        room.placements[0].motion = 21399;
        walker.gait = 0;
    } else {
        // Both companion markers are resolved before the walker moves or the list grows. A missing
        // second marker therefore throws with no partial staging.
        const field::ArrivalMarker& q = marker_or(room, markers.companion, missing_workshop);
        const std::uint32_t second = second_companion_marker(s);
        const field::ArrivalMarker* r = second != 0 ? &marker_or(room, second, missing_workshop) : nullptr;
        // Mode a passes 51 and 19833 to actor_at_marker; every other mode passes 3 and 19788. The
        // motion comes from companion_motion.
        field::InteractionPoint companion =
            actor_at_marker(mode.a ? 51 : 3, q, mode.a ? 19833 : 19788, companion_motion(s));
        // In mode e the companion is turned toward marker P rather than toward the walker, because
        // the walker has not moved yet.
        if (mode.e) companion.yaw = facing(q.x, q.z, p.x, p.z);
        std::optional<field::InteractionPoint> other;
        if (r != nullptr) {
            // The second actor's last argument is 20802 in modes e and f, and 20807 otherwise.
            other = actor_at_marker(2, *r, 19787, mode.e || mode.f ? 20802 : 20807);
            if (mode.e) other->yaw = facing(r->x, r->z, p.x, p.z);
        }
        place_walker(walker, p);
        // The companion is pushed first, so the second actor, when present, is last in the list.
        // stage_mode_e relies on this when it treats the second-to-last actor as the companion.
        room.placements.push_back(companion);
        if (other) room.placements.push_back(*other);
    }
    // Restaging with the first message keys the room to the dialogue's opening message before any
    // message rule runs.
    restage(context, s.first);
}

// Mode h places id 19 at marker 4754 and moves the walker to 4755.
void stage_mode_h(SceneContext& context) {
    field::Room& room = context.room;
    Walker& walker = context.walker;
    const field::ArrivalMarker& stand = marker_or(room, 4755, missing_ilsabet);
    const field::ArrivalMarker& at = marker_or(room, 4754, missing_ilsabet);
    field::InteractionPoint ilsabet = actor_at_marker(19, at, 19803, 22185);
    // The walker must be moved before the two facing calls, because each angle is computed from
    // its new position.
    move_walker(walker, stand);
    walker.gait = 0;
    ilsabet.yaw = facing(ilsabet, walker);
    walker.heading = facing(walker, ilsabet);
    room.placements.push_back(ilsabet);
}

// Mode g adds three companions, with k = 2, 3 and 4, at markers 4759, 4760 and 4758. Each gets
// 19785 + k and 20634 + 84k. For example, k = 2 gives 19787 and 20802, and k = 4 gives 19789 and
// 20970.
void stage_mode_g(SceneContext& context) {
    field::Room& room = context.room;
    Walker& walker = context.walker;
    const field::ArrivalMarker& stand = marker_or(room, 4761, missing_vael_quessa);
    // These are copies of the markers, made only after the stand marker was found. Any missing one
    // throws before the walker moves.
    const field::ArrivalMarker places[] = {marker_or(room, 4759, missing_vael_quessa),
                                           marker_or(room, 4760, missing_vael_quessa),
                                           marker_or(room, 4758, missing_vael_quessa)};
    Actors companions;
    for (std::uint32_t k = 2; k <= 4; ++k) {
        companions.push_back(actor_at_marker(k, places[k - 2], 19785 + k, 20634 + 84 * k));
    }
    move_walker(walker, stand);
    // The walker faces places[2], which is marker 4758, where the k = 4 companion stands.
    walker.heading = facing(walker.x, walker.z, places[2].x, places[2].z);
    for (field::InteractionPoint& companion : companions) {
        // Companions are turned toward the walker only after it has moved, then appended in k
        // order. This puts E0 at the first index past the room's actors and E2 last.
        companion.yaw = facing(companion, walker);
        room.placements.push_back(companion);
    }
    // Only the cast is dropped here; the variant stays. restage at the first message rule then
    // sets the variant.
    drop_cast(context.frame);
}

// ---- Message rules: the motion table ----------------------------------------

constexpr Messages motion_messages{range(1097, 1185), range(1307, 1318), range(1320, 1348),
                                   range(1421, 1491), range(1636, 1662), range(1673, 1727),
                                   range(1730, 1790), range(1818, 1841)};

// (message, kind, motion), in message order.
constexpr MotionRow motion_rows[] = {
    {1097, 18, 22081},  {1099, 18, 22109},  {1100, 20, 22254},  {1100, 18, 22078},  {1101, 18, 22076},
    {1109, 11, 21577},  {1111, 11, 21590},  {1113, 11, 21575},  {1115, 11, 21574},  {1117, 11, 21582},
    {1120, 18, 22096},  {1124, 11, 21574},  {1128, 11, 21590},  {1129, 11, 21574},  {1130, 11, 21605},
    {1131, 213, 20461}, {1133, 213, 20453}, {1134, 11, 21583},  {1136, 11, 21577},  {1140, 11, 21574},
    {1144, 11, 21582},  {1148, 2, 20836},   {1150, 4, 20986},   {1151, 11, 21588},  {1152, 4, 20995},
    {1153, 11, 21590},  {1158, 3, 20912},   {1159, 2, 20846},   {1160, 11, 21574},  {1163, 5, 21088},
    {1164, 11, 21588},  {1166, 11, 21590},  {1171, 11, 21590},  {1172, 4, 20995},   {1173, 11, 21582},
    {1174, 4, 20986},   {1176, 11, 21575},  {1177, 11, 21584},  {1307, 11, 21575},  {1310, 4, 20984},
    {1312, 4, 20995},   {1320, 5, 21071},   {1325, 2, 20836},   {1334, 4, 20996},   {1335, 2, 20846},
    {1338, 4, 21000},   {1340, 4, 21004},   {1422, 11, 21575},  {1424, 11, 21588},  {1426, 11, 21592},
    {1428, 11, 21588},  {1429, 7, 21242},   {1431, 11, 21592},  {1432, 7, 21239},   {1433, 11, 21582},
    {1434, 7, 21245},   {1435, 7, 21241},   {1436, 11, 21592},  {1440, 11, 21583},  {1442, 7, 21261},
    {1443, 7, 21242},   {1444, 11, 21588},  {1446, 11, 21574},  {1447, 11, 21597},  {1449, 11, 21572},
    {1454, 11, 21584},  {1456, 11, 21575},  {1458, 11, 21597},  {1461, 11, 21590},  {1465, 191, 20453},
    {1467, 11, 21592},  {1468, 191, 20467}, {1470, 192, 20474}, {1471, 192, 20453}, {1472, 191, 20474},
    {1474, 11, 21575},  {1475, 49, 24531},  {1476, 11, 21592},  {1477, 11, 21572},  {1478, 49, 24538},
    {1479, 11, 21574},  {1481, 49, 24533},  {1482, 11, 21578},  {1483, 11, 21575},  {1636, 11, 21575},
    {1637, 11, 21572},  {1638, 11, 21582},  {1641, 1, 20735},   {1642, 11, 21574},  {1643, 1, 20752},
    {1646, 5, 21071},   {1648, 1, 20748},   {1649, 11, 21575},  {1651, 11, 21592},  {1652, 11, 21597},
    {1653, 4, 20986},   {1654, 11, 21582},  {1655, 11, 21597},  {1656, 1, 20748},   {1657, 11, 21592},
    {1659, 1, 20735},   {1660, 11, 21572},  {1662, 11, 21584},  {1674, 19, 22162},  {1678, 19, 22163},
    {1685, 5, 21071},   {1688, 5, 21071},   {1705, 9, 21429},   {1709, 9, 21407},   {1712, 9, 21429},
    {1713, 9, 21407},   {1717, 9, 21424},   {1718, 9, 21429},   {1725, 9, 21429},   {1737, 2, 20819},
    {1739, 4, 20986},   {1741, 5, 21071},   {1743, 5, 21086},   {1745, 4, 20984},   {1746, 5, 21071},
    {1747, 4, 21011},   {1752, 9, 21430},   {1754, 9, 21425},   {1756, 9, 21430},   {1759, 9, 21425},
    {1765, 2, 20847},   {1773, 9, 21399},   {1781, 9, 21429},   {1784, 9, 21424},   {1819, 25, 22693},
    {1820, 25, 22685},  {1825, 8, 21345},   {1827, 8, 21323},   {1829, 8, 21342},   {1830, 8, 21345},
    {1832, 8, 21342},   {1833, 9, 21433},   {1834, 8, 21345},   {1838, 25, 22659},  {1839, 2, 20811},
    {1839, 4, 20979},   {1839, 9, 21399},   {1839, 25, 22684},
};

// For a message inside motion_messages, every row with that message applies in table order, so
// 1839 sets four ids. The room is restaged even when no row matches, for example at 1098.
void stage_motion_table(SceneContext& context, std::int32_t m) {
    if (!motion_messages.contains(m)) return;
    // Before message 1737's motions apply, the walker takes marker 4758's position and yaw.
    if (m == 1737) place_walker(context.walker, scripted_marker(context.room, 4758));
    for (const MotionRow& row : motion_rows) {
        if (row.message == m) set_motion(context.room.placements, row.kind, row.motion);
    }
    restage(context, m);
}

// ---- Message rules: 1082 to 1096 ----------------------------------------------

void stage_messages_1082(SceneContext& context, std::int32_t m) {
    // 1082 only restages. From 1083 on, id 219 has 20453 up to 1086 and 20452 after. For example,
    // 1091 gives id 219 20452 and id 4 20987.
    if (m < 1082 || m > 1096) return;
    Actors& actors = context.room.placements;
    if (m >= 1083) {
        set_motion(actors, 219, m < 1087 ? 20453 : 20452);
        if (m == 1089 || m == 1090) set_motion(actors, 4, 20996);
        if (m >= 1091) set_motion(actors, 4, 20987);
        if (m == 1093) set_motion(actors, 5, 21071);
        if (m == 1094) set_motion(actors, 3, 20900);
    }
    restage(context, m);
}

// ---- Message rules: 1017 to 1073 ----------------------------------------------

constexpr MotionRow motion_rows_1017[] = {
    {1017, 12, 21659}, {1022, 12, 21667}, {1023, 3, 20932},  {1025, 5, 21086},  {1026, 12, 21672},
    {1028, 5, 21071},  {1030, 5, 21088},  {1031, 4, 21016},  {1032, 12, 21676}, {1033, 12, 21667},
    {1040, 12, 21674}, {1045, 12, 21659}, {1049, 12, 21676}, {1051, 12, 21662}, {1055, 12, 21659},
    {1056, 3, 20903},  {1058, 3, 20910},  {1058, 4, 20984},  {1059, 3, 20902},  {1063, 5, 21100},
    {1064, 4, 20990},  {1066, 3, 20914},  {1066, 4, 20995},  {1068, 4, 20987},  {1071, 5, 21095},
};

// The 1048 trim runs before this message's motion rows and the restage, so the recast shows the
// shortened list.
void stage_messages_1017(SceneContext& context, const DialogueStaging& s, std::int32_t m) {
    if (m < 1017 || m > 1073) return;
    Actors& actors = context.room.placements;
    if (m == 1048) {
        // Four of the actors present at entry leave; a list that held fewer
        // is left empty.
        const std::size_t keep = s.actor_count >= 4 ? s.actor_count - 4 : 0;
        // Example: actor_count 6 keeps the first 2 actors. A count of 3 keeps none, and the list
        // is never grown here.
        if (actors.size() > keep) actors.resize(keep);
    }
    if (m == 1043) music(70);
    if (m == 1044) music(stop_music);
    for (const MotionRow& row : motion_rows_1017) {
        if (row.message == m) set_motion(actors, row.kind, row.motion);
    }
    restage(context, m);
}

// ---- Message rules: 945 to 1000 -----------------------------------------------

void stage_messages_945(SceneContext& context, std::int32_t m) {
    // Ids 8 and 26 move before motions are set. 948 sends them to 4755 and 972 sends them to 4759,
    // and both ids go to the same marker.
    if (m < 945 || m > 1000) return;
    Actors& actors = context.room.placements;
    if (m == 948 || m == 972) {
        const field::ArrivalMarker& to = scripted_marker(context.room, m == 948 ? 4755 : 4759);
        for (field::InteractionPoint& actor : actors) {
            if (actor.id == 8 || actor.id == 26) move_actor(actor, to);
        }
    }
    // For id 8: 947 gives 21307, anything below 950 or equal to 955 gives 21345, and the rest give
    // 21323. So 945 gives 21345 and 960 gives 21323.
    set_motion(actors, 8, m == 947 ? 21307 : m < 950 || m == 955 ? 21345 : 21323);
    if (m == 972) set_motion(actors, 26, 22751);
    // For id 24: 22571 below 958, 22583 from 958 to 967, and 22600 from 968 on.
    set_motion(actors, 24, m < 958 ? 22571 : m < 968 ? 22583 : 22600);
    if (m == 989) set_motion(actors, 9, 21407);
    // Music 70 starts at 966, 998 and 999. It stops at 968 and 1000, and 973 switches to track 55.
    if (m == 966 || m == 998 || m == 999) music(70);
    if (m == 968 || m == 1000) music(stop_music);
    if (m == 973) music(55);
    restage(context, m);
}

// ---- Message rules: 931 to 944 and 907 to 930 -------------------------------------

void stage_messages_931(SceneContext& context, std::int32_t m) {
    if (m < 931 || m > 944) return;
    Actors& actors = context.room.placements;
    if (m == 940 || m == 942) {
        // back() is only reached once the list is known to hold an actor.
        need_actors(actors, 1);
        actors.back().motion = m == 940 ? 21090 : 21078;
    }
    restage(context, m);
}

void stage_messages_907(SceneContext& context, std::int32_t m) {
    if (m < 907 || m > 930) return;
    Actors& actors = context.room.placements;
    if (m == 917) set_motion(actors, 4, 21004);
    if (m == 918) set_motion(actors, 3, 20910);
    if (m == 921) set_motion(actors, 8, 21323);
    if (m == 925) set_motion(actors, 25, 22667);
    restage(context, m);
}

// ---- Message rules of modes J, I, G and H ------------------------------------------

void stage_mode_j(SceneContext& context, std::int32_t m) {
    // In mode j the last two actors are the pair the walker talks to. Two are required before
    // either is indexed.
    Actors& actors = context.room.placements;
    Walker& walker = context.walker;
    need_actors(actors, 2);
    field::InteractionPoint& second_to_last = actors[actors.size() - 2];
    const field::InteractionPoint& last = actors.back();
    // For 701 and 702 the walker faces the last actor; for any other message it faces the one
    // before. At 703 only the walker turns.
    walker.heading = facing(walker, m == 701 || m == 702 ? last : second_to_last);
    // From 704 on, the second-to-last actor also turns toward the walker, using the heading
    // position set just above.
    if (m >= 704) second_to_last.yaw = facing(second_to_last, walker);
    restage(context, m);
}

struct ElderMotion {
    // Runs must stay in ascending order. stage_mode_i takes the first row whose up_to is at least
    // the message, so 681 gives 24454, 679 gives 24419, and 699 reaches the highest row.
    std::int32_t up_to;  // the last message of the run
    std::uint32_t motion;
};

constexpr ElderMotion elder_motions[] = {
    {680, 24419}, {682, 24454}, {684, 24447}, {686, 24451}, {688, 24447},     {690, 24449},
    {692, 24454}, {694, 24449}, {695, 24451}, {698, 24447}, {highest, 24454},
};

// Mode i requires an actor with id 48 and throws "Missing Elder" otherwise. Each message resets
// its model to 19830, picks its motion from elder_motions, and turns it and the walker to face
// each other. The restage for mode i happens in stage_modes_g_h_i.
void stage_mode_i(SceneContext& context, std::int32_t m) {
    Walker& walker = context.walker;
    field::InteractionPoint* elder = first_of_kind(context.room.placements, 48);
    if (elder == nullptr) throw std::runtime_error("Missing Elder");
    elder->model = 19830;
    for (const ElderMotion& row : elder_motions) {
        if (m <= row.up_to) {
            elder->motion = row.motion;
            break;
        }
    }
    elder->yaw = facing(*elder, walker);
    walker.heading = facing(walker, *elder);
}

// Every message in modes g, h or i restages. Only mode g has extra rules, for 662 to 665, which
// index the companions stage_mode_g appended past actor_count.
void stage_modes_g_h_i(SceneContext& context, const DialogueStaging& s, std::int32_t m) {
    if (!modes_of(s).g && !modes_of(s).h && !modes_of(s).i) return;
    restage(context, m);
    if (!modes_of(s).g || m < 662 || m > 665) return;
    // The three companions of the entry: E0 at the first index past the
    // room's own actors, E2 two after it.
    Actors& actors = context.room.placements;
    // E0 to E2 sit at actor_count to actor_count + 2, so three slots past that offset must exist.
    need_actors(actors, s.actor_count + 3);
    field::InteractionPoint& e0 = actors[s.actor_count];
    field::InteractionPoint& e2 = actors[s.actor_count + 2];
    if (m == 662) e2.yaw = facing(e2, e0);
    if (m == 663) e0.yaw = facing(e0, e2);
    if (m == 664) e2.motion = 21000;
    // At 665, E2 (last) and E0 leave, which leaves E1 in the list. The cast is dropped again
    // because the earlier restage ran before the removal.
    if (m == 665) {
        actors.pop_back();
        actors.erase(actors.begin() + static_cast<std::ptrdiff_t>(s.actor_count));
        drop_cast(context.frame);
    }
}

// ---- Message rules of modes D, C and E ---------------------------------------------

void stage_mode_d(SceneContext& context, std::int32_t m) {
    // Mode d: 525 and 542 set 21429, 530 sets 21426 and 527 sets 21407. Each applies to the first
    // actor, which entry staging left as the id-9 actor.
    Actors& actors = context.room.placements;
    std::optional<std::uint32_t> motion;
    if (m == 525 || m == 542) motion = 21429;
    if (m == 530) motion = 21426;
    if (m == 527) motion = 21407;
    if (motion) {
        need_actors(actors, 1);
        actors.front().motion = *motion;
    }
    constexpr Messages recast{523, 524, 525, 527, range(530, 532), 540, 542};
    // Only the messages in `recast` restage, so other mode-d messages keep the previous variant.
    if (recast.contains(m)) restage(context, m);
    if (m == 536) music(70);
    if (m == 538) music(stop_music);
}

void stage_modes_c_d(SceneContext& context, std::int32_t m) {
    // Music 55 starts at 365. Only 361, 362, 366 and 372 restage.
    if (m == 365) music(55);
    if (m == 361 || m == 362 || m == 366 || m == 372) restage(context, m);
}

// Mode e acts only at 351 and 352, on the companion and second actor that stage_workshop appended
// last.
void stage_mode_e(SceneContext& context, std::int32_t m) {
    if (m != 351 && m != 352) return;
    Actors& actors = context.room.placements;
    need_actors(actors, 2);
    if (m == 351) {
        actors[actors.size() - 2].motion = 20920;
    } else {
        // At 352 the companion (second-to-last) is erased, and the remaining last actor gets
        // 20846.
        actors.erase(actors.end() - 2);
        actors.back().motion = 20846;
    }
    restage(context, m);
}

// ---- Music cues and Iluin ---------------------------------------------------------

struct MusicCue {
    // File-specific rows always win over file-0 rows for the same message, because play_music_cue
    // scans the table twice.
    std::int32_t file;  // 0: any file whose own cues do not name the message
    std::int32_t message;
    std::int32_t track;  // 0 stops the music
};

constexpr MusicCue music_cues[] = {
    {25479, 737, 50},  {25479, 744, 49}, {25511, 609, 62}, {25511, 627, 62}, {25511, 633, 62},
    {25511, 626, 71},  {25511, 631, 56}, {25523, 855, 71}, {25523, 856, 63}, {25563, 574, stop_music},
    {25607, 1825, 54}, {0, 285, 72},     {0, 286, 45},     {0, 299, 57},     {0, 321, 71},
};

// At most one cue plays per message. Example: file 25511 at 609 plays 62, any file at 285 plays
// 72, and file 25563 at 574 stops the music. A message with no row leaves the music alone.
void play_music_cue(std::int32_t file, std::int32_t m) {
    for (const MusicCue& cue : music_cues) {
        if (cue.file == file && cue.message == m) return music(cue.track);
    }
    for (const MusicCue& cue : music_cues) {
        if (cue.file == 0 && cue.message == m) return music(cue.track);
    }
}

// This rule applies in file 25583 from message 426 to 444 and needs an actor with id 2, throwing
// "Missing Iluin" otherwise.
void stage_iluin(SceneContext& context, const DialogueStaging& s, std::int32_t m) {
    if (s.file != 25583 || m < 426 || m > 444) return;
    field::InteractionPoint* iluin = first_of_kind(context.room.placements, 2);
    if (iluin == nullptr) throw std::runtime_error("Missing Iluin");
    // -3.1415927 is a half turn, pointing along -z under facing's convention.
    if (m == 427) iluin->yaw = -3.1415927f;
    if (m == 429 || m == 433) iluin->motion = 20846;
    if (m == 431 || m == 436) iluin->motion = 20819;
    // At 441 the actor takes marker 4760's position and yaw.
    if (m == 441) move_actor(*iluin, scripted_marker(context.room, 4760));
    constexpr Messages recast{range(426, 431), 433, 435, 436, 441, 443};
    if (recast.contains(m)) restage(context, m);
}

// ---- Mode F and the crowd of file 25583 ----------------------------------------------

void stage_mode_f(SceneContext& context, const DialogueStaging& s, std::int32_t m) {
    // Mode f indexes the two companions that stage_workshop appended past actor_count. 418 changes
    // nothing and skips the restage.
    Actors& actors = context.room.placements;
    const Walker& walker = context.walker;
    if ((m >= 413 && m <= 417) || m == 419) {
        // The two companions of the entry, past the room's own actors.
        need_actors(actors, s.actor_count + 2);
        field::InteractionPoint& e0 = actors[s.actor_count];
        field::InteractionPoint& e1 = actors[s.actor_count + 1];
        if (m == 413) e0.yaw = facing(e0, walker);
        if (m == 414) e1.yaw = facing(e1, e0);
        if (m == 415) {
            e0.yaw = facing(e0, e1);
            // At 415 E0 turns toward E1 and also changes motion.
            e0.motion = 20922;
        }
        if (m == 416) e1.motion = 20846;
        if (m == 417) e0.motion = 20912;
        if (m == 419) {
            e0.yaw = facing(e0, walker);
            e1.yaw = facing(e1, walker);
            e0.motion = 20903;
        }
    }
    if (m != 418) restage(context, m);
}

// The crowd motion is indexed by m - 421: 421 gives 20453 and 423 gives 20461. The range check in
// stage_crowd_25583 keeps the index between 0 and 4.
constexpr std::uint32_t crowd_motions[] = {20453, 20476, 20461, 20469, 20453};  // 421 to 425

void stage_crowd_25583(SceneContext& context, const DialogueStaging& s, std::int32_t m) {
    if (s.file != 25583 || m < 421 || m > 425) return;
    set_motion(context.room.placements, 97, crowd_motions[m - 421]);
    restage(context, m);
}

// ---- Speakers -----------------------------------------------------------------------

constexpr std::int32_t w1_by_answer = -1;  // 5852 after a non-zero answer, else 5864

struct SpeakerRow {
    // Rows are tried in order and the first whose messages contain m wins. A message listed twice
    // only ever gets its first row.
    Messages messages;
    std::int32_t value;
    std::int32_t w1;
    std::int32_t w11;
};

constexpr SpeakerRow speaker_rows[] = {
    {{406}, 3, 6024, 9},
    {{407}, 3, 6031, 9},
    {{408}, 1, w1_by_answer, 18},
    {{410, 411, 412}, 1, w1_by_answer, 21},
    {{1843}, 8, 6454, 13},
    {{1844}, 9, 6540, 11},
    {{1845}, 1, 5867, 9},
    {{1809, 1811, 1812, 1814}, 9, 6540, 11},
    {{1810, 1813, 1815}, 1, 5852, 9},
    {{1808}, 9, 6540, 13},
    {{323, 324}, 3, 6024, 0},
    {{325, 327, 329}, 59, 10582, 18},
    {{330, 332}, 59, 10582, 22},
    {{326}, 1, 5876, 9},
    {{328}, 1, 5856, 9},
    {{331, 333}, 1, 5852, 10},
    {{334}, 9, 6540, 9},
    {{336, 338}, 9, 6540, 16},
    {{340, 342, 343, 345, 347}, 9, 6540, 10},
    {{335}, 1, 5856, 18},
    {{337}, 1, 5864, 22},
    {{339, 341, 344, 346, 348}, 1, 5868, 19},
};

// The speakers of 1847 to 1868, in order.
constexpr std::int32_t speakers_1847[] = {9,  8, 9,  25, 25, 9,  25, 25, 1, 25, 1,
                                          25, 1, 25, 25, 8,  25, 1,  2,  9, 5,  9};

// This is the look for a speaker code in messages 1847 to 1868. A code not listed here falls back
// to present_speaker's own word 1 and word 11.
struct SpeakerLook {
    std::int32_t value;
    std::int32_t w1;
    std::int32_t w11;
};

constexpr SpeakerLook looks_1847[] = {
    {9, 6540, 11}, {8, 6454, 13}, {25, 7830, 9}, {2, 5942, 17}, {5, 6196, 9},
};

// Here word 11 is not stored. present_speaker derives it from the code.
struct Speaker {
    std::int32_t message;
    std::int32_t value;
    std::int32_t w1;
};

// 1797 has none.
constexpr Speaker speakers_1792[] = {
    {1792, 9, 6540}, {1793, 1, 5867}, {1794, 9, 6540}, {1795, 9, 6540}, {1796, 1, 5867},
    {1798, 9, 6540}, {1799, 2, 5938}, {1800, 4, 6122}, {1801, 4, 6122}, {1802, 4, 6118},
    {1803, 5, 6196}, {1804, 4, 6116}, {1805, 2, 5959}, {1806, 9, 6540}, {1807, 1, 5859},
};

// Only value and presentation words 1 and 11 change; the camera words are left to the camera
// functions.
void set_speaker(EventRecord& record, std::int32_t value, std::int32_t w1, std::int32_t w11) {
    record.value = value;
    record.presentation[1] = w1;
    record.presentation[11] = w11;
}

// ---- Camera shots -----------------------------------------------------------------

constexpr CameraRow early_camera_rows[] = {
    {{1820, 1821, 1824}, 4753, 71, 75, 20},
    {{1822, 1823}, 4756, 64, 80, 10},
    {{range(1833, 1837)}, 4761, 12, 70, 210},
    {{range(1818, 1841)}, 4760, 4, 100, 80, {range(1820, 1824), range(1833, 1837)}},
    {{1816, 1817}, 4762, 4, 100, 200},
};

constexpr CameraRow camera_rows[] = {
    {{range(1464, 1472)}, 4762, 20, 100, -50},
    {{1473, 1474, 1482, 1483}, 4759, 12, 80, 170},
    {{1475, 1478, 1481}, 49, 12, 80, 170},
    {{1476, 1477, 1479, 1480}, 4756, 12, 80, 170},
    {{range(1484, 1491)}, 4764, 0, 100, 0},
    {{1429, 1434, 1435}, 4763, 0, 100, 0},
    {{range(1421, 1439)}, 4761, 0, 100, 0, {1429, 1434, 1435}},
    {{range(1440, 1447)}, 4762, 0, 100, 0},
    {{range(1448, 1463)}, 4766, 0, 100, 0},
    {{range(1320, 1323)}, 4770, 220, 100, 150},
    {{range(1324, 1342)}, 4771, 196, 100, 160},
    {{range(1307, 1313), range(1344, 1348)}, 4763, 60, 85, 240},
    {{range(1314, 1318)}, 4757, 196, 100, 150},
    {{range(1673, 1693)}, 4757, 28, 100, 150},
    {{range(1694, 1702)}, 4763, 11, 70, 0},
    {{range(1636, 1639), range(1646, 1650), range(1655, 1662)}, 4764, 58, 70, 330},
    {{range(1640, 1645)}, 4764, 42, 90, 340},
    {{1651, 1652, 1654}, 11, 73, 80, 30},
    {{1653}, 4771, 47, 90, 30},
    {{range(1703, 1715), range(1721, 1727)}, 9, 17, 70, 110},
    {{range(1716, 1718)}, 9, 73, 80, 30},
    {{1719, 1720}, 4755, 6, 80, 20},
    {{range(1730, 1735)}, 4755, 44, 100, 120},
    {{range(1736, 1751)}, 4757, 12, 80, 147},
    {{range(1752, 1775)}, 4758, 4, 100, 70},
    {{range(1777, 1780)}, 4758, 92, 100, 0},
    {{range(1781, 1790)}, 4757, 92, 100, 0},
    {{range(1097, 1185)}, 4753, 0, 0, 0},
    {{range(1082, 1087)}, 4755, 0, 0, 0},
    {{range(1088, 1096)}, 4770, 0, 0, 0},
    {{range(1017, 1047)}, 4769, 57, 85, 120},
    {{range(1048, 1055)}, 4758, 57, 85, 120},
    {{range(1056, 1073)}, 4762, 57, 85, 120},
    {{range(907, 910), range(921, 925)}, 4784, 468, 100, 100},
    {{911, 912}, 4786, 460, 100, 100},
    {{range(913, 920)}, 4787, 460, 100, 100},
    {{range(927, 930)}, 4755, 0, 0, 0},
    {{range(931, 939)}, 4756, 12, 70, 50},
    {{range(940, 944)}, 4756, 29, 70, 50},
    {{945, 946}, 4755, 29, 100, 0},
    {{range(947, 955)}, 4756, 29, 100, 0},
    {{range(956, 970)}, 4761, 29, 100, 0},
    {{range(971, 978)}, 4760, 29, 100, 0},
    {{979}, 4754, 29, 100, 0},
    {{range(980, 1000)}, 4756, 29, 100, 0, {}, {993, 994}},
};

// Word 9 is always set to 1 alongside a shot, and words 10 to 13 are overwritten together.
void set_shot(EventRecord& record, std::int32_t w10, std::int32_t w11, std::int32_t w12, std::int32_t w13) {
    auto& w = record.presentation;
    w[9] = 1;
    w[10] = w10;
    w[11] = w11;
    w[12] = w12;
    w[13] = w13;
}

// Every matching row applies in order, so a later row overwrites an earlier one. `except` lets a
// broad range skip messages that narrower rows cover. Example: 1835 matches the 4761 row, and the
// 1818–1841 row skips it, so the shot stays 4761, 12, 70, 210.
void apply_camera_rows(std::span<const CameraRow> rows, EventRecord& record, std::int32_t m) {
    for (const CameraRow& row : rows) {
        if (!row.messages.contains(m) || row.except.contains(m)) continue;
        // For messages in one_w11, word 11 becomes 1 while the row's other words stay. In the last
        // camera row this applies to 993 and 994.
        set_shot(record, row.w10, row.one_w11.contains(m) ? 1 : row.w11, row.w12, row.w13);
    }
}

struct W11Row {
    Messages messages;
    std::int32_t w11;
};

constexpr W11Row iluin_w11[] = {
    {{426}, 205},
    {{427}, 225},
    {{range(428, 432)}, 228},
    {{433, 434}, 201},
    {{range(435, 438)}, 228},
    {{439}, 192},
    {{range(440, 444)}, 205},
};

constexpr W11Row mode_d_w11[] = {
    {{range(523, 528)}, 21}, {{529}, 6}, {{range(530, 534)}, 53}, {{535}, 9}, {{from(536)}, 29},
};

constexpr W11Row mode_c_w11[] = {
    {{353, 354, 355, 357, 361, 366}, 21},
    {{356, 368, 371}, 6},
    {{range(358, 360), range(363, 365), 374}, 1},
    {{362}, 7},
    {{367, 369}, 73},
    {{370, 372, 373}, 53},
    {{from(375)}, 29},
};

// This returns the word of the first row containing m, or nothing. The caller can then keep the
// word it already has.
std::optional<std::int32_t> w11_of(std::span<const W11Row> rows, std::int32_t m) {
    for (const W11Row& row : rows) {
        if (row.messages.contains(m)) return row.w11;
    }
    return std::nullopt;
}

// The tests run in this order: first message 204, mode b, mode a, first message 68, then the
// default. In mode a, messages from 112 target 4758, 107 and 108 target 4757, and the rest target
// 4756.
std::int32_t workshop_target(const DialogueStaging& s, std::int32_t m) {
    if (s.first == 204) return 4757;
    if (modes_of(s).b) return 4758;
    if (modes_of(s).a) return m >= 112 ? 4758 : m == 107 || m == 108 ? 4757 : 4756;
    if (s.first == 68) return 4755;
    return 4758;
}

// Example: 207 gives 4757, 210 gives 4758, 213 gives 4756, 220 gives 4757, 222 gives 4759, and 223
// or later gives 4758.
std::int32_t target_from_204(std::int32_t m) {
    if (m < 208) return 4757;
    if (m <= 211) return 4758;
    if (m <= 214) return 4756;
    if (m <= 221) return 4757;
    if (m == 222) return 4759;
    return 4758;
}

}  // namespace

// Each flag is recomputed from the file, the first message and the battle pointer, so stale flags
// from an earlier dialogue never survive.
void choose_staging_modes(DialogueStaging& staging) {
    using enum DialogueMode;
    const std::int32_t file = staging.file;
    const std::int32_t first = staging.first;
    auto set = [&](DialogueMode mode, bool on) { staging.modes[static_cast<std::size_t>(mode)] = on; };
    // Mode a is tested first because b is forced off whenever a holds. Mode b depends on the first
    // message alone, in any file.
    const bool a_on = file == 25579 && first == 104;
    set(a, a_on);
    set(b, !a_on && Messages{140, range(229, 240), 281}.contains(first));
    set(c, file == 25587 && first == 353);
    set(d, file == 25587 && first == 523);
    set(e, file == 25587 && first == 349);
    set(f, file == 25583 && first == 413);
    set(g, file == 25595 && first == 661);
    set(h, file == 25595 && first == 666);
    set(i, file == 25595 && first == 679);
    set(j, file == 25595 && first == 700);
    set(k, file == 25631 && first <= 1016 && staging.battle == nullptr);
}

// Example for file 25523: first message 840 matches from(832) and gives 17147. First 800 reaches
// below(832), whose 0 gives no companion. First 896 hits its own row before from(832).
std::optional<std::int32_t> companion_event_file(std::int32_t file, std::int32_t first) {
    for (const CompanionRow& row : companion_rows) {
        if (row.file != file || !row.first.contains(first)) continue;
        if (row.companion == 0) return std::nullopt;
        return row.companion;
    }
    return std::nullopt;
}

// The workshop staging runs before modes h and g. Each appends to the room's placements, so the
// order decides the actors' indices.
void stage_dialogue_entry(DialogueContext& dialogue) {
    SceneContext& context = dialogue.scene;
    const DialogueStaging& staging = dialogue.staging;
    if (workshop_staging(staging)) stage_workshop(context, staging);
    if (modes_of(staging).h) stage_mode_h(context);
    if (modes_of(staging).g) stage_mode_g(context);
}

// The rules run in a fixed order, and several write the same actors or restage. Later rules see,
// and may override, the earlier ones' changes.
MessageStaging stage_dialogue_message(DialogueContext& dialogue, std::int32_t m) {
    SceneContext& context = dialogue.scene;
    const DialogueStaging& staging = dialogue.staging;
    const Modes mode = modes_of(staging);
    stage_motion_table(context, m);
    stage_messages_1082(context, m);
    stage_messages_1017(context, staging, m);
    stage_messages_945(context, m);
    stage_messages_931(context, m);
    stage_messages_907(context, m);
    if (mode.j) stage_mode_j(context, m);
    if (mode.i) stage_mode_i(context, m);
    stage_modes_g_h_i(context, staging, m);
    // In mode c, message 358 returns here. The mode-d, music, Iluin, mode-f, crowd and mode-e
    // rules do not run for it. The result is `next` when show_caption_cards returns true and
    // `stop` otherwise.
    if (mode.c && m == 358)
        return show_caption_cards(context, 358) ? MessageStaging::next : MessageStaging::stop;
    if (mode.d) stage_mode_d(context, m);
    if (mode.c || mode.d) stage_modes_c_d(context, m);
    play_music_cue(staging.file, m);
    stage_iluin(context, staging, m);
    if (mode.f) stage_mode_f(context, staging, m);
    stage_crowd_25583(context, staging, m);
    if (mode.e) stage_mode_e(context, m);
    return MessageStaging::show;
}

// The sources are tried in order: speaker_rows, then the 1847–1868 table, then speakers_1792. A
// message found in none, such as 1797, leaves the record unchanged.
void present_speaker(EventRecord& record, std::int32_t m, std::int32_t choice_answer) {
    for (const SpeakerRow& row : speaker_rows) {
        if (!row.messages.contains(m)) continue;
        // Only the rows for 408 and 410 to 412 use this: any non-zero answer gives 5852, and zero
        // gives 5864.
        const std::int32_t w1 = row.w1 == w1_by_answer ? (choice_answer != 0 ? 5852 : 5864) : row.w1;
        return set_speaker(record, row.value, w1, row.w11);
    }
    if (m >= 1847 && m <= 1868) {
        const std::int32_t value = speakers_1847[m - 1847];
        for (const SpeakerLook& look : looks_1847) {
            if (look.value == value) return set_speaker(record, value, look.w1, look.w11);
        }
        // Code 1 has no look, so it lands here with word 11 set to 9. For example, 1857 gets 5868,
        // 1859 gets 5867, and 1855 or 1864 gets 5852.
        return set_speaker(record, value, m == 1857 ? 5868 : m == 1859 ? 5867 : 5852, 9);
    }
    for (const Speaker& speaker : speakers_1792) {
        if (speaker.message != m) continue;
        const std::int32_t value = speaker.value;
        // Word 11 follows the code: 9 gives 11, 2 gives 17, 4 gives 15, and every other code gives
        // 9.
        return set_speaker(record, value, speaker.w1,
                           value == 9   ? 11
                           : value == 2 ? 17
                           : value == 4 ? 15
                                        : 9);
    }
}

void present_early_camera(EventRecord& record, std::int32_t m) {
    apply_camera_rows(early_camera_rows, record, m);
}

// Item 932 is taken at message 142 only while owned, and given at 87 only while not owned. In any
// other case nothing happens.
void give_or_take_item_932(DialogueContext& dialogue, std::int32_t m) {
    FrameRenderer& frame = dialogue.scene.frame;
    CampMenu& menu = dialogue.camp_menu;
    std::uint8_t& count = frame.inventory.counts[932];
    const bool take = m == 142 && count != 0;
    const bool give = m == 87 && count == 0;
    if (!take && !give) return;
    // Every item id on the menu is checked against the count table before the count changes. An
    // out-of-range id throws the platform's array-subscript error, leaving the count and list as
    // they were.
    for (const std::uint32_t id : menu.items) {
        if (id >= frame.inventory.counts.size()) platform::throw_array_subscript();
    }
    if (take) {
        count = 0;
        // The list keeps the order of what is still owned and takes new items
        // at its end; the cursor stays on it.
        sync_inventory_list(menu);
        // The cursor is only raised to 0 when negative; it is not pulled down to fit the shorter
        // list.
        menu.item_cursor = std::max(menu.item_cursor, 0);
    } else {
        count = 1;
        sync_inventory_list(menu);
        play_sound(267);
    }
}

// From message 112 in mode a, the walker moves to marker 4754 and turns to face the last actor.
// Both the marker and the actor are checked before the walker moves.
void face_mode_a(DialogueContext& dialogue, std::int32_t m) {
    SceneContext& context = dialogue.scene;
    const DialogueStaging& staging = dialogue.staging;
    if (!modes_of(staging).a || m < 112) return;
    Walker& walker = context.walker;
    const Actors& actors = context.room.placements;
    const field::ArrivalMarker& stand = marker_or(context.room, 4754, missing_workshop);
    need_actors(actors, 1);
    move_walker(walker, stand);
    walker.heading = facing(walker, actors.back());
}

void present_camera_table(EventRecord& record, std::int32_t m, bool first_of_queue) {
    apply_camera_rows(camera_rows, record, m);
    // Sound 265 plays at 1748 only when the caller marks the message as the first of its queue.
    if (m == 1748 && first_of_queue) play_sound(265);
}

// The mode overrides run in sequence after the tables. A later block overwrites the words an
// earlier one wrote, and the first-message-204 block always runs last.
void present_mode_camera(const DialogueContext& dialogue, EventRecord& record, std::int32_t m) {
    const DialogueStaging& staging = dialogue.staging;
    const Modes mode = modes_of(staging);
    auto& w = record.presentation;
    if (workshop_staging(staging)) set_shot(record, workshop_target(staging, m), 12, 85, 0);
    if (staging.file == 25583 && m >= 426 && m <= 444) {
        // value_or reads word 11 before set_shot writes, so a message with no row keeps its
        // current word 11. For example, 427 gets 225.
        set_shot(record, 4759, w11_of(iluin_w11, m).value_or(w[11]), 100, 0);
    }
    if (mode.j) set_shot(record, 4755, 0, 0, 0);
    if (mode.i) {
        if (m >= 684 && m <= 691) {
            set_shot(record, 48, 50, 70, 70);
        } else {
            set_shot(record, 4755, 36, 90, 200);
        }
    }
    if (mode.h) {
        if (m >= 670 && m <= 676) {
            set_shot(record, 4758, 84, 90, -40);
        } else {
            set_shot(record, 4756, 92, 100, 400);
        }
    }
    if (mode.g) set_shot(record, 4757, 92, 70, 70);
    if (mode.f) set_shot(record, 4760, 36, 100, 110);
    // Mode e changes only words 9 and 10 and keeps the rest of the shot.
    if (mode.e) {
        w[9] = 1;
        w[10] = 4765;
    }
    if (mode.c || mode.d) {
        w[9] = 1;
        w[10] = 4756;
        // The table follows mode d when set, otherwise mode c. For example, in mode d 529 gives
        // word 11 as 6, and in mode c 358 gives 1. A message with no row keeps word 11.
        if (const auto w11 = w11_of(mode.d ? std::span<const W11Row>(mode_d_w11) : mode_c_w11, m))
            w[11] = *w11;
    }
    if (staging.first == 204) {
        w[9] = 1;
        w[10] = target_from_204(m);
        // After the workshop shot, first message 204 changes only the target and word 13. Word 13
        // is 1 at 213 and 3 otherwise.
        w[13] = m == 213 ? 1 : 3;
    }
}

void end_dialogue_staging(DialogueContext& dialogue) {
    SceneContext& context = dialogue.scene;
    const DialogueStaging& staging = dialogue.staging;
    field::Room& room = context.room;
    const Modes mode = modes_of(staging);
    // Modes g and h appended their actors past actor_count. Resizing drops them, and the saved
    // variant replaces the message key.
    if (mode.g || mode.h) {
        room.variant = staging.variant;
        room.placements.resize(staging.actor_count);
        drop_cast(context.frame);
    }
    if (workshop_staging(staging)) {
        // This check runs before the walker is restored, so a throw leaves the walker and the list
        // as they were.
        if (mode.c || mode.d) need_actors(room.placements, 1);
        Walker& walker = context.walker;
        walker.x = staging.walker_x;
        walker.y = staging.walker_y;
        walker.z = staging.walker_z;
        walker.heading = staging.walker_heading;
        if (mode.c || mode.d) {
            room.placements.front().motion = 21395;
            music(stop_music);
        }
        // resize on the vector trims the appended companions. It would also grow the list with
        // default actors if it held fewer than actor_count.
        room.placements.resize(staging.actor_count);
        room.variant = staging.variant;
        drop_cast(context.frame);
    }
}

// These return views of static tables, valid for the whole run. dialogue_motion_messages returns a
// copy of the message set that gates the motion table.
std::span<const MotionRow> dialogue_motion_table() {
    return motion_rows;
}

Messages dialogue_motion_messages() {
    return motion_messages;
}

std::span<const CameraRow> dialogue_camera_table() {
    return camera_rows;
}
