/*
 * Covers the checkpoint save format and its storage. It tests slot paths and disposable test
 * folders, save ids and location captions per map, the byte layout per version letter, migration
 * of older letters, refusal of cut or altered files, the validity rules shared by reader and
 * writer, random round trips, and file access. SaveFileWriter from the test kit lays out files on
 * its own, so checkpoint_bytes is compared against it, and the parser also gets files the writer
 * would refuse to make.
 */
#include "menus/save_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "support/byte_writer.hpp"
#include "support/expect_error.hpp"
#include "support/file_call_script.hpp"
#include "support/save_file_writer.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::raises;
using test_support::SaveFileWriter;

// Every refused layout or checksum must leave this message.
const std::string damaged = "Damaged or incompatible checkpoint.";

// A started game at stage 4 that keeps every rule.
ResumeRecord started_record() {
    // The base record changed just enough to be a started game: stage 4, a leader level, a living
    // leader and party mode 2. The rule table below breaks it one field at a time.
    ResumeRecord r = base_resume_record();
    r.has_leader_level = 1;
    r.leader_level = 2;
    r.progress.stage = 4;
    r.progress.leader_hp = 75;
    r.progress.party_mode = 2;
    return r;
}

Bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Flags first, then counts from offset 96: the inventory body handed to SaveFileWriter.
Bytes inventory_bytes(const InventoryBlock& inventory) {
    Bytes body(inventory.flags.size() + inventory.counts.size());
    std::copy(inventory.flags.begin(), inventory.flags.end(), body.begin());
    std::copy(inventory.counts.begin(), inventory.counts.end(), body.begin() + 96);
    return body;
}

std::optional<ResumeRecord> parse(const Bytes& file) {
    std::string message;
    return parse_checkpoint(file, message);
}

// Slot (0, 0) is the storage path itself, and other slots sit beside it as
// card{c+1}-file{f+1}.sav, so (1, 15) gives card2-file16.sav. Slot (1, 0) of this storage is not
// marked test, an empty storage path gives an empty slot path, and a card outside 0 to 1 or a file
// outside 0 to 15 throws.
TEST(SaveStorage, SlotPaths) {
    const SaveStorage storage(fs::path("/saves/checkpoint.sav"));
    EXPECT_EQ(slot_path(storage, 0, 0).path, "/saves/checkpoint.sav");
    EXPECT_EQ(slot_path(storage, 0, 1).path, "/saves/card1-file2.sav");
    EXPECT_EQ(slot_path(storage, 1, 15).path, "/saves/card2-file16.sav");
    EXPECT_FALSE(slot_path(storage, 1, 0).test);
    EXPECT_TRUE(slot_path(SaveStorage(fs::path{}), 1, 3).path.empty());
    for (auto slot : {std::pair{2, 0}, std::pair{0, 16}, std::pair{-1, 0}, std::pair{0, -1}}) {
        EXPECT_TRUE(raises<std::out_of_range>([&] { slot_path(storage, slot.first, slot.second); },
                                              "Memory card entry"));
    }
}

// SaveStorage(true) makes its own folder with the test prefix. Moving it clears test on the
// source, and the folder, slot files included, is gone once the owner is destroyed.
TEST(SaveStorage, TestStorageOwnsAFreshFolder) {
    fs::path folder;
    {
        SaveStorage storage(true);
        folder = storage.path.parent_path();
        EXPECT_EQ(storage.path.filename(), "checkpoint.sav");
        EXPECT_TRUE(folder.filename().string().starts_with("Ostrane-test-"));
        EXPECT_TRUE(fs::is_directory(folder));
        ASSERT_TRUE(write_checkpoint(slot_path(storage, 1, 15), base_resume_record()));
        ASSERT_TRUE(write_checkpoint(storage, base_resume_record()));
        const SaveStorage moved(std::move(storage));
        EXPECT_TRUE(moved.test);
        EXPECT_FALSE(storage.test);
    }
    EXPECT_FALSE(fs::exists(folder));
}

