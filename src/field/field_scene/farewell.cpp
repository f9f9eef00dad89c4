#include "field/field_scene/farewell.hpp"

#include "field/field_scene.hpp"
#include "field/field_scene/room_members.hpp"
#include "field/field_scene/world.hpp"

namespace field {

namespace detail {

namespace {

constexpr std::uint32_t npc_magic = 0x0043'504E;  // "NPC" and a zero byte
constexpr std::int64_t farewell_entry = 18856;
constexpr std::int64_t opening_entry = 17220;
constexpr std::uint64_t transfer_size = 21;  // the instruction and its u32 1

// Member i of an eight-member room container, up to the next member's offset.
ByteSpan bounded_member(ByteSpan container, std::uint64_t i) {
    const std::uint64_t start = word(container, 12 + 4 * i);
    const std::uint64_t end = word(container, 16 + 4 * i);
    verify(start <= end);
    return slice(container, start, end - start);
}

// A script operand: two bytes marked 110 in the top bits of the first, the
// value in the remaining 13 bits. The mark is checked before anything else.
std::uint32_t operand(ByteSpan t, std::uint64_t at, Position position = Position::current()) {
    verify((t[at] & 0xE0) == 0xC0, position);
    return (std::uint32_t{t[at] & 0x1Fu} << 8) | t[at + 1];
}

}  // namespace

Room farewell_room(EntryReader& entries) {
    Room room;
    room.room_id = 18855;
    const std::vector<std::uint8_t>& container = entry_bytes(entries, farewell_entry);
    verify(word(container, 0) == mrg_magic && word(container, 8) == 8);
    world(room, bounded_member(container, 0), {});

    const ByteSpan npc_bytes = bounded_member(container, 5);
    verify(word(npc_bytes, 0) == npc_magic && half(npc_bytes, 48) == 0);
    const NpcMember npc = npc_member(npc_bytes);
    for (std::uint64_t m = 0; m < half(npc_bytes, 50); ++m)
        room.arrival_markers.push_back(npc_marker(npc, m));
    return room;
}

Arrival opening_transfer(EntryReader& entries) {
    const std::vector<std::uint8_t>& events = entry_bytes(entries, opening_entry);
    verify(word(events, 0) == mrg_magic && word(events, 4) == events.size() && word(events, 8) == 4);
    const std::uint64_t start = word(events, 16);
    const std::uint64_t end = word(events, 20);
    verify(end >= start && end - start >= transfer_size && word(events, end - 4) == 1);

    const ByteSpan t = slice(events, end - transfer_size, 17);
    verify(t[0] == 0x21);
    verify(operand(t, 1) == 46);
    verify(operand(t, 7) == 0);
    verify(t[9] == 0x29 && t[10] == 0x16);
    verify(operand(t, 11) == 1);
    verify(t[13] == 0x7F);
    const std::uint32_t destination = operand(t, 3);
    verify(destination >= 463 && destination <= 465);
    return Arrival{destination - 462, operand(t, 5)};
}

}  // namespace detail

Room farewell_room(const std::filesystem::path& archive, const std::filesystem::path& mods) {
    detail::EntryReader entries{archive, mods, {}};
    return detail::farewell_room(entries);
}

Arrival opening_transfer(const std::filesystem::path& archive, const std::filesystem::path& mods) {
    detail::EntryReader entries{archive, mods, {}};
    return detail::opening_transfer(entries);
}

}  // namespace field
