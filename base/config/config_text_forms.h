// The text forms from which configuration values are read: the tests and readers behind the
// typed value of a stored parameter and behind the typed reads of the store. Each reader
// answers nothing when the text is not of its form; none of them throws for bad text.
//
//   ovra::detail::ReadConfigLong(L"12abc");               // 12 (the C library's "%ld")
//   ovra::detail::ReadConfigTextArray(L"[\"a\",null]");   // a, null
#pragma once

#include <optional>
#include <string>

#include "base/datetime/date.h"
#include "base/datetime/date_time.h"
#include "base/datetime/time.h"
#include "base/text/opt_array.h"
#include "base/values/any_value.h"

namespace ovra::detail {

// "да" or "true" give true, "нет" or "false" false, compared ignoring case, untrimmed.
std::optional<bool> ReadConfigBool(const std::wstring& text);
// An integer from the start ("%ld": leading blanks and a sign allowed, the rest ignored).
std::optional<long> ReadConfigLong(const std::wstring& text);
// A number ("%lf") from a text that contains ".".
std::optional<double> ReadConfigDouble(const std::wstring& text);
// A text that contains ":" and gives three numbers to "%02d:%02d:%02d", read as a time.
std::optional<Time> ReadConfigTime(const std::wstring& text);
// A text of exactly 10 characters that gives three numbers to "%d-%d-%d", read as a date.
std::optional<Date> ReadConfigDate(const std::wstring& text);
// A text of at least 17 characters that gives five numbers to "%d-%d-%d %d:%d", read as a
// date and time.
std::optional<DateTime> ReadConfigDateTime(const std::wstring& text);
// Any JSON value the dynamic-value reader reads without an error.
std::optional<AnyValue> ReadConfigAnyValue(const std::wstring& text);
// A JSON value that is an object.
std::optional<HashTable> ReadConfigHashTable(const std::wstring& text);
// "[" ... "]" holding double-quoted texts (a backslash keeps the character after it) and
// nulls; "[]" is empty.
std::optional<OptArray<std::wstring>> ReadConfigTextArray(const std::wstring& text);
// "[" ... "]" without double quotes: integers and nulls separated by ","; brackets around
// no digit at all give an empty array.
std::optional<OptArray<long>> ReadConfigIntArray(const std::wstring& text);

}  // namespace ovra::detail
