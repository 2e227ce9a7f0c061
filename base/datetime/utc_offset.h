// The process-wide UTC offset: local time minus UTC, taken from the system's time zone once
// when the base library is loaded. DateTime::Now() adds it to the UTC clock, the formatter
// writes it for "%z" ('+03', '+0530') and "%:z" ('+03:00'), and the logger stores it.
//
//   ovra::SetUTCDifference(3);     // programs that impose an offset, at start-up only
//   ovra::UTCOffsetStr();          // L"+03"
//
// The values are plain process-wide variables without a lock: set them only while no other
// thread reads them.
#pragma once

#include <cstdint>

#include "base/datetime/date_time_delta.h"
#include "base/text/string_view.h"

namespace boost::posix_time {
class time_duration;
}

namespace ovra {

// The offset in minutes (truncated).
int UTCOffsetInMinutes();
// The offset in whole hours (truncated toward zero).
int UTCDifference();
// The offset in microseconds.
boost::posix_time::time_duration UTCOffsetPosix();
boost::posix_time::time_duration UTCOffset();
// The offset's sign and its hours in two digits ('+03', '-05'), followed by the minutes in
// two digits when they are not zero ('+0530', '-0030'). Zero is '+00'.
StringView UTCOffsetStr();
// The sign, hours and minutes ('+03:00', '-00:30').
StringView UTCOffsetStrWithMinutes();

// Offset = hours x 1 hour.
void SetUTCDifference(int hours);
// Offset = the delta; minutes and texts follow from it.
void SetUTCOffset(const TimeDelta& offset);

namespace detail {

// The offset in microseconds.
int64_t UTCOffsetTicks();

}  // namespace detail
}  // namespace ovra
