/*
 * Converts date and time values, and optional arrays of them, to text and back, for string
 * conversion and for wide and narrow streams. The string writers put characters into the caller's
 * allocator and move its end to mark how much was produced. The readers of single values copy the
 * text, run the default-format parser and turn its failures into conversion errors; the array
 * readers reuse them for the items that are present. The stream operators rest on helpers
 * overloaded by character width, so that the code above them handles wide text only, and on
 * templates that choose the reading rule and the parser by value type.
 */
#include "base/datetime/date_time_stringify.h"

#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include "base/datetime/date_time_format.h"
#include "base/datetime/date_time_parse.h"
#include "base/text/encoding.h"

namespace ovra {

void Stringify<DayOfWeek>::ToString(const Allocator<wchar_t>& out, DayOfWeek value) {
    detail::WriteText(out, DayOfWeekToString(value));
}

void Stringify<MonthName>::ToString(const Allocator<wchar_t>& out, MonthName value) {
    detail::WriteText(out, MonthNameToString(value));
}

MonthName DeStringify<MonthName>::FromString(const StringView& text) {
    return MonthNameFromString(text);
}

// Formats into a local buffer first and copies to the target only once the length is known to fit,
// so an oversized text never reaches the 19 reserved characters.
void Stringify<Time>::ToString(const Allocator<wchar_t>& out, const Time& value) {
    wchar_t* dst = detail::WriteUninitialized(out, 19);
    const int64_t t = value.TotalMicroseconds();
    const int64_t fraction = t % detail::kMicrosPerSecond;
    // One more than the room, so that a text that is too long is detected, not cut.
    wchar_t text[40];
    // Unlike snprintf, swprintf returns a negative value when the text does not fit, so n is
    // either the real length or a failure mark.
    int n = std::swprintf(text, 40, L"%02lld:%02lld:%02lld",
                          static_cast<long long>(t / detail::kMicrosPerHour),
                          static_cast<long long>(t / detail::kMicrosPerMinute % 60),
                          static_cast<long long>(t / detail::kMicrosPerSecond % 60));
    // A zero fraction is left out. 120000 microseconds is a multiple of 1000 and gives ".120",
    // while 4567 gives ".004567"; the zero padding keeps the digits in their decimal places.
    if (n >= 0 && fraction != 0) {
        const int more =
            fraction % 1000 == 0
                ? std::swprintf(text + n, 40 - n, L".%03lld",
                                static_cast<long long>(fraction / 1000))
                : std::swprintf(text + n, 40 - n, L".%06lld", static_cast<long long>(fraction));
        // A failure of the second call has to fail the whole text; adding its negative result to n
        // would give a believable but wrong length.
        n = more < 0 ? -1 : n + more;
    }
    // Five hour digits with a six-digit fraction still fit: 5 + 6 + 7 = 18. The not-a-datetime
    // count 9223372036854775806 would read "2562047788:00:54.775806", which is 23 characters, so
    // its length becomes 0.
    const uint64_t length = n >= 0 && n <= 18 ? static_cast<uint64_t>(n) : 0;
    dst = out.Buffer() + out.start;
    std::wmemcpy(dst, text, length);
    // The end is set for length 0 as well, which leaves an empty text instead of the reserved,
    // unwritten characters.
    out.end = out.start + length;
}

void Stringify<DateTime>::ToString(const Allocator<wchar_t>& out, const DateTime& value) {
    wchar_t* dst = detail::WriteUninitialized(out, 36);
    // Only the size of the returned view is used, so the text has to begin at dst, the start of
    // the reserved room.
    const StringView text = value.ToString(dst, 36);
    out.end = out.start + text.size();
}

void Stringify<OptArray<Time>>::ToString(const Allocator<wchar_t>& out,
                                         const OptArray<Time>& value) {
    // Elements go through the single-value writer, so a time reads the same in a list as it does
    // alone.
    detail::WriteOptArrayItems(out, value, [](const Allocator<wchar_t>& t, const Time& v) {
        Stringify<Time>::ToString(t, v);
    });
}

void Stringify<OptArray<Date>>::ToString(const Allocator<wchar_t>& out,
                                         const OptArray<Date>& value) {
    detail::WriteOptArrayItems(out, value,
                               [](const Allocator<wchar_t>& t, const Date& v) { v.ToString(t); });
}

void Stringify<OptArray<DateTime>>::ToString(const Allocator<wchar_t>& out,
                                             const OptArray<DateTime>& value) {
    detail::WriteOptArrayItems(out, value, [](const Allocator<wchar_t>& t, const DateTime& v) {
        Stringify<DateTime>::ToString(t, v);
    });
}

namespace detail {

template <>
Time DeStringifyImpl<Time>(const StringView& text) {
    return WithDeStringifyErrors([&] {
        // The parser works on a view of this local copy, so the copy must stay alive until the
        // parsed value has been returned.
        const std::wstring copy = text.to_string();
        return ParseTime(StringView(copy), StringView(), TimeDefaults());
    });
}

template <>
Date DeStringifyImpl<Date>(const StringView& text) {
    return WithDeStringifyErrors([&] {
        const std::wstring copy = text.to_string();
        return ParseDate(StringView(copy), StringView(), DateDefaults());
    });
}

template <>
DateTime DeStringifyImpl<DateTime>(const StringView& text) {
    return WithDeStringifyErrors([&] {
        const std::wstring copy = text.to_string();
        return ParseDateTime(StringView(copy), StringView(), DateTimeDefaults());
    });
}

}  // namespace detail

OptArray<Time> DeStringify<OptArray<Time>>::FromString(const StringView& text) {
    // The item reader already converts its own failures; this outer wrapper also covers splitting
    // the text and building the array.
    return detail::WithDeStringifyErrors([&] {
        return detail::ReadOptArrayItems<Time>(
            text, [](const StringView& item) { return detail::DeStringifyImpl<Time>(item); });
    });
}

OptArray<Date> DeStringify<OptArray<Date>>::FromString(const StringView& text) {
    return detail::WithDeStringifyErrors([&] {
        return detail::ReadOptArrayItems<Date>(
            text, [](const StringView& item) { return detail::DeStringifyImpl<Date>(item); });
    });
}

OptArray<DateTime> DeStringify<OptArray<DateTime>>::FromString(const StringView& text) {
    return detail::WithDeStringifyErrors([&] {
        return detail::ReadOptArrayItems<DateTime>(
            text, [](const StringView& item) { return detail::DeStringifyImpl<DateTime>(item); });
    });
}

// ---- streams ----

namespace detail {

void WriteStreamText(std::wostream& os, const std::wstring& text) {
    os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void WriteStreamText(std::ostream& os, const std::wstring& text) {
    // The encoding is finished before anything is written, so a character that ASCII cannot hold
    // throws with the stream still untouched.
    const std::string bytes =
        EncodeString<Encoding::ASCII>(text.data(), text.size(), ExceptionThrowPolicy());
    os.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::wstring ReadStreamWord(std::wistream& is) {
    std::wstring word;
    is >> word;
    return word;
}

std::wstring ReadStreamWord(std::istream& is) {
    std::string word;
    is >> word;
    return DecodeString<Encoding::ASCII>(word.data(), word.size(), ExceptionThrowPolicy());
}

std::wstring ReadStreamLine(std::wistream& is) {
    wchar_t buffer[36] = {};
    // getline stores at most 35 characters and the terminator. It drops the newline but, unlike
    // >>, does not skip leading whitespace.
    is.getline(buffer, 36);
    return buffer;
}

std::wstring ReadStreamLine(std::istream& is) {
    char buffer[36] = {};
    is.getline(buffer, 36);
    // strlen gives the length up to the terminator that getline stored; the stream's own count
    // would include the extracted newline.
    return DecodeString<Encoding::ASCII>(buffer, std::strlen(buffer), ExceptionThrowPolicy());
}

}  // namespace detail

namespace {

template <class V>
std::wstring ListText(const V& value) {
    return ToWString(value);
}

template <class Stream>
Stream& Write(Stream& os, const std::wstring& text) {
    detail::WriteStreamText(os, text);
    return os;
}

// The pointer is never read: its type selects the overload, since a return type alone cannot.
// Failures are not converted here, so reading a single value from a stream lets the parser's own
// exception through, while reading a list gives a conversion error.
Time ParseDefault(const std::wstring& text, Time*) {
    return ParseTime(StringView(text), StringView(), TimeDefaults());
}
Date ParseDefault(const std::wstring& text, Date*) {
    return ParseDate(StringView(text), StringView(), DateDefaults());
}
DateTime ParseDefault(const std::wstring& text, DateTime*) {
    return ParseDateTime(StringView(text), StringView(), DateTimeDefaults());
}

template <class Stream, class V>
Stream& ReadStreamValue(Stream& is, V& value) {
    // The default text of a DateTime has a space between date and time, so one word would hold
    // only the date; it therefore takes the line, and no other value can follow it there. Both
    // branches compile for every V, but only the chosen one reads from the stream.
    const std::wstring text =
        std::is_same_v<V, DateTime> ? detail::ReadStreamLine(is) : detail::ReadStreamWord(is);
    value = ParseDefault(text, static_cast<V*>(nullptr));
    return is;
}

template <class Stream, class T>
Stream& ReadArray(Stream& is, OptArray<T>& value) {
    const std::wstring text = detail::ReadStreamWord(is);
    // The whole list is built before the assignment, so a bad third item does not leave two new
    // elements in value.
    value = DeStringify<OptArray<T>>::FromString(StringView(text));
    return is;
}

}  // namespace

std::wostream& operator<<(std::wostream& os, const Time& value) {
    return Write(os, value.ToString());
}
std::ostream& operator<<(std::ostream& os, const Time& value) {
    return Write(os, value.ToString());
}
std::wistream& operator>>(std::wistream& is, Time& value) { return ReadStreamValue(is, value); }
std::istream& operator>>(std::istream& is, Time& value) { return ReadStreamValue(is, value); }

std::wostream& operator<<(std::wostream& os, const Date& value) {
    return Write(os, value.ToString());
}
std::ostream& operator<<(std::ostream& os, const Date& value) {
    return Write(os, value.ToString());
}
std::wistream& operator>>(std::wistream& is, Date& value) { return ReadStreamValue(is, value); }
std::istream& operator>>(std::istream& is, Date& value) { return ReadStreamValue(is, value); }

std::wostream& operator<<(std::wostream& os, const DateTime& value) {
    return Write(os, value.ToString());
}
std::ostream& operator<<(std::ostream& os, const DateTime& value) {
    return Write(os, value.ToString());
}
std::wistream& operator>>(std::wistream& is, DateTime& value) { return ReadStreamValue(is, value); }
std::istream& operator>>(std::istream& is, DateTime& value) { return ReadStreamValue(is, value); }

std::wostream& operator<<(std::wostream& os, const OptArray<Time>& value) {
    return Write(os, ListText(value));
}
std::ostream& operator<<(std::ostream& os, const OptArray<Time>& value) {
    return Write(os, ListText(value));
}
std::wistream& operator>>(std::wistream& is, OptArray<Time>& value) { return ReadArray(is, value); }
std::istream& operator>>(std::istream& is, OptArray<Time>& value) { return ReadArray(is, value); }

std::wostream& operator<<(std::wostream& os, const OptArray<Date>& value) {
    return Write(os, ListText(value));
}
std::ostream& operator<<(std::ostream& os, const OptArray<Date>& value) {
    return Write(os, ListText(value));
}
std::wistream& operator>>(std::wistream& is, OptArray<Date>& value) { return ReadArray(is, value); }
std::istream& operator>>(std::istream& is, OptArray<Date>& value) { return ReadArray(is, value); }

std::wostream& operator<<(std::wostream& os, const OptArray<DateTime>& value) {
    return Write(os, ListText(value));
}
std::ostream& operator<<(std::ostream& os, const OptArray<DateTime>& value) {
    return Write(os, ListText(value));
}
std::wistream& operator>>(std::wistream& is, OptArray<DateTime>& value) {
    return ReadArray(is, value);
}
std::istream& operator>>(std::istream& is, OptArray<DateTime>& value) {
    return ReadArray(is, value);
}

}  // namespace ovra
