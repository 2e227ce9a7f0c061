// ovra::FDPoll: waiting on several file descriptors with poll(2), with the system's event
// bits reduced to three plain values, retries after signals, and the last error kept
// instead of thrown.
//
//   void Watch(int pipeFd) {
//       ovra::FDPoll poll;
//       poll.AddFileDescriptor(pipeFd, ovra::FDPoll::Readable);
//       if (poll.Wait(1000) > 0)
//           for (auto [fd, events] : poll.GetPolledDescriptors()) { /* read from fd */ }
//   }
//
// An FDPoll belongs to one thread at a time. It neither opens nor closes descriptors.
#pragma once

#include <poll.h>

#include <string>
#include <utility>
#include <vector>

#include "base/process/program_exit_step.h"

namespace ovra {

class FDPoll {
public:
    // Event values: wait for / ready for input, output; error (reported only).
    enum Events : int { Readable = 1, Writable = 2, Failed = 4 };

    FDPoll() = default;

    // Appends a record for the descriptor waiting for the events (1 input, 2 output; other
    // bits ignored). Duplicates are not checked.
    void AddFileDescriptor(int fd, int events);
    // Empties the set and resets the last error.
    void Clear();
    // poll(2) over the set with the timeout in milliseconds (negative: no limit), retried
    // with the full timeout while signals interrupt it. The number of descriptors with
    // events, 0 when the time ran out (at once for an empty set), -1 on failure (see
    // GetLastError).
    int Wait(int timeout);
    // The descriptors with events from the last wait, in the order added, each with its
    // ready values (1, 2, 4; hang-up or an invalid descriptor alone gives 0).
    std::vector<std::pair<int, int>> GetPolledDescriptors() const;
    // errno of the last failed wait (0 when none) and its system text.
    int GetLastError() const { return lastError_; }
    const std::wstring& GetLastErrorDescription() const { return lastErrorText_; }

private:
    std::vector<pollfd> descriptors_;
    int lastError_ = 0;
    std::wstring lastErrorText_;
};

}  // namespace ovra
