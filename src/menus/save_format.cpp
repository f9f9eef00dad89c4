/*
 * Builds and reads checkpoint files. A file is a 56-byte header, then an optional 1079-byte
 * inventory body, then a leading part (the extension) of the progress-block bytes, as the version
 * letter's Layout says. The header holds a 12-byte save id with the letter over byte 4 and, for
 * some letters, the leader level in byte 11. It then holds the name at 12 to 23, five floats at 24
 * to 43, camera pitch and distance at 44 and 48, and the hash at 52. checkpoint_bytes validates a
 * record and picks a letter, and checkpoint_file lays the bytes out. parse_checkpoint reverses
 * this, rebuilds the room from the save id and validates again with valetudinarian-free legacy
 * flags taken from the extension length.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "battle/game_data.hpp"
#include "data/inn_sites.hpp"
#include "data/room_classes.hpp"
#include "menus/save_files.hpp"
#include "platform/bytes.hpp"

namespace {

// Also the offset where the inventory body starts.
constexpr std::size_t header_size = 56;
constexpr std::size_t old_header_size = 44;  // version "1", before its checksum
// Bytes 52 to 55 hold the hash itself, so they are never hashed.
constexpr std::size_t hashed_header_size = 52;
// 96 inventory flag bytes followed by the item counts.
constexpr std::size_t body_size = 96 + 983;
// The standard 32-bit FNV-1a offset basis and prime.
constexpr std::uint32_t fnv_basis = 0x811C9DC5;
constexpr std::uint32_t fnv_prime = 16777619;
// Camera values given to version "1" files, which carry none.
constexpr float fresh_pitch = -0.34f;
constexpr float fresh_distance = 25.5f;
const char* const damaged = "Damaged or incompatible checkpoint.";

// What a version letter's file holds.
struct Layout {
    bool body = false;
    bool level = false;  // the leader level in header byte 11
    // How many leading progress-block bytes follow the body.
    std::uint32_t extension = 0;
    bool camera = false;  // the letter sets the map-camera flag
    // Money kept as 16 bits in progress bytes 6 and 7. The reader moves it to byte 36 as 32 bits.
    bool money_at_6 = false;
};

// Letters "1" and "2" hold only the header, and "3" adds the camera flag. Letters "4" to "7" add
// the body, and "6" and "7" the level.
std::optional<Layout> layout_of(char letter) {
    switch (letter) {
        case '1':
        case '2':
            return Layout{};
        case '3':
            return Layout{.camera = true};
        case '4':
        case '5':
            return Layout{.body = true, .camera = letter == '5'};
        case '6':
        case '7':
            return Layout{.body = true, .level = true, .camera = letter == '7'};
        default:
            break;
    }
    // Pairs of letters from "A": the second of each pair sets the flag.
    constexpr std::array<std::uint32_t, 14> extensions{10, 22, 24, 30, 40, 44, 48,
                                                       52, 60, 64, 72, 80, 88, 112};
    // Example: "Y" is index 24, giving extension 88 without the camera flag, while "b" is index
    // 27, giving 112 with it. "H" is index 7, giving 30 with camera and money_at_6. For "a" and
    // "b" the `letter <= 'H'` test is false in ASCII.
    std::size_t index = 0;
    if (letter >= 'A' && letter <= 'Z') {
        index = static_cast<std::size_t>(letter - 'A');
    } else if (letter == 'a' || letter == 'b') {
        index = static_cast<std::size_t>(26 + letter - 'a');
    } else {
        return std::nullopt;
    }
    return Layout{.body = true,
                  .level = true,
                  .extension = extensions[index / 2],
                  .camera = index % 2 == 1,
                  .money_at_6 = letter <= 'H'};
}

// The seed lets calls chain, so hashing pieces one after another equals hashing their
// concatenation.
std::uint32_t fnv1a(std::span<const std::uint8_t> bytes, std::uint32_t hash = fnv_basis) {
    for (std::uint8_t b : bytes) hash = (hash ^ b) * fnv_prime;
    return hash;
}

// Stores the float's bit pattern little-endian.
void put_f32(std::uint8_t* at, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    platform::store_u32le(at, bits);
}

// Only the low 16 bits become four upper-case hex digits. The 10 text bytes are copied, so bytes
// 10 and 11 stay zero, and byte 11 is where a level layout later writes the leader level.
SaveId id_with_code(std::uint32_t code) {
    SaveId id{};
    const std::string text = fmt::format("VFPC1-{:04X}", code & 0xFFFF);
    std::memcpy(id.data(), text.data(), 10);
    return id;
}

// The codes of rooms 1 to 4 in order.
constexpr std::array<std::uint32_t, 4> fixed_codes{0x01CF, 0x01D0, 0x01D1, 0x0000};

bool odd_in(std::int32_t m, std::int32_t first, std::int32_t last) {
    return m >= first && m <= last && (m & 1) == 1;
}

// The room a save id names: a fixed id, else an inn, else a dungeon room (a
// dungeon match wins over an inn match).
std::optional<std::int32_t> map_of_id(const SaveId& id) {
    // A fixed id returns at once as room i + 1, before any inn or dungeon search.
    for (std::size_t i = 0; i < fixed_codes.size(); ++i) {
        if (id == id_with_code(fixed_codes[i])) return static_cast<std::int32_t>(i + 1);
    }
    std::optional<std::int32_t> map;
    // When several enabled sites share a code, the last one wins.
    for (const InnSite& site : inn_sites) {
        if (site.enabled && id == id_with_code(site.code)) map = static_cast<std::int32_t>(site.room);
    }
    for (std::int32_t m = 17953; m <= 18653; m += 2) {
        if (is_dungeon_room(static_cast<std::uint32_t>(m)) && save_id(m) == id) map = m;
    }
    return map;
}

// A stored triple: HP at most 1000 and level at most 8. An empty one is all zero.
bool filled(const MemberTriple& t) {
    return t.hp <= 1000 && t.level <= 8;
}

bool empty(const MemberTriple& t) {
    return t == MemberTriple{};
}

bool stage_in(std::uint32_t s, std::uint32_t first, std::uint32_t last) {
    return s >= first && s <= last;
}

// The stages at which a non-default progress block may be saved, searched linearly.
constexpr std::array<std::uint16_t, 90> saving_stages{
    4,   6,   7,   8,   10,  12,  13,  15,  16,  18,  20,  22,  23,  24,  26,  28,  29,  30,
    31,  33,  35,  39,  41,  44,  45,  46,  47,  52,  53,  54,  55,  57,  60,  61,  62,  64,
    65,  67,  69,  70,  71,  73,  79,  80,  81,  82,  83,  84,  86,  87,  88,  89,  90,  91,
    92,  94,  95,  96,  97,  98,  100, 105, 108, 109, 110, 113, 118, 119, 122, 123, 124, 125,
    126, 128, 129, 130, 131, 132, 133, 135, 138, 139, 146, 147, 148, 150, 151, 153, 154, 156};

// 0 is always accepted, 1 only when allowed. Example: story_var38 of 1 at stage 40 fails, since it
// needs stage 41.
bool flag_word(std::uint32_t value, bool allowed) {
    return value == 0 || (value == 1 && allowed);
}

bool somebody_alive(const ProgressBlock& p) {
    const std::uint32_t s = p.stage;
    // Member2 counts as alive with HP from 1 to 0xFFFE, and only while formation is 0.
    return p.leader_hp != 0 || ((s == 25 || s == 26) && p.guest_a.hp != 0) ||
           (s >= 30 && guest_hp_value(p) != 0) ||
           (p.member2.hp >= 1 && p.member2.hp <= 0xFFFE && p.formation == 0);
}

bool valid_siege(const ProgressBlock& p) {
    const std::uint32_t s = p.stage;
    const std::uint32_t bits = p.battle_bits;
    const std::uint32_t wins = bits & 0x3F80;
    const bool begun = (bits & 0x4000) != 0;
    // Bits 7 to 13 may be set only once bit 14 is, bit 14 only from stage 83, and all seven are
    // set exactly when the stage is 84 or more. Example: 0x7F80 at stage 84 passes, but 0x4000 at
    // stage 84 fails.
    return bits < 0x8000 && (!begun || s >= 83) && (wins == 0 || begun) && ((wins == 0x3F80) == (s >= 84));
}

bool valid_map(std::int32_t m, const ProgressBlock& p) {
    const std::uint32_t s = p.stage;
    const auto bits = static_cast<std::uint32_t>(p.story_flags);
    if (m == 0) return false;
    if (m >= 1 && m <= 3) return true;
    // Checked before the dungeon ranges, so an inn room follows the inn rule wherever it lies.
    if (m == 4 || inn_row_for_map(m) >= 0) return s >= 6;
    if (m == 18041) return s >= 156;
    if (odd_in(m, 18001, 18023)) return s >= 129;
    if (m == 7) return false;
    // Of these odd rooms only 18649 is accepted; the same holds for 18195 below.
    if (odd_in(m, 18649, 18653)) return m == 18649 && s >= 108;
    if (odd_in(m, 17981, 17999)) return s >= 70;
    if (odd_in(m, 18191, 18195)) return m == 18195 && s >= 148;
    if (odd_in(m, 18179, 18183)) return s >= 6;
    if (odd_in(m, 18639, 18645)) {
        // Rooms 18643 and 18645 need story flag bit 0, and 18645 also needs bit 2. Example: at
        // stage 10, flags 5 allow 18645 but flags 1 do not.
        return s >= 6 && (m < 18643 || (bits & 1) != 0) && (m != 18645 || (bits & 4) != 0);
    }
    if (odd_in(m, 18025, 18039)) return s >= 45;
    if (odd_in(m, 18197, 18257)) return s >= (m > 18197 ? 33u : 31u);
    if (odd_in(m, 18173, 18177)) return s >= 23;
    if (odd_in(m, 17953, 17979)) return s >= 16;
    return false;
}

bool valid_name(const std::string& name) {
    // Bytes of 128 and up pass the printable test, and a name of only spaces fails.
    if (name.empty() || name.size() > 12) return false;
    const bool printable =
        std::all_of(name.begin(), name.end(), [](char c) { return static_cast<std::uint8_t>(c) >= 32; });
    return printable && name.find_first_not_of(' ') != std::string::npos;
}

bool valid_position(float v) {
    return std::isfinite(v) && std::fabs(v) <= 1'000'000.0f;
}

// The parser overlays the extension onto this, so bytes past a short extension keep their default
// values.
std::array<std::uint8_t, progress_block_size> default_progress_bytes() {
    return progress_bytes(ProgressBlock{});
}

}  // namespace

std::optional<SaveId> save_id(std::int32_t map) {
    // An enabled inn site wins over the dungeon and fixed codes. A negative map never matches.
    for (const InnSite& site : inn_sites) {
        if (site.enabled && map >= 0 && site.room == static_cast<std::uint32_t>(map))
            return id_with_code(site.code);
    }
    if (map < 0 || !is_dungeon_room(static_cast<std::uint32_t>(map))) {
        if (map >= 1 && map <= 4) return id_with_code(fixed_codes[static_cast<std::size_t>(map - 1)]);
        return std::nullopt;
    }
    // Examples: 18649 gives 580, 18645 gives 578, and 17955 gives 237.
    std::int32_t code = 0;
    if (odd_in(map, 18649, 18653)) {
        code = ((map - 18647) >> 1) + 579;
    } else if (odd_in(map, 18639, 18645)) {
        code = ((map - 18639) >> 1) + 575;
    } else {
        code = ((map - 17953) >> 1) + 236;
    }
    return id_with_code(static_cast<std::uint32_t>(code));
}

std::uint32_t checkpoint_hash(std::span<const std::uint8_t> header, std::span<const std::uint8_t> body,
                              std::span<const std::uint8_t> extension) {
    // The header is cut to 52 bytes, so the stored hash is left out.
    return fnv1a(extension, fnv1a(body, fnv1a(header.first(std::min(header.size(), hashed_header_size)))));
}

bool valid_save_state(const ResumeRecord& r, bool legacy60, bool legacy72, bool legacy88) {
    const ProgressBlock& p = r.progress;
    const std::uint32_t s = p.stage;
    const std::uint32_t g = p.guest_id;
    auto item = [&](std::size_t id) { return r.inventory.counts[id]; };
    const auto bits48 = static_cast<std::uint32_t>(p.story_flags);

    // 1
    if (in_guest_stage_set(p) && (p.formation == 0 || item(933) != 1)) return false;
    if (s >= 135 && odd_in(r.map_id, 18001, 18023)) return false;
    // 2, 3
    if (!flag_word(p.story_flag70, s >= 109) || (s >= 110 && p.story_flag70 != 1)) return false;
    if (!flag_word(p.story_flag86, s >= 148)) return false;
    // 4
    if (g > 5 || (g == 5 && s < 147) || (g == 4 && !stage_in(s, 132, 134))) return false;
    // 5
    if ((g == 5 || s >= 132) && !legacy88) {
        if (!filled(p.guest_f)) return false;
    } else if (!empty(p.guest_f) || g == 4) {
        return false;
    }
    // 6
    if (s >= 81) {
        if (!filled(p.guest_e) || !valid_siege(p)) return false;
    } else if (!empty(p.guest_e) || p.battle_bits != 0) {
        return false;
    }
    if (g == 3 && !stage_in(s, 81, 84) && s < 151) return false;
    // 7, 8
    if (s >= 71 && !legacy72) {
        if (!filled(p.guest_d)) return false;
    } else if (!empty(p.guest_d) || g == 2) {
        return false;
    }
    // Before stage 60, and in files that ended before byte 60, the guest id must be 0.
    if (s >= 60 && !legacy60) {
        if (!filled(p.guest_c)) return false;
    } else if (!empty(p.guest_c) || g != 0) {
        return false;
    }
    // 9 to 12: the 32-bit words compare unsigned
    if (!flag_word(static_cast<std::uint32_t>(p.story_var54), s >= 65)) return false;
    // The three low bits must form a ladder of 0, 1, 3 or 7, and be non-zero only from stage 53.
    // Example: 5 has bit 2 set without bit 1, so it fails.
    if (bits48 > 7 || (bits48 != 0 && s < 53) || ((bits48 & 4) != 0 && (bits48 & 2) == 0) ||
        ((bits48 & 2) != 0 && (bits48 & 1) == 0)) {
        return false;
    }
    if (!flag_word(static_cast<std::uint32_t>(p.story_var39), s >= 52)) return false;
    if (!flag_word(static_cast<std::uint32_t>(p.story_var38), s >= 41)) return false;
    // Compared unsigned, so a negative money value fails.
    if (p.legacy_money != 0 || static_cast<std::uint32_t>(p.money) > 999'999) return false;
    // 13, 14
    if (s < 30 ? !empty(p.guest_b) : !filled(p.guest_b)) return false;
    // Before stage 24 the points are 0, at 24 they are at most 31, and after 24 exactly 31 with
    // guest_a filled.
    if (s < 24) {
        if (p.stage24_points != 0 || !empty(p.guest_a)) return false;
    } else if (s == 24) {
        if (p.stage24_points > 31 || !empty(p.guest_a)) return false;
    } else if (p.stage24_points != 31 || !filled(p.guest_a)) {
        return false;
    }
    // 15
    if (!progress_equal(p, ProgressBlock{})) {
        if (r.has_leader_level == 0 || p.party_mode != 2 || !somebody_alive(p)) return false;
        if (std::find(saving_stages.begin(), saving_stages.end(), s) == saving_stages.end()) return false;
    }
    // 16 to 19
    if (item(932) != (stage_in(s, 8, 14) ? 1 : 0)) return false;
    // Member2 HP of 0xFFFF is the one value above 1000 allowed.
    if (p.member2.level > 8 || p.formation > 1 || (p.member2.hp > 1000 && p.member2.hp != 0xFFFF))
        return false;
    // Carrier values 0 to 2, and non-zero only while the matching item is held.
    if (p.carrier_478 > 2 || p.carrier_550 > 2 || (p.carrier_478 != 0 && item(478) == 0) ||
        (p.carrier_550 != 0 && item(550) == 0)) {
        return false;
    }
    if (r.leader_level > 8 || (r.has_leader_level == 0 && r.leader_level != 0)) return false;
    if (std::any_of(r.inventory.counts.begin(), r.inventory.counts.end(),
                    [](std::uint8_t count) { return count > max_item_count; })) {
        return false;
    }
    // 20 to 23
    if (!(r.camera_pitch >= -1.15f && r.camera_pitch <= 0.08f)) return false;
    if (!(r.camera_distance >= 15.0f && r.camera_distance <= 44.0f)) return false;
    if (!valid_map(r.map_id, p) || !valid_name(r.name)) return false;
    return valid_position(r.x) && valid_position(r.y) && valid_position(r.z) &&
           valid_position(r.camera_yaw) && valid_position(r.heading);
}

std::string location_caption(std::int32_t m) {
    struct Area {
        std::int32_t first, last;
        const char* name;
    };
    // Odd rooms only; n counts them from the area's first room.
    static constexpr std::array<Area, 9> areas{{
        {18001, 18023, "CINDRAL RAVINE"},
        {17981, 17999, "MINING BASE"},
        {18191, 18195, "FORT KESH"},
        {18179, 18183, "DN10"},
        {18639, 18645, "KHOROS 02"},
        {18025, 18039, "PIRATE BASE"},
        {18197, 18257, "DURNHELM"},
        {18173, 18177, "FORT VESSIN"},
        {17953, 17979, "QUELLSPIRE"},
    }};
    // The order of the tests decides overlaps. Example: 18005 gives "CINDRAL RAVINE / 3". Any room
    // no test matches, such as 1 to 3, falls through to "KHOROS 01" with its number.
    if (m == 17939 || m == 17943) return "MAEVIN";
    if (inn_row_for_map(m) >= 0) return "TOWN";
    if (m == 18649) return "DN24 / 2";
    for (const Area& area : areas) {
        if (odd_in(m, area.first, area.last))
            return fmt::format("{} / {}", area.name, ((m - area.first) >> 1) + 1);
    }
    if (m == 4) return "WORLD MAP";
    return fmt::format("KHOROS 01 / {}", m);
}

std::optional<std::vector<std::uint8_t>> checkpoint_file(const ResumeRecord& r, char letter) {
    const std::optional<Layout> layout = layout_of(letter);
    const std::optional<SaveId> id = save_id(r.map_id);
    if (!layout || !id) return std::nullopt;
    // Zero-filled, so a name shorter than 12 bytes ends in zeros, and the reader stops the name
    // there.
    std::vector<std::uint8_t> file(header_size, 0);
    std::memcpy(file.data(), id->data(), id->size());
    // The letter overwrites byte 4 of the id, and the reader restores that byte before matching.
    file[4] = static_cast<std::uint8_t>(letter);
    if (layout->level) file[11] = r.leader_level;
    std::memcpy(file.data() + 12, r.name.data(), std::min<std::size_t>(r.name.size(), 12));
    put_f32(&file[24], r.x);
    put_f32(&file[28], r.y);
    put_f32(&file[32], r.z);
    put_f32(&file[36], r.camera_yaw);
    put_f32(&file[40], r.heading);
    // Version "1" is 48 bytes, its hash over the first 44 stored at byte 44, with no camera pitch
    // or distance.
    if (letter == '1') {
        file.resize(old_header_size + 4);
        platform::store_u32le(&file[old_header_size], fnv1a(std::span(file).first(old_header_size)));
        return file;
    }
    put_f32(&file[44], r.camera_pitch);
    put_f32(&file[48], r.camera_distance);
    if (layout->body) {
        file.insert(file.end(), r.inventory.flags.begin(), r.inventory.flags.end());
        file.insert(file.end(), r.inventory.counts.begin(), r.inventory.counts.end());
    }
    auto progress = progress_bytes(r.progress);
    // Only the low 16 bits of money fit here.
    if (layout->money_at_6) {
        progress[6] = static_cast<std::uint8_t>(r.progress.money);
        progress[7] = static_cast<std::uint8_t>(r.progress.money >> 8);
    }
    file.insert(file.end(), progress.begin(), progress.begin() + layout->extension);
    const std::span<const std::uint8_t> all(file);
    // Header-only letters hash bytes 0 to 51. Example sizes: "2" makes 56 bytes, and "b" makes 56
    // + 1079 + 112, the maximum.
    const std::uint32_t hash = layout->body ? checkpoint_hash(all, all.subspan(header_size, body_size),
                                                              all.subspan(header_size + body_size))
                                            : fnv1a(all.first(hashed_header_size));
    platform::store_u32le(&file[52], hash);
    return file;
}

std::optional<std::vector<std::uint8_t>> checkpoint_bytes(const ResumeRecord& r) {
    if (!valid_save_state(r, false, false, false)) return std::nullopt;
    const bool camera = r.camera_follow != 0;
    // With a default progress block no extension is written, so "4" to "7" differ only by the
    // camera and level. Example: camera on with a level gives "7".
    char letter = static_cast<char>('4' + (camera ? 1 : 0) + (r.has_leader_level != 0 ? 2 : 0));
    if (!progress_equal(r.progress, ProgressBlock{})) {
        const bool worn = std::any_of(r.progress.wear.begin(), r.progress.wear.end(),
                                      [](std::uint16_t counter) { return counter != 0; });
        // Any non-zero wear counter needs the 112-byte extension, otherwise 88 bytes suffice.
        letter = worn ? (camera ? 'b' : 'a') : (camera ? 'Z' : 'Y');
    }
    return checkpoint_file(r, letter);
}

std::optional<ResumeRecord> parse_checkpoint(std::span<const std::uint8_t> file, std::string& message) {
    // Set first so every early return reports it. Success replaces it with the caption.
    message = damaged;
    // 44 bytes is the least that shows the letter and covers the version "1" header.
    if (file.size() < old_header_size) return std::nullopt;
    const char letter = static_cast<char>(file[4]);
    const std::optional<Layout> layout = layout_of(letter);
    if (!layout) return std::nullopt;

    ResumeRecord r;
    std::uint64_t length = 0;
    std::uint32_t extension = 0;
    SaveId id{};
    std::memcpy(id.data(), file.data(), id.size());
    if (letter == '1') {
        length = old_header_size + 4;
        if (file.size() < length ||
            platform::load_u32le(&file[old_header_size]) != fnv1a(file.first(old_header_size))) {
            return std::nullopt;
        }
        r.camera_pitch = fresh_pitch;
        r.camera_distance = fresh_distance;
    } else {
        extension = layout->extension;
        length = header_size + (layout->body ? body_size : 0) + extension;
        if (file.size() < length) return std::nullopt;
        const auto body =
            layout->body ? file.subspan(header_size, body_size) : std::span<const std::uint8_t>{};
        const auto tail = file.subspan(header_size + body.size(), extension);
        const std::uint32_t hash =
            layout->body ? checkpoint_hash(file, body, tail) : fnv1a(file.first(hashed_header_size));
        if (platform::load_u32le(&file[52]) != hash) return std::nullopt;
        if (layout->body) {
            std::copy_n(body.begin(), r.inventory.flags.size(), r.inventory.flags.begin());
            std::copy_n(body.begin() + 96, r.inventory.counts.size(), r.inventory.counts.begin());
        }
        auto progress = default_progress_bytes();
        std::copy(tail.begin(), tail.end(), progress.begin());
        if (layout->money_at_6) {
            const std::uint16_t money = platform::load_u16le(&progress[6]);
            platform::store_u32le(&progress[36], money);
            progress[6] = 0;
            progress[7] = 0;
        }
        r.progress = progress_from_bytes(progress);
        r.camera_pitch = platform::load_f32le(&file[44]);
        r.camera_distance = platform::load_f32le(&file[48]);
        // Putting back the "1" that id_with_code writes at byte 4 lets the id match again.
        id[4] = '1';
        if (layout->level) {
            r.has_leader_level = 1;
            r.leader_level = id[11];
            // Cleared because id_with_code leaves byte 11 zero.
            id[11] = 0;
        }
    }
    // Trailing bytes past the layout's length are refused as well as short files.
    if (file.size() != length) return std::nullopt;
    const std::optional<std::int32_t> map = map_of_id(id);
    if (!map) return std::nullopt;

    const auto name = file.subspan(12, 12);
    r.name.assign(name.begin(), std::find(name.begin(), name.end(), std::uint8_t{0}));
    r.x = platform::load_f32le(&file[24]);
    r.y = platform::load_f32le(&file[28]);
    r.z = platform::load_f32le(&file[32]);
    r.camera_yaw = platform::load_f32le(&file[36]);
    r.heading = platform::load_f32le(&file[40]);
    r.map_id = *map;
    r.camera_follow = layout->camera ? 1 : 0;
    // Example: "W" has extension 80, so only the byte-88 rule is relaxed. Letters "1" to "7" have
    // no extension and relax all three.
    if (!valid_save_state(r, extension < 60, extension < 72, extension < 88)) return std::nullopt;
    message = location_caption(*map);
    return r;
}
