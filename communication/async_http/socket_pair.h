// SocketPair: a connected pair of local non-blocking sockets used to wake a thread that waits
// in a poll: another thread signals one end, the poll watches the other.
//
//   #include <poll.h>
//   ovra::communication::SocketPair wake;
//   wake.Signal();                                // any thread
//   pollfd watched{wake.ReadFd(), POLLIN, 0};     // the waiting thread
//   if (poll(&watched, 1, 1000) > 0) wake.Drain();
#pragma once

#include "base/process/program_exit_step.h"

namespace ovra::communication {

class SocketPair {
public:
    // Throws ovra::Exception "Unable to create local socket pair".
    SocketPair();
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;
    ~SocketPair();

    // Writes one byte to the signalling end.
    void Signal();
    bool HasData() const;
    // Reads every pending byte.
    void Drain();
    int ReadFd() const { return readFd_; }

private:
    int signalFd_ = -1;
    int readFd_ = -1;
};

}  // namespace ovra::communication
