#include <gtest/gtest.h>

#include "platform/file_names.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(FileNames, ExactNameThenAnyCaseThenAsGiven) {
    test_support::TempDir dir;
    test_support::write_file(dir / "Mixed.Case", std::string_view("x"));
    EXPECT_EQ(platform::find_name_ignoring_case(dir.path(), "Mixed.Case"), dir / "Mixed.Case");
    EXPECT_EQ(platform::find_name_ignoring_case(dir.path(), "MIXED.case"), dir / "Mixed.Case");
    EXPECT_EQ(platform::find_name_ignoring_case(dir.path(), "absent"), dir / "absent");
    EXPECT_EQ(platform::find_name_ignoring_case(dir / "no-such-folder", "x"), dir / "no-such-folder" / "x");
}

}  // namespace
