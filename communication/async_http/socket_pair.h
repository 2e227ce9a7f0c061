// SocketPair: a connected pair of local non-blocking sockets used to wake a thread that waits
// in a poll: another thread signals one end, the poll watches the other.
//
//   SocketPair wake;
//   wake.Signal();                 // any thread
//   poll on wake.ReadFd() ...; wake.Drain();
#pragma once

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
