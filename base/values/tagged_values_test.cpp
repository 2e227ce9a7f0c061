/*
 * Checks that both tagged types hold, convert and stream their numbers, and that unreadable input
 * sets the fail state.
 */
#include "base/values/tagged_values.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ovra {
namespace {

TEST(TaggedValuesTest, HoldAndStreamTheirNumbers) {
    LinkInfo link;
    EXPECT_EQ(static_cast<long>(link), 0);
    // Needs more than 32 bits, so a narrower link number would show.
    link = -9000000000L;
    std::ostringstream out;
    out << link << ' ' << EnumInfo(7);
    EXPECT_EQ(out.str(), "-9000000000 7");
    std::istringstream in("12 34");
    EnumInfo e;
    in >> link >> e;
    EXPECT_EQ(static_cast<long>(link), 12);
    EXPECT_EQ(static_cast<int>(e), 34);
    static_cast<int&>(e) = 5;
    EXPECT_EQ(static_cast<const int&>(e), 5);
    std::istringstream bad("x");
    bad >> link;
    EXPECT_TRUE(bad.fail());
    // Above 2147483647, the largest 32-bit int, so the read fails.
    std::istringstream too_big("3000000000");
    too_big >> e;
    EXPECT_TRUE(too_big.fail());
}

}  // namespace
}  // namespace ovra
