/*
 * Tests folder detection and search using a temporary tree with a program folder at Play/bin.
 * is_disc_folder accepts a folder only when CORE_417.26 and AFSLIST0.AFS are present as files at
 * their own exact sizes, with names matched regardless of case. find_disc_folder tries places in a
 * fixed priority order and falls back to the settings folder unchanged.
 */
#include <gtest/gtest.h>

#include "data/disc_folder.hpp"
#include "support/disc_writer.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::DiscWriter;
using test_support::write_sparse_file;

class DiscFolder : public ::testing::Test {
  protected:
    test_support::TempDir dir;
    // The program lies in <dir>/Play/bin; base paths end with a separator.
    fs::path play = dir / "Play";
    fs::path bin = play / "bin";
    // Appending an empty element gives bin a trailing separator; find_disc_folder returns this
    // exact path when bin itself holds the disc.
    fs::path base = bin / "";

    void SetUp() override { fs::create_directories(bin); }
    static void make_disc(const fs::path& folder) { DiscWriter{}.write(folder); }
};

TEST_F(DiscFolder, ChecksBothFilesAtTheirExactSizes) {
    fs::path disc = dir / "disc";
    EXPECT_FALSE(is_disc_folder(disc));
    // An empty path is never a disc folder.
    EXPECT_FALSE(is_disc_folder({}));
    make_disc(disc);
    EXPECT_TRUE(is_disc_folder(disc));

    // One byte short fails, and restoring the exact size passes again, so the size is compared
    // exactly rather than as a minimum.
    write_sparse_file(disc / "AFSLIST0.AFS", {}, test_support::archive_size - 1);
    EXPECT_FALSE(is_disc_folder(disc));
    write_sparse_file(disc / "AFSLIST0.AFS", {}, test_support::archive_size);
    EXPECT_TRUE(is_disc_folder(disc));

    // A directory carrying the executable's name does not count as the file.
    fs::remove(disc / "CORE_417.26");
    fs::create_directory(disc / "CORE_417.26");
    EXPECT_FALSE(is_disc_folder(disc));
}

TEST_F(DiscFolder, EachFileMustHaveItsOwnSize) {
    struct Case {
        const char* file;
        std::uint64_t size;
    };
    // Each case changes one file only, including giving it the other file's size, so the two sizes
    // are not interchangeable.
    const Case cases[] = {
        {"CORE_417.26", test_support::executable_size - 1},
        {"CORE_417.26", test_support::executable_size + 1},
        {"CORE_417.26", test_support::archive_size},  // the sizes belong to their own files
        {"AFSLIST0.AFS", test_support::archive_size + 1},
        {"AFSLIST0.AFS", test_support::executable_size},
    };
    for (const Case& c : cases) {
        fs::path disc = dir / "disc";
        // Rebuilding the disc on every pass keeps one case's bad file from reaching the next.
        fs::remove_all(disc);
        make_disc(disc);
        write_sparse_file(disc / c.file, {}, c.size);
        EXPECT_FALSE(is_disc_folder(disc)) << c.file << " of " << c.size << " bytes";
    }
}

TEST_F(DiscFolder, FileNamesIgnoreCase) {
    fs::path disc = dir / "disc";
    make_disc(disc);
    fs::rename(disc / "CORE_417.26", disc / "core_417.26");
    fs::rename(disc / "AFSLIST0.AFS", disc / "afslist0.afs");
    EXPECT_TRUE(is_disc_folder(disc));
}

TEST_F(DiscFolder, SearchOrder) {
    fs::path settings = dir / "chosen";
    EXPECT_EQ(find_disc_folder(base, {}), fs::path());
    EXPECT_EQ(find_disc_folder(base, settings), settings);  // nothing passes: the settings folder as it is

    make_disc(settings);
    EXPECT_EQ(find_disc_folder(base, settings), settings);

    make_disc(play / "disc_extracted");                     // the program folder's parent is searched
    EXPECT_EQ(find_disc_folder(base, settings), settings);  // after the settings folder
    fs::remove_all(settings);
    EXPECT_EQ(find_disc_folder(base, settings), play / "disc_extracted");

    make_disc(bin / "game");
    EXPECT_EQ(find_disc_folder(base, settings), bin / "game");

    make_disc(settings);
    make_disc(bin);
    EXPECT_EQ(find_disc_folder(base, settings), base);  // beside the program comes before the settings

    make_disc(bin / "Disc_Extracted");
    EXPECT_EQ(find_disc_folder(base, settings), bin / "Disc_Extracted");
}

TEST_F(DiscFolder, ParentsStopBeforeTheRoot) {
    // A disc in a parent several levels up is found; the walk ends at the root.
    fs::path deep = dir / "a" / "b" / "c" / "";
    fs::create_directories(deep);
    make_disc(dir / "a" / "disc_extracted");
    EXPECT_EQ(find_disc_folder(deep, {}), dir / "a" / "disc_extracted");
    // Starting at the root with no settings folder finds nothing and returns an empty path.
    EXPECT_EQ(find_disc_folder(fs::path("/"), {}), fs::path());
}

}  // namespace
