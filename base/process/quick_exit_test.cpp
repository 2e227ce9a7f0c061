#include "base/process/quick_exit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace ovra {
namespace {

// Writes to the standard error stream so the death test can see the order.
void First() { std::fputs(IsQuickExitInProgress() ? "first:in-progress\n" : "first:no\n", stderr); }
void Second() { std::fputs("second\n", stderr); }

struct LoudDestructor {
    ~LoudDestructor() { std::fputs("destructor ran\n", stderr); }
};

TEST(QuickExit, RunsHandlersInReverseOrderAndSkipsStaticDestructors) {
    EXPECT_FALSE(IsQuickExitInProgress());
    EXPECT_EXIT(
        {
            static LoudDestructor loud;
            (void)loud;
            OnQuickExit(&First);
            RegQuickExitCallback second(&Second);
            QuickExit(3);
        },
        ::testing::ExitedWithCode(3), "^second\nfirst:in-progress\n$");
}

}  // namespace
}  // namespace ovra
