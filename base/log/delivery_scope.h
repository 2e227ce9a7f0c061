// Keeps a thread from re-entering a sink it is already inside. A record submitted while the
// same thread is delivering another one (in the logger's routing or flushing, or inside a
// sink, for example through a settings read that raises a warning) is held, and delivered
// once the thread's outermost delivery is done, so nothing is lost and no sink is entered
// twice on one thread.
//
//   #include "base/log/sink.h"
//   class MySink : public ovra::log::Sink {
//   public:
//       void Send(const ovra::log::LogRecord& record) override {
//           ovra::log::detail::DeliveryScope delivering;  // declared before the lock, so
//           std::lock_guard lock(mutex_);                 // held records follow its release
//           // ... write the record
//       }
//       void Send(ovra::log::LogRecord&& record) override { Send(record); }
//   private:
//       std::mutex mutex_;
//   };
#pragma once

#include <vector>

#include "base/log/log_record.h"

namespace ovra::log {

class Logger;

namespace detail {

// Marks the calling thread as delivering while it lives; scopes nest.
class DeliveryScope {
public:
    // Held records go to the process's logger.
    DeliveryScope() noexcept;
    // Held records go to this logger: its constructor uses it while the process's logger
    // is not there yet.
    explicit DeliveryScope(Logger& logger) noexcept;
    // The thread's outermost scope routes the held records in the order they came; records
    // raised meanwhile are held and routed in turn. A delivery that keeps raising records
    // ends after a few such rounds: what it raises then goes to standard error.
    ~DeliveryScope();
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

private:
    friend bool HoldWhileDelivering(LogRecord& record) noexcept;

    Logger* logger_;
    bool outermost_;
    std::vector<LogRecord> held_;
};

// Whether the calling thread is delivering; the record is then taken over and held (or,
// when no room can be had for it, written to standard error). Also whether it holds the log's
// locks for a fork; the record is then held until the fork's hooks are through
// (fork_held_log_locks.h).
bool HoldWhileDelivering(LogRecord& record) noexcept;

}  // namespace detail
}  // namespace ovra::log
