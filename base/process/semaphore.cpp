/*
 * Offers two ways to limit concurrent work. Semaphore wraps a POSIX semaphore, turns failed calls
 * into exceptions and resumes waits that a signal interrupts. CondSemaphore admits callers while a
 * predicate on the current number of holders is true; its Wait returns a shared Locker whose
 * destruction gives the place back. Lockers share the implementation, so they may outlive the
 * CondSemaphore.
 */
#include "base/process/semaphore.h"

#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>

#include "base/text/error_log.h"

namespace ovra {
namespace {

// `format` holds "%1%" for the system error text.
[[noreturn]] void ThrowSemaphoreError(const wchar_t* format) {
    detail::ThrowInternalErrorFormat(format, GetSysErrorMsg());
}

void WaitWithoutLimit(sem_t* sem) {
    // EINTR means a signal handler ran and no unit was taken, so the wait starts again.
    while (sem_wait(sem) != 0) {
        if (errno != EINTR) ThrowSemaphoreError(L"Ошибка при ожидании разблокировки семафора: %1%");
    }
}

}  // namespace

void Semaphore::Deleter::operator()(sem_t* sem) const noexcept {
    // Only logged, since an exception leaving this noexcept function would end the process.
    if (sem_destroy(sem) != 0) ErrorMsg(L"Ошибка при удалении семафора: " + GetSysErrorMsg());
    delete sem;
}

Semaphore::Semaphore(unsigned int value) {
    // A plain unique_ptr owns the memory until sem_init succeeds, so a failure frees it without
    // calling sem_destroy on an uninitialised semaphore.
    auto sem = std::make_unique<sem_t>();
    if (sem_init(sem.get(), 0, value) != 0) ThrowSemaphoreError(L"Не удалось создать семафор. %1%");
    sem_.reset(sem.release());
}

Semaphore::Semaphore(Semaphore&& other) noexcept = default;
Semaphore& Semaphore::operator=(Semaphore&& other) noexcept = default;
Semaphore::~Semaphore() = default;

void Semaphore::Wait() { WaitWithoutLimit(sem_.get()); }

bool Semaphore::TimedWait(unsigned int ms) {
    if (ms == kInfinite) {
        WaitWithoutLimit(sem_.get());
        return true;
    }
    // sem_timedwait takes an absolute CLOCK_REALTIME time with nanoseconds below one second. For
    // 2500 ms at 10.7 s the sums are 12 s and 1200000000 ns, which the carry turns into 13 s and
    // 200000000 ns.
    timespec deadline{};
    if (clock_gettime(CLOCK_REALTIME, &deadline) != 0)
        ThrowSemaphoreError(L"Ошибка при определении текущего времени: %1%");
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        deadline.tv_sec += 1;
    }
    // Retrying with the same deadline keeps interruptions from lengthening the wait.
    while (sem_timedwait(sem_.get(), &deadline) != 0) {
        if (errno == ETIMEDOUT) return false;
        if (errno != EINTR) ThrowSemaphoreError(L"Ошибка при ожидании разблокировки семафора: %1%");
    }
    return true;
}

void Semaphore::Post() {
    if (sem_post(sem_.get()) != 0) ThrowSemaphoreError(L"Ошибка при разблокировке семафора: %1%");
}

class CondSemaphore::CondSemaphoreImpl {
public:
    explicit CondSemaphoreImpl(std::function<bool(unsigned long)> predicate)
        : predicate_(std::move(predicate)) {}

    // The predicate sees the holders before this caller: "n < 2" admits at 0 and 1 and blocks at
    // 2. It runs under the mutex, so it must not enter or leave this same object.
    void Enter() {
        std::unique_lock lock(mutex_);
        while (!predicate_(holders_)) condition_.wait(lock);
        ++holders_;
    }

    void Leave() {
        {
            std::lock_guard lock(mutex_);
            --holders_;
        }
        condition_.notify_one();
    }

    void NotifyAll() { condition_.notify_all(); }

private:
    std::function<bool(unsigned long)> predicate_;
    std::condition_variable condition_;
    std::mutex mutex_;
    unsigned long holders_ = 0;
};

CondSemaphore::Locker::Locker(std::shared_ptr<CondSemaphoreImpl> impl) : impl_(std::move(impl)) {}

CondSemaphore::Locker::~Locker() { impl_->Leave(); }

CondSemaphore::CondSemaphore(std::function<bool(unsigned long)> predicate)
    : impl_(std::make_shared<CondSemaphoreImpl>(std::move(predicate))) {}

std::shared_ptr<CondSemaphore::Locker> CondSemaphore::Wait() {
    // Enter first: a Locker exists only for a counted holder.
    impl_->Enter();
    try {
        return std::make_shared<Locker>(impl_);
    } catch (...) {
        // Without a Locker nobody would give the place back, so the count is undone here.
        impl_->Leave();
        throw;
    }
}

// Leaves the count alone; woken waiters test the predicate again.
void CondSemaphore::Notify() { impl_->NotifyAll(); }

}  // namespace ovra
