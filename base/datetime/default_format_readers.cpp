/*
 * Reads dates, times and date-times laid out in the default order by stepping an index over the
 * source, with no format involved. The date-time reader runs the date reader, then the time reader
 * on what follows a 'T' or a space, and reads the zone itself, because the zone shift can move the
 * date. A failed step ends the read with nullopt, and *position is written on success alone. The
 * one-character steps over separators are blind, so NumberAt guards against an index past the end.
 */
#include "base/datetime/default_format_readers.h"

#include "base/datetime/date_time_format.h"

namespace ovra::detail {

namespace {

template <class T>
using SourceView = typename StringViewTypeHelper<T>::type;

// Reads up to `width` digits at `index`, moving it past them.
template <class T>
std::optional<int64_t> NumberAt(const SourceView<T>& s, uint64_t& index, int width) {
    // A caller's step over a separator can leave index beyond the end, where the unsigned s.size()
    // - index would wrap to a huge length.
    if (index >= s.size()) return std::nullopt;
    uint64_t digits = 0;
    const auto value = ReadDigits(s.data() + index, s.size() - index, width, &digits);
    index += digits;
    return value;
}

// Reads a zone from `index` to the end (its own messages are not reported); without one,
// reports the characters left.
template <class T>
std::optional<TimeDelta> TrailingZone(const SourceView<T>& s, uint64_t& index,
                                      const ParseErrorCallback& callback) {
    unsigned long count = 0;
    const SourceView<T> rest = s.substr(index);
    const auto zone = ParseTimeZoneSuffix<T>(rest, &count, ParseErrorCallback());
    if (!zone) {
        ReportParseError(callback, L"Source contains excess chars '%1%'", MessageText(rest));
        return std::nullopt;
    }
    index += count;
    return zone;
}

}  // namespace

bool IsDefaultTimeFormat(const StringView& format) {
    return format.size() == 0 || format == kDefaultTimeFormat ||
           format == kDefaultTimeFormatWithZone;
}

template <class T>
std::optional<Date> ParseDefaultDate(const SourceView<T>& s, unsigned long* position,
                                     const ParseErrorCallback& callback) {
    // Four characters are rejected even when they are a full year. Numbers may be short:
    // '2024-1-5' gives 2024, 1 and 5 and leaves i at 8, while in '20240115' the fifth character is
    // passed over as a separator, the month reads as 11 and no day is left.
    if (s.size() <= 4) return ReportParseError(callback, L"Date string is too short"), std::nullopt;
    uint64_t i = 0;
    const auto year = NumberAt<T>(s, i, 4);
    if (!year) return ReportParseError(callback, L"Failed to parse year value"), std::nullopt;
    ++i;  // the separator, whatever it is
    const auto month = NumberAt<T>(s, i, 2);
    if (!month) return ReportParseError(callback, L"Failed to parse month value"), std::nullopt;
    ++i;
    const auto day = NumberAt<T>(s, i, 2);
    if (!day) return ReportParseError(callback, L"Failed to parse day value"), std::nullopt;
    // The ranges are checked after all three numbers are read, so '2024-13' reports a missing day
    // and not a bad month.
    if (*year < DATE_MIN_YEAR || *year > DATE_MAX_YEAR)
        return ReportParseError(callback, L"Year value '%1%' is out of range", *year), std::nullopt;
    if (*month < 1 || *month > 12)
        return ReportParseError(callback, L"Month value '%1%' is out of range", *month),
               std::nullopt;
    if (*day < 1 || *day > 31)
        return ReportParseError(callback, L"Day value '%1%' is out of range", *day), std::nullopt;
    // 30 February gets through the checks above; MakeValidDate is the first to see the year, month
    // and day together.
    const Date date = Date::FromDayNumber(MakeValidDate(*year, *month, *day));
    if (position) *position = i;
    return date;
}

template <class T>
std::optional<Time> ParseDefaultTime(const SourceView<T>& s, bool zone_to_caller,
                                     unsigned long* position, const ParseErrorCallback& callback) {
    // Seconds are required: '10:30' passes this length check but fails at the seconds, with i at 6
    // and the size 5.
    if (s.size() <= 4) return ReportParseError(callback, L"Time string is too short"), std::nullopt;
    uint64_t i = 0;
    const auto hours = NumberAt<T>(s, i, 2);
    if (!hours) return ReportParseError(callback, L"Failed to parse hours value"), std::nullopt;
    ++i;
    const auto minutes = NumberAt<T>(s, i, 2);
    if (!minutes) return ReportParseError(callback, L"Failed to parse minutes value"), std::nullopt;
    ++i;
    const auto seconds = NumberAt<T>(s, i, 2);
    if (!seconds) return ReportParseError(callback, L"Failed to parse seconds value"), std::nullopt;
    if (*hours > 23)
        return ReportParseError(callback, L"Hours value '%1%' is out of range", *hours),
               std::nullopt;
    if (*minutes > 59)
        return ReportParseError(callback, L"Minutes value '%1%' is out of range", *minutes),
               std::nullopt;
    if (*seconds > 59)
        return ReportParseError(callback, L"Seconds value '%1%' is out of range", *seconds),
               std::nullopt;
    int64_t fraction = 0;
    if (i < s.size() && s.data()[i] == T('.')) {
        unsigned long count = 0;
        const auto read =
            ParseFractionalSeconds<T>(s.substr(i + 1), FractionalSteps::Fraction, &count, callback);
        if (!read) return std::nullopt;
        // For '10:20:30.5' fraction becomes 500000 microseconds and i goes from 8 to 10, one for
        // the point and one for the digit.
        fraction = *read;
        i += 1 + count;
    }
    // The remainder is taken before the multiplication, which turns microseconds into nanoseconds:
    // 500000 becomes 500000000.
    Time time = MakeValidTime(*hours, *minutes, *seconds, fraction % kMicrosPerSecond * 1000);
    if (!zone_to_caller && i < s.size()) {
        const auto zone = TrailingZone<T>(s, i, callback);
        if (!zone) return std::nullopt;
        ApplyTimeZone(time, *zone);
    }
    if (position) *position = i;
    return time;
}

template <class T>
std::optional<DateTime> ParseDefaultDateTime(const SourceView<T>& s, unsigned long* position,
                                             const ParseErrorCallback& callback) {
    unsigned long date_end = 0;
    const auto date = ParseDefaultDate<T>(s, &date_end, callback);
    if (!date) return std::nullopt;
    uint64_t i = date_end;
    Time time;
    // Another character here is tried as a zone, so '2024-01-05Z' is midnight in that zone.
    if (i < s.size() && (s.data()[i] == T('T') || s.data()[i] == T(' '))) {
        unsigned long time_end = 0;
        const auto read = ParseDefaultTime<T>(s.substr(i + 1), true, &time_end, callback);
        if (!read) return std::nullopt;
        time = *read;
        // time_end counts from the character after the separator, hence the extra 1: in
        // '2024-01-05T10:20:30+03:00' i goes from 10 to 19, where the zone starts.
        i += 1 + time_end;
    }
    DateTime value(*date, time);
    if (i < s.size()) {
        const auto zone = TrailingZone<T>(s, i, callback);
        if (!zone) return std::nullopt;
        ApplyTimeZone(value, *zone);
    }
    if (position) *position = i;
    return value;
}

// The templates are defined in this source file, so other files can link only the wchar_t and char
// forms instantiated here.
template std::optional<Date> ParseDefaultDate<wchar_t>(const StringView&, unsigned long*,
                                                       const ParseErrorCallback&);
template std::optional<Date> ParseDefaultDate<char>(const BinaryStringView&, unsigned long*,
                                                    const ParseErrorCallback&);
template std::optional<Time> ParseDefaultTime<wchar_t>(const StringView&, bool, unsigned long*,
                                                       const ParseErrorCallback&);
template std::optional<Time> ParseDefaultTime<char>(const BinaryStringView&, bool, unsigned long*,
                                                    const ParseErrorCallback&);
template std::optional<DateTime> ParseDefaultDateTime<wchar_t>(const StringView&, unsigned long*,
                                                               const ParseErrorCallback&);
template std::optional<DateTime> ParseDefaultDateTime<char>(const BinaryStringView&, unsigned long*,
                                                            const ParseErrorCallback&);

}  // namespace ovra::detail
