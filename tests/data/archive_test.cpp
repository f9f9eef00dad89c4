#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "data/archive.hpp"
#include "settings/launcher_settings.hpp"
#include "support/afs_writer.hpp"
#include "support/byte_writer.hpp"
#include "support/disc_writer.hpp"
#include "support/expect_error.hpp"
#include "support/file_call_script.hpp"
#include "support/sd0_writer.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test_support::AfsWriter;
using test_support::raises;
using test_support::text_bytes;
using test_support::write_mod_entry;

class Archive : public ::testing::Test {
  protected:
    void SetUp() override {
        g_launcher_settings = default_launcher_settings();
        AfsWriter afs;
        afs.sd0_entry(0, text_bytes("entry zero"))
            .entry(1, text_bytes("not SD0 data"))
            .sd0_entry(12, text_bytes("archive twelve"));
        afs.write(archive);
    }
    void TearDown() override { g_launcher_settings = default_launcher_settings(); }

    test_support::TempDir dir;
    fs::path archive = dir / "AFSLIST0.AFS";
    fs::path mods = dir / "mods";
};

TEST_F(Archive, ReadsAndDecodesEntries) {
    Asset a = read_asset(archive, mods, 12);
    EXPECT_EQ(a.bytes, text_bytes("archive twelve"));
    EXPECT_FALSE(a.from_mod);
    EXPECT_EQ(read_asset(archive, {}, 0).bytes, text_bytes("entry zero"));
    // Entries never written are empty records, which are not SD0 data.
    EXPECT_TRUE(raises<std::runtime_error>([&] { read_asset(archive, mods, 5); }, "Expected an SD0 asset"));
}

TEST_F(Archive, OverridesFollowPackOrderThenLooseFiles) {
    g_launcher_settings.enabled_packs = {"A", "B"};
    write_mod_entry(mods, "B", 12, text_bytes("pack B"));
    write_mod_entry(mods, "", 12, text_bytes("loose"));
    EXPECT_EQ(read_asset(archive, mods, 12).bytes, text_bytes("pack B"));

    fs::path a_file = write_mod_entry(mods, "A", 12, text_bytes("pack A"));
    Asset a = read_asset(archive, mods, 12);
    EXPECT_EQ(a.bytes, text_bytes("pack A"));
    EXPECT_TRUE(a.from_mod);
    EXPECT_EQ(mod_override_path(mods, 12), a_file);

    // A folder in a pack where the file would be is passed over.
    fs::remove(a_file);
    fs::create_directories(a_file);
    EXPECT_EQ(read_asset(archive, mods, 12).bytes, text_bytes("pack B"));
}

TEST_F(Archive, LooseFilesOnlyWhenEnabled) {
    write_mod_entry(mods, "", 12, text_bytes("loose"));
    EXPECT_EQ(read_asset(archive, mods, 12).bytes, text_bytes("loose"));
    EXPECT_EQ(read_asset(archive, mods, 0).bytes, text_bytes("entry zero"));  // no loose file for 0

    g_launcher_settings.loose_files_enabled = false;
    EXPECT_EQ(read_asset(archive, mods, 12).bytes, text_bytes("archive twelve"));
    EXPECT_TRUE(mod_override_path(mods, 12).empty());
}

// A lookup that finds nothing on the way (a pack that is a plain file) is an
// absent override; any other fault of the lookup (here a link to itself) is
// raised as the file-system error of the step that met it.
TEST_F(Archive, OverrideLookupFaults) {
    g_launcher_settings.enabled_packs = {"plain", "B"};
    test_support::write_file(mods / "plain", text_bytes("not a folder"));
    write_mod_entry(mods, "B", 12, text_bytes("pack B"));
    EXPECT_EQ(read_asset(archive, mods, 12).bytes, text_bytes("pack B"));

    auto raises_fs_error = [](auto&& action, std::string_view operation, const fs::path& path) {
        try {
            action();
        } catch (const fs::filesystem_error& e) {
            EXPECT_EQ(e.code(), std::make_error_code(std::errc::too_many_symbolic_link_levels)) << operation;
            EXPECT_EQ(e.path1(), path) << operation;
            EXPECT_NE(std::string_view(e.what()).find(std::string(operation) + ":"), std::string_view::npos)
                << e.what();
            return;
        }
        ADD_FAILURE() << "no file-system error from " << operation;
    };

    const fs::path looped = mods / "L" / "afs" / "00012.bin";
    fs::create_directories(looped.parent_path());
    fs::create_symlink(looped.filename(), looped);
    g_launcher_settings.enabled_packs = {"L", "B"};
    raises_fs_error([&] { mod_override_path(mods, 12); }, "status", looped);
    raises_fs_error([&] { read_asset(archive, mods, 12); }, "status", looped);

    // The loose file is not looked at until it is read.
    const fs::path loose = mods / "afs" / "00012.bin";
    fs::create_directories(loose.parent_path());
    fs::create_symlink(loose.filename(), loose);
    g_launcher_settings.enabled_packs = {};
    EXPECT_EQ(mod_override_path(mods, 12), loose);
    raises_fs_error([&] { read_asset(archive, mods, 12); }, "exists", loose);
    raises_fs_error([&] { read_raw_asset(archive, mods, 12, 16); }, "exists", loose);
}

