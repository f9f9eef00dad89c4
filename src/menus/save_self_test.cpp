/*
 * Tests checkpoint writing and reading against a disposable slot, throwing runtime_error named
 * after the first case that fails. storage_self_test covers a plain round trip and refuses a NaN
 * position without replacing the stored file. It damages stored bytes by truncation, a wrong hash
 * and an unknown version letter, and expects each to be refused. It migrates bare headers lettered
 * '2' and '3', then hands off to check_extension_letters. That function walks letters A to X and
 * runs the reserve-slot table for the letters each entry names. The slot file is removed only when
 * every check passes.
 */
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <vector>

#include "menus/save_files.hpp"
#include "platform/bytes.hpp"
#include "platform/replace_file.hpp"

namespace {

// Aborts the whole test at the first failing case and carries that case's text.
void check(bool ok, const char* text) {
    if (!ok) throw std::runtime_error(text);
}

// A started game at `stage` that keeps every rule: every member who has
// joined by then filled, the siege words its stage needs.
ResumeRecord started_record(std::uint16_t stage) {
    ResumeRecord r = base_resume_record();
    r.has_leader_level = 1;
    r.leader_level = 3;
    ProgressBlock& p = r.progress;
    p.stage = stage;
    p.leader_hp = 100;
    p.party_mode = 2;
    const MemberTriple member{100, 0, 1};
    // Each member joins once the stage reaches its threshold; stage 73, for example, fills guest_a
    // through guest_d.
    if (stage >= 25) {
        p.stage24_points = 31;
        p.guest_a = member;
    }
    if (stage >= 30) p.guest_b = member;
    if (stage >= 60) p.guest_c = member;
    if (stage >= 71) p.guest_d = member;
    if (stage >= 81) p.guest_e = member;
    // Stage 83 gets 0x4000 and stage 84 or later gets 0x7F80.
    if (stage >= 83) p.battle_bits = stage >= 84 ? 0x7F80 : 0x4000;
    if (stage >= 110) p.story_flag70 = 1;
    if (stage >= 132) p.guest_f = member;
    if (in_guest_stage_set(p)) {
        p.formation = 1;
        r.inventory.counts[933] = 1;
    }
    // Stages 8 to 14 also carry one of item 932.
    if (stage >= 8 && stage <= 14) r.inventory.counts[932] = 1;
    return r;
}

bool reads_back(const SaveStorage& slot, const ResumeRecord& expected) {
    std::string message;
    return !resume_differs(read_checkpoint(slot, message), expected);
}

bool refused(const SaveStorage& slot) {
    std::string message;
    return !read_checkpoint(slot, message);
}

bool round_trip(const SaveStorage& slot, const ResumeRecord& record) {
    // Reading back happens only after a successful write.
    return write_checkpoint(slot, record) && reads_back(slot, record);
}

// Writes raw bytes without checkpoint_bytes, so files the writer would never produce, damaged ones
// included, land in the slot.
bool put_file(const SaveStorage& slot, std::span<const std::uint8_t> bytes) {
    return platform::replace_file(slot.path, bytes);
}

std::vector<std::uint8_t> stored_file(const SaveStorage& slot) {
    std::ifstream in(slot.path, std::ios::binary);
    // Reads the whole file; a missing file yields an empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The reserve-slot rules of the letters whose extension ends before a
// reserve slot: files only those versions wrote, and records the reader or
// the writer must accept or refuse.
enum class Through { letter_file, writer };

// A case is started_record(stage) altered by change, expected to be accepted or refused along the
// path in through.
struct ReserveCheck {
    const char* text;
    const char* letters;  // the pair of letters whose files it checks
    std::uint16_t stage;
    Through through;
    bool accepted;
    void (*change)(ResumeRecord&);
};

const std::vector<ReserveCheck>& reserve_checks() {
    // Built once on first use.
    static const std::vector<ReserveCheck> checks{
        // Reserve slot 4 (W and X end before it).
        {"Legacy Ravine save", "WX", 132, Through::letter_file, true,
         [](ResumeRecord& r) { r.progress.guest_f = {}; }},
        {"Bastiol save", "WX", 132, Through::writer, true, [](ResumeRecord& r) { r.progress.guest_id = 4; }},
        {"Premature Suvei", "WX", 131, Through::writer, false,
         [](ResumeRecord& r) { r.progress.guest_id = 4; }},
        {"Mid-battle Onkara save", "WX", 132, Through::letter_file, false,
         [](ResumeRecord& r) {
             r.progress.guest_f = {};
             r.progress.guest_id = 4;
         }},
        {"Departed Suvei in active slot", "WX", 135, Through::writer, false,
         [](ResumeRecord& r) { r.progress.guest_id = 4; }},
        {"Post-battle Ravine checkpoint", "WX", 133, Through::writer, true,
         [](ResumeRecord& r) {
             r.progress.guest_id = 4;
             r.map_id = 18001;
         }},
        {"Post-battle world save", "WX", 133, Through::writer, true, [](ResumeRecord& r) { r.map_id = 4; }},
        {"Invalid Bastiol upgrade", "WX", 132, Through::writer, false,
         [](ResumeRecord& r) { r.progress.guest_f = {}; }},
        {"Invalid Ravine party", "WX", 132, Through::letter_file, false,
         [](ResumeRecord& r) {
             r.progress.guest_f = {};
             r.progress.guest_id = 5;
         }},
        // Reserve slot 3 and the siege (U and V end before them).
        {"Legacy siege save", "UV", 80, Through::letter_file, true, [](ResumeRecord&) {}},
        {"Fennic save", "UV", 81, Through::writer, true, [](ResumeRecord& r) { r.progress.guest_id = 3; }},
        {"Premature Malvek", "UV", 80, Through::writer, false,
         [](ResumeRecord& r) { r.progress.guest_id = 3; }},
        {"Early siege wave", "UV", 82, Through::writer, false,
         [](ResumeRecord& r) { r.progress.battle_bits = 0x4000; }},
        {"Untriggered siege wins", "UV", 83, Through::writer, false,
         [](ResumeRecord& r) { r.progress.battle_bits = 0x0080; }},
        {"Incomplete siege clear", "UV", 84, Through::writer, false,
         [](ResumeRecord& r) { r.progress.battle_bits = 0x5F80; }},
        {"Invalid Fennic upgrade", "UV", 81, Through::letter_file, false, [](ResumeRecord&) {}},
        {"Invalid Fennic party", "UV", 80, Through::letter_file, false,
         [](ResumeRecord& r) { r.progress.guest_id = 3; }},
        // Reserve slot 2 (S and T end before it).
        {"Legacy Mining Base save", "ST", 73, Through::letter_file, true,
         [](ResumeRecord& r) {
             r.progress.guest_d = {};
             r.map_id = 17981;
         }},
        {"Trog save", "ST", 73, Through::writer, true, [](ResumeRecord& r) { r.progress.guest_id = 2; }},
        {"Unknown reserve", "ST", 73, Through::writer, false,
         [](ResumeRecord& r) { r.progress.guest_id = 6; }},
        {"Premature Harrowick", "ST", 70, Through::writer, false,
         [](ResumeRecord& r) { r.progress.guest_id = 2; }},
        {"Invalid Trog upgrade", "ST", 73, Through::writer, false,
         [](ResumeRecord& r) { r.progress.guest_d = {}; }},
        {"Inactive reserves counted as surviving", "ST", 73, Through::writer, false,
         [](ResumeRecord& r) {
             r.progress.leader_hp = 0;
             r.progress.guest_b.hp = 0;
         }},
        // Reserve slot 1 (O and P end before it).
        {"Legacy stage 60 save", "OP", 60, Through::letter_file, true,
         [](ResumeRecord& r) { r.progress.guest_c = {}; }},
        {"Fourth pilot save", "OP", 60, Through::writer, true,
         [](ResumeRecord& r) { r.progress.guest_id = 1; }},
        {"Invalid party selection", "OP", 60, Through::writer, false,
         [](ResumeRecord& r) {
             r.progress.guest_c = {};
             r.progress.guest_id = 1;
         }},
        {"Premature recruit", "OP", 57, Through::writer, false,
         [](ResumeRecord& r) {
             r.progress.guest_c = {100, 0, 1};
         }},
        {"Inactive pilot counted as surviving", "OP", 60, Through::writer, false,
         [](ResumeRecord& r) {
             r.progress.leader_hp = 0;
             r.progress.guest_b.hp = 0;
         }},
    };
    return checks;
}

bool sets_camera(char letter) {
    // Odd offsets from 'A' set the camera: 'B' gives 1 and so true, 'C' gives 2 and so false.
    return (letter - 'A') % 2 == 1;
}

void check_reserve_rules(const SaveStorage& slot, char letter) {
    for (const ReserveCheck& c : reserve_checks()) {
        // Each entry runs once for each of its two letters.
        if (c.letters[0] != letter && c.letters[1] != letter) continue;
        ResumeRecord record = started_record(c.stage);
        c.change(record);
        if (c.through == Through::writer) {
            // An accepted case must write and read back equal; a refused case must fail to write.
            check(c.accepted ? round_trip(slot, record) : !write_checkpoint(slot, record), c.text);
            continue;
        }
        // Set from the letter before the file is built, as in the companion check.
        record.camera_follow = sets_camera(letter) ? 1 : 0;
        const auto file = checkpoint_file(record, letter);
        // The file must be built and stored, and then either read back equal or be refused, as the
        // case expects.
        check(file && put_file(slot, *file) && (c.accepted ? reads_back(slot, record) : refused(slot)),
              c.text);
    }
}

// A file of each extension letter from "A" to "X" reads back, its money
// moved to 36 where the letter kept it at 6.
void check_extension_letters(const SaveStorage& slot) {
    // All 24 letters run, each reusing the same slot, which every step overwrites.
    for (char letter = 'A'; letter <= 'X'; ++letter) {
        ResumeRecord companion = base_resume_record();
        companion.has_leader_level = 1;
        companion.leader_level = 1;
        companion.camera_follow = sets_camera(letter) ? 1 : 0;
        companion.progress.stage = 4;
        companion.progress.leader_hp = 75;
        companion.progress.party_mode = 2;
        companion.progress.money = 218;
        const auto file = checkpoint_file(companion, letter);
        check(file && put_file(slot, *file) && reads_back(slot, companion), "Companion save migration");

        // Runs between the companion check and the money checks, so a reserve-rule failure stops
        // this letter's remaining checks.
        check_reserve_rules(slot, letter);

        ResumeRecord rich = companion;
        // 999,999 must round trip, and one more must be refused at write time.
        rich.progress.money = 999'999;
        check(round_trip(slot, rich), "Credit ceiling persistence");
        rich.progress.money = 1'000'000;
        check(!write_checkpoint(slot, rich), "Accepted invalid balance");
        ResumeRecord armed = companion;
        // A carrier_478 of 2 on the companion record must be refused by the writer.
        armed.progress.carrier_478 = 2;
        check(!write_checkpoint(slot, armed), "Accepted missing equipment");
    }
}

}  // namespace

ResumeRecord base_resume_record() {
    ResumeRecord r;
    // Twelve characters long.
    r.name = "Twelve Chars";
    r.x = 1;
    r.y = 2;
    r.z = 3;
    r.camera_yaw = 4;
    r.heading = 5;
    r.map_id = 3;
    r.camera_pitch = -0.34f;
    r.camera_distance = 25.5f;
    return r;
}

void storage_self_test(const SaveStorage& storage) {
    // Only a test storage may be used, because the test ends by deleting the slot file.
    if (!storage.test) throw std::logic_error("Storage tests require a disposable slot");
    const ResumeRecord r = base_resume_record();

    // The slot must start empty, which read_checkpoint refuses, before the first round trip.
    check(refused(storage) && round_trip(storage, r), "Checkpoint round trip failed");

    ResumeRecord camera = r;
    camera.camera_follow = 1;
    camera.inventory.flags[3] |= 0x10;
    camera.inventory.counts[852] = static_cast<std::uint8_t>(camera.inventory.counts[852] + 3);
    // Writing r afterwards leaves the base record in the slot for the NaN check.
    check(round_trip(storage, camera) && write_checkpoint(storage, r), "Map camera save failed");

    ResumeRecord lost = r;
    lost.x = std::numeric_limits<float>::quiet_NaN();
    // The refused write must leave the earlier file readable as r.
    check(!write_checkpoint(storage, lost) && reads_back(storage, r),
          "Bad position replaced a valid checkpoint");

    const std::vector<std::uint8_t> stored = stored_file(storage);
    // Files here have a 56-byte header holding a version letter at byte 4 and a little-endian hash
    // at bytes 52–55; the damaged copies below need bytes past it.
    check(stored.size() > 56, "Accepted invalid checkpoint");
    // Three damaged copies: the first 8 bytes only, the stored hash plus one, and version letter
    // '9' under a recomputed hash so that only the letter is wrong.
    std::vector<std::uint8_t> cut(stored.begin(), stored.begin() + 8);
    std::vector<std::uint8_t> wrong_sum = stored;
    platform::store_u32le(&wrong_sum[52], platform::load_u32le(&stored[52]) + 1);
    std::vector<std::uint8_t> unknown = stored;
    unknown[4] = '9';
    const std::span<const std::uint8_t> all(unknown);
    // The hash covers the whole file, the 1079 bytes from offset 56, and everything after them.
    platform::store_u32le(&unknown[52], checkpoint_hash(all, all.subspan(56, 1079), all.subspan(56 + 1079)));
    for (const auto& bad : {cut, wrong_sum, unknown}) {
        check(put_file(storage, bad) && refused(storage), "Accepted invalid checkpoint");
    }

    for (char letter : {'2', '3'}) {
        // A header with no body, lettered '2' or '3' and hashed with empty parts, must read as r
        // with camera_follow set only for '3'.
        std::vector<std::uint8_t> header(stored.begin(), stored.begin() + 56);
        header[4] = static_cast<std::uint8_t>(letter);
        platform::store_u32le(&header[52], checkpoint_hash(header, {}, {}));
        ResumeRecord expected = r;
        expected.camera_follow = letter == '3' ? 1 : 0;
        check(put_file(storage, header) && reads_back(storage, expected),
              "Camera checkpoint migration failed");
    }

    check_extension_letters(storage);

    const auto oldest = checkpoint_file(r, '1');
    check(oldest && put_file(storage, *oldest) && reads_back(storage, r), "Legacy checkpoint failed");
    ResumeRecord worn = started_record(4);
    // A nonzero wear counter must make the writer choose the full-size file with letter 'a'.
    worn.progress.wear[2] = 2;  // the counter at byte 92
    check(round_trip(storage, worn) && stored_file(storage).size() == max_checkpoint_size &&
              stored_file(storage)[4] == 'a',
          "Saved TP expenditure");

    std::error_code ec;
    std::filesystem::remove(storage.path, ec);
    // The slot is removed only on success; on failure it is left in place.
    if (ec) throw std::filesystem::filesystem_error("remove", storage.path, ec);
}
