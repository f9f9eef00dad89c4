#include "support/session_disc.hpp"

#include <algorithm>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <string>

#include "story/check_rows.hpp"
#include "support/anim_writer.hpp"
#include "support/clump_writer.hpp"
#include "support/encounter_writer.hpp"
#include "support/event_data_writer.hpp"
#include "support/message_writer.hpp"
#include "support/picture_writer.hpp"
#include "support/shown_world.hpp"
#include "support/story_file_builder.hpp"
#include "support/synthetic_room.hpp"
#include "support/world_writer.hpp"

namespace test_support {

namespace {

constexpr std::uint32_t save_point_row = 1;
constexpr std::uint32_t save_point_index = 10;
constexpr std::uint32_t encounter_row = 2;
constexpr std::uint32_t first_room_map = 18407;
constexpr std::uint16_t first_room_destination = 463;  // the transfer's code of room 1
constexpr std::uint32_t tutorial_room_map = 18411;
constexpr std::uint16_t tutorial_room_destination = 465;  // room 3
constexpr std::uint32_t world_terrain = 7;

NpcRecord placed_object(std::uint16_t id, float x) {
    NpcRecord r;
    r.id = id;
    r.code = id;
    r.position = {x, 0, opening_objects_z};
    r.radius = 1;
    r.interaction_radius = 3;
    r.offset = {0, 0, 1};
    return r;
}

// How the leash radius is introduced in member 1 of the file.
constexpr StepFile leash_files[] = {{'A', 17133}};
constexpr std::string_view leash_rows[] = {
    "e1+7: 0B 06 C0 1D",
    "e1+640: 20 C0 3F CD CE C0 ??",
};
constexpr auto leash_checks = checks(leash_files, leash_rows);

}  // namespace

void opening_room_tables(Entry2Writer& entry2) {
    entry2.item_box_model_entry(0, opening_chest_model_entry).model_kind(5, save_point_row);
    for (std::uint32_t slot = 0; slot < 3; ++slot) {
        entry2.model_set(save_point_row, slot, save_point_index + slot)
            .model_entry(save_point_index + slot,
                         static_cast<std::uint16_t>(opening_save_point_model_entry + slot));
    }
}

std::map<std::int64_t, Bytes> opening_room_entries(const Entry2Writer& entry2, bool tutorial) {
    NpcMember objects;
    objects.records = {placed_object(opening_chest_id, opening_chest_x),
                       placed_object(opening_save_point_id, opening_save_point_x)};
    SyntheticRoom room;
    room.entry2 = entry2;
    room.map_entry = first_room_map;
    room.map.markers = {{opening_arrival_marker, 0, 0, 0, 0}};
    room.members = field_room_members(minimap_asset(76, 0), objects.bytes(), 2, {}, floor_world_model(0, 0));
    room.extra[17220] =
        tutorial ? opening_entry(transfer_instruction(tutorial_room_destination, tutorial_arrival_marker))
                 : opening_entry(transfer_instruction(first_room_destination, opening_arrival_marker));
    room.extra[opening_chest_model_entry] = shown_chest_container();
    room.extra.merge(shown_save_point_entries(opening_save_point_model_entry));
    return room.entries();
}

void tutorial_room_tables(Entry2Writer& entry2) {
    // Kinds 0 and 1 take the save point's row (model, clip, textures in slots
    // 0 to 2); kind 2 takes its clip from slot 4 and the textures of variant
    // 1 from slot 1, so it has a row of its own over the same entries.
    entry2.encounters({{tutorial_contact, 1}}).model_kind(0, save_point_row).model_kind(1, save_point_row);
    entry2.model_kind(2, encounter_row)
        .model_set(encounter_row, 0, save_point_index)
        .model_set(encounter_row, 1, save_point_index + 2)
        .model_set(encounter_row, 4, save_point_index + 1);
}

std::map<std::int64_t, Bytes> tutorial_room_entries(const Entry2Writer& entry2) {
    // The contact: a class-1 record of id and code 1622 behind the start.
    NpcRecord contact;
    contact.record_class = 1;
    contact.id = tutorial_contact;
    contact.code = tutorial_contact;
    contact.position = {tutorial_contact_x, 0, tutorial_contact_z};
    contact.interaction_radius = 3;
    NpcMember contacts;
    contacts.records = {contact};
    // The trigger's triangle, wound as the walker's inside test takes it.
    HitRecord trigger;
    trigger.kind = 8;
    trigger.id = tutorial_trigger;
    trigger.corners = {-5, -5, -5, 10, 10, -5};
    HitMember triggers;
    triggers.records = {trigger};
    SyntheticRoom room;
    room.entry2 = entry2;
    room.map_entry = tutorial_room_map;
    room.map.markers = {{tutorial_arrival_marker, 0, 0, 0, -std::numbers::pi_v<float>},
                        {tutorial_cue_marker, 0, 0, 10, 0}};
    // Member 11 of rooms 2 and 3 is their door's model.
    room.members = field_room_members(minimap_asset(76, 0), contacts.bytes(), 2,
                                      {scenery_model(0, 5, {40, 0, 40}), triggers.bytes()});
    return room.entries();
}

Bytes opening_item_boxes() {
    // The records alone: the container's member count and member 3's offset
    // stand where a record file has its version and its first record's offset.
    const Bytes file = item_box_record_file({ItemBoxRecord{.id = opening_chest_id,
                                                           .item = opening_chest_item,
                                                           .count = opening_chest_count,
                                                           .flag = opening_chest_flag}});
    return Bytes(file.begin() + 32, file.end());
}

Bytes opening_item_messages() {
    MessageTableWriter table;
    table.messages = {
        {opening_chest_flag, CodedText().text("Found ").substitute(13).text(" x").substitute(17).end()}};
    return event_container({table.bytes()});
}

Bytes leash_event_file(std::uint8_t radius) {
    const CheckTable table = leash_checks.view("leash");
    StoryFileBuilder builder({&table, 1});
    builder.set(17133, 1, 646, radius);
    return builder.file(17133);
}

Bytes firing_world_encounters() {
    EncounterBlockWriter block;
    block.terrain(world_terrain, 0, 1).group(0, {0});
    block.formations = {{world_encounter_foe, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}};
    for (int column = 0; column < 14; ++column) {
        for (int row = 0; row < 8; ++row) block.cell(column, row, world_terrain, 0);
    }
    Bytes bytes = block.bytes();
    // The world map's loader knows its record by this code.
    const std::uint32_t code = 17352;
    for (int k = 0; k < 4; ++k)
        bytes[12 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(code >> (8 * k));
    return bytes;
}

std::map<std::int64_t, Bytes> dungeon_map_fillers(const std::map<std::int64_t, Bytes>& placed) {
    const auto is_placeholder = [](std::int64_t entry) {
        return std::find(dungeon_map_placeholders.begin(), dungeon_map_placeholders.end(), entry) !=
               dungeon_map_placeholders.end();
    };
    // A placed MAP record without limits counts toward the 24; its fourth
    // limit value is the f32 at byte 56.
    constexpr std::size_t fourth_limit_at = 56;
    std::uint32_t unlimited = 0;
    std::vector<std::int64_t> free;
    for (std::int64_t entry = first_dungeon_map; entry <= last_dungeon_map; entry += 2) {
        const auto found = placed.find(entry);
        if (found == placed.end()) {
            if (!is_placeholder(entry)) free.push_back(entry);
            continue;
        }
        const Bytes& bytes = found->second;
        if (is_placeholder(entry) || bytes.size() < fourth_limit_at + 4 || bytes[0] != 'M' ||
            bytes[1] != 'A' || bytes[2] != 'P' || bytes[3] != 0) {
            throw std::logic_error("dungeon maps: entry " + std::to_string(entry) + " is no dungeon map");
        }
        float fourth = 0;
        std::memcpy(&fourth, bytes.data() + fourth_limit_at, sizeof fourth);
        if (fourth == 3.0f) ++unlimited;
    }
    if (unlimited > dungeon_maps_without_limits || free.size() < dungeon_maps_without_limits - unlimited)
        throw std::logic_error("dungeon maps: too many placed maps without limits");

    MapRecord limited;
    limited.entry = static_cast<std::uint32_t>(first_dungeon_map);
    limited.markers = {{7, 0, 0, 0, 0}};
    MapRecord open = limited;
    open.limit0 = {0, 0, 0, 3.0f};
    const Bytes limited_bytes = limited.bytes();
    const Bytes open_bytes = open.bytes();
    // The last free entries are the ones without limits.
    const std::size_t first_open = free.size() - (dungeon_maps_without_limits - unlimited);
    std::map<std::int64_t, Bytes> fillers;
    for (std::size_t i = 0; i < free.size(); ++i)
        fillers[free[i]] = i < first_open ? limited_bytes : open_bytes;
    return fillers;
}

}  // namespace test_support
