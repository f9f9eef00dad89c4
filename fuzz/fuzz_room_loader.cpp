// The room loader over damaged rooms built by the synthetic-room builder: a
// dungeon room with objects and circles, a town with people and room 1. The
// first byte picks the room and which entry or member the input damages (the
// MAP record, a member of the room container, entry 2 near its tables); the
// rest edits it, three bytes an edit (see fixture_edits.hpp). Every failure
// must be one of the loaders' own errors.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "field/field_scene/room_loader.hpp"
#include "field_fuzz.hpp"
#include "fuzz_seeds.hpp"
#include "platform/bytes.hpp"
#include "support/fixture_edits.hpp"
#include "support/picture_writer.hpp"
#include "support/suit_writer.hpp"
#include "support/synthetic_room.hpp"

namespace {

using test_support::Bytes;
using test_support::NpcRecord;

NpcRecord record(std::uint16_t id, std::uint16_t code, std::uint16_t motion = 0) {
    NpcRecord r;
    r.id = id;
    r.code = code;
    r.motion = motion;
    r.position = {1, 0, 1};
    r.interaction_radius = 2;
    return r;
}

test_support::SyntheticRoom dungeon() {
    test_support::NpcMember member;
    member.records = {record(2100, 2100), record(1, 1325), record(2, 1330), record(3, 1335)};
    member.markers = {{77, 3, 0, 4, 0}};
    test_support::SyntheticRoom room;
    room.map_entry = 17985;
    room.map.markers = {{1, 1, 0, 1, 0}};
    room.map.exits = {{1, 632, 1}, {2, 0, 0}};
    room.members = test_support::field_room_members(test_support::minimap_asset(244, 2), member.bytes(), 2,
                                                    {test_support::scenery_model(3267)});
    room.entry2.item_box_models({{2100, 0}}).item_box_model_entry(0, 4000);
    room.entry2.u16(558360, 17985).u16(464808, 0).u16(464808 + 12, 300);
    test_support::MrgContainer box;
    box.members = {test_support::scenery_model(0)};
    room.extra[4000] = box.bytes();
    room.extra[25479] = test_support::item_box_record_file({{2100, 0, 0, 5, 2}});
    room.extra[14] = test_support::glbdata_with_items({{5, "Cell"}});
    return room;
}

test_support::SyntheticRoom town() {
    test_support::NpcMember people;
    people.records = {record(78, 3, 5001), record(20, 4, 6000), record(22, 0), record(1025, 0)};
    people.markers = {{4753, 1, 0, 1, 0}};
    test_support::SyntheticRoom room;
    room.map_entry = 17501;
    room.map.markers = {{1, 1, 0, 1, 0}};
    room.map.exits = {{1, 148, 1}, {2, 314, 0}};
    room.members = test_support::town_room_members({people.bytes()});
    room.extra[25579] = test_support::talk_container({{10, 20, 300}, {10, 22, 5160}});
    room.entry2.u16(544894 + 6, 11003).u16(536264 + 2 * 5001, 12001);
    return room;
}

test_support::SyntheticRoom first_ruin() {
    test_support::NpcMember member;
    member.markers = {{5, 1, 2, 3, 0}};
    member.records = {record(9, 1622)};
    test_support::SyntheticRoom room;
    room.map_entry = 18407;
    room.map.markers = {{1, 1, 0, 1, 0}};
    room.members = test_support::field_room_members(test_support::minimap_asset(76, 0), member.bytes());
    return room;
}

// A room's entries with the Vectorframe's, held for the whole process; an
// input damages one of them in place (see support/fixture_edits.hpp).
struct Setup {
    test_support::SyntheticRoom room;
    std::uint32_t number;
    std::uint32_t marker;
    field::detail::EntryReader reader;

    Setup(test_support::SyntheticRoom r, std::uint32_t n, std::uint32_t m)
        : room(std::move(r)), number(n), marker(m) {
        static const std::map<std::int64_t, Bytes> suit = test_support::vectorframe_entries();
        auto entries = room.entries();
        entries.insert(suit.begin(), suit.end());
        reader.kept = test_support::exact(entries);
    }
};

void run(std::uint8_t mode, std::span<const std::uint8_t> edits) {
    static Setup setups[] = {{dungeon(), 17985, 77}, {town(), 17501, 1}, {first_ruin(), 1, 5}};
    Setup& setup = setups[mode % 3];
    field::detail::EntryReader& reader = setup.reader;
    const std::uint32_t target = (mode / 3) % 16;
    if (target == 0) {
        // The MAP record whole: its header, camera, markers and exits.
        const test_support::Damage damage(reader.kept.at(setup.room.map_entry), edits);
        (void)field::detail::load_room(reader,
                                       {{setup.number, setup.marker}, (mode & 0x80) != 0, 0, 3, 73, false});
        return;
    }
    if (target == 1) {
        // Entry 2 near the fog, town and object tables.
        static constexpr std::size_t bases[] = {558360, 464808, 544894, 536264, 458648, 546144};
        const std::size_t base = bases[edits.empty() ? 0 : edits[0] % 6];
        const test_support::Damage damage(reader.kept.at(2), edits.empty() ? edits : edits.subspan(1), base);
        (void)field::detail::load_room(reader, {{setup.number, setup.marker}, false, 0, 0, 0, false});
        return;
    }
    // A member of the room container (or, past the members, the container
    // itself).
    const std::size_t member = target - 2;
    Bytes& container = reader.kept.at(std::int64_t{setup.room.map_entry} + 1);
    std::optional<test_support::Damage> damage;
    if (member < setup.room.members.size() && !test_support::cuts(edits)) {
        // The member keeps its size, so it is damaged where it lies in the
        // container.
        const std::size_t first = platform::load_u32le(container.data() + 12 + 4 * member);
        damage.emplace(container, first, setup.room.members[member].size(), edits);
    } else if (member < setup.room.members.size()) {
        // The container made again around the damaged member.
        test_support::MrgContainer rebuilt;
        const test_support::Damage damaged_member(setup.room.members[member], edits);
        rebuilt.members.swap(setup.room.members);
        const Bytes bytes = rebuilt.bytes();
        rebuilt.members.swap(setup.room.members);
        damage.emplace(container, test_support::exact(bytes));
    } else {
        damage.emplace(container, edits);
    }
    (void)field::detail::load_room(reader,
                                   {{setup.number, setup.marker}, (mode & 0x80) != 0, 0, 0, 144, false});
}

// Each room loaded undamaged (edit target 0, no edits): the dungeon, the town
// and room 1; and the dungeon again through the member path, with the other
// load options.
fuzz_seeds::Seeds seeds() {
    return {{0}, {1}, {2}, {6}};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    try {
        run(data[0], std::span<const std::uint8_t>(data + 1, size - 1));
    } catch (const std::exception& e) {
        const std::string_view message = e.what();
        if (!field_fuzz::expected_error(message,
                                        {"Missing Khoros 01 item box record", field_fuzz::no_archive}) &&
            !message.starts_with("Missing Khoros 01 arrival marker ")) {
            field_fuzz::fail_unexpected(e);
        }
    }
    return 0;
}
