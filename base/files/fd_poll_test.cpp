#include "base/files/fd_poll.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace ovra {
namespace {

TEST(FDPoll, CountsTheReadyDescriptors) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    FDPoll readable;
    readable.AddFileDescriptor(fds[0], FDPoll::kReadable);
    EXPECT_EQ(readable.Wait(0), 0);  // nothing written yet
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_EQ(readable.Wait(-1), 1);

    FDPoll both;
    both.AddFileDescriptor(fds[0], FDPoll::kReadable);
    both.AddFileDescriptor(fds[1], FDPoll::kWritable);
    EXPECT_EQ(both.Wait(0), 2);
    EXPECT_EQ(both.GetLastErrorDescription(), L"");
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace ovra
