// The object-tree images of the calendar types: each is one text.
//
//   void Copy(ovra::IObjectWriter& writer, const ovra::IObjectReader& reader) {
//       ovra::Time t(L"10:20:30");
//       ovra::Serialization<ovra::Time>::Write(writer, t);  // "10:20:30+03:00" below protocol 5
//       ovra::DateTime dt;
//       ovra::Serialization<ovra::DateTime>::Read(reader, dt);
//   }
//
// Protocol rules: a Time carries its zone suffix for writers below protocol 5; a DateTime of
// a field with option bit 13 is written without its zone from protocol 5 on; a zone-less
// DateTime text from a reader of protocol 4 or less is wall time of the fixed server zone
// (UTC+4 before 26 October 2014, UTC+3 from then on) and is moved to this process's zone.
#pragma once

#include "base/datetime/date.h"
#include "base/datetime/date_time.h"
#include "base/datetime/time.h"
#include "base/datetime/time_interval.h"
#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/serialization/serialization.h"

namespace ovra {

class IFldFormat;

template <>
struct Serialization<Date> {
    // The default date form "%Y-%m-%d".
    static void Write(IObjectWriter& writer, const Date& value);
    static void Read(const IObjectReader& reader, Date& value);
};

template <>
struct Serialization<Time> {
    static void Write(IObjectWriter& writer, const Time& value);
    static void Read(const IObjectReader& reader, Time& value);
};

template <>
struct Serialization<TimeInterval> {
    // The ISO 8601 duration.
    static void Write(IObjectWriter& writer, const TimeInterval& value);
    static void Read(const IObjectReader& reader, TimeInterval& value);
};

template <>
struct Serialization<DateTime> {
    // Always with the zone suffix.
    static void Write(IObjectWriter& writer, const DateTime& value);
    // The field's type must be a date, date-time or an array of them, else ovra::Exception
    // (logged, traced).
    static void Write(IObjectWriter& writer, const IFldFormat& format, const DateTime& value);
    // A text with a '+' or '-' at index 10 or later is read with its zone.
    static void Read(const IObjectReader& reader, DateTime& value);
};

}  // namespace ovra