// Both storages get the same drawn number, so the second would name the first's folder; it throws
// instead, and the first keeps its folder.
TEST(SaveStorage, ExistingFolderIsNotShared) {
    const auto draw = [] { return 4242u; };
    SaveStorage first(true, draw);
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { SaveStorage second(true, draw); }, "Cannot isolate save test"));
    EXPECT_TRUE(fs::is_directory(first.path.parent_path()));
}

// The self-test runs on a test storage and leaves no checkpoint file behind.
TEST(StorageSelfTest, PassesOnATestStorage) {
    const SaveStorage storage(true);
    EXPECT_NO_THROW(storage_self_test(storage));
    EXPECT_FALSE(fs::exists(storage.path));
}

// A storage not made with true counts as a real slot, and the self-test throws logic_error on it.
TEST(StorageSelfTest, RefusesARealSlot) {
    test_support::TempDir dir;
    const SaveStorage storage(dir / "checkpoint.sav");
    EXPECT_TRUE(raises<std::logic_error>([&] { storage_self_test(storage); },
                                         "Storage tests require a disposable slot"));
}

// Each listed map has an id of "VFPC1-" plus four hex digits, with bytes 10 and 11 zero. Maps
// without an entry, including 0, negatives and 18042, have none.
TEST(SaveId, Codes) {
    struct Case {
        std::int32_t map;
        const char* digits;
    };
    const std::vector<Case> cases{{17501, "000A"}, {17545, "0020"}, {17611, "0041"}, {17711, "0073"},
                                  {17743, "0083"}, {17785, "0098"}, {17817, "00A8"}, {17939, "00E4"},
                                  {17943, "00E6"}, {1, "01CF"},     {2, "01D0"},     {3, "01D1"},
                                  {4, "0000"},     {18041, "0118"}, {17953, "00EC"}, {18639, "023F"},
                                  {18645, "0242"}, {18649, "0244"}, {18653, "0246"}};
    for (const Case& c : cases) {
        const auto id = save_id(c.map);
        ASSERT_TRUE(id.has_value()) << c.map;
        EXPECT_EQ(std::string(id->begin(), id->begin() + 10), std::string("VFPC1-") + c.digits) << c.map;
        EXPECT_EQ((*id)[10] | (*id)[11], 0) << c.map;
    }
    for (std::int32_t map : {0, 5, 7, 17845, -1, 18042}) EXPECT_FALSE(save_id(map).has_value()) << map;
}

// Known maps get an area name, some with a room number after the slash. Other maps fall back to
// "KHOROS 01 / " plus the map id, as 17845, 18041, 3 and 18002 show.
TEST(LocationCaption, EveryRow) {
    const std::vector<std::pair<std::int32_t, std::string>> cases{
        {17939, "MAEVIN"},
        {17943, "MAEVIN"},
        {17501, "TOWN"},
        {17845, "KHOROS 01 / 17845"},
        {18001, "CINDRAL RAVINE / 1"},
        {18023, "CINDRAL RAVINE / 12"},
        {18649, "DN24 / 2"},
        {17981, "MINING BASE / 1"},
        {18195, "FORT KESH / 3"},
        {18181, "DN10 / 2"},
        {18645, "KHOROS 02 / 4"},
        {18039, "PIRATE BASE / 8"},
        {18257, "DURNHELM / 31"},
        {18175, "FORT VESSIN / 2"},
        {17979, "QUELLSPIRE / 14"},
        {4, "WORLD MAP"},
        {18041, "KHOROS 01 / 18041"},
        {3, "KHOROS 01 / 3"},
        {18002, "KHOROS 01 / 18002"},
    };
    for (const auto& [map, caption] : cases) EXPECT_EQ(location_caption(map), caption) << map;
}

