// The binary form of ovra::DateTime: 11 bytes, year (uint16), month, day, hour, minute and
// second (one byte each), then the nanoseconds of the second (int32, microseconds * 1000).
// Reading keeps whole microseconds. The text flag has no effect.
//
//   void Stamp(ovra::bs::AbstractOStream& out) {
//       ovra::bs::BinarySerialization<ovra::DateTime>::ImplSerialize(out, ovra::DateTime::Now(),
//                                                                    true);
//   }
#pragma once

#include "base/datetime/date_time.h"
#include "base/serialization/binary_serialization.h"

namespace ovra::bs {

template <>
struct BinarySerialization<DateTime> {
    // Not-a-date-time and the infinities, which have no components, are written as 11 zero
    // bytes, which do not read back.
    static AbstractOStream& ImplSerialize(AbstractOStream& out, const DateTime& value,
                                          bool textFlag);
    // Components outside the calendar (year 0 of the special values included) or outside a
    // day (hour above 23, minute or second above 59) raise DateTimeWarning; a fraction
    // outside one second raises ovra::Exception. The target is then unchanged.
    static AbstractIStream& ImplDeserialize(AbstractIStream& in, DateTime& value, bool textFlag);
};

}  // namespace ovra::bs