// A loose override is found without a look at its kind. A named pipe there is
// not opened, which would wait for ever for a writer: like a folder, it has no
// size to read, and both reads say so.
TEST_F(Archive, LooseOverrideThatIsNotAFile) {
    const fs::path pipe = mods / "afs" / "00012.bin";
    const fs::path folder = mods / "afs" / "00000.bin";
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto fails_on_size = [](auto&& action, const fs::path& path) {
        try {
            action();
        } catch (const fs::filesystem_error& e) {
            return e.path1() == path &&
                   std::string_view(e.what()).find("file_size:") != std::string_view::npos;
        }
        return false;
    };
    EXPECT_TRUE(test_support::holds_in_child([&] {
        bool all = true;
        for (const auto& place : {std::pair{pipe, 12}, std::pair{folder, 0}}) {
            const std::int32_t entry = place.second;
            all = all && fails_on_size([&] { read_asset(archive, mods, entry); }, place.first) &&
                  fails_on_size([&] { read_raw_asset(archive, mods, entry, 16); }, place.first);
        }
        return all;
    }));
}

TEST_F(Archive, EmptyModsFolderMeansNoOverrides) {
    g_launcher_settings.enabled_packs = {"A"};
    EXPECT_TRUE(mod_override_path({}, 12).empty());
}

TEST_F(Archive, FolderNamesIgnoreCase) {
    g_launcher_settings.enabled_packs = {"Pack"};
    test_support::write_file(mods / "Pack" / "AFS" / "00012.bin", text_bytes("upper"));
    EXPECT_EQ(read_asset(archive, mods, 12).bytes, text_bytes("upper"));
}

TEST_F(Archive, OverrideFilesAreRawUpToTheLimit) {
    write_mod_entry(mods, "", 1, text_bytes("not SD0 data"));
    EXPECT_EQ(read_asset(archive, mods, 1).bytes, text_bytes("not SD0 data"));
    EXPECT_TRUE(raises<std::runtime_error>([&] { read_asset(archive, {}, 1); }, "Expected an SD0 asset"));

    fs::path big = write_mod_entry(mods, "", 2, {});
    fs::resize_file(big, 64ull * 1024 * 1024);
    EXPECT_EQ(read_asset(archive, mods, 2).bytes.size(), 64ull * 1024 * 1024);
    fs::resize_file(big, 64ull * 1024 * 1024 + 1);
    EXPECT_TRUE(raises<std::runtime_error>([&] { read_asset(archive, mods, 2); },
                                           "Asset exceeds native reader limit"));
}

TEST_F(Archive, DirectoryFaults) {
    AfsWriter afs;
    afs.sd0_entry(0, text_bytes("x")).sd0_entry(1, text_bytes("y"));
    Bytes bad_magic = afs.bytes();
    bad_magic[3] = ' ';
    struct Case {
        const char* name;
        Bytes archive;
        std::int32_t entry;
        const char* message;
    };
    const Case cases[] = {
        {"entry equal to count", afs.bytes(), 2, "Invalid AFS directory"},
        {"negative entry", afs.bytes(), -1, "Invalid AFS directory"},
        {"bad magic", bad_magic, 0, "Invalid AFS directory"},
        {"directory past the file", AfsWriter(afs).count(0x10000000).bytes(), 0, "Invalid AFS directory"},
        {"entry past the end", AfsWriter(afs).record(1, 4096, 0x100000).bytes(), 1,
         "AFS entry extends past archive"},
        // 32-bit offset plus size wraps round; in 64 bits it lies past the end.
        {"sum wraps in 32 bits", AfsWriter(afs).record(1, 0xFFFFFF00u, 0x200).bytes(), 1,
         "AFS entry extends past archive"},
    };
    for (const Case& c : cases) {
        test_support::write_file(archive, c.archive);
        EXPECT_TRUE(raises<std::runtime_error>([&] { afs_entry(archive, c.entry); }, c.message)) << c.name;
    }
    EXPECT_TRUE(raises<std::runtime_error>([&] { afs_entry(dir / "absent.afs", 0); },
                                           "Cannot open AFSLIST0.AFS in the selected data folder"));
    test_support::write_file(archive, Bytes{'A', 'F', 'S'});
    EXPECT_TRUE(raises<std::runtime_error>([&] { afs_entry(archive, 0); }, "Incomplete asset read"));
}

