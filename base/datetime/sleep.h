// Sleeping the calling thread for a delta or until a time point. Both are interruption
// points for threads started through Boost.Thread.
//
//   ovra::SleepFor(ovra::DateTimeDelta(ovra::steps::Milliseconds(50)));
#pragma once

#include "base/datetime/date_time.h"
#include "base/datetime/date_time_delta.h"

namespace ovra {

// Sleeps for the delta's total duration; a zero, negative or special delta returns at once.
void SleepFor(const DateTimeDelta& delta);
// Sleeps until DateTime::Now() reaches the time point; a past time point returns at once.
void SleepUntil(const DateTime& time);

}  // namespace ovra
