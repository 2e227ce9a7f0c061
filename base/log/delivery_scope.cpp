#include "base/log/delivery_scope.h"

#include "base/log/fork_held_log_locks.h"
#include "base/log/logger.h"
#include "base/log/std_stream_sink.h"

namespace ovra::log::detail {

namespace {

// The calling thread's outermost scope. A plain pointer: usable until the thread's very end.
// Initial-exec: the library is loaded with the program, and every record reaches it a few
// times without a call.
[[gnu::tls_model("initial-exec")]] thread_local constinit DeliveryScope* t_outermost = nullptr;

// Rounds of held records one outermost scope routes: enough for warnings about warnings, and
// a bound for a sink that raises a record about every record it gets.
constexpr int kMaxRounds = 8;

void WriteToStandardError(LogRecord& record) noexcept {
    try {
        StdStreamSink(StdStreamSink::StdErr).Send(std::move(record));
    } catch (...) {
    }
}

}  // namespace

DeliveryScope::DeliveryScope() noexcept : logger_(nullptr), outermost_(t_outermost == nullptr) {
    if (outermost_) t_outermost = this;
}

DeliveryScope::DeliveryScope(Logger& logger) noexcept
    : logger_(&logger), outermost_(t_outermost == nullptr) {
    if (outermost_) t_outermost = this;
}

DeliveryScope::~DeliveryScope() {
    if (!outermost_) return;
    // The scope stays the thread's outermost while it routes, so that what the routing
    // raises is held for the next round rather than sent into a sink that is busy with it.
    for (int round = 0; !held_.empty(); ++round) {
        std::vector<LogRecord> batch;
        batch.swap(held_);
        for (LogRecord& record : batch) {
            if (round >= kMaxRounds) {
                WriteToStandardError(record);
                continue;
            }
            try {
                (logger_ ? *logger_ : Logger::Instance()).Route(std::move(record));
            } catch (...) {
            }
        }
    }
    t_outermost = nullptr;
}

bool HoldWhileDelivering(LogRecord& record) noexcept {
    DeliveryScope* const scope = t_outermost;
    if (!scope) {
        if (!ForkHoldsLogLocks()) return false;
        HoldForFork(record);
        return true;
    }
    try {
        scope->held_.push_back(std::move(record));
    } catch (...) {
        WriteToStandardError(record);
    }
    return true;
}

}  // namespace ovra::log::detail