// The writer's letter and length follow the progress block, and its bytes are
// the file the test kit lays out from the format's description.
TEST(CheckpointBytes, LettersAndLengths) {
    struct Case {
        const char* what;
        ResumeRecord record;
        char letter;
        std::size_t size;
    };
    ResumeRecord with_camera = base_resume_record();
    with_camera.camera_follow = 1;
    ResumeRecord with_level = base_resume_record();
    with_level.has_leader_level = 1;
    with_level.leader_level = 8;
    ResumeRecord started_camera = started_record();
    started_camera.camera_follow = 1;
    ResumeRecord worn = started_record();
    worn.progress.wear[11] = 1;
    ResumeRecord worn_camera = worn;
    worn_camera.camera_follow = 1;
    // Fresh records give 1135 bytes, with '4', then '5' when the camera follows and '6' with a
    // leader level. A started game gives 1223 with 'Y' or 'Z', and any wear entry gives 1247 with
    // 'a' or 'b'; the extensions are 88 and 112 bytes past 1135.
    const std::vector<Case> cases{
        {"fresh", base_resume_record(), '4', 1135},     {"fresh, camera", with_camera, '5', 1135},
        {"fresh, level", with_level, '6', 1135},        {"started", started_record(), 'Y', 1223},
        {"started, camera", started_camera, 'Z', 1223}, {"worn", worn, 'a', 1247},
        {"worn, camera", worn_camera, 'b', 1247},
    };
    for (const Case& c : cases) {
        const auto bytes = checkpoint_bytes(c.record);
        ASSERT_TRUE(bytes.has_value()) << c.what;
        EXPECT_EQ(bytes->size(), c.size) << c.what;
        SaveFileWriter expected{.letter = c.letter,
                                .level = c.record.leader_level,
                                .name = c.record.name,
                                .extension = test_support::progress_extension(
                                    c.record, SaveFileWriter::extension_length(c.letter))};
        EXPECT_EQ(*bytes, expected.bytes()) << c.what;
        const auto back = parse(*bytes);
        ASSERT_TRUE(back.has_value()) << c.what;
        EXPECT_TRUE(resume_equal(*back, c.record)) << c.what;
    }
}

TEST(ParseCheckpoint, Migrations) {
    // Letter "1": 48 bytes, the camera of a fresh walker.
    const auto oldest = parse(SaveFileWriter{.letter = '1', .floats = {7, 8, 9, 1, 2, 0, 0}}.bytes());
    ASSERT_TRUE(oldest.has_value());
    // A letter-1 file has no camera fields, so pitch and distance come back as -0.34 and 25.5. The
    // floats 7, 8, 9, 1, 2 fill x, y, z, camera yaw and heading.
    EXPECT_EQ(oldest->camera_pitch, -0.34f);
    EXPECT_EQ(oldest->camera_distance, 25.5f);
    EXPECT_EQ(oldest->x, 7);
    EXPECT_EQ(oldest->heading, 2);
    EXPECT_EQ(oldest->map_id, 3);
    EXPECT_TRUE(progress_equal(oldest->progress, ProgressBlock{}));
    EXPECT_EQ(oldest->inventory, InventoryBlock{});

    // Letter "C": money from the u16 at 6 moved to 36; the level out of byte 11.
    ResumeRecord record = started_record();
    record.progress.legacy_money = 500;
    // 22 bytes is letter C's extension length, the same value CorruptFiles uses.
    Bytes extension = test_support::progress_extension(record, 22);
    const auto old_money = parse(SaveFileWriter{.letter = 'C', .level = 5, .extension = extension}.bytes());
    ASSERT_TRUE(old_money.has_value());
    // The 500 written at the old place comes back as money, with legacy_money cleared.
    EXPECT_EQ(old_money->progress.money, 500);
    EXPECT_EQ(old_money->progress.legacy_money, 0);
    EXPECT_EQ(old_money->has_leader_level, 1);
    EXPECT_EQ(old_money->leader_level, 5);
    EXPECT_EQ(old_money->camera_follow, 0);

    // "3" sets the map-camera flag and carries no body.
    const auto camera = parse(SaveFileWriter{.letter = '3'}.bytes());
    ASSERT_TRUE(camera.has_value());
    EXPECT_EQ(camera->camera_follow, 1);
    EXPECT_EQ(camera->has_leader_level, 0);

    // A twelve-byte name has no terminator and comes back whole.
    const auto named = parse(SaveFileWriter{.name = "Twelve Chars"}.bytes());
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->name, "Twelve Chars");
}