// The directory's size is 8 per entry plus 8, worked out in 64 bits: a count
// whose directory size wraps round in 32 bits must not pass for a small one.
TEST_F(Archive, DirectoryMustFitTheArchive) {
    struct Case {
        const char* name;
        std::uint32_t count;
        std::uint64_t file_size;
        bool valid;
    };
    const Case cases[] = {
        {"directory ends at the end of the file", 3, 8 + 3 * 8, true},
        {"directory one byte past the end", 3, 8 + 3 * 8 - 1, false},
        {"8 * count wraps to 0 in 32 bits", 0x20000000u, 4096, false},
        {"8 * count + 8 wraps to 0 in 32 bits", 0x1FFFFFFFu, 4096, false},
    };
    for (const Case& c : cases) {
        // Zero records: every entry is empty and lies at offset 0.
        test_support::ByteWriter w;
        w.text(std::string_view("AFS\0", 4)).u32(c.count);
        w.zeros(static_cast<std::size_t>(c.file_size - w.size()));
        test_support::write_file(archive, w.data());
        if (c.valid) {
            AfsEntry e = afs_entry(archive, 2);
            EXPECT_EQ(e.offset, 0u) << c.name;
            EXPECT_EQ(e.size, 0u) << c.name;
        } else {
            EXPECT_TRUE(raises<std::runtime_error>([&] { afs_entry(archive, 0); }, "Invalid AFS directory"))
                << c.name;
        }
    }
}

// The header is read before the archive's size is asked, so a folder in the
// archive's place fails as an unreadable header.
TEST_F(Archive, FolderInPlaceOfTheArchive) {
    fs::remove(archive);
    fs::create_directory(archive);
    EXPECT_TRUE(raises<std::runtime_error>([&] { afs_entry(archive, 0); }, "Incomplete asset read"));
    EXPECT_TRUE(raises<std::runtime_error>([&] { read_asset(archive, {}, 0); }, "Incomplete asset read"));
}

TEST_F(Archive, EntriesNearTheEndOfADiscSizedArchive) {
    // Offsets beyond 2^31 are valid in a 1.6 GB archive and must not be read as negative.
    const std::uint64_t size = test_support::archive_size;
    const std::uint32_t offset = static_cast<std::uint32_t>(size - 2048);
    AfsWriter afs;
    afs.entry(0, text_bytes("head")).record(1, offset, 2048).record(2, offset, 2049);
    afs.write(archive, size);
    Bytes tail = test_support::sd0_encode(text_bytes("tail"));
    {
        std::fstream out(archive, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(offset);
        out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    }
    AfsEntry e = afs_entry(archive, 1);
    EXPECT_EQ(e.offset, offset);
    EXPECT_EQ(e.size, 2048u);
    EXPECT_TRUE(raises<std::runtime_error>([&] { afs_entry(archive, 2); }, "AFS entry extends past archive"));
    // The whole 2048-byte entry is read; the SD0 data inside ends early.
    EXPECT_EQ(read_asset(archive, {}, 1).bytes, text_bytes("tail"));
}

TEST_F(Archive, RangeReads) {
    std::istringstream in(std::string("0123456789"));
    EXPECT_EQ(read_range(in, 3, 4), text_bytes("3456"));
    EXPECT_EQ(read_range(in, 0, 2), text_bytes("01"));  // a fresh seek after an earlier read
    EXPECT_TRUE(raises<std::runtime_error>([&] { read_range(in, 8, 3); }, "Incomplete asset read"));
    EXPECT_TRUE(raises<std::runtime_error>([&] { read_range(in, 0, 64ull * 1024 * 1024 + 1); },
                                           "Asset exceeds native reader limit"));
}

TEST_F(Archive, RawReadsAreCappedAtTheEntryOrTheMaximum) {
    AfsEntry e = afs_entry(archive, 1);
    EXPECT_EQ(read_raw_asset(archive, mods, 1, 1000), text_bytes("not SD0 data"));
    EXPECT_EQ(read_raw_asset(archive, mods, 1, 3), text_bytes("not"));
    EXPECT_EQ(e.size, 12u);

    write_mod_entry(mods, "", 1, text_bytes("modded bank"));
    EXPECT_EQ(read_raw_asset(archive, mods, 1, 1000), text_bytes("modded bank"));
    EXPECT_EQ(read_raw_asset(archive, mods, 1, 6), text_bytes("modded"));
}

// Audio banks may pass the asset limit: raw reads are bounded by the caller's
// maximum only.
TEST_F(Archive, RawReadsHaveNoAssetLimit) {
    const std::uint64_t past_limit = 64ull * 1024 * 1024 + 1;
    fs::path big = write_mod_entry(mods, "", 3, text_bytes("bank"));
    fs::resize_file(big, past_limit);
    Bytes bytes = read_raw_asset(archive, mods, 3, past_limit + 100);
    ASSERT_EQ(bytes.size(), past_limit);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), text_bytes("bank"));
    EXPECT_EQ(bytes.back(), 0);
}

TEST_F(Archive, U32ReadsAreBoundsTested) {
    Asset a{Bytes{1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}, false};
    EXPECT_EQ(read_u32_at(a, 4), 0x12345678u);
    EXPECT_TRUE(raises<std::out_of_range>([&] { read_u32_at(a, 5); }, "invalid vector subscript"));
    EXPECT_TRUE(raises<std::out_of_range>([&] { read_u32_at(a, ~0ull - 1); }, "invalid vector subscript"));
}

}  // namespace
