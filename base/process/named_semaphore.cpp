/*
 * Keeps a process-shared POSIX counter in a named shared-memory segment and turns each call of the
 * class into one on that counter. The creating side alone initialises it, so an opener joins
 * whatever count is already there. Waits and posts reach it through a pointer into the segment,
 * which Impl keeps mapped for its whole life. A timeout or an empty counter is an answer; other
 * failures become exceptions built from errno.
 */
#include "base/process/named_semaphore.h"

#include <semaphore.h>
#include <sys/time.h>

#include <boost/interprocess/exceptions.hpp>
#include <cerrno>
#include <ctime>
#include <utility>

#include "base/process/shared_memory.h"

namespace ovra::rpc {

namespace {

constexpr unsigned long kSegmentSize = 32;
static_assert(sizeof(sem_t) <= kSegmentSize, "a POSIX semaphore must fit the segment");

[[noreturn]] void ThrowSystemError(int error) {
    throw boost::interprocess::interprocess_exception(
        boost::interprocess::error_info(static_cast<boost::interprocess::native_error_t>(error)));
}

SharedMemory MakeSegment(const std::wstring& name, ExchangeDirection direction) {
    const SharedMemoryMode mode =
        direction == ExchangeDirection::Create ? SharedMemoryMode::Create : SharedMemoryMode::Open;
    return SharedMemory(mode, name, SharedMemoryAccess::ReadWrite, kSegmentSize);
}

}  // namespace

class NamedSemaphore::Impl {
public:
    Impl(const std::wstring& name, ExchangeDirection direction)
        : segment(MakeSegment(name, direction)),
          semaphore(static_cast<sem_t*>(segment.Ptr())),
          name(name) {
        // Running sem_init on open would reset a count already in use. The 1 shares the semaphore
        // between processes, the 0 starts it without tokens.
        if (direction == ExchangeDirection::Create && ::sem_init(semaphore, 1, 0) != 0) {
            ThrowSystemError(errno);
        }
    }

    // Must stay declared before semaphore: members are initialised in declaration order, and the
    // pointer comes from this mapping.
    SharedMemory segment;
    sem_t* semaphore;
    std::wstring name;
};

NamedSemaphore::NamedSemaphore(const std::wstring& name, ExchangeDirection direction)
    : impl_(std::make_unique<Impl>(name, direction)) {}

NamedSemaphore::NamedSemaphore(NamedSemaphore&& other) noexcept = default;

NamedSemaphore& NamedSemaphore::operator=(NamedSemaphore&& other) noexcept {
    impl_.swap(other.impl_);
    return *this;
}

NamedSemaphore::~NamedSemaphore() = default;

void NamedSemaphore::Wait() {
    while (::sem_wait(impl_->semaphore) != 0) {
        if (errno != EINTR) ThrowSystemError(errno);
    }
}

bool NamedSemaphore::TryWait() {
    if (::sem_trywait(impl_->semaphore) == 0) return true;
    if (errno == EAGAIN) return false;
    ThrowSystemError(errno);
}

bool NamedSemaphore::TimedWait(int ms) {
    // The deadline is measured once, so signals that restart the wait do not stretch it.
    timeval now;
    ::gettimeofday(&now, nullptr);
    // sem_timedwait needs an absolute wall-clock time. At 10.7 s with ms 1500 the sum is 12200000
    // us, which splits into 12 s and 200000000 ns.
    const long long deadlineUs = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_usec +
                                 static_cast<long long>(ms) * 1000;
    timespec deadline;
    deadline.tv_sec = static_cast<time_t>(deadlineUs / 1000000);
    deadline.tv_nsec = static_cast<long>(deadlineUs % 1000000) * 1000;
    // Division truncates toward zero, so a negative sum leaves a negative remainder: -1500000 us
    // gives -1 s and -500000000 ns, turned here into -2 s and 500000000 ns.
    if (deadline.tv_nsec < 0) {
        deadline.tv_nsec += 1000000000;
        --deadline.tv_sec;
    }
    while (::sem_timedwait(impl_->semaphore, &deadline) != 0) {
        if (errno == ETIMEDOUT) return false;
        if (errno != EINTR) ThrowSystemError(errno);
    }
    return true;
}

void NamedSemaphore::Post() {
    if (::sem_post(impl_->semaphore) != 0) ThrowSystemError(errno);
}

const std::wstring& NamedSemaphore::Name() const { return impl_->name; }

}  // namespace ovra::rpc
