// The range of users' own groups as /etc/login.defs sets it, and as it stands where the file
// sets nothing.
#include "installer/trust/users_group_range.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/files/test_temp_folder.h"

namespace ovra::zenkard {
namespace {

TEST(UsersGroupRangeTest, ReadsTheBoundsTheFileSetsAndKeepsTheDefaultsOfTheOthers) {
    constexpr gid_t kNoEnd = std::numeric_limits<gid_t>::max();
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        gid_t min;
        gid_t max;
    };
    const Case cases[] = {
        {"Debian's", "#SYS_GID_MIN\t\t  100\nGID_MIN\t\t\t 1000\nGID_MAX\t\t\t60000\n", 1000,
         60000},
        {"a lower start of its own, no end", "GID_MIN 500\n", 500, kNoEnd},
        {"bounds commented out", "#GID_MIN 500\n# GID_MAX 700\n", 1000, kNoEnd},
        {"no number", "GID_MIN lots\nGID_MAX 12x\n", 1000, kNoEnd},
        {"user ids only", "UID_MIN 2000\nUID_MAX 3000\n", 1000, kNoEnd},
        {"no file", nullptr, 1000, kNoEnd},
    };
    ovra::test::TempFolder folder;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "login.defs-" + std::to_string(++number);
        const boost::filesystem::path file = c.text ? folder.Write(name, c.text) : folder / name;
        const UsersGroupRange range = ReadUsersGroupRange(file);
        EXPECT_EQ(range.min, c.min);
        EXPECT_EQ(range.max, c.max);
        EXPECT_FALSE(range.Holds(c.min - 1));
        EXPECT_TRUE(range.Holds(c.min));
        EXPECT_TRUE(range.Holds(c.max));
    }
}

}  // namespace
}  // namespace ovra::zenkard