// Every way a file of each layout can be cut or changed is refused.
TEST(ParseCheckpoint, CorruptFiles) {
    const std::vector<SaveFileWriter> layouts{
        SaveFileWriter{.letter = '1'},
        SaveFileWriter{.letter = '3'},
        SaveFileWriter{.letter = '4'},
        SaveFileWriter{.letter = '7', .level = 2},
        SaveFileWriter{
            .letter = 'C', .level = 2, .extension = test_support::progress_extension(started_record(), 22)},
        SaveFileWriter{
            .letter = 'Y', .level = 2, .extension = test_support::progress_extension(started_record(), 88)},
        SaveFileWriter{
            .letter = 'b', .level = 2, .extension = test_support::progress_extension(started_record(), 112)},
    };
    // For each layout, every shorter prefix, one extra byte, each single flipped bit and a
    // checksum off by one must all be refused.
    for (const SaveFileWriter& layout : layouts) {
        SCOPED_TRACE(layout.letter);
        const Bytes good = layout.bytes();
        ASSERT_TRUE(parse(good).has_value());
        for (std::size_t size = 0; size < good.size(); ++size) {
            EXPECT_FALSE(parse(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size))))
                << size;
        }
        Bytes longer = good;
        longer.push_back(0);
        EXPECT_FALSE(parse(longer));  // even with a right checksum
        for (std::size_t at = 0; at < good.size(); ++at) {
            Bytes changed = good;
            changed[at] ^= 0x01;
            std::string message;
            // A one-bit change anywhere, header or checksum included, must give the damaged
            // message.
            EXPECT_FALSE(parse_checkpoint(changed, message)) << at;
            EXPECT_EQ(message, damaged);
        }
        // The checksum is a little-endian u32 at byte 44 in letter-1 files and 52 in the others.
        // Rebuilding with sum + 1 gives a file whose only fault is its checksum.
        const std::size_t sum_at = layout.letter == '1' ? 44 : 52;
        const std::uint32_t sum =
            static_cast<std::uint32_t>(good[sum_at] | good[sum_at + 1] << 8 | good[sum_at + 2] << 16) |
            static_cast<std::uint32_t>(good[sum_at + 3]) << 24;
        SaveFileWriter off_by_one = layout;
        off_by_one.checksum = sum + 1;
        EXPECT_FALSE(parse(off_by_one.bytes()));
    }
    // These letters lie next to the accepted ones: '0', '8' and '9' beside the digits used, '@'
    // and '[' just outside A to Z, and 'c' past 'b', plus the bytes 0 and 0xFF.
    for (char letter : {'9', 'c', '\0', '\xFF', '0', '8', '@', '['}) {
        EXPECT_FALSE(parse(SaveFileWriter{.letter = letter}.bytes())) << int(letter);
    }
    EXPECT_FALSE(parse(SaveFileWriter{.code = 0x0119}.bytes()));             // no room has this id
    EXPECT_FALSE(parse(SaveFileWriter{.letter = '4', .level = 1}.bytes()));  // no level in "4"
}

