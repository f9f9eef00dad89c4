/*
 * Checks that inn_row_for_map returns the first enabled inn_sites row for a map id, or -1 for
 * unknown, negative or disabled ones.
 */
#include <gtest/gtest.h>

#include "data/inn_sites.hpp"

namespace {

TEST(InnSites, FirstEnabledRowOfAMap) {
    EXPECT_EQ(inn_row_for_map(17501), 0);
    EXPECT_EQ(inn_row_for_map(17845), -1);  // the row is disabled
    EXPECT_EQ(inn_row_for_map(17939), 11);
    EXPECT_EQ(inn_row_for_map(17943), 12);
    EXPECT_EQ(inn_row_for_map(17503), -1);
    EXPECT_EQ(inn_row_for_map(-17501), -1);
    EXPECT_EQ(inn_sites[11], (InnSite{17939, 12, 228, true}));
}

}  // namespace
