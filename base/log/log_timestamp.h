// The time of a log record and the duration of a logged operation, and the monotonic tick
// that orders records beside their wall-clock time.
//
//   #include "base/log/log_record.h"
//   auto start = ovra::log::LogTimestamp::Now();
//   // ... the operation
//   auto record = ovra::log::LogRecord::Create(ovra::logging::Standard, L"copy done");
//   record.SetExecPeriodFromStart(start);
#pragma once

#include <cstdint>

#include "base/datetime/date_time.h"

namespace ovra {
namespace logging {

// The monotonic clock (CLOCK_MONOTONIC): whole seconds modulo 2^31 in the upper 32 bits,
// nanoseconds in the lower 32; 0 when the clock cannot be read.
uint64_t Rdtsc() noexcept;

}  // namespace logging

namespace log {

struct LogTimestamp {
    DateTime time;          // local wall-clock time, microseconds
    uint64_t tick = 0;      // logging::Rdtsc() at the same moment
    int16_t utcOffset = 0;  // minutes, as UTCOffsetInMinutes() reported it

    // DateTime::Now(), Rdtsc() and UTCOffsetInMinutes() taken now.
    static LogTimestamp Now() noexcept;
};

struct LogDuration {
    int64_t milliseconds = 0;
    int64_t ticks = 0;  // a difference of two ticks; 0 when unknown

    bool operator==(const LogDuration&) const = default;
};

}  // namespace log
}  // namespace ovra
