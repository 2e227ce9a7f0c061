/*
 * Builds a log timestamp by reading the wall clock, the monotonic clock and the UTC offset one
 * after another, so the values lie close together but are not simultaneous.
 */
#include "base/log/log_timestamp.h"

#include <time.h>

#include "base/datetime/utc_offset.h"

namespace ovra {
namespace logging {

uint64_t Rdtsc() noexcept {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
    const auto seconds = static_cast<uint64_t>(now.tv_sec) & 0x7FFFFFFFu;
    // 2 s and 5 ns give 0x0000000200000005; ticks compare in time order until the seconds wrap,
    // but their difference is not a nanosecond count.
    return (seconds << 32) | static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace logging

namespace log {

LogTimestamp LogTimestamp::Now() noexcept {
    LogTimestamp timestamp;
    timestamp.time = DateTime::Now();
    timestamp.tick = logging::Rdtsc();
    timestamp.utcOffset = static_cast<int16_t>(UTCOffsetInMinutes());
    return timestamp;
}

}  // namespace log
}  // namespace ovra
