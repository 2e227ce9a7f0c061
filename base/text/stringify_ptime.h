// The text of a boost::posix_time::ptime, kept apart from stringify.h so that only its users
// pull in Boost.Date_Time (they include it themselves to have a ptime at all).
//
//   #include <boost/date_time/posix_time/posix_time.hpp>
//   ovra::ToWString(boost::posix_time::time_from_string("2002-01-20 23:59:59.000"));
//   // L"2002-Jan-20 23:59:59"
#pragma once

#include "base/text/allocator.h"
#include "base/text/stringify.h"

namespace boost::posix_time {
class ptime;
}  // namespace boost::posix_time

namespace ovra {

// Boost.Date_Time's simple form: "2002-Jan-20 23:59:59", six fractional digits after the
// seconds when the fraction is not zero; "not-a-date-time", "+infinity", "-infinity" for the
// special time points.
template <>
struct Stringify<boost::posix_time::ptime> {
    static void ToString(const Allocator<wchar_t>& out, const boost::posix_time::ptime& value);
    static void ToString(const Allocator<char>& out, const boost::posix_time::ptime& value);
};

}  // namespace ovra
