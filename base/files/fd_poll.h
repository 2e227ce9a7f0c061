// A set of file descriptors polled together for readability or writability.
//
//   ovra::FDPoll poll;
//   poll.AddFileDescriptor(fd, ovra::FDPoll::kReadable);
//   int ready = poll.Wait(500);   // 1 when fd can be read, 0 after 500 ms, -1 on failure
#pragma once

#include <poll.h>

#include <string>
#include <vector>

namespace ovra {

class FDPoll {
public:
    static constexpr int kReadable = 1;  // POLLIN
    static constexpr int kWritable = 2;  // POLLOUT

    FDPoll() = default;

    // Adds the descriptor with a combination of kReadable and kWritable.
    void AddFileDescriptor(int fd, int events);
    // Waits up to `timeout` milliseconds (negative: without limit), retrying when a signal
    // interrupts. The number of ready descriptors, 0 on time-out, -1 on failure.
    int Wait(int timeout);
    // The system's text of the last failed Wait.
    std::wstring GetLastErrorDescription() const;

private:
    std::vector<pollfd> descriptors_;
    int lastError_ = 0;
};

}  // namespace ovra
