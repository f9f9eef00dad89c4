/*
 * Builds a Cinema for one room: it copies the Room, places the walker's figure and loads its
 * model, and in a town room adds one actor per placed person with its own clip. With marker 0 the
 * figure is left unplaced, and idle_clips chooses the room's idle clip from the room id and
 * variant. A nonzero marker instead names an arrival marker, whose position and yaw stand the
 * figure and whose id, offset by marker_room_base, becomes the room id. For a few rooms the bones
 * used by world triangles are packed into a short cast palette and the triangles are renumbered to
 * index it; town_pose relies on this when it packs its output.
 */
#include <array>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "data/room_classes.hpp"
#include "field/cinema.hpp"
#include "field/cinema/actor_models.hpp"
#include "field/cinema/mrg_member.hpp"
#include "field/field_scene.hpp"
#include "field/field_scene/entries.hpp"
#include "platform/errors.hpp"

namespace field {

namespace {

using detail::verify;

// A marker's id plus this base replaces room_id, so marker 7 makes room 0x40007.
constexpr std::uint32_t marker_room_base = 0x40000;
// Entry numbers of the figure's model: the first for marker 0, the second for any other marker.
constexpr std::int64_t town_cast_model = 19786;
constexpr std::int64_t marker_cast_model = 19788;
// Upper limit on packed cast-palette entries; more throws.
constexpr std::size_t max_palette = 1024;

struct IdleStep {
    std::int32_t variant;
    std::uint32_t clip;
};
// The Black Market's idle clips by variant: the last threshold at or below
// the variant decides.
constexpr std::array<IdleStep, 27> market_idle = {
    {{1097, 20718}, {1099, 20743}, {1101, 20728}, {1102, 20727}, {1103, 20732}, {1104, 20718}, {1105, 20739},
     {1106, 20743}, {1107, 20741}, {1108, 20718}, {1110, 20738}, {1112, 20743}, {1114, 20744}, {1123, 20752},
     {1137, 20744}, {1148, 20718}, {1149, 20735}, {1155, 20752}, {1157, 20734}, {1170, 20735}, {1179, 20718},
     {1307, 20718}, {1309, 20734}, {1314, 20718}, {1315, 20735}, {1320, 20718}, {1321, 20735}}};

bool within(std::int32_t v, std::int32_t low, std::int32_t high) {
    return v >= low && v <= high;
}

// The clip entries of every idle rule that applies to the room, in rule
// order; the last one loaded is the room's idle clip.
std::vector<std::uint32_t> idle_clips(std::uint32_t r, std::int32_t v) {
    // Several rules can match one room. Each clip found is loaded in turn into room_clips[0], so
    // later rules take priority.
    std::vector<std::uint32_t> clips;
    const bool market = is_black_market_room(r);
    if (market && (within(v, 1097, 1185) || within(v, 1307, 1342))) {
        std::uint32_t clip = 20718;
        // The table ascends by variant, so the last step at or below v is the greatest threshold
        // passed. Example: v 1111 last passes 1110 and takes 20738; v 1310 takes 1309's 20734.
        for (const IdleStep& step : market_idle) {
            if (step.variant <= v) clip = step.clip;
        }
        clips.push_back(clip);
    }
    if (market && within(v, 1082, 1096)) {
        // Thresholds climb in pairs: 1082 and 1083 take 20718, 1084 and 1085 20735, 1086 and 1087
        // 20757, 1088 to 1094 20718, and 1095 and 1096 20752.
        clips.push_back(v < 1084 ? 20718 : v < 1086 ? 20735 : v < 1088 ? 20757 : v < 1095 ? 20718 : 20752);
    }
    if (within(v, 1017, 1073)) {
        std::uint32_t clip = 20738;
        // The first matching test wins, so order matters: 1048 and 1049 take 20735 before the
        // later tests, 1050 falls through to 20734, and 1073 keeps the default 20738.
        if (v <= 1018 || v == 1056)
            clip = 20718;
        else if (v <= 1034 || v == 1048 || v == 1049)
            clip = 20735;
        else if (v <= 1045)
            clip = 20752;
        else if (v <= 1047 || within(v, 1052, 1055))
            clip = 20744;
        else if (v <= 1051)
            clip = 20734;
        else if (v <= 1071)
            clip = 20743;
        else if (v == 1072)
            clip = 20734;
        clips.push_back(clip);
    }
    // Room 18855 has its own rule below and is left out here. Variants the chain misses, such as
    // 981 or 992 to 1000, keep 20735.
    if (within(v, 945, 1000) && r != 18855) {
        std::uint32_t clip = 20735;
        if (v <= 948)
            clip = 20718;
        else if (v <= 950)
            clip = 20748;
        else if (v <= 955)
            clip = 20752;
        else if (v <= 961)
            clip = 20719;
        else if (v <= 970)
            clip = 20748;
        else if (v <= 980)
            clip = 20718;
        else if (within(v, 983, 984) || within(v, 987, 991))
            clip = 20752;
        clips.push_back(clip);
    }
    if (r == 17611 && within(v, 941, 944)) clips.push_back(v < 943 ? 20748 : 20752);
    if (r == 18855) {
        std::uint32_t clip = 20718;
        if (v <= 911)
            clip = 20735;
        else if (v <= 925)
            clip = 20748;
        else if (v == 927)
            clip = 20760;
        else if (v == 928)
            clip = 20727;
        else if (v == 929)
            clip = 20732;
        clips.push_back(clip);
    } else if (r == 17613 && within(v, 927, 930)) {
        constexpr std::array<std::uint32_t, 4> late = {20760, 20727, 20732, 20718};
        // Indexed by v - 927, so 929 takes 20732.
        clips.push_back(late[static_cast<std::size_t>(v - 927)]);
    }
    if (r == 17535 && within(v, 428, 444))
        clips.push_back(v < 430 ? 20735 : within(v, 435, 442) ? 20732 : 20748);
    if (r == 17607 && within(v, 361, 372)) clips.push_back(v == 361 ? 20735 : v == 366 ? 20732 : 20752);
    if (r == 17607 && within(v, 523, 544)) {
        clips.push_back(v == 523 ? 20718 : v <= 530 ? 20735 : v == 531 ? 20734 : v <= 539 ? 20732 : 20734);
    }
    if (r == 17673 && within(v, 701, 709)) clips.push_back(v < 703 ? 20752 : 20735);
    if (r == 17701 && within(v, 679, 699)) {
        // h picks an entry number offset by 14922: variant 684 gives h 5812 and entry 20734, and
        // 692 to 699 keep 5813, entry 20735.
        std::uint32_t h = 5813;
        if (v == 679)
            h = 5796;
        else if (v <= 681)
            h = 5813;
        else if (v <= 683)
            h = 5830;
        else if (v <= 685)
            h = 5812;
        else if (v <= 687)
            h = 5830;
        else if (v <= 689)
            h = 5821;
        else if (v <= 691)
            h = 5810;
        clips.push_back(14922 + h);
    }
    if (r == 17671 && within(v, 671, 678)) clips.push_back(v < 673 ? 20735 : 20752);
    if (r == 17823 && within(v, 1818, 1841)) clips.push_back(v < 1839 ? 20723 : 20727);
    return clips;
}

// Rooms whose world geometry names only a few of the palette's entries: the
// used ones are packed to the front.
bool cast_palette_room(std::uint32_t id) {
    return id == 17793 || id == 17803 || id == 17823 || id == 18855;
}

// The figure's matrix: rotation rows from yaw, with the position as the translation row.
platform::Matrix4 standing(float yaw, const Point& at) {
    platform::Matrix4 m = platform::rotation_y(yaw);
    m.m[3] = {at.x, at.y, at.z, 1.0f};
    return m;
}

}  // namespace

Cinema::Cinema(const std::filesystem::path& archive, const std::filesystem::path& mods, const Room& source,
               int marker)
    : Cinema(detail::EntryReader{archive, mods, {}}, source, marker) {}

// Delegates to the default constructor first, so data exists before any actor is added.
Cinema::Cinema(detail::EntryReader&& entries, const Room& source, int marker) : Cinema() {
    room = source;
    const ArrivalMarker* found = nullptr;
    for (const ArrivalMarker& m : room.arrival_markers) {
        // The first marker whose id matches is used.
        if (m.id == static_cast<std::uint32_t>(marker)) {
            found = &m;
            break;
        }
    }
    // A nonzero marker that the room does not list fails verification.
    verify(marker == 0 || found != nullptr);
    if (marker != 0) room.room_id = static_cast<std::uint32_t>(marker) + marker_room_base;

    data->actors.emplace_back();
    // With marker 0 the figure stays unplaced until the walker poses it.
    if (marker != 0) data->actors[0].placement = standing(found->yaw, {found->x, found->y, found->z});
    // skin starts with one default matrix per room node, before any actor is loaded.
    skin.assign(room.nodes.size(), platform::Matrix4{});
    detail::load_actor(
        *this, data->actors[0],
        detail::member0(detail::entry_bytes(entries, marker == 0 ? town_cast_model : marker_cast_model)));

    if (marker == 0) {
        for (const std::uint32_t clip : idle_clips(room.room_id, room.variant))
            room.room_clips[0] = animation(detail::member0(detail::entry_bytes(entries, clip)), true);
        // Only town rooms get their placed people, and a placement with model 0 gets no actor.
        if (is_town_room(room.room_id)) {
            for (const InteractionPoint& person : room.placements) {
                if (person.model == 0) continue;
                Actor& actor = data->actors.emplace_back();
                actor.placement = standing(person.yaw, person.position);
                // Both entries are read first; the clip's container is opened
                // only once the model is loaded.
                const detail::ByteSpan model = detail::entry_bytes(entries, person.model);
                const detail::ByteSpan motion = detail::entry_bytes(entries, person.motion);
                detail::load_actor(*this, actor, detail::member0(model));
                actor.clip = animation(detail::member0(motion), true);
            }
        }
    }

    // The test uses the source room's id, not the marker-derived one.
    if (!cast_palette_room(source.room_id)) return;
    std::vector<std::uint16_t> used(skin.size(), 0);
    for (const Triangle& t : room.world) {
        for (const Vertex& v : t.v) {
            // Bones are 1-based, with 0 meaning none, so bone 3 marks used[2].
            if (v.bone != 0) platform::checked_at(used, v.bone - 1u) = 1;
        }
    }
    // Used indices go into the palette in ascending order, and each used slot is rewritten to its
    // new 1-based position. Example: bones 3 and 7 give palette {2, 6}, and vertices are
    // renumbered from 3 to 1 and from 7 to 2.
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (used[i] == 0) continue;
        data->palette.push_back(i);
        used[i] = static_cast<std::uint16_t>(data->palette.size());
    }
    if (data->palette.size() > max_palette)
        throw std::runtime_error(fmt::format("Cast palette {}", data->palette.size()));
    for (Triangle& t : room.world) {
        for (Vertex& v : t.v) {
            if (v.bone != 0) v.bone = used[v.bone - 1u];
        }
    }
}

}  // namespace field
