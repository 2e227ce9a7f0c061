// Counting primitives: ovra::Semaphore, a process-private POSIX semaphore with the
// library's error reporting, and ovra::CondSemaphore, which admits holders while a
// predicate on the number of current holders allows it.
//
//   ovra::Semaphore done(0);
//   std::thread worker([&] { /* the work */ done.Post(); });
//   if (!done.TimedWait(5000)) { /* not within 5 s */ }
//   worker.join();
//
//   ovra::CondSemaphore slots([](unsigned long holders) { return holders < 2; });
//   auto slot = slots.Wait();   // at most two holders at a time; leaves with `slot`
#pragma once

#include <semaphore.h>

#include <functional>
#include <memory>

#include "base/process/program_exit_step.h"

namespace ovra {

class Semaphore {
public:
    // The value of TimedWait that means no limit.
    static constexpr unsigned int kInfinite = 4294967295u;

    // Throws ovra::Exception "Не удалось создать семафор. <system text>".
    explicit Semaphore(unsigned int value);
    // The other semaphore is left without a semaphore: only destruction and assignment
    // are allowed on it afterwards.
    Semaphore(Semaphore&& other) noexcept;
    Semaphore& operator=(Semaphore&& other) noexcept;
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    // A failure to destroy is logged, never thrown.
    ~Semaphore();

    // Decrements, blocking while the value is 0.
    void Wait();
    // Decrements within `ms` milliseconds (kInfinite: no limit; 0: a non-blocking try);
    // false on time-out. The deadline is on the real-time clock and survives signals.
    bool TimedWait(unsigned int ms);
    // Increments.
    void Post();

    // The semaphore itself, for async-signal-safe posting (sem_post) from signal handlers.
    sem_t* NativeHandle() const { return sem_.get(); }

private:
    struct Deleter {
        void operator()(sem_t* sem) const noexcept;
    };
    std::unique_ptr<sem_t, Deleter> sem_;
};

class CondSemaphore {
public:
    class CondSemaphoreImpl;

    // One holder; it leaves when the last copy of its pointer is released. May outlive the
    // CondSemaphore it came from.
    class Locker {
    public:
        explicit Locker(std::shared_ptr<CondSemaphoreImpl> impl);
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;
        ~Locker();

    private:
        std::shared_ptr<CondSemaphoreImpl> impl_;
    };

    // `predicate` gets the current number of holders; true admits one more. It runs under
    // the semaphore's lock and must not call back into the same CondSemaphore.
    explicit CondSemaphore(std::function<bool(unsigned long)> predicate);

    // Blocks until the predicate admits the caller, then counts it as a holder. An empty
    // predicate throws std::bad_function_call.
    std::shared_ptr<Locker> Wait();
    // Wakes every blocked Wait to ask the predicate again.
    void Notify();

private:
    std::shared_ptr<CondSemaphoreImpl> impl_;
};

}  // namespace ovra
