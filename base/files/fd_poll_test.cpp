/*
 * Checks FDPoll against real pipes, whose ends can be made ready, idle, hung up or broken at will.
 * Most tests add descriptors, wait with a timeout of 0 so that nothing can block, and compare the
 * reported pairs with an exact list. The numbers 1, 2 and 4 in those lists are the input, output
 * and error values. The last test makes poll itself fail.
 */
#include "base/files/fd_poll.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace ovra {
namespace {

using Ready = std::vector<std::pair<int, int>>;

// Owns both ends of a pipe. A closed end is set to -1, so a test may close one early and the
// destructor will not close that number again, which might by then belong to another descriptor.
class Pipe {
public:
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read_ = fds[0];
        write_ = fds[1];
    }
    ~Pipe() {
        CloseWriter();
        CloseReader();
    }
    void CloseWriter() {
        if (write_ >= 0) ::close(write_);
        write_ = -1;
    }
    void CloseReader() {
        if (read_ >= 0) ::close(read_);
        read_ = -1;
    }
    int read() const { return read_; }
    int write() const { return write_; }

private:
    int read_ = -1;
    int write_ = -1;
};

TEST(FDPollTest, AnEmptySetReturnsAtOnceEvenWithoutALimit) {
    FDPoll poll;
    EXPECT_EQ(poll.Wait(-1), 0);
    EXPECT_TRUE(poll.GetPolledDescriptors().empty());
    EXPECT_EQ(poll.GetLastError(), 0);
}

TEST(FDPollTest, ReportsReadinessInTheOrderAdded) {
    Pipe pipe;
    FDPoll poll;
    poll.AddFileDescriptor(pipe.read(), FDPoll::Readable);
    poll.AddFileDescriptor(pipe.write(), FDPoll::Readable | FDPoll::Writable);
    // Nothing to read yet: only the write end is ready.
    EXPECT_EQ(poll.Wait(0), 1);
    EXPECT_EQ(poll.GetPolledDescriptors(), (Ready{{pipe.write(), 2}}));

    ASSERT_EQ(::write(pipe.write(), "x", 1), 1);
    // A wait without limit returns here because both ends are already ready.
    EXPECT_EQ(poll.Wait(-1), 2);
    EXPECT_EQ(poll.GetPolledDescriptors(), (Ready{{pipe.read(), 1}, {pipe.write(), 2}}));
}

TEST(FDPollTest, ATimeoutLeavesNothingListed) {
    Pipe pipe;
    FDPoll poll;
    poll.AddFileDescriptor(pipe.read(), FDPoll::Readable);
    // The error value alone waits for nothing.
    poll.AddFileDescriptor(pipe.write(), FDPoll::Failed);
    EXPECT_EQ(poll.Wait(0), 0);
    EXPECT_TRUE(poll.GetPolledDescriptors().empty());
}

TEST(FDPollTest, HangUpAndInvalidDescriptorsAreListedWithoutValues) {
    Pipe pipe;
    ASSERT_EQ(::write(pipe.write(), "x", 1), 1);
    // The byte written before closing stays in the pipe, so this read end has data as well as the
    // hang-up.
    pipe.CloseWriter();
    Pipe drained;
    drained.CloseWriter();
    FDPoll poll;
    poll.AddFileDescriptor(pipe.read(), FDPoll::Readable);     // data and hang-up
    poll.AddFileDescriptor(drained.read(), FDPoll::Readable);  // hang-up alone
    poll.AddFileDescriptor(987654, FDPoll::Readable);          // not open
    EXPECT_EQ(poll.Wait(0), 3);
    EXPECT_EQ(poll.GetPolledDescriptors(),
              (Ready{{pipe.read(), 1}, {drained.read(), 0}, {987654, 0}}));
}

TEST(FDPollTest, AWriteEndWhoseReaderIsGoneReportsAnError) {
    Pipe pipe;
    pipe.CloseReader();
    FDPoll poll;
    // poll reports an error condition even when no event was requested, so the record needs no
    // input or output bit.
    poll.AddFileDescriptor(pipe.write(), FDPoll::Failed);
    EXPECT_EQ(poll.Wait(0), 1);
    EXPECT_EQ(poll.GetPolledDescriptors(), (Ready{{pipe.write(), 4}}));
}

TEST(FDPollTest, AFailedWaitKeepsItsErrorUntilClear) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The test needs one record more than the limit, for example 1025 for a limit of 1024. Above
    // 1048576 that list would grow too large, so the test is skipped.
    if (limit.rlim_cur > 1u << 20) GTEST_SKIP() << "descriptor limit too high to exceed";
    FDPoll poll;
    // More records than the process may have descriptors: poll refuses with EINVAL.
    for (rlim_t i = 0; i <= limit.rlim_cur; ++i) poll.AddFileDescriptor(-1, FDPoll::Readable);
    EXPECT_EQ(poll.Wait(0), -1);
    EXPECT_EQ(poll.GetLastError(), EINVAL);
    EXPECT_EQ(poll.GetLastErrorDescription(), L"Invalid argument");
    poll.Clear();
    EXPECT_EQ(poll.GetLastError(), 0);
    EXPECT_EQ(poll.GetLastErrorDescription(), L"");
    // Clear also emptied the set, so this wait succeeds without calling poll.
    EXPECT_EQ(poll.Wait(0), 0);
}

}  // namespace
}  // namespace ovra
