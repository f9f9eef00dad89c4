/*
 * Builds a Room placement and its model from one placement record. field_object reads the record's
 * id, position, offset interaction point, radii and yaw into an InteractionPoint and appends it
 * before reading anything else, so a later failure leaves it in the Room. Ordinary ids take model,
 * animation and textures from a model set row of the tables entry. Ids 2000 to 2689 are item
 * boxes: their model comes from an MDL member of a container entry, and their contents from a
 * per-room record file chosen by item_box_records_entry. The outer field_object opens an
 * EntryReader over the archive and mods paths and forwards to it.
 */
#include <stdexcept>

#include "data/room_classes.hpp"
#include "field/encounter_model.hpp"
#include "field/encounter_model/encounter_sets.hpp"
#include "field/encounter_model/field_model.hpp"

namespace field {

namespace detail {

namespace {

constexpr std::int64_t tables_entry = 2;
constexpr std::int64_t glbdata_entry = 14;
// Byte offsets in the tables entry: the id to model pairs ending in 0xFFFF, the container entry
// numbers per model index, and the word holding the model set row.
constexpr std::uint64_t item_box_models = 458648;
constexpr std::uint64_t item_box_model_entries = 546144;
constexpr std::uint64_t item_box_model_count = 8;
constexpr std::uint64_t kind5_row = 576576;
constexpr std::uint32_t mdl_magic = 0x004C'444D;  // "MDL" and a zero byte
// Item rows are 40 bytes, each starting with a 30-byte name.
constexpr std::uint64_t item_count = 983;
constexpr std::uint64_t item_row = 40;
constexpr std::uint64_t item_name_length = 30;
// The box that hands out a count of some item through its event flag.
constexpr std::uint16_t special_box_flag = 4724;
constexpr std::uint8_t special_box_kind = 5;

// Scans 4-byte pairs of box id and model index up to a 0xFFFF id. An unlisted id gets 1 above
// 2154, else 0, so 2200 gives 1; a table without its end marker fails in the read.
std::uint16_t item_box_model(ByteSpan entry2, std::uint16_t id) {
    for (std::uint64_t o = item_box_models; half(entry2, o) != 0xFFFF; o += 4) {
        if (half(entry2, o) == id) return half(entry2, o + 2);
    }
    return id > 2154 ? 1 : 0;
}

}  // namespace

// Tests run in the order written and the first match wins; room 7 shares 25567, and any unmatched
// room takes 25543.
std::int64_t item_box_records_entry(std::uint32_t n) {
    if (n == 18041) return 25495;
    if (odd_within(n, 18001, 18023)) return 25483;
    if (odd_within(n, 17981, 17999)) return 25479;
    if (odd_within(n, 18191, 18195)) return 25519;
    if (odd_within(n, 18179, 18183)) return 25511;
    if (n == 7 || odd_within(n, 18649, 18653)) return 25567;
    if (odd_within(n, 18639, 18645)) return 25563;
    if (odd_within(n, 18025, 18039)) return 25487;
    if (odd_within(n, 18197, 18257)) return 25523;
    if (odd_within(n, 18173, 18177)) return 25507;
    if (odd_within(n, 17953, 17979)) return 25475;
    return 25543;
}

std::string item_name(ByteSpan glbdata, std::uint64_t item) {
    // The name table starts at the offset in word 20, so item 3 is read at that offset plus 120
    // and cut at its first zero byte.
    return name(slice(glbdata, std::uint64_t{word(glbdata, 20)} + item_row * item, item_name_length));
}

void field_object(Room& room, EntryReader& entries, ByteSpan record) {
    const std::uint16_t id = half(record, 2);
    InteractionPoint point;
    point.id = id;
    point.position = {real(record, 24), real(record, 28), real(record, 32)};
    const Point offset{real(record, 48), real(record, 52), real(record, 56)};
    point.interaction_point = {point.position.x + offset.x, point.position.y + offset.y,
                               point.position.z + offset.z};
    point.interaction_radius = real(record, 20);
    point.yaw = real(record, 40);
    point.radius = real(record, 12);
    point.shop = 0xFFFF;
    // The size before the push, so it indexes the point appended next; field_model looks it up to
    // decide pass and pulse.
    const auto placement = static_cast<std::int32_t>(room.placements.size());
    room.placements.push_back(point);

    const ByteSpan entry2 = entry_bytes(entries, tables_entry);
    // These ids get a placement but no model.
    if (id == 1229 || id == 1230) return;
    if (id < 2000 || id > 2689) {
        const std::uint64_t row = word(entry2, kind5_row);
        // The row is not range-checked: a row past the table fails its read.
        const auto entry = [&](std::uint64_t slot) { return model_set_entry(entry2, row, slot); };
        const ByteSpan model = entry_bytes(entries, entry(0));
        const ByteSpan animation = entry_bytes(entries, entry(1));
        const ByteSpan textures = entry_bytes(entries, entry(2));
        field_model(room, model, animation, textures, point.position, -1, placement);
        return;
    }

    // An item box: its model from the box model container, its contents from
    // the room's record file.
    const std::uint64_t model_index = item_box_model(entry2, id);
    // The container list holds eight entry numbers, one per model index.
    verify(model_index < item_box_model_count);
    const ByteSpan container = entry_bytes(entries, half(entry2, item_box_model_entries + 2 * model_index));
    const std::uint64_t start = word(container, 12);
    const std::uint64_t end = word(container, 4);
    // Keeps end - start from wrapping.
    verify(start <= end);
    const ByteSpan member = slice(container, start, end - start);
    verify(word(member, 0) == mdl_magic);
    // Lengths of three blocks after the member's 132-byte header; the first is skipped. With 0,
    // 100 and 200, textures span 132 to 231 and the clump 232 to 431.
    const std::uint64_t a = word(member, 120);
    const std::uint64_t s = word(member, 124);
    const std::uint64_t c = word(member, 128);
    const ByteSpan textures = slice(member, 132 + a, s);
    const ByteSpan clump = slice(member, 132 + a + s, c);
    // The whole member goes in as the animation span.
    field_model(room, clump, member, textures, point.position, -1, placement);

    const ByteSpan records = entry_bytes(entries, item_box_records_entry(room.room_id));
    verify(word(records, 8) == 4);
    // 12-byte records start at the offset in word 24 and are scanned for the first with this id;
    // running off the end throws.
    std::uint64_t o = word(records, 24);
    while (true) {
        if (o + 12 > records.size()) throw std::runtime_error("Missing Khoros 01 item box record");
        if (half(records, o) == id) break;
        o += 12;
    }
    // Writes go to the stored placement, not the local copy.
    InteractionPoint& box = room.placements[static_cast<std::size_t>(placement)];
    box.item = half(records, o + 4);
    box.item_count = half(records, o + 6);
    box.message = half(records, o + 8);
    // After the id at 0: kind at byte 2, extra flag at 3, then item, count, message and an extra
    // half at 10.
    const std::uint8_t kind = records[o + 2];
    if (records[o + 3] == 2) box.item_extra = half(records, o + 10);
    // This box keeps its count in the item field, so item becomes 0 and the checks and name lookup
    // below are skipped.
    if (box.message == special_box_flag && kind == special_box_kind) {
        box.item_count = box.item;
        box.item = 0;
        return;
    }
    verify(box.item < item_count && box.item_count >= 1 && box.item_count <= 99 && kind <= 3);
    box.name = item_name(entry_bytes(entries, glbdata_entry), box.item);
}

}  // namespace detail

void field_object(Room& room, const std::filesystem::path& archive, const std::filesystem::path& mods,
                  std::span<const std::uint8_t> record) {
    detail::EntryReader entries{archive, mods, {}};
    detail::field_object(room, entries, record);
}

}  // namespace field
