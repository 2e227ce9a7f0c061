// Reading dates, times and date-times from text: the Try functions report a failure through
// a callback and return nothing, the Parse functions throw ovra::DateTimeWarning.
//
//   #include <boost/optional/optional.hpp>
//   void Read(const std::wstring& text) {
//       ovra::Date d = ovra::ParseDate(ovra::StringView(L"15.03.2024"), L"%d.%m.%Y", {});
//       auto t = ovra::TryParseTime(ovra::StringView(text), L"", {}, nullptr,
//                                   [](const std::wstring& why) { /* the reader's message */ });
//   }
//
// An empty format is the type's default format, read by a fast reader that also takes a
// trailing zone ("2024-03-15 10:20:30.5+03:00"); other formats are walked placeholder by
// placeholder (base/datetime/date_time_format.h lists them). Source and format are trimmed;
// "infinity", "-infinity" and "not-a-datetime" (any case) give the special values. A value
// read with a zone is moved into the process's local time. Sources are wide text
// (StringView) or UTF-8 bytes (BinaryStringView).
//
// A date the calendar does not hold (31 February, or a zone that moves the value outside
// 1400-01-01..9999-12-31) fails like any other bad text, with the DateTimeWarning's message.
// Composing the value may still throw from a Try function: ovra::Exception for a date field
// that neither the format nor the defaults give, or for a default hour outside 0..23.
#pragma once

#include <boost/optional/optional_fwd.hpp>
#include <functional>
#include <string>

#include "base/datetime/date.h"
#include "base/datetime/date_time.h"
#include "base/datetime/date_time_defaults.h"
#include "base/datetime/time.h"
#include "base/text/string_view.h"

namespace ovra {

using DateTimeParseErrorCallback = std::function<void(const std::wstring&)>;

// *position (may be null) receives on success the characters of the trimmed source read.
// Callers of the Try functions include <boost/optional/optional.hpp> for their results.
template <class View>
boost::optional<Time> TryParseTime(const View& source, const StringView& format,
                                   TimeDefaults defaults, unsigned long* position,
                                   const DateTimeParseErrorCallback& callback);
template <class View>
boost::optional<Date> TryParseDate(const View& source, const StringView& format,
                                   DateDefaults defaults, unsigned long* position,
                                   const DateTimeParseErrorCallback& callback);
template <class View>
boost::optional<DateTime> TryParseDateTime(const View& source, const StringView& format,
                                           const DateTimeDefaults& defaults,
                                           unsigned long* position,
                                           const DateTimeParseErrorCallback& callback);

// A failure throws DateTimeWarning (code -1, logged as a warning) whose message names the
// type, the source and the format and ends with the reader's message; text left after the
// value is logged as a warning and the value returned.
template <class View>
Time ParseTime(const View& source, const StringView& format, TimeDefaults defaults);
template <class View>
Date ParseDate(const View& source, const StringView& format, DateDefaults defaults);
template <class View>
DateTime ParseDateTime(const View& source, const StringView& format,
                       const DateTimeDefaults& defaults);

#define OVRA_DATE_TIME_PARSE_INSTANCES(View)                                               \
    extern template boost::optional<Time> TryParseTime(const View&, const StringView&,     \
                                                       TimeDefaults, unsigned long*,       \
                                                       const DateTimeParseErrorCallback&); \
    extern template boost::optional<Date> TryParseDate(const View&, const StringView&,     \
                                                       DateDefaults, unsigned long*,       \
                                                       const DateTimeParseErrorCallback&); \
    extern template boost::optional<DateTime> TryParseDateTime(                            \
        const View&, const StringView&, const DateTimeDefaults&, unsigned long*,           \
        const DateTimeParseErrorCallback&);                                                \
    extern template Time ParseTime(const View&, const StringView&, TimeDefaults);          \
    extern template Date ParseDate(const View&, const StringView&, DateDefaults);          \
    extern template DateTime ParseDateTime(const View&, const StringView&, const DateTimeDefaults&);
OVRA_DATE_TIME_PARSE_INSTANCES(StringView)
OVRA_DATE_TIME_PARSE_INSTANCES(BinaryStringView)
#undef OVRA_DATE_TIME_PARSE_INSTANCES

namespace detail {

// "<Failed to parse|Parsing> \"<Type>\" from the source \"<source>\" by the format
// \"<format>\"[: <message>]"; an empty format shows the type's default format and a byte
// source is decoded from UTF-8.
template <class Value, class View>
std::wstring FormatParseMessage(const View& source, const StringView& format,
                                const std::wstring& message, bool failure);

}  // namespace detail
}  // namespace ovra
