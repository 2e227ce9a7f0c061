// Text forms of the date and time values for the library's value-to-text and text-to-value
// conversions (ovra::Stringify, ovra::DeStringify), their optional arrays and their stream
// operators.
//
//   ovra::ToWString(ovra::Date(2024, 3, 5));                    // L"2024-03-05"
//   ovra::OptArray<ovra::Date> a = ovra::DeStringify<ovra::OptArray<ovra::Date>>::FromString(
//       L"2024-01-02,null");
//   std::wcout << ovra::DateTime::Now();                        // "2024-03-05 07:08:09.120"
//
// The texts are the default forms, read back by the default-format readers. A Time is
// written directly from its count ('25:00:00' for 25 hours, not reduced to a day). List
// items starting with 'n' or 'N' are missing elements; every other item is trimmed and
// parsed, and its failure is a DeStringifyError.
#pragma once

#include <iosfwd>

#include "base/datetime/calendar_names.h"
#include "base/datetime/date.h"
#include "base/datetime/date_time.h"
#include "base/datetime/time.h"
#include "base/text/allocator.h"
#include "base/text/destringify.h"
#include "base/text/opt_array.h"
#include "base/text/stringify.h"

namespace ovra {

template <>
struct Stringify<DayOfWeek> {
    static void ToString(const Allocator<wchar_t>& out, DayOfWeek value);
};

template <>
struct Stringify<MonthName> {
    static void ToString(const Allocator<wchar_t>& out, MonthName value);
};

// Never fails: an unknown text is the invalid month -1.
template <>
struct DeStringify<MonthName> {
    static MonthName FromString(const StringView& text);
};

// Hours (not reduced to a day), minutes and seconds of at least two digits, then ".mmm"
// or ".uuuuuu" when there is a fraction; a text longer than 18 characters (a special value)
// writes nothing.
template <>
struct Stringify<Time> {
    static void ToString(const Allocator<wchar_t>& out, const Time& value);
};

// "YYYY-MM-DD", "-infinity", "infinity" or "not-a-datetime".
template <>
struct Stringify<Date> {
    template <class T>
    static void ToString(const Allocator<T>& out, const Date& value) {
        value.ToString(out);
    }
};

// The default text written into 36 characters reserved at the target's start.
template <>
struct Stringify<DateTime> {
    static void ToString(const Allocator<wchar_t>& out, const DateTime& value);
};

template <>
struct Stringify<OptArray<Time>> {
    static void ToString(const Allocator<wchar_t>& out, const OptArray<Time>& value);
};
template <>
struct Stringify<OptArray<Date>> {
    static void ToString(const Allocator<wchar_t>& out, const OptArray<Date>& value);
};
template <>
struct Stringify<OptArray<DateTime>> {
    static void ToString(const Allocator<wchar_t>& out, const OptArray<DateTime>& value);
};

template <>
struct DeStringify<OptArray<Time>> {
    static OptArray<Time> FromString(const StringView& text);
};
template <>
struct DeStringify<OptArray<Date>> {
    static OptArray<Date> FromString(const StringView& text);
};
template <>
struct DeStringify<OptArray<DateTime>> {
    static OptArray<DateTime> FromString(const StringView& text);
};

namespace detail {

// One value in the default form; every failure is a DeStringifyError.
template <>
Time DeStringifyImpl<Time>(const StringView& text);
template <>
Date DeStringifyImpl<Date>(const StringView& text);
template <>
DateTime DeStringifyImpl<DateTime>(const StringView& text);

}  // namespace detail

// Writers add no separator; narrow streams carry the same text in ASCII. Readers take one
// word (a DateTime: the rest of the line, at most 35 characters) and parse it by the default
// format; a failure throws and leaves the target unchanged.
std::wostream& operator<<(std::wostream& os, const Time& value);
std::ostream& operator<<(std::ostream& os, const Time& value);
std::wistream& operator>>(std::wistream& is, Time& value);
std::istream& operator>>(std::istream& is, Time& value);
std::wostream& operator<<(std::wostream& os, const Date& value);
std::ostream& operator<<(std::ostream& os, const Date& value);
std::wistream& operator>>(std::wistream& is, Date& value);
std::istream& operator>>(std::istream& is, Date& value);
std::wostream& operator<<(std::wostream& os, const DateTime& value);
std::ostream& operator<<(std::ostream& os, const DateTime& value);
std::wistream& operator>>(std::wistream& is, DateTime& value);
std::istream& operator>>(std::istream& is, DateTime& value);
std::wostream& operator<<(std::wostream& os, const OptArray<Time>& value);
std::ostream& operator<<(std::ostream& os, const OptArray<Time>& value);
std::wistream& operator>>(std::wistream& is, OptArray<Time>& value);
std::istream& operator>>(std::istream& is, OptArray<Time>& value);
std::wostream& operator<<(std::wostream& os, const OptArray<Date>& value);
std::ostream& operator<<(std::ostream& os, const OptArray<Date>& value);
std::wistream& operator>>(std::wistream& is, OptArray<Date>& value);
std::istream& operator>>(std::istream& is, OptArray<Date>& value);
std::wostream& operator<<(std::wostream& os, const OptArray<DateTime>& value);
std::ostream& operator<<(std::ostream& os, const OptArray<DateTime>& value);
std::wistream& operator>>(std::wistream& is, OptArray<DateTime>& value);
std::istream& operator>>(std::istream& is, OptArray<DateTime>& value);

namespace detail {

// Stream text of the date and time types: wide streams carry the text as it is, narrow ones
// in ASCII (a character outside it throws the encoding error).
void WriteStreamText(std::wostream& os, const std::wstring& text);
void WriteStreamText(std::ostream& os, const std::wstring& text);
// One word, as the standard extraction of a string gives it.
std::wstring ReadStreamWord(std::wistream& is);
std::wstring ReadStreamWord(std::istream& is);
// The rest of the line, at most 35 characters; a longer line sets the fail state.
std::wstring ReadStreamLine(std::wistream& is);
std::wstring ReadStreamLine(std::istream& is);

// Reads the comma-separated list form of an optional array with an element reader.
template <class T, class Reader>
OptArray<T> ReadOptArrayItems(const StringView& text, Reader&& read) {
    OptArray<T> result;
    if (text.size() == 0) return result;
    SplitEnumerator<wchar_t> items(text, StringView(L","));
    while (items.MoveNext()) {
        const StringView item = items.GetCurrent();
        if (item.size() != 0 && (item.data()[0] == L'n' || item.data()[0] == L'N')) {
            result.emplace_back();
        } else {
            result.emplace_back(read(item.trimmed()));
        }
    }
    return result;
}

// Writes the list form: the elements' texts separated by ",", "null" for a missing one.
template <class T, class Writer>
void WriteOptArrayItems(const Allocator<wchar_t>& out, const OptArray<T>& array, Writer&& write) {
    AllocatorAppendScope<wchar_t> scope(out);
    bool first = true;
    for (const auto& element : array) {
        if (!first) scope.Append(L",", 1);
        first = false;
        if (element) {
            scope.Append([&](const Allocator<wchar_t>& target) { write(target, *element); });
        } else {
            scope.Append(L"null", 4);
        }
    }
}

}  // namespace detail
}  // namespace ovra