// One record per rule, written with a good checksum: the reader refuses it
// and the writer never makes it.
TEST(ValidSaveState, EachRuleRefuses) {
    struct Case {
        const char* what;
        void (*change)(ResumeRecord&);
    };
    // The number in each name groups related rules. Several cases change a single field, so each
    // one alone is enough to fail.
    const std::vector<Case> cases{
        {"1 formation",
         [](ResumeRecord& r) {
             r.progress.stage = 118;
             r.progress.stage24_points = 31;
             r.progress.guest_a = r.progress.guest_b = r.progress.guest_c = r.progress.guest_d =
                 r.progress.guest_e = {1, 0, 1};
             r.progress.battle_bits = 0x7F80;
             r.progress.story_flag70 = 1;
             r.inventory.counts[933] = 1;
         }},
        {"2 word 70", [](ResumeRecord& r) { r.progress.story_flag70 = 1; }},
        {"3 word 86", [](ResumeRecord& r) { r.progress.story_flag86 = 1; }},
        {"4 guest 4 early", [](ResumeRecord& r) { r.progress.guest_id = 4; }},
        {"5 reserve 4 early",
         [](ResumeRecord& r) {
             r.progress.guest_f = {1, 0, 1};
         }},
        {"6 siege early", [](ResumeRecord& r) { r.progress.battle_bits = 0x4000; }},
        {"7 reserve 2 early",
         [](ResumeRecord& r) {
             r.progress.guest_d = {1, 0, 1};
         }},
        {"8 reserve 1 early",
         [](ResumeRecord& r) {
             r.progress.guest_c = {1, 0, 1};
         }},
        {"9 word 60", [](ResumeRecord& r) { r.progress.story_var54 = 1; }},
        {"10 progress bits", [](ResumeRecord& r) { r.progress.story_flags = 1; }},
        {"11 word 44", [](ResumeRecord& r) { r.progress.story_var39 = 1; }},
        {"11 word 40", [](ResumeRecord& r) { r.progress.story_var38 = 1; }},
        {"12 money", [](ResumeRecord& r) { r.progress.money = 1'000'000; }},
        {"12 money as u32", [](ResumeRecord& r) { r.progress.money = INT32_MIN; }},
        {"13 fourth member early",
         [](ResumeRecord& r) {
             r.progress.guest_b = {1, 0, 1};
         }},
        {"14 stage-24 bits", [](ResumeRecord& r) { r.progress.stage24_points = 1; }},
        {"15 stage", [](ResumeRecord& r) { r.progress.stage = 5; }},
        {"15 party mode", [](ResumeRecord& r) { r.progress.party_mode = 1; }},
        {"15 nobody alive", [](ResumeRecord& r) { r.progress.leader_hp = 0; }},
        {"16 item 932", [](ResumeRecord& r) { r.inventory.counts[932] = 1; }},
        {"17 member level", [](ResumeRecord& r) { r.progress.member2.level = 9; }},
        {"18 carrier", [](ResumeRecord& r) { r.progress.carrier_478 = 1; }},
        {"19 leader level", [](ResumeRecord& r) { r.leader_level = 9; }},
        {"19 count", [](ResumeRecord& r) { r.inventory.counts[17] = 100; }},
        {"20 pitch", [](ResumeRecord& r) { r.camera_pitch = std::nanf(""); }},
        {"20 distance", [](ResumeRecord& r) { r.camera_distance = 44.01f; }},
        {"21 world map early", [](ResumeRecord& r) { r.map_id = 4; }},
        {"21 inn town early", [](ResumeRecord& r) { r.map_id = 17501; }},
        {"22 spaces", [](ResumeRecord& r) { r.name = "   "; }},
        {"22 control byte", [](ResumeRecord& r) { r.name = "a\tb"; }},
        {"23 position", [](ResumeRecord& r) { r.z = 1'000'001.0f; }},
    };
    // The unbroken record must pass first, or every refusal below would prove nothing.
    ASSERT_TRUE(valid_save_state(started_record(), false, false, false));
    for (const Case& c : cases) {
        ResumeRecord r = started_record();
        c.change(r);
        EXPECT_FALSE(valid_save_state(r, false, false, false)) << c.what;
        EXPECT_FALSE(checkpoint_bytes(r).has_value()) << c.what;
        // Picks the room code to match the changed map_id: 0x000A and 0x0000 match the save-id
        // digits listed above for 17501 and 4.
        const auto code = static_cast<std::uint16_t>(r.map_id == 4       ? 0x0000
                                                     : r.map_id == 17501 ? 0x000A
                                                                         : 0x01D1);
        // Letter 'a' with a 112-byte extension carries every field the rules read, so the parser
        // sees the broken value under a valid checksum.
        const Bytes file = SaveFileWriter{.letter = 'a',
                                          .code = code,
                                          .level = r.leader_level,
                                          .name = r.name,
                                          .floats = {r.x, r.y, r.z, r.camera_yaw, r.heading, r.camera_pitch,
                                                     r.camera_distance},
                                          .body = inventory_bytes(r.inventory),
                                          .extension = test_support::progress_extension(r, 112)}
                               .bytes();
        EXPECT_FALSE(parse(file).has_value()) << c.what;
    }
}

