/*
 * Builds save file images and random resume records for tests of the save loader.
 * SaveFileWriter::bytes lays out a header with the code, type letter, level and name, then floats
 * and a 32-bit FNV-1a checksum. Letters '4' to '7', 'A' to 'Z', 'a' and 'b' also get a body and
 * extension after the checksum, and the same hash covers them. progress_extension serialises a
 * ProgressBlock in field order, fitted to a given length. random_valid_record draws a record whose
 * fields follow its stage: later stages unlock guests, story values and the rooms where the save
 * may be made.
 */
#include "support/save_file_writer.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "world/session_records.hpp"

namespace test_support {

namespace {

std::uint32_t fnv1a(const Bytes& bytes) {
    std::uint32_t hash = 0x811C9DC5;
    // 32-bit FNV-1a: each byte is xored in and the result multiplied by the FNV prime, wrapping
    // modulo 2^32.
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
    return hash;
}

bool has_body(char letter) {
    return (letter >= '4' && letter <= '7') || (letter >= 'A' && letter <= 'Z') || letter == 'a' ||
           letter == 'b';
}

void triple(ByteWriter& w, const MemberTriple& t) {
    w.u16(t.hp).u16(t.exp).u16(t.level);
}

}  // namespace

std::size_t SaveFileWriter::extension_length(char letter) {
    constexpr std::array<std::size_t, 14> lengths{10, 22, 24, 30, 40, 44, 48, 52, 60, 64, 72, 80, 88, 112};
    // Letters share lengths in pairs: 'A' and 'B' give 10, 'C' and 'D' give 22, and so on up to
    // 'Y' and 'Z', which give 88. Only 'a' and 'b' reach the last entry, 112, and every other
    // letter gives 0.
    if (letter >= 'A' && letter <= 'Z') return lengths[static_cast<std::size_t>(letter - 'A') / 2];
    if (letter == 'a' || letter == 'b') return 112;
    return 0;
}

Bytes SaveFileWriter::bytes() const {
    ByteWriter header;
    // The code is padded to four upper-case hex digits, so code 0x1A gives "VFPC1-001A". A NUL and
    // the level byte follow, making a 12-byte header.
    header.text(fmt::format("VFPC1-{:04X}", code)).u8(0).u8(level);
    Bytes head = header.take();
    // The letter replaces byte 4, the '1' of the prefix. The 12-byte name field then puts the
    // floats at 24.
    head[4] = static_cast<std::uint8_t>(letter);
    Bytes name_field(12, 0);
    // Names longer than 12 bytes are cut. Shorter names are zero-padded, and a 12-byte name has no
    // terminator.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 12), name_field.begin());
    ByteWriter out;
    out.bytes(head).bytes(name_field);
    // Type '1' files keep only the first five floats. The checksum covers those 44 bytes and ends
    // the file.
    if (letter == '1') {
        for (std::size_t i = 0; i < 5; ++i) out.f32(floats[i]);
        Bytes file = out.take();
        ByteWriter sum;
        sum.u32(checksum.value_or(fnv1a(file)));
        return concat({file, sum.take()});
    }
    for (float f : floats) out.f32(f);
    Bytes hashed = out.take();  // bytes 0 to 51
    Bytes tail;
    // Letters without a body get no tail, so the file ends at the checksum.
    if (has_body(letter)) tail = concat({body, extension});
    ByteWriter sum;
    // The hash covers both the header and the tail but is stored between them, at 52. `checksum`
    // replaces it to build a file with a bad sum.
    sum.u32(checksum.value_or(fnv1a(concat({hashed, tail}))));
    return concat({hashed, sum.take(), tail});
}

Bytes progress_extension(const ResumeRecord& record, std::size_t length) {
    const ProgressBlock& p = record.progress;
    ByteWriter w;
    // The fields through story_flag86 take 88 bytes, and the wear counters follow.
    w.u16(p.stage).u16(p.leader_hp).u16(p.leader_exp).u16(p.legacy_money).u16(p.party_mode);
    triple(w, p.member2);
    w.u16(p.formation).u16(p.carrier_478).u16(p.carrier_550).u16(p.stage24_points);
    triple(w, p.guest_a);
    triple(w, p.guest_b);
    w.i32(p.money).i32(p.story_var38).i32(p.story_var39).i32(p.story_flags);
    triple(w, p.guest_c);
    w.u16(p.guest_id).i32(p.story_var54);
    triple(w, p.guest_d);
    w.u16(p.story_flag70);
    triple(w, p.guest_e);
    w.u16(p.battle_bits);
    triple(w, p.guest_f);
    w.u16(p.story_flag86);
    for (std::uint16_t counter : p.wear) w.u16(counter);
    Bytes block = w.take();
    // The block is zero-padded or cut to `length`. A length of 88 cuts off every wear counter.
    block.resize(length);
    return block;
}

ResumeRecord random_valid_record(std::mt19937& random) {
    auto pick = [&](std::uint32_t low, std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
    };
    auto real = [&](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    ResumeRecord r;
    // The name has 1 to 12 characters from bytes 33 to 255, so it has no control characters or
    // spaces except the leading space set below.
    for (std::uint32_t i = 0, n = pick(1, 12); i < n; ++i) r.name += static_cast<char>(pick(33, 255));
    if (r.name.size() > 1 && pick(0, 3) == 0) r.name[0] = ' ';
    r.x = real(-1e6f, 1e6f);
    r.y = real(-1e3f, 1e3f);
    r.z = real(-1e6f, 1e6f);
    r.camera_yaw = real(-7, 7);
    r.heading = real(-7, 7);
    r.camera_pitch = real(-1.15f, 0.08f);
    r.camera_distance = real(15, 44);
    r.camera_follow = static_cast<std::uint8_t>(pick(0, 1));
    for (auto& flags : r.inventory.flags) flags = static_cast<std::uint8_t>(pick(0, 255));
    for (auto& count : r.inventory.counts) count = static_cast<std::uint8_t>(pick(0, 99));
    // The counts for items 478 and 550 start at zero and become non-zero only when the matching
    // carrier is drawn non-zero below.
    r.inventory.counts[478] = r.inventory.counts[550] = 0;

    // A fresh game: the default block, no leader level, one of the rooms 1 to 3.
    if (pick(0, 9) == 0) {
        // Fresh-game records stop here, with the default progress block, no leader level and item
        // 932 at zero.
        r.map_id = static_cast<std::int32_t>(pick(1, 3));
        r.inventory.counts[932] = 0;
        return r;
    }
    constexpr std::array<std::uint16_t, 90> stages{
        4,   6,   7,   8,   10,  12,  13,  15,  16,  18,  20,  22,  23,  24,  26,  28,  29,  30,
        31,  33,  35,  39,  41,  44,  45,  46,  47,  52,  53,  54,  55,  57,  60,  61,  62,  64,
        65,  67,  69,  70,  71,  73,  79,  80,  81,  82,  83,  84,  86,  87,  88,  89,  90,  91,
        92,  94,  95,  96,  97,  98,  100, 105, 108, 109, 110, 113, 118, 119, 122, 123, 124, 125,
        126, 128, 129, 130, 131, 132, 133, 135, 138, 139, 146, 147, 148, 150, 151, 153, 154, 156};
    // One of the 90 listed stages is drawn uniformly, and every later choice depends on it.
    const std::uint16_t s = stages[pick(0, 89)];
    r.has_leader_level = 1;
    r.leader_level = static_cast<std::uint8_t>(pick(0, 8));
    ProgressBlock& p = r.progress;
    p.stage = s;
    p.leader_hp = static_cast<std::uint16_t>(pick(1, 1000));
    p.leader_exp = static_cast<std::uint16_t>(pick(0, 0xFFFF));
    p.party_mode = 2;
    auto member = [&] {
        return MemberTriple{static_cast<std::uint16_t>(pick(0, 1000)),
                            static_cast<std::uint16_t>(pick(0, 0xFFFF)),
                            static_cast<std::uint16_t>(pick(0, 8))};
    };
    if (pick(0, 1) == 1) p.member2 = member();
    // Guest-rule stages are 118, 119, 122 to 126 and 128 to 156. They force formation 1 and one of
    // item 933.
    const bool guest_rules = s == 118 || s == 119 || (s >= 122 && s <= 126) || (s >= 128 && s <= 156);
    p.formation = guest_rules ? 1 : static_cast<std::uint16_t>(pick(0, 1));
    // A carrier of 1 or 2 gives its item a count of 1 to 99; a carrier of 0 leaves the count at 0.
    for (auto [carrier, item] : {std::pair{&p.carrier_478, 478}, std::pair{&p.carrier_550, 550}}) {
        *carrier = static_cast<std::uint16_t>(pick(0, 2));
        if (*carrier != 0)
            r.inventory.counts[static_cast<std::size_t>(item)] = static_cast<std::uint8_t>(pick(1, 99));
    }
    // The stage 24 points are 0 before stage 24, drawn from 0 to 31 at it, and 31 after it.
    p.stage24_points = s < 24 ? 0 : s == 24 ? static_cast<std::uint16_t>(pick(0, 31)) : 31;
    if (s >= 25) p.guest_a = member();
    if (s >= 30) p.guest_b = member();
    p.money = static_cast<std::int32_t>(pick(0, 999'999));
    if (s >= 41) p.story_var38 = static_cast<std::int32_t>(pick(0, 1));
    if (s >= 52) p.story_var39 = static_cast<std::int32_t>(pick(0, 1));
    // Bit 0 of the drawn value unlocks room 18643, and bits 0 and 2 together unlock 18645. So 7
    // gives both rooms, and 1 or 3 gives only 18643.
    if (s >= 53) p.story_flags = std::array<std::int32_t, 4>{0, 1, 3, 7}[pick(0, 3)];
    std::vector<std::uint16_t> guests{0};
    if (s >= 60) guests.push_back(1);
    if (s >= 71) guests.push_back(2);
    if ((s >= 81 && s <= 84) || s >= 151) guests.push_back(3);
    if (s >= 132 && s <= 134) guests.push_back(4);
    if (s >= 147) guests.push_back(5);
    // The guest id is drawn from the ids the stage has unlocked. For example, stage 81 allows 0,
    // 1, 2 and 3.
    p.guest_id = guests[pick(0, static_cast<std::uint32_t>(guests.size() - 1))];
    if (s >= 60) p.guest_c = member();
    if (s >= 65) p.story_var54 = static_cast<std::int32_t>(pick(0, 1));
    if (s >= 71) p.guest_d = member();
    p.story_flag70 = s >= 110 ? 1 : s == 109 ? static_cast<std::uint16_t>(pick(0, 1)) : 0;
    if (s >= 81) p.guest_e = member();
    // At stage 83, bit 14 is set along with a value from 0 to 62 in bits 7 to 12. From stage 84
    // on, bits 7 to 14 are all set.
    if (s == 83) p.battle_bits = static_cast<std::uint16_t>(0x4000 | (pick(0, 0x3E) << 7));
    if (s >= 84) p.battle_bits = 0x7F80;
    if (s >= 132 || p.guest_id == 5) p.guest_f = member();
    if (s >= 148) p.story_flag86 = static_cast<std::uint16_t>(pick(0, 1));
    if (pick(0, 1) == 1) {
        for (auto& counter : p.wear) counter = static_cast<std::uint16_t>(pick(0, 0xFFFF));
    }
    r.inventory.counts[933] = guest_rules ? 1 : r.inventory.counts[933];
    // Item 932 is 1 only for stages 8 to 14; every other stage gets 0.
    r.inventory.counts[932] = (s >= 8 && s <= 14) ? 1 : 0;

    // A room the stage may be saved in.
    std::vector<std::int32_t> rooms{1, 2, 3};
    // Adds every second room id from first to last once the stage reaches `from`. For example,
    // (18179, 18183, 6) adds 18179, 18181 and 18183.
    auto odd_rooms = [&](std::int32_t first, std::int32_t last, std::uint16_t from) {
        if (s < from) return;
        for (std::int32_t m = first; m <= last; m += 2) rooms.push_back(m);
    };
    if (s >= 6) rooms.insert(rooms.end(), {4, 17501, 17545, 17611, 17711, 17743, 17785, 17817, 17939, 17943});
    if (s >= 156) rooms.push_back(18041);
    // Rooms 18001 to 18023 are open only for stages 129 to 134.
    if (s < 135) odd_rooms(18001, 18023, 129);
    if (s >= 108) rooms.push_back(18649);
    odd_rooms(17981, 17999, 70);
    if (s >= 148) rooms.push_back(18195);
    odd_rooms(18179, 18183, 6);
    odd_rooms(18639, 18641, 6);
    if (s >= 6 && (p.story_flags & 1) != 0) rooms.push_back(18643);
    if (s >= 6 && (p.story_flags & 5) == 5) rooms.push_back(18645);
    odd_rooms(18025, 18039, 45);
    odd_rooms(18197, 18197, 31);
    odd_rooms(18199, 18257, 33);
    odd_rooms(18173, 18177, 23);
    odd_rooms(17953, 17979, 16);
    // The saved room is drawn uniformly from the rooms this stage and story state allow.
    r.map_id = rooms[pick(0, static_cast<std::uint32_t>(rooms.size() - 1))];
    return r;
}

}  // namespace test_support
