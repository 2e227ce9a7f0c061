// Reading a date, a time of day or a date-time out of a text by a placeholder format: the
// format walker, the readers of each placeholder family, the fraction and time-zone readers
// and the composition of the fields read with the caller's defaults. Internal to the base
// library; callers use the entry points of base/datetime/date_time_parse.h.
//
// Every function exists for a wide source (StringView) and for a UTF-8 byte source
// (BinaryStringView); the format is always wide. Errors are English texts handed to the
// callback (when it is set); the first one ends the reading with an empty result. Nothing
// here throws, except the composition functions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/datetime/calendar_names.h"
#include "base/datetime/date.h"
#include "base/datetime/date_time.h"
#include "base/datetime/date_time_defaults.h"
#include "base/datetime/time.h"
#include "base/text/format.h"
#include "base/text/string_view.h"

namespace ovra::detail {

using ParseErrorCallback = std::function<void(const std::wstring&)>;

// The fields a format has read; a placeholder that occurs twice overwrites its field.
struct ParsedFields {
    std::optional<int32_t> year;
    std::optional<int32_t> month;
    std::optional<int32_t> day;
    std::optional<int32_t> hour;
    std::optional<int32_t> minute;
    std::optional<int32_t> second;
    std::optional<int64_t> fraction;  // microseconds
    std::optional<int64_t> zone;      // microseconds east of UTC
    std::optional<DayOfWeek> dayOfWeek;
};

// The walker's state: the source, the index of the next unread character and the fields.
template <class T>
struct ParserState {
    typename StringViewTypeHelper<T>::type source;
    unsigned long position = 0;
    ParsedFields fields;
};

// Reads the whole source by the trimmed format. On success *position (when given) receives
// the index at which reading stopped; characters left after the format are read as a time
// zone, and anything after that is an error. An empty source or an empty trimmed format
// gives an empty result without a message.
template <class T>
std::optional<ParsedFields> ParseByFormat(const typename StringViewTypeHelper<T>::type& source,
                                          const StringView& format, unsigned long* position,
                                          const ParseErrorCallback& callback);

// The readers of one placeholder family; on success the field is set and the position
// advanced.
template <class T>
bool YearPlaceholderParser(wchar_t placeholder, ParserState<T>& state,
                           const ParseErrorCallback& callback);
template <class T>
bool MonthPlaceholderParser(wchar_t placeholder, ParserState<T>& state,
                            const ParseErrorCallback& callback);
template <class T>
bool DayPlaceholderParser(wchar_t placeholder, ParserState<T>& state,
                          const ParseErrorCallback& callback);
template <class T>
bool TimePlaceholderParser(wchar_t placeholder, ParserState<T>& state,
                           const ParseErrorCallback& callback);
// %f, %F and %n read their digits after a "." and also directly after the seconds, since
// the formatter writes them without one.
template <class T>
bool FractionPlaceholderParser(wchar_t placeholder, ParserState<T>& state,
                               const ParseErrorCallback& callback);
template <class T>
bool TimeZonePlaceholderParser(wchar_t placeholder, ParserState<T>& state,
                               const ParseErrorCallback& callback);

// The digits of a fraction of a second of the given kind (FractionalSteps), in
// microseconds; *count receives the characters consumed.
template <class T>
std::optional<int64_t> ParseFractionalSeconds(const typename StringViewTypeHelper<T>::type& text,
                                              int kind, unsigned long* count,
                                              const ParseErrorCallback& callback);

// "Z", or a sign and "hh", "hhmm", "hh:mm" or "hh:mm:xx" (the last two characters ignored),
// from the start of the text; hours -12..14, minutes a multiple of 15. An empty text gives
// nothing without a message.
template <class T>
std::optional<TimeDelta> ParseTimeZoneSuffix(const typename StringViewTypeHelper<T>::type& text,
                                             unsigned long* count,
                                             const ParseErrorCallback& callback);

// Moves a value read in zone `zone` into the process's local time (P - zone, P the
// process-wide UTC offset). A time of day wraps around midnight; specials stay.
void ApplyTimeZone(DateTime& value, const TimeDelta& zone);
void ApplyTimeZone(Time& value, const TimeDelta& zone);

// The fields completed with the defaults. ComposeTime checks the hour (ovra::Exception);
// ComposeDate and ComposeDateTime throw ovra::Exception for a date field without value or
// default, and what the date and date-time constructors throw.
Time ComposeTime(const ParsedFields& fields, const TimeDefaults& defaults);
Date ComposeDate(const ParsedFields& fields, const DateDefaults& defaults);
DateTime ComposeDateTime(const ParsedFields& fields, const DateTimeDefaults& defaults);

// Hands the message to the callback when it is set, formatting it (positional "%1%"
// arguments) only then; always returns false, so readers can `return Report(...)`.
// A message without arguments is passed as written.
bool ReportParseError(const ParseErrorCallback& callback, const wchar_t* message);
template <class... Args>
bool ReportParseError(const ParseErrorCallback& callback, const wchar_t* message,
                      const Args&... args) {
    if (callback) callback(Format(StringView(message), args...));
    return false;
}

// A source character as it stands in messages: itself, or U+FFFD for a byte from 0x80 up.
wchar_t MessageChar(wchar_t c);
wchar_t MessageChar(char c);
// A part of the source as it stands in messages (byte text decoded from UTF-8).
std::wstring MessageText(const StringView& text);
std::wstring MessageText(const BinaryStringView& text);

// The longest run of at most `width` ASCII digits at the start of the text; nullopt when
// there is none. *digits receives the run's length.
template <class T>
std::optional<int64_t> ReadDigits(const T* text, uint64_t size, int width, uint64_t* digits);

}  // namespace ovra::detail
