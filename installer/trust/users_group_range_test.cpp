// The range of users' own groups as /etc/login.defs starts it, and as it stands where the file
// sets nothing.
#include "installer/trust/users_group_range.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/files/test_temp_folder.h"

namespace ovra::zenkard {
namespace {

TEST(UsersGroupRangeTest, StartsWhereTheFileSaysAndHasNoEnd) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        gid_t min;
    };
    const Case cases[] = {
        {"Debian's", "#SYS_GID_MIN\t\t  100\nGID_MIN\t\t\t 1000\nGID_MAX\t\t\t60000\n", 1000},
        {"a lower start of its own", "GID_MIN 500\n", 500},
        {"bounds commented out", "#GID_MIN 500\n# GID_MAX 700\n", 1000},
        {"no number", "GID_MIN lots\nGID_MAX 12x\n", 1000},
        {"user ids only", "UID_MIN 2000\nUID_MAX 3000\n", 1000},
        {"no file", nullptr, 1000},
    };
    ovra::test::TempFolder folder;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "login.defs-" + std::to_string(++number);
        const boost::filesystem::path file = c.text ? folder.Write(name, c.text) : folder / name;
        const UsersGroupRange range = ReadUsersGroupRange(file);
        EXPECT_EQ(range.min, c.min);
        EXPECT_FALSE(range.Holds(c.min - 1));
        EXPECT_TRUE(range.Holds(c.min));
        // Beyond GID_MAX, where sssd maps a directory's ids (200000 and up).
        EXPECT_TRUE(range.Holds(std::numeric_limits<gid_t>::max() - 1));
    }
}

}  // namespace
}  // namespace ovra::zenkard
