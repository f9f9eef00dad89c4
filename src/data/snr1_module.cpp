#include "data/snr1_module.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/bytes.hpp"
#include "platform/errors.hpp"

namespace {

using Bytes = std::span<const std::uint8_t>;
using platform::checked_u32le;
using platform::checked_u8;

constexpr std::uint64_t header_size = 48;
constexpr std::uint64_t table_entry_size = 12;
constexpr std::uint8_t exported_kind = 2;
constexpr std::uint32_t address_relocation = 2;

// "num2mapname": 710 records of an address and a map number.
constexpr std::uint64_t map_name_record_size = 8;
constexpr std::uint64_t map_name_table_size = 710 * map_name_record_size;
// Map numbers the room-id table covers.
constexpr std::uint32_t map_count = 657;
constexpr std::size_t max_name_length = 32;

// Whether a zero-terminated name at `at` is exactly `name`.
bool name_matches(Bytes m, std::uint64_t at, std::string_view name) {
    if (at >= m.size() || name.size() >= m.size() - at) return false;
    if (m[static_cast<std::size_t>(at + name.size())] != 0) return false;
    return std::memcmp(m.data() + at, name.data(), name.size()) == 0;
}

// The fixed catalogue rooms are listed under small ids; the field module
// names them by their archive entries.
std::uint32_t catalogue_room_id(std::uint32_t id) {
    switch (id) {
        case 18407:
            return 1;
        case 18409:
            return 2;
        case 18411:
            return 3;
        case 17355:
            return 4;
        case 17937:
            return 5;
        case 17669:
            return 6;
        case 18647:
            return 7;
        default:
            return id;
    }
}

bool is_name_byte(std::uint8_t c) {
    return c >= 0x21 && c <= 0x7E;
}

// Runs of bytes that a name passes over (neither printable nor zero), at least
// 32 long, as [start, end) pairs in module order. Jumping over such a run
// gives the same name as stepping through it, and keeps the work per name
// small however many records point into a long run.
using SkipRuns = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

SkipRuns find_skip_runs(Bytes m) {
    SkipRuns runs;
    std::uint64_t p = 0;
    while (p < m.size()) {
        if (m[p] == 0 || is_name_byte(m[p])) {
            ++p;
            continue;
        }
        const std::uint64_t start = p;
        while (p < m.size() && m[p] != 0 && !is_name_byte(m[p])) ++p;
        if (p - start >= max_name_length) runs.emplace_back(start, p);
    }
    return runs;
}

// A stored map name: printable bytes only, at most 32 of them, with any
// prefix up to the last underscore dropped.
std::string map_name_at(Bytes m, const SkipRuns& runs, std::uint64_t at) {
    std::string name;
    std::uint64_t p = at;
    while (name.size() < max_name_length) {
        const std::uint8_t c = checked_u8(m, p);
        if (c == 0) break;
        if (is_name_byte(c)) {
            name.push_back(static_cast<char>(c));
            ++p;
            continue;
        }
        auto run = std::upper_bound(runs.begin(), runs.end(), p,
                                    [](std::uint64_t q, const auto& r) { return q < r.first; });
        p = (run != runs.begin() && p < std::prev(run)->second) ? std::prev(run)->second : p + 1;
    }
    const std::size_t underscore = name.rfind('_');
    if (underscore != std::string::npos) name.erase(0, underscore + 1);
    return name;
}

}  // namespace

std::uint32_t find_module_export(Bytes m, std::string_view name) {
    if (m.size() < 4) platform::throw_vector_subscript();
    if (std::memcmp(m.data(), "SNR1", 4) != 0) throw std::runtime_error("Invalid SNR1 test module");
    if (m.size() < header_size) platform::throw_vector_subscript();
    if (checked_u32le(m, 44) != m.size()) throw std::runtime_error("Invalid SNR1 test module");

    const std::uint64_t table = checked_u32le(m, 12);
    const std::uint64_t count = checked_u32le(m, 16);
    // Every entry is tested against the module before it is used, so a count
    // larger than the table ends at the module's end.
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t j = table + table_entry_size * i;
        if (j + 10 >= m.size()) platform::throw_vector_subscript();
        if (m[static_cast<std::size_t>(j + 10)] != exported_kind) continue;
        if (!name_matches(m, checked_u32le(m, j), name)) continue;
        const std::uint32_t value = checked_u32le(m, j + 4);
        if (value < m.size()) return value;
    }
    throw std::runtime_error(fmt::format("Missing developer export {}", name));
}

void load_room_names(std::vector<TestTarget>& catalogue, Bytes m) {
    const std::uint64_t room_ids = find_module_export(m, "FMAP_glb_map2fileId");
    const std::uint64_t records = find_module_export(m, "num2mapname");
    const std::uint64_t table = checked_u32le(m, 4);
    const std::uint64_t count = checked_u32le(m, 8);

    // First catalogue entry of each id.
    std::unordered_map<std::uint32_t, std::size_t> entry_of;
    for (std::size_t i = catalogue.size(); i-- > 0;)
        entry_of[static_cast<std::uint32_t>(catalogue[i].id)] = i;
    std::optional<SkipRuns> runs;

    for (std::uint64_t r = 0; r < count; ++r) {
        const std::uint64_t l = table + table_entry_size * r;
        const std::uint64_t place = checked_u32le(m, l);
        if (place < records || place >= records + map_name_table_size) continue;
        if ((place - records) % map_name_record_size != 0) continue;
        if (checked_u32le(m, l + 4) != address_relocation) continue;
        const std::uint32_t map = checked_u32le(m, place + 4);
        if (map >= map_count) continue;
        const std::uint32_t id = catalogue_room_id(read_u16_at(m, room_ids + 2 * std::uint64_t{map}));
        const auto entry = entry_of.find(id);
        if (entry == entry_of.end()) continue;
        if (!runs) runs = find_skip_runs(m);
        const std::string name = map_name_at(m, *runs, checked_u32le(m, l + 8));
        catalogue[entry->second].label += fmt::format("   /   {} ({})", name, map);
    }
}
