// The locks of the logging path's shortest critical sections, taken for every record: a
// pointer bump in the record pool, a copy of the process context. Taking and releasing a
// SpinLock costs one atomic exchange and one store, where a mutex costs two calls into the
// thread library; a waiter spins briefly, then yields its processor until the lock is free.
//
//   ovra::log::detail::SpinLock lock;
//   {
//       std::lock_guard guard(lock);
//       // a few instructions; never a wait, a system call or a log record
//   }
#pragma once

#include <atomic>
#include <thread>

#include "base/process/program_exit_step.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace ovra::log::detail {

// Tells the processor that this thread waits in a loop.
inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

class SpinLock {
public:
    constexpr SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void lock() noexcept {
        while (locked_.exchange(true, std::memory_order_acquire)) {
            // Waits by reading, so that the waiters do not take the line from the holder.
            for (int spins = 0; locked_.load(std::memory_order_relaxed); ++spins) {
                if (spins < kSpins) {
                    CpuPause();
                } else {
                    std::this_thread::yield();
                }
            }
        }
    }

    bool try_lock() noexcept {
        return !locked_.load(std::memory_order_relaxed) &&
               !locked_.exchange(true, std::memory_order_acquire);
    }

    void unlock() noexcept { locked_.store(false, std::memory_order_release); }

private:
    static constexpr int kSpins = 64;

    std::atomic<bool> locked_{false};
};

}  // namespace ovra::log::detail
