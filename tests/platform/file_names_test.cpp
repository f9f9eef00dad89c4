/*
 * Tests two helpers that resolve names in a folder. The first finds a name by trying the exact
 * spelling, then any case, and otherwise joins the name as given. The second opens a stream only
 * for a regular file or a link to one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/file_names.hpp"
#include "support/file_call_script.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(FileNames, ExactNameThenAnyCaseThenAsGiven) {
    test_support::TempDir dir;
    test_support::write_file(dir / "Mixed.Case", std::string_view("x"));
    EXPECT_EQ(platform::find_name_ignoring_case(dir.path(), "Mixed.Case"), dir / "Mixed.Case");
    // The name matches only when case is ignored, so the result carries the spelling of the entry
    // on disc.
    EXPECT_EQ(platform::find_name_ignoring_case(dir.path(), "MIXED.case"), dir / "Mixed.Case");
    // Neither a missing entry nor a missing folder is an error: the name is joined to the folder
    // as it was passed.
    EXPECT_EQ(platform::find_name_ignoring_case(dir.path(), "absent"), dir / "absent");
    EXPECT_EQ(platform::find_name_ignoring_case(dir / "no-such-folder", "x"), dir / "no-such-folder" / "x");
}

// Only a regular file (or a link to one) is opened; a named pipe nobody writes
// to would stall the open for ever.
TEST(FileNames, OpensOnlyARegularFile) {
    test_support::TempDir dir;
    test_support::write_file(dir / "file", std::string_view("word"));
    std::filesystem::create_symlink("file", dir / "link");
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_TRUE(test_support::holds_in_child([&] {
        std::string word, linked;
        // The link is opened with an explicit binary mode. The folder, the unwritten pipe, a
        // missing name and an empty path must each give a stream that tests false.
        return (platform::open_regular_file(dir / "file") >> word) && word == "word" &&
               (platform::open_regular_file(dir / "link", std::ios::binary) >> linked) && linked == "word" &&
               !platform::open_regular_file(dir / "folder") && !platform::open_regular_file(dir / "pipe") &&
               !platform::open_regular_file(dir / "absent") && !platform::open_regular_file({});
    }));
}

}  // namespace
