// Dedicated readers of the default texts ("%Y-%m-%d", "%H:%M:%S%N" and the two joined by
// ' ' or 'T', each optionally followed by a time zone) that index the source directly
// instead of walking a format. Internal to the base library.
//
// They do not check the separators between the numbers, ignore the caller's defaults (a
// date alone is midnight) and have messages of their own. The source is already trimmed;
// *position (when given) receives the index after the last character read.
#pragma once

#include <optional>

#include "base/datetime/date.h"
#include "base/datetime/date_time.h"
#include "base/datetime/format_parser.h"
#include "base/datetime/time.h"

namespace ovra::detail {

// Whether a (trimmed) time format selects the dedicated reader: empty, "%H:%M:%S%N" or
// "%H:%M:%S%N%z", compared exactly.
bool IsDefaultTimeFormat(const StringView& format);

template <class T>
std::optional<Date> ParseDefaultDate(const typename StringViewTypeHelper<T>::type& source,
                                     unsigned long* position, const ParseErrorCallback& callback);

// With `zone_to_caller` a trailing zone is not read (the date-time reader reads it).
template <class T>
std::optional<Time> ParseDefaultTime(const typename StringViewTypeHelper<T>::type& source,
                                     bool zone_to_caller, unsigned long* position,
                                     const ParseErrorCallback& callback);

template <class T>
std::optional<DateTime> ParseDefaultDateTime(const typename StringViewTypeHelper<T>::type& source,
                                             unsigned long* position,
                                             const ParseErrorCallback& callback);

}  // namespace ovra::detail
