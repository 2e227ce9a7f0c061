/*
 * Implements an event as a pipe: it is set while the pipe holds a byte. Signal writes one, Wait
 * polls without reading, and Reset reads until the pipe is empty, so a set event releases all
 * waiters until it is reset. Event shares one EventImpl through a shared pointer, and the list
 * waits are built on single waits, measured by wall clock.
 */
#include "base/process/event.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cerrno>
#include <chrono>
#include <string>

#include "base/datetime/sleep.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

// Wall-clock microseconds in UTC, the measure of the list waits.
int64_t NowMicros() {
    return (boost::posix_time::microsec_clock::universal_time() -
            boost::posix_time::ptime(boost::gregorian::date(1970, 1, 1)))
        .total_microseconds();
}

}  // namespace

EventImpl::EventImpl() {
    int fds[2];
    // Close-on-exec: a program started by other means must not keep the event alive.
    if (pipe2(fds, O_CLOEXEC) != 0) throw Exception(L"Unable to create pipe");
    readFd_ = fds[0];
    writeFd_ = fds[1];
}

EventImpl::~EventImpl() {
    close(readFd_);
    close(writeFd_);
}

void EventImpl::Signal() {
    // Repeated signals add no further bytes, so the pipe does not fill up.
    if (IsSet()) return;
    const char byte = 1;
    [[maybe_unused]] ssize_t written = write(writeFd_, &byte, 1);
}

bool EventImpl::IsSet() const { return EventImpl::Wait(0); }

void EventImpl::Reset() {
    while (EventImpl::IsSet()) {
        char byte;
        if (read(readFd_, &byte, 1) != 1) return;
    }
}

bool EventImpl::Wait(int milliseconds) const {
    using Clock = std::chrono::steady_clock;
    pollfd fd{readFd_, POLLIN, 0};
    auto start = Clock::now();
    for (;;) {
        const int result = poll(&fd, 1, milliseconds < 0 ? -1 : milliseconds);
        if (result >= 0) return result > 0;
        if (errno != EINTR) {
            throw Exception(L"Waiting for event failed. error: " + std::to_wstring(errno));
        }
        if (milliseconds >= 0) {
            const auto now = Clock::now();
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
            // After an interrupting signal only the rest is waited for: 100 ms interrupted after
            // 30 leaves 70. `start` then moves on, so those 30 are not subtracted twice.
            milliseconds = spent >= milliseconds ? 0 : static_cast<int>(milliseconds - spent);
            start = now;
        }
    }
}

Event::Event() : impl_(std::make_shared<EventImpl>()) {}

Event::Event(std::shared_ptr<EventImpl> impl) : impl_(std::move(impl)) {}

// Returns the first set event in list order, or end() on timeout. The time is checked only between
// rounds: with four unset events a round takes about 4 * 25 + 100 = 200 ms, so a 50 ms limit ends
// after roughly that long.
Event::List::const_iterator Event::WaitForAny(const List& events, int milliseconds) {
    const int64_t start = NowMicros();
    for (;;) {
        if (milliseconds >= 0 && milliseconds < (NowMicros() - start) / 1000) return events.end();
        for (auto it = events.begin(); it != events.end(); ++it) {
            if (it->Wait(25)) return it;
        }
        SleepFor(DateTimeDelta(steps::Milliseconds(100)));
    }
}

// Waits for the events in turn, so they need not all be set at the same moment.
bool Event::WaitForAll(const List& events, int milliseconds) {
    if (events.empty()) return true;
    if (milliseconds < 0) {
        for (const auto& event : events) {
            if (!event.Wait(-1)) return false;
        }
        return true;
    }
    const int64_t start = NowMicros();
    for (const auto& event : events) {
        if (!event.Wait(milliseconds)) return false;
        // Each wait gets the full limit, so the total is checked here. With a limit of 100 ms,
        // events set after 80 and 170 ms both end their waits, yet the result is false.
        if ((NowMicros() - start) / 1000 > milliseconds) return false;
    }
    return true;
}

}  // namespace ovra
