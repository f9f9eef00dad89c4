/*
 * Fills a room's interactive contents from one NPC member of its container: field objects, door
 * frames, trigger circles, the event circle, encounter models and arrival markers. variant_key
 * sets the room's variant first, and populate_field may overwrite it. populate_field then walks
 * every record and hands codes 1300 to 1912 to switch_rule, which decides whether the record
 * yields a trigger circle, an event circle or neither. The floor and world must already be loaded,
 * and the load throws when neither the caller nor the member's markers supply the requested
 * arrival marker.
 */
#include <stdexcept>
#include <string>

#include "data/room_classes.hpp"
#include "field/encounter_model/encounter_sets.hpp"
#include "field/field_scene/chunks.hpp"
#include "field/field_scene/clump.hpp"
#include "field/field_scene/room_loader.hpp"
#include "field/field_scene/room_members.hpp"
#include "field/field_scene/textures.hpp"

namespace field::detail {

namespace {

constexpr std::int64_t door_frame_entry = 25468;
// Index of the container member whose contact radius widens every circle and object radius below;
// room 3 also requires it to be an NPC member.
constexpr std::uint64_t contact_member = 7;

bool bit(std::uint32_t bits, std::uint32_t k) {
    return ((bits >> k) & 1u) != 0;
}

// The door frame model stands at the door object's placement.
void door_frame(Room& room, EntryReader& entries, const InteractionPoint& at) {
    // The entry's word 12 is the offset of a model laid out as: texture dictionary size at 124,
    // clump size at 128, dictionary bytes from 132, and the clump right after them.
    const ByteSpan entry = entry_bytes(entries, door_frame_entry);
    const std::uint64_t o = word(entry, 12);
    verify(o <= entry.size());
    const ByteSpan model = entry.subspan(o);
    const std::uint64_t textures = word(model, 124);
    const TextureMap names =
        load_textures(room, chunk(slice(model, 132, textures), chunk_id::texture_dictionary));
    const ByteSpan clump = chunk(slice(model, 132 + textures, word(model, 128)), chunk_id::clump);
    add_clump(room, clump, names,
              platform::rotation_y(at.yaw) *
                  platform::translation_matrix(at.position.x, at.position.y, at.position.z),
              false);
}

// What the switch and event table asks of a record.
enum class Action { none, circle, event, event_then_stop, stop };

// The first room and code pair that matches decides; rule turns a true stop condition into stop
// and otherwise passes the action through. For a mining base record 1325, switch bit 4 set means
// stop and clear means a circle. Codes that no branch covers give none, which lets populate_field
// go on to the record's encounter model.
Action switch_rule(std::uint32_t room, std::uint32_t c, const LoadState& s) {
    const bool u = s.story_passed;
    const std::uint32_t S = s.switch_bits;
    const auto rule = [](bool stop, Action action) { return stop ? Action::stop : action; };
    if (room == 18023 && c == 1337) return rule(s.stage != 133, Action::circle);
    if (is_cindral_room(room) && c >= 1338 && c <= 1347) {
        return rule((c == 1347 && s.stage >= 130) || bit(S, c - 1338), Action::circle);
    }
    if (is_area_18197_room(room) && c >= 1525 && c <= 1538) {
        return rule(bit(S, c - 1525) || (c >= 1532 && !bit(S, 14)), Action::circle);
    }
    if (room == 18203 && c == 1539) return rule(s.event_scene || s.stage != 83 || bit(S, 14), Action::event);
    if (room == 18197 && c == 1524) return rule(s.stage != 80, Action::event_then_stop);
    if ((room == 18197 && c == 1522) || (room == 18199 && c == 1523)) return rule(u, Action::event);
    if (is_mining_base_room(room)) {
        if ((c >= 1321 && c <= 1329) || (c >= 1331 && c <= 1334))
            return rule(bit(S, c - 1321), Action::circle);
        if (c == 1335) return rule(s.stage != 73, Action::circle);
        if (c == 1330) return rule(u, Action::event_then_stop);
        if (c == 1320) return rule(s.stage >= 73, Action::event_then_stop);
    }
    if (room == 18193 && c >= 1503 && c <= 1508) return rule(bit(S, c - 1503), Action::circle);
    if (is_area_18179_room(room)) {
        if (c == 1462) return rule(u, Action::circle);
        if (c >= 1463 && c <= 1467) return rule(bit(S, c - 1463), Action::circle);
    }
    if (is_pirate_base_room(room)) {
        if (c == 1352) return rule(!u || bit(S, 7), Action::circle);
        if (c >= 1353 && c <= 1358)
            return rule((u && (c == 1356 || c == 1358)) || bit(S, c - 1353), Action::circle);
    }
    if (room == 18653) {
        // These two return none rather than stop, so outside their stages the record still reaches
        // its encounter model.
        if (c == 1767) return s.stage == 109 || s.stage == 110 ? Action::event : Action::none;
        if (c == 1769) return s.stage == 111 ? Action::event : Action::none;
        if ((c >= 1764 && c <= 1766) || c == 1768) return rule(bit(S, c - 1764), Action::circle);
    }
    if (room == 18175 && c >= 1439 && c <= 1443) return rule(bit(s.aux_bits, c - 1439), Action::circle);
    return Action::none;
}

}  // namespace

// The first matching room or class picks the key; every other room gets -1, as does room 18173
// until the story has passed. A pirate base with the story passed and switch bits 5 gives 64 + 5 =
// 69. In a mining base the story flag sits at bit 14 over the low 14 switch bits, and room 17999
// at stage 73 adds 0x8000: story passed with bits 3 gives 16384 + 3 + 32768 = 49155.
std::int32_t variant_key(std::uint32_t room, const LoadState& s) {
    const std::int32_t u = s.story_passed ? 1 : 0;
    const std::uint32_t S = s.switch_bits;
    if (room == 18173) return s.story_passed ? 24 : -1;
    if (room == 18653) return static_cast<std::int32_t>(S & 31);
    if (room == 18175) return static_cast<std::int32_t>(s.aux_bits & 31);
    if (is_pirate_base_room(room)) return static_cast<std::int32_t>(static_cast<std::uint32_t>(u * 64) + S);
    if (room == 18197) return u * 2 + 31;
    if (room == 18199) return u * 2 + 33;
    if (is_mining_base_room(room)) {
        return ((u << 14) | static_cast<std::int32_t>(S & 0x3FFF)) +
               (room == 17999 && s.stage == 73 ? 0x8000 : 0);
    }
    if (is_cindral_room(room)) return static_cast<std::int32_t>(S & 0x3FF) + (s.stage >= 130 ? 0x400 : 0);
    if (is_kesh_room(room)) return static_cast<std::int32_t>(S & 0x3F);
    if (is_area_18179_room(room)) return (u << 6) | static_cast<std::int32_t>(S & 0x1F);
    return -1;
}

void populate_field(Room& room, EntryReader& entries, const RoomContainer& container, const LoadState& state,
                    bool arrival_found) {
    const std::uint32_t number = room.room_id;
    const bool u = state.story_passed;
    room.variant = variant_key(number, state);

    // Starts at the second-to-last member; in the listed room classes it steps back over a run of
    // NPC members, never below 10. With 14 members and members 10 to 12 all NPC, j goes 12, 11, 10
    // and stops.
    std::uint64_t j = container.count - 2;
    if (is_fort_vessin_room(number) || is_kesh_room(number) || is_area_18179_room(number) ||
        is_area_18197_room(number)) {
        while (j > 10 && begins_with(room_member(container, j - 1), npc_magic)) --j;
    }
    // Odd rooms 18197 to 18205 at stages 80 to 84 take the next member and replace the variant:
    // switch bits 6 with an event scene give 6 + 0x10000 + 0x10000 = 0x20006.
    if ((number & 1) != 0 && number >= 18197 && number <= 18205 && state.stage >= 80 && state.stage <= 84) {
        ++j;
        room.variant =
            static_cast<std::int32_t>(state.switch_bits + 0x10000 + (state.event_scene ? 0x10000 : 0));
    }
    const ByteSpan member = room_member(container, j);
    // These rooms list the member's markers before it is checked; the others
    // read nothing of it until it has passed.
    if (is_mining_base_room(number) || is_kesh_room(number) || is_area_18179_room(number)) {
        const NpcMember early = npc_member(member);
        for (std::uint64_t m = 0; m * 28 < early.markers.size(); ++m)
            room.arrival_markers.push_back(npc_marker(early, m));
    }
    verify(begins_with(member, npc_magic) && !room.floor.empty() && !room.world.empty());
    const NpcMember npc = npc_member(member);
    const std::uint64_t markers = npc.markers.size() / 28;
    const float contact = contact_radius(room_member(container, contact_member));

    for (const ByteSpan r : npc.records) {
        const std::uint32_t c = half(r, 6);
        const auto presence = static_cast<std::int16_t>(half(r, 4));
        const auto circle = [&] {
            return TriggerCircle{real(r, 24), real(r, 28), real(r, 32), contact + real(r, 20), c};
        };
        // Present codes 2000 to 2689 and 2700 to 2777 become field objects widened by the contact
        // radius; being above 1912, they stop at the range check below.
        if (((c >= 2000 && c <= 2689) || (c >= 2700 && c <= 2777)) && presence >= 0) {
            field_object(room, entries, r);
            room.placements.back().interaction_radius += contact;
            room.placements.back().radius += contact;
        }
        if ((is_area_18639_room(number) && c == 1229) || (number == 18651 && c == 1230)) {
            field_object(room, entries, r);
            room.placements.back().interaction_radius += contact;
            // The frame comes after field_object because it stands at the placement that call
            // appended; here only the interaction radius is widened.
            door_frame(room, entries, room.placements.back());
        }
        if (is_area_18639_room(number) && (c == 1738 || c == 1739)) {
            if (!u) room.event_circle = circle();
            continue;
        }
        if (c < 1300 || c > 1912 || presence < 0) continue;

        const Action action = switch_rule(number, c, state);
        if (action == Action::stop) continue;
        if (action == Action::circle) room.trigger_circles.push_back(circle());
        if (action == Action::event || action == Action::event_then_stop) room.event_circle = circle();
        if (action == Action::event_then_stop) continue;

        // These records give an event circle and a model before the story has passed, and nothing
        // after it; any other record coded 1622 is dropped once the story has passed.
        if (is_fort_vessin_room(number) && c == 1452) {
            if (u) continue;
            room.event_circle = circle();
        } else if (is_quellspire_room(number) && c == 1300) {
            if (u) continue;
            room.event_circle = circle();
        } else if (u && c == 1622) {
            continue;
        }
        encounter_model(room, entries, c, {real(r, 24), real(r, 28), real(r, 32)});
    }

    // Before the story has passed, room 3 replaces any event circle with one at its single 1622
    // record's position, offset by the floats at 48 to 56.
    if (number == 3 && !u) {
        const ByteSpan seventh = room_member(container, contact_member);
        verify(begins_with(seventh, npc_magic) && half(seventh, 48) >= 1 && half(seventh, 58) == 1100);
        verify(npc.records.size() == 1 && half(npc.records[0], 0) == 1 && half(npc.records[0], 2) == 1622 &&
               half(npc.records[0], 6) == 1622);
        const ByteSpan r = npc.records[0];
        room.event_circle = {real(r, 24) + real(r, 48), real(r, 28) + real(r, 52), real(r, 32) + real(r, 56),
                             contact + real(r, 20), 1622};
    }

    for (std::uint64_t m = 0; m < markers; ++m) {
        const ArrivalMarker marker = npc_marker(npc, m);
        room.arrival_markers.push_back(marker);
        // The first marker matching the requested id sets the arrival, unless the caller already
        // found one; every marker is kept either way.
        if (!arrival_found && marker.id == state.arrival.marker) {
            room.arrival = {marker.x, marker.y, marker.z};
            room.arrival_yaw = marker.yaw;
            arrival_found = true;
        }
    }
    room.minimap_origin = room.arrival;
    if (!arrival_found)
        throw std::runtime_error("Missing Khoros 01 arrival marker " + std::to_string(state.arrival.marker));
}

}  // namespace field::detail
