// A mutex whose waiter spins for a short while before it sleeps: for a lock held about as
// long as one system call, such as the one a log stream holds while it writes a line.
// Threads logging into one stream then hand the lock over without being put to sleep and
// woken for every line, which costs them more than the write itself.
//
//   ovra::log::detail::AdaptiveMutex mutex;
//   std::lock_guard lock(mutex);
#pragma once

#include <pthread.h>

#include "base/process/program_exit_step.h"

namespace ovra::log::detail {

class AdaptiveMutex {
public:
    AdaptiveMutex() = default;
    ~AdaptiveMutex() { pthread_mutex_destroy(&mutex_); }
    AdaptiveMutex(const AdaptiveMutex&) = delete;
    AdaptiveMutex& operator=(const AdaptiveMutex&) = delete;

    void lock() noexcept { pthread_mutex_lock(&mutex_); }
    bool try_lock() noexcept { return pthread_mutex_trylock(&mutex_) == 0; }
    void unlock() noexcept { pthread_mutex_unlock(&mutex_); }

private:
#ifdef PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP
    pthread_mutex_t mutex_ = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
#else
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;  // a C library without the kind
#endif
};

}  // namespace ovra::log::detail
