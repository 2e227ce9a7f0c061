#include "base/process/quick_exit.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "base/process/process.h"
#include "base/process/process_impl.h"
#include "base/process/process_test_support.h"

namespace ovra {
namespace {

TEST(QuickExitTest, NotInProgressInARunningProcess) { EXPECT_FALSE(IsQuickExitInProgress()); }

// The helper prints through a fully buffered stdout, registers A then B and calls
// QuickExit(3); only handler A's flush gets the lines out.
TEST(QuickExitTest, RunsHandlersInReverseOrderAndSkipsStaticDestructors) {
    Process helper = Process::Run(OVRA_PROCESS_TEST_HELPER, {L"quick-exit"}, IPC_PIPES, L"", false);
    const auto lines = testing::ReadLines(helper.StdOut());
    ASSERT_TRUE(helper.Wait(boost::posix_time::milliseconds(testing::kLimitMs)));
    EXPECT_EQ(helper.GetExitCode(), 3);
    EXPECT_FALSE(helper.GetExitStatus());
    EXPECT_EQ(lines, (std::vector<std::string>{"before 0", "B 1", "A 1"}));
}

}  // namespace
}  // namespace ovra
