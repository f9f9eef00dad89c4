#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/dev_catalogue.hpp"
#include "data/snr1_module.hpp"
#include "fuzz_seeds.hpp"
#include "support/dev_disc_writer.hpp"
#include "support/snr1_writer.hpp"

namespace {

bool known_error(const std::runtime_error& e) {
    const std::string_view message = e.what();
    return message == "Invalid SNR1 test module" || message.starts_with("Missing developer export ");
}

template <typename Action>
void run(Action&& action) {
    try {
        action();
    } catch (const std::out_of_range& e) {
        if (std::string_view(e.what()) != "invalid vector subscript") std::abort();
    } catch (const std::runtime_error& e) {
        if (!known_error(e)) std::abort();
    }
}

// The room names read the plain way, one byte at a time, to hold the reader's
// faster walk against: the labels they give, or nothing when a read falls
// outside the module. Export lookups are the reader's own.
std::optional<std::vector<TestTarget>> names_read_plainly(std::vector<TestTarget> rooms,
                                                          std::span<const std::uint8_t> m) {
    const std::uint64_t room_ids = find_module_export(m, "FMAP_glb_map2fileId");
    const std::uint64_t records = find_module_export(m, "num2mapname");
    bool inside = true;
    const auto byte = [&](std::uint64_t at) -> std::uint32_t {
        if (at >= m.size()) inside = false;
        return inside ? m[static_cast<std::size_t>(at)] : 0;
    };
    const auto u32 = [&](std::uint64_t at) {
        return byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
    };
    const std::uint64_t table = u32(4);
    const std::uint64_t count = u32(8);
    for (std::uint64_t r = 0; r < count && inside; ++r) {
        const std::uint64_t l = table + 12 * r;
        const std::uint64_t place = u32(l);
        if (!inside || place < records || place >= records + 5680 || (place - records) % 8 != 0) continue;
        if (u32(l + 4) != 2 || !inside) continue;
        const std::uint32_t map = u32(place + 4);
        if (map >= 657 || !inside) continue;
        std::uint32_t id =
            byte(room_ids + 2 * std::uint64_t{map}) | byte(room_ids + 2 * std::uint64_t{map} + 1) << 8;
        if (!inside) break;
        static constexpr std::uint32_t disc_ids[] = {18407, 18409, 18411, 17355, 17937, 17669, 18647};
        for (std::uint32_t k = 0; k < 7; ++k) {
            if (id == disc_ids[k]) {
                id = k + 1;
                break;
            }
        }
        const auto entry = std::find_if(rooms.begin(), rooms.end(), [&](const TestTarget& t) {
            return t.id == static_cast<std::int32_t>(id);
        });
        if (entry == rooms.end()) continue;
        std::string name;
        for (std::uint64_t at = u32(l + 8); inside && name.size() < 32; ++at) {
            const std::uint32_t c = byte(at);
            if (c == 0) break;
            if (c >= 0x21 && c <= 0x7E) name.push_back(static_cast<char>(c));
        }
        const std::size_t underscore = name.rfind('_');
        if (underscore != std::string::npos) name.erase(0, underscore + 1);
        entry->label += "   /   " + name + " (" + std::to_string(map) + ")";
    }
    if (!inside) return std::nullopt;
    return rooms;
}

// A field module whose exports, room-id table and name records are sound, so
// that the relocation walk and the name reader are reached. The input gives
// the relocations (5 bytes each: u16 record pick, type, u16 target) and then
// the bytes the name targets point into, which also hold the track table.
std::vector<std::uint8_t> field_module_around(const std::uint8_t* data, std::size_t size) {
    using test_support::map_names_offset;
    using test_support::map_room_ids_offset;
    constexpr std::uint32_t tail_at = test_support::map_name_text_offset;
    const std::size_t count = size == 0 ? 0 : std::min<std::size_t>(data[0], (size - 1) / 5);
    const std::uint8_t* tail = data + 1 + 5 * count;
    const std::size_t tail_size = size == 0 ? 0 : size - 1 - 5 * count;

    // The part that does not depend on the input: made once, copied for each.
    static const test_support::Snr1Writer base = [] {
        test_support::Snr1Writer m;
        m.symbol("FMAP_glb_map2fileId", map_room_ids_offset)
            .symbol("num2mapname", map_names_offset)
            .symbol("sndFileTbl", tail_at);

        // Maps lead to catalogue rooms (the fixed ones under their disc ids),
        // with every seventh map naming a room the catalogue lacks.
        const std::vector<TestTarget> rooms = detail::room_targets();
        static constexpr std::uint16_t fixed_ids[] = {18407, 18409, 18411, 17355, 17937, 17669, 18647};
        for (std::uint32_t map = 0; map < 657; ++map) {
            const std::int32_t id = rooms[map % rooms.size()].id;
            m.u16(map_room_ids_offset + 2 * map, map % 7 == 6 ? 0
                                                 : id <= 7    ? fixed_ids[id - 1]
                                                              : static_cast<std::uint16_t>(id));
        }
        // Record k holds map number k, so the last 53 are past the used maps.
        for (std::uint32_t k = 0; k < 710; ++k) m.u32(map_names_offset + 8 * k + 4, k);
        return m;
    }();
    test_support::Snr1Writer m = base;

    for (std::size_t r = 0; r < count; ++r) {
        const std::uint8_t* d = data + 1 + 5 * r;
        const std::uint32_t pick = d[0] | (d[1] << 8);
        // Mostly record starts; a set top bit lands 4 bytes in, and picks past
        // 709 fall beyond the table. Targets reach the tail, the tables the
        // writer puts after it, and a little past the module's end.
        const std::uint32_t place = map_names_offset + 8 * ((pick & 0x3FF) % 712) + ((pick & 0x8000) ? 4 : 0);
        const std::uint32_t type = (d[2] & 1) ? 2 : d[2];
        const std::uint32_t target =
            tail_at + static_cast<std::uint32_t>((d[3] | (d[4] << 8)) % (tail_size + 16 + 12 * count + 128));
        m.relocation(place, target, type);
    }
    m.data(tail_at, std::span<const std::uint8_t>(tail, tail_size));
    return m.bytes();
}

fuzz_seeds::Seeds seeds() {
    std::vector<test_support::MapName> names = {
        {0, 18407, "FMAP_town"}, {5, 17515, "room_house"}, {709, 0, "x"}};
    fuzz_seeds::Seeds out = {test_support::sound_module({17000, 0xFFFF, 17002}).bytes(),
                             test_support::field_module(names).bytes()};
    // Inputs of the built-around form: two relocations, then a name and a track table.
    out.push_back({2, 0, 0, 2, 0, 0, 1, 0, 2, 8, 0, 'h', 'a', 'l', 'l', '_', 'o', 'n', 'e', 0, 0x40, 0x42});
    return out;
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

// Input: the bytes of a program module, when they begin with its magic. The
// length field is mostly made to fit, so that the search reaches the tables; a
// top bit set in it keeps it. Any other input builds a sound field module
// around the bytes (see field_module_around).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool whole_module = size >= 4 && std::memcmp(data, "SNR1", 4) == 0;
    std::vector<std::uint8_t> bytes =
        whole_module ? std::vector<std::uint8_t>(data, data + size) : field_module_around(data, size);
    size = bytes.size();
    if (whole_module && size >= 48 && (bytes[47] & 0x80) == 0) {
        for (int i = 0; i < 4; ++i) bytes[44 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    const std::span<const std::uint8_t> module(bytes);
    run([&] {
        if (find_module_export(module, "sndFileTbl") >= size) std::abort();
    });
    run([&] {
        static const std::vector<TestTarget> catalogue = detail::room_targets();
        std::vector<TestTarget> rooms = catalogue;
        std::optional<std::vector<TestTarget>> plain;
        try {
            plain = names_read_plainly(catalogue, module);
        } catch (const std::exception&) {
            // The export lookups fail the same way in the reader below.
        }
        try {
            load_room_names(rooms, module);
        } catch (const std::out_of_range&) {
            if (plain) std::abort();  // the plain reading stayed inside the module
            throw;
        }
        if (!plain || *plain != rooms) std::abort();
        if (rooms.size() != catalogue.size()) std::abort();
        for (std::size_t i = 0; i < rooms.size(); ++i) {
            // Names are added after the label as it was; only printable bytes
            // and blanks reach it, and no underscore survives.
            const std::string& label = rooms[i].label;
            if (rooms[i].id != catalogue[i].id || !label.starts_with(catalogue[i].label)) std::abort();
            for (std::size_t k = catalogue[i].label.size(); k < label.size(); ++k) {
                if (label[k] < 0x20 || label[k] > 0x7E || label[k] == '_') std::abort();
            }
        }
    });
    run([&] { detail::music_targets(module); });
    return 0;
}
