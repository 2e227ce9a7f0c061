// Conversions between the tick counts of this folder and boost.date_time's types, special
// values included. Internal to the base library: only source files include it, so that
// boost's headers stay out of the public ones.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdint>

#include "base/process/program_exit_step.h"

namespace ovra::detail {

boost::posix_time::time_duration ToBoostDuration(int64_t ticks);
int64_t FromBoostDuration(const boost::posix_time::time_duration& duration);
boost::gregorian::date_duration ToBoostDays(int64_t days);
int64_t FromBoostDays(const boost::gregorian::date_duration& days);
boost::posix_time::ptime ToBoostTime(int64_t ticks);
int64_t FromBoostTime(const boost::posix_time::ptime& time);

}  // namespace ovra::detail
