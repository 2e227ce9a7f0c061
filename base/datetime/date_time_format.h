// Writing and reading dates, times and date-times by placeholder patterns, the default
// formats, and the static front ends ovra::DateTimeFormatter, ovra::DateFormatter and
// ovra::TimeFormatter.
//
//   ovra::DateTimeFormatter::ToString(ovra::DateTime::Now(), L"%Y-%m-%d");   // L"2024-03-05"
//   ovra::DateFormatter::FromString(L"05.03.2024", L"%d.%m.%Y");
//
// Placeholders: %Y year (4 digits), %y year mod 100, %m month, %d day, %H, %M, %S (2 digits
// each), %f milliseconds (3 digits), %F microseconds (6), %n nanoseconds (9), %N nothing for
// a whole second, else "." and 3 or 6 digits, %a "Sun".."Sat", %b "Jan".."Dec", %T one
// space, %z and %:z the process-wide UTC offset ('+03', '+03:00'), %% a percent sign. Any
// other placeholder writes nothing. Special values write "-infinity", "infinity" and
// ovra::STR_NOT_A_DATETIME whatever the format.
//
// Reading takes the digits of "%f", "%F" and "%n" after a "." or directly where they stand,
// as the formatter writes them without a point: a value written by a format reads back by
// the same format.
#pragma once

#include <cstdint>
#include <string>

#include "base/datetime/date.h"
#include "base/datetime/date_time.h"
#include "base/datetime/time.h"

namespace ovra {

// "%Y-%m-%d"
extern const std::wstring DEF_DATE_FORMAT;
// "%Y-%m-%d%T%H:%M:%S%N"
extern const std::wstring DEF_DATETIME_FORMAT;
extern const std::wstring DATETIME_WITHOUT_TIMEZONE_FORMAT;
// "%Y-%m-%d%T%H:%M:%S%N%z"
extern const std::wstring DATETIME_WITH_TIMEZONE_FORMAT;
// "%Y-%m-%d%T%H:%M:%S%N%:z"
extern const std::wstring DATETIME_WITH_FULL_TIMEZONE_FORMAT;
// The text of not-a-date-time: "not-a-datetime". A program may replace it at start-up,
// while no other thread formats.
extern std::wstring STR_NOT_A_DATETIME;
extern std::wstring STR_NOT_A_DATE;
// Their lengths (14).
extern int64_t STRLEN_NOT_A_DATETIME;
extern int64_t STRLEN_NOT_A_DATE;

class DateTimeFormatter {
public:
    // The default text "YYYY-MM-DD HH:MM:SS[.fff|.ffffff]".
    static std::wstring ToString(const DateTime& value);
    static std::wstring ToString(const DateTime& value, const wchar_t* format);
    static std::wstring ToString(const DateTime& value, const std::wstring& format);
    // DATETIME_WITH_TIMEZONE_FORMAT or DATETIME_WITHOUT_TIMEZONE_FORMAT.
    static std::wstring ToString(const DateTime& value, bool with_timezone);
    // The default text copied as wcsncpy copies: at most `count` characters, the rest of the
    // `count` positions zeroed, no terminator when the text fills them. Returns destination.
    static wchar_t* ToString(const DateTime& value, wchar_t* destination, unsigned long count);

    // Reading by the default format or a given one, with zero defaults; DateTimeWarning on
    // failure.
    static DateTime FromString(const std::wstring& text);
    static DateTime FromString(const wchar_t* text);
    static DateTime FromString(const std::wstring& text, const std::wstring& format);
    static DateTime FromString(const wchar_t* text, const wchar_t* format);
};

class DateFormatter {
public:
    static std::wstring ToString(const Date& value);
    static std::wstring ToString(const Date& value, const std::wstring& format);
    static std::wstring ToString(const Date& value, const StringView& format);
    static std::wstring ToString(const Date& value, const wchar_t* format);
    // The date-time buffer form of DateTimeFormatter (same arguments, same text).
    static wchar_t* ToString(const DateTime& value, wchar_t* destination, unsigned long count);

    // Without defaults: a format that lacks a date field fails.
    static Date FromString(const std::wstring& text);
    static Date FromString(const wchar_t* text);
    static Date FromString(const std::wstring& text, const std::wstring& format);
    static Date FromString(const wchar_t* text, const wchar_t* format);
};

class TimeFormatter {
public:
    // "%H:%M:%S%N" (of the time placed on today's local date).
    static std::wstring ToString(const Time& value);
    static std::wstring ToString(const Time& value, const std::wstring& format);
    static std::wstring ToString(const Time& value, const wchar_t* format);
    // "%H:%M:%S%N%z" when true, "%H:%M:%S%N" when false.
    static std::wstring ToString(const Time& value, bool with_timezone);
    static wchar_t* ToString(const DateTime& value, wchar_t* destination, unsigned long count);

    static Time FromString(const std::wstring& text);
    static Time FromString(const wchar_t* text);
    static Time FromString(const std::wstring& text, const std::wstring& format);
    static Time FromString(const wchar_t* text, const wchar_t* format);
};

namespace detail {

// The time formats: the default text of a Time and its form with a zone.
extern const wchar_t kDefaultTimeFormat[];          // "%H:%M:%S%N"
extern const wchar_t kDefaultTimeFormatWithZone[];  // "%H:%M:%S%N%z"

// Pattern formatting of raw date-time ticks.
std::wstring FormatDateTime(int64_t ticks, StringView format);

}  // namespace detail
}  // namespace ovra
