// SocketMultiplexor: watches descriptors (sockets, pipes) for readiness on one background
// thread of its own and calls each registration's callbacks there. The thread starts with
// the first registration, is woken whenever the registrations change, and is stopped before
// a fork and started again after it: at once in the parent, and in the child on the child's
// first Add, Remove or StartOrSignal (a child that only execs or exits starts no thread).
//
//   #include <unistd.h>
//   #include "base/files/fd_poll.h"
//   using Mux = ovra::communication::SocketMultiplexor;
//   int socketFd = 0;   // a socket of the caller's
//   Mux mux;
//   Mux::SocketData data;
//   data.fd = socketFd;
//   data.events = ovra::FDPoll::Readable;
//   data.onEvent = [](int ready, Mux::SocketHandle handle, Mux::SocketData& d) {
//       char buffer[4096];
//       return ::read(d.fd, buffer, sizeof buffer) > 0;   // false ends the registration
//   };
//   Mux::SocketHandle handle = mux.Add(std::move(data));
//   // ... the callback runs on the multiplexor thread ...
//   mux.Remove(handle);
//
// Callbacks run on the multiplexor thread with no lock held: they may call Add, Remove and
// InExecutionContext, and must not throw. The multiplexor must not be destroyed from one of
// its own callbacks (the thread cannot join itself). A callback may fork (to start a child
// program): both processes then go on with the same loop and share its wake-up pair, so the
// child should exec or exit soon.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/datetime/date_time.h"
#include "base/log/log_record_attr_val.h"

namespace ovra::communication {

class SocketMultiplexor {
public:
    // What Add returns. Handles are equal when they name the same registration; a handle
    // whose token has expired names a registration that is gone.
    struct SocketHandle {
        bool operator==(const SocketHandle& other) const { return position == other.position; }
        bool operator!=(const SocketHandle& other) const { return position != other.position; }
        // True while the registration is in the multiplexor (or being told of a poll failure).
        bool IsAlive() const { return !token.expired(); }

        int fd = -1;
        // Where the registration sits in the multiplexor; only compared, never followed.
        const void* position = nullptr;
        std::weak_ptr<EmptyType> token;
    };

    // One registration as the caller describes it.
    struct SocketData {
        SocketData() = default;
        SocketData(const SocketData& other);
        SocketData(SocketData&& other) noexcept = default;
        SocketData& operator=(const SocketData& other) = default;
        SocketData& operator=(SocketData&& other) noexcept = default;

        int fd = -1;
        // 1 readable, 2 writable (ovra::FDPoll's bits); errors are reported whatever the mask.
        int events = 0;
        // `ready`: 1 readable, 2 writable, 4 error or hang-up, in any combination. True keeps
        // the registration with what the callback changed in `data` (a changed `fd` ends it);
        // false ends it. Empty: the registration ends at its first event.
        std::function<bool(int ready, SocketHandle handle, SocketData& data)> onEvent;
        // The poll itself failed: the system error number and its text. The registration has
        // left the multiplexor by then.
        std::function<void(SocketHandle handle, int error, const std::wstring& text)> onError;
        // Once the deadline has passed the callback runs once and the registration ends. A
        // deadline of +infinity or not-a-date-time never fires.
        std::optional<std::pair<DateTime, std::function<void(SocketHandle)>>> timeout;
    };

    // No thread runs until the first Add.
    SocketMultiplexor();
    // Stops the thread and drops every registration without calling its callbacks.
    ~SocketMultiplexor();
    SocketMultiplexor(const SocketMultiplexor&) = delete;
    SocketMultiplexor& operator=(const SocketMultiplexor&) = delete;

    // Registers after those already there for the descriptor (not validated) and starts or
    // wakes the thread. Throws ovra::Exception "Unable to create local socket pair" (or
    // std::system_error) when the thread cannot be started; the registration stays then.
    SocketHandle Add(SocketData data);
    // Ends the registration, destroying its callbacks. An expired handle changes nothing.
    void Remove(SocketHandle handle);
    // Starts the thread over the registrations when it does not run, wakes it otherwise.
    // Does nothing on the multiplexor thread or between the two halves of a fork.
    void StartOrSignal();
    // Joins the thread; the registrations stay. Does nothing on the multiplexor thread. Made
    // while another thread forks, it holds: the loop is not started again after the fork (a
    // loop whose callback waits to fork meanwhile is waited for until it has left). Not for
    // fork hooks: there it may wait for good for a callback that waits for the same fork.
    void Stop();
    // True on the multiplexor thread.
    bool InExecutionContext() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ovra::communication
