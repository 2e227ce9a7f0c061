/*
 * Blocks the calling thread through Boost.Thread; SleepUntil reduces its time point to a delta for
 * SleepFor.
 */
#include "base/datetime/sleep.h"

#include <boost/chrono/duration.hpp>
#include <boost/thread/thread.hpp>

namespace ovra {

void SleepFor(const DateTimeDelta& delta) {
    const int64_t micros = delta.TotalMicroseconds();
    if (micros <= 0 || detail::IsSpecialTicks(micros)) return;
    const int64_t nanos = delta.TotalNanoseconds();
    // A delta of 1.5 s becomes 1 second plus 500000000 nanoseconds.
    boost::this_thread::sleep_for(boost::chrono::seconds(nanos / 1000000000) +
                                  boost::chrono::nanoseconds(nanos % 1000000000));
}

void SleepUntil(const DateTime& time) { SleepFor(time - DateTime::Now()); }

}  // namespace ovra