// Values at the edge pass: money 999,999 against the refused 1,000,000, distance 44.0 against
// 44.01, and a name that starts with a space but holds a letter.
TEST(ValidSaveState, LimitsThatPass) {
    ResumeRecord r = started_record();
    r.progress.money = 999'999;
    r.camera_pitch = -1.15f;
    r.camera_distance = 44.0f;
    r.name = " a";
    EXPECT_TRUE(valid_save_state(r, false, false, false));
    const auto back = parse(*checkpoint_bytes(r));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->progress.money, 999'999);
}

// Fixed seed 7: 500 random valid records must encode and decode back to equal records.
TEST(CheckpointBytes, RandomRecordsRoundTrip) {
    std::mt19937 random(7);
    for (int i = 0; i < 500; ++i) {
        const ResumeRecord r = test_support::random_valid_record(random);
        ASSERT_TRUE(valid_save_state(r, false, false, false)) << i;
        const auto bytes = checkpoint_bytes(r);
        ASSERT_TRUE(bytes.has_value()) << i;
        const auto back = parse(*bytes);
        ASSERT_TRUE(back.has_value()) << i;
        EXPECT_TRUE(resume_equal(*back, r)) << i;
    }
}

// A missing file and an empty path give different messages, and writing to an empty path fails.
TEST(Checkpoint, FileAccess) {
    test_support::TempDir dir;
    const SaveStorage slot(dir / "checkpoint.sav");
    std::string message;
    EXPECT_FALSE(read_checkpoint(slot, message));
    EXPECT_EQ(message, "No checkpoint yet. Press F5 in Khoros 01 to save.");
    EXPECT_FALSE(read_checkpoint(SaveStorage(fs::path{}), message));
    EXPECT_EQ(message, "Cannot access checkpoint.");
    EXPECT_FALSE(write_checkpoint(SaveStorage(fs::path{}), base_resume_record()));

    ResumeRecord town = started_record();
    town.progress.stage = 6;
    town.map_id = 17939;
    ASSERT_TRUE(write_checkpoint(slot, town));
    const auto back = read_checkpoint(slot, message);
    ASSERT_TRUE(back.has_value());
    // A successful read reports the map's location caption as its message.
    EXPECT_EQ(message, "MAEVIN");
    EXPECT_TRUE(resume_equal(*back, town));

    // A damaged file stays as it is.
    Bytes file = read_all(slot.path);
    // Flipping byte 100 breaks the checksum; the read fails with the damaged message and leaves
    // the file as it was.
    file[100] ^= 0xFF;
    test_support::write_file(slot.path, file);
    EXPECT_FALSE(read_checkpoint(slot, message));
    EXPECT_EQ(message, damaged);
    EXPECT_EQ(read_all(slot.path), file);

    // An invalid record leaves the old file.
    ResumeRecord nameless = town;
    nameless.name.clear();
    ASSERT_TRUE(write_checkpoint(slot, town));
    EXPECT_FALSE(write_checkpoint(slot, nameless));
    EXPECT_TRUE(resume_equal(*read_checkpoint(slot, message), town));
    // The folder holds only the slot file, so the refused write left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

// Something at a slot that is not a file, such as a named pipe nobody
// writes to, is not opened: opening and reading it would wait for ever, and
// the memory-card screen reads every used slot.
TEST(Checkpoint, WhatIsNotAFileIsNotOpened) {
    test_support::TempDir dir;
    const SaveStorage pipe(dir / "checkpoint.sav");
    ASSERT_EQ(::mkfifo(pipe.path.c_str(), 0600), 0);
    const SaveStorage folder(dir / "card1-file2.sav");
    fs::create_directory(folder.path);
    // The reads run inside holds_in_child, which passes only if the lambda returns true there:
    // both reads refused with the access message.
    EXPECT_TRUE(test_support::holds_in_child([&] {
        std::string pipe_message, folder_message;
        return !read_checkpoint(pipe, pipe_message) && !read_checkpoint(folder, folder_message) &&
               pipe_message == "Cannot access checkpoint." && folder_message == "Cannot access checkpoint.";
    }));
}

}  // namespace
