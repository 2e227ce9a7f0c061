// ovra::Event: a manual-reset event kept in a pipe, so that its state lives in a kernel
// object: the event is set while a byte waits in the pipe. Copies share one event.
//
//   ovra::Event ready;
//   std::thread worker([ready]() mutable { /* prepare */ ready.Signal(); });
//   if (!ready.Wait(5000)) { /* not within 5 s */ }
//   worker.join();
//
// Waiting never consumes the byte: one Signal releases every waiter until Reset.
#pragma once

#include <memory>
#include <vector>

#include "base/process/program_exit_step.h"

namespace ovra {

class EventImpl {
public:
    // Throws ovra::Exception "Unable to create pipe".
    EventImpl();
    EventImpl(const EventImpl&) = delete;
    EventImpl& operator=(const EventImpl&) = delete;
    virtual ~EventImpl();

    // Sets the event; signalling a set event changes nothing.
    virtual void Signal();
    // Whether the event is set, without waiting.
    virtual bool IsSet() const;
    // Clears the event.
    virtual void Reset();
    // Waits up to `milliseconds` (negative: no limit) for the event to be set; true when it
    // is. Throws ovra::Exception "Waiting for event failed. error: <errno>" when poll fails.
    virtual bool Wait(int milliseconds) const;

protected:
    int readFd_ = -1;
    int writeFd_ = -1;
};

class Event {
public:
    using List = std::vector<Event>;

    // A new event, not set.
    Event();
    explicit Event(std::shared_ptr<EventImpl> impl);

    void Signal() { impl_->Signal(); }
    bool IsSet() const { return impl_->IsSet(); }
    void Reset() { impl_->Reset(); }
    bool Wait(int milliseconds) const { return impl_->Wait(milliseconds); }

    // The first event found set, or events.end() once `milliseconds` (negative: no limit)
    // have passed. Polls: each event is probed for 25 ms per pass, passes are 100 ms apart
    // and the limit is tested between passes. With no limit the list must not be empty.
    static List::const_iterator WaitForAny(const List& events, int milliseconds);
    // Whether every event was found set within `milliseconds` (negative: no limit), which
    // applies to each single wait and to the total checked after each one. An empty list
    // gives true.
    static bool WaitForAll(const List& events, int milliseconds);

private:
    std::shared_ptr<EventImpl> impl_;
};

}  // namespace ovra
