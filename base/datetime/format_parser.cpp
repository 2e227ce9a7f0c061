/*
 * Matches a source text against a format and builds dates and times from what it reads.
 * ParseByFormat walks the format: literal characters must match the source, and value placeholders
 * go to readers that share one ParserState, each moving its position forward and filling a field.
 * The Compose functions then turn the fields into a value, taking the caller's defaults for those
 * left unset. Mismatches go to the callback and come back as false or nullopt, while a date field
 * with neither value nor default ends in ThrowInternalError.
 */
#include "base/datetime/format_parser.h"

#include "base/datetime/utc_offset.h"
#include "base/text/char_class.h"
#include "base/text/error_log.h"
#include "base/text/utf8.h"

namespace ovra::detail {

// ---- messages ----

bool ReportParseError(const ParseErrorCallback& callback, const wchar_t* message) {
    if (callback) callback(std::wstring(message));
    return false;
}

wchar_t MessageChar(wchar_t c) { return c; }

wchar_t MessageChar(char c) {
    // A byte from 0x80 up is only a piece of a UTF-8 sequence. The cast is needed where char is
    // signed, since such a byte would be negative and pass the comparison.
    return static_cast<unsigned char>(c) < 0x80 ? static_cast<wchar_t>(c) : L'\uFFFD';
}

std::wstring MessageText(const StringView& text) { return text.to_string(); }

std::wstring MessageText(const BinaryStringView& text) {
    return DecodeUtf8Replacing(text.data(), text.size());
}

namespace {

// T cannot be deduced through this nested type, so functions that take a View are called with T
// spelled out, as in DayOfWeekByName<T>(*name).
template <class T>
using View = typename StringViewTypeHelper<T>::type;

// A source character compared with a format character: bytes as signed values, so that no
// byte from 0x80 up equals a format character.
template <class T>
wchar_t Widen(T c) {
    if constexpr (sizeof(T) == 1) {
        // Byte 0xE9 becomes -23 here and so does not match the format character U+00E9, which
        // UTF-8 writes as two bytes.
        return static_cast<wchar_t>(static_cast<signed char>(c));
    } else {
        return c;
    }
}

template <class T>
bool IsAsciiDigit(T c) {
    return c >= T('0') && c <= T('9');
}

template <class T>
bool AtEnd(const ParserState<T>& s) {
    return s.position >= s.source.size();
}

template <class T>
View<T> Rest(const ParserState<T>& s) {
    return s.source.substr(s.position);
}

// Reads a number of at most `width` digits at the position. Reports `expected` at the end
// of the source and `failed` when no digit is there.
template <class T>
std::optional<int64_t> ReadNumber(ParserState<T>& s, int width, const wchar_t* expected,
                                  const wchar_t* failed, const ParseErrorCallback& callback) {
    if (AtEnd(s)) return ReportParseError(callback, expected), std::nullopt;
    uint64_t digits = 0;
    const auto value =
        ReadDigits(s.source.data() + s.position, s.source.size() - s.position, width, &digits);
    if (!value) return ReportParseError(callback, failed), std::nullopt;
    s.position += digits;
    return value;
}

// The three characters at the position, consumed; nullopt (with `too_short` reported) when
// fewer are left.
template <class T>
std::optional<View<T>> ReadName(ParserState<T>& s, const wchar_t* too_short,
                                const ParseErrorCallback& callback) {
    if (s.source.size() - s.position < 3 || AtEnd(s))
        return ReportParseError(callback, too_short), std::nullopt;
    const View<T> name = s.source.substr(s.position, 3);
    // Exactly three characters are taken, so 'Monday' leaves 'day' for the rest of the format to
    // match.
    s.position += 3;
    return name;
}

// Compared ignoring ASCII case; a byte from 0x80 up matches no letter.
constexpr const char* kLowerDayNames[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

template <class T>
int DayOfWeekByName(const View<T>& name) {
    // The table index is the number given to DayOfWeek, with Sunday as 0, so the order of the
    // names matters.
    for (int d = 0; d < 7; ++d)
        if (EqualsAsciiIgnoringCase(name.data(), 3, kLowerDayNames[d])) return d;
    return -1;
}

}  // namespace

// Takes neither a sign nor leading spaces, so a number that is read is not negative. Fewer digits
// than width are accepted: with width 4, '24-' gives 24, and '20245' gives 2024 with the 5 left
// over. The small widths used here, 9 at most, keep the value far from overflow.
template <class T>
std::optional<int64_t> ReadDigits(const T* text, uint64_t size, int width, uint64_t* digits) {
    uint64_t n = 0;
    int64_t value = 0;
    while (n < size && n < static_cast<uint64_t>(width) && IsAsciiDigit(text[n])) {
        value = value * 10 + (text[n] - T('0'));
        ++n;
    }
    // Written as 0 on failure too, so a caller may add it to its index before looking at the
    // result.
    if (digits) *digits = n;
    if (n == 0) return std::nullopt;
    return value;
}

// ---- placeholder readers ----

template <class T>
bool YearPlaceholderParser(wchar_t placeholder, ParserState<T>& state,
                           const ParseErrorCallback& callback) {
    // '%Y' accepts fewer than four digits and adds no century: '24' is the year 24 for the range
    // check below.
    const auto value = ReadNumber(state, placeholder == L'y' ? 2 : 4,
                                  L"Year placeholder parser: expected year value",
                                  L"Year placeholder parser: failed to parse year value", callback);
    if (!value) return false;
    int64_t year = *value;
    // Two-digit years up to 49 fall in the 2000s and the rest in the 1900s: 49 gives 2049, 50
    // gives 1950.
    if (placeholder == L'y') year += year < 50 ? 2000 : 1900;
    if (year < DATE_MIN_YEAR || year > DATE_MAX_YEAR)
        return ReportParseError(callback,
                                L"Year placeholder parser: year value '%1%' is out of range", year);
    state.fields.year = static_cast<int32_t>(year);
    return true;
}

// Both forms store into the same month field, so with '%b' and '%m' in one format the later one
// wins. The number may have one digit: '3' and '03' agree.
template <class T>
bool MonthPlaceholderParser(wchar_t placeholder, ParserState<T>& state,
                            const ParseErrorCallback& callback) {
    if (placeholder == L'b') {
        const auto name =
            ReadName(state, L"Month 'b' placeholder parser: source is too short", callback);
        if (!name) return false;
        const MonthName month = MonthNameFromString(*name);
        if (!month.IsValid())
            return ReportParseError(
                callback, L"Month 'b' placeholder parser: month value '%1%'is out of range",
                MessageText(*name));
        state.fields.month = month.ToIntValue();
        return true;
    }
    const auto value =
        ReadNumber(state, 2, L"Month 'm' placeholder parser: expected month value",
                   L"Month 'm' placeholder parser: failed to parse month value", callback);
    if (!value) return false;
    if (*value < 1 || *value > 12)
        return ReportParseError(
            callback, L"Month 'm' placeholder parser: month value '%1%' is out of range", *value);
    state.fields.month = static_cast<int32_t>(*value);
    return true;
}

template <class T>
bool DayPlaceholderParser(wchar_t placeholder, ParserState<T>& state,
                          const ParseErrorCallback& callback) {
    if (placeholder == L'a') {
        const auto name =
            ReadName(state, L"Day of week placeholder parser: source is too short", callback);
        if (!name) return false;
        const int day = DayOfWeekByName<T>(*name);
        if (day < 0)
            return ReportParseError(callback,
                                    L"Day of week placeholder parser:  unknown day of week '%1%'",
                                    MessageText(*name));
        // The weekday has a field of its own, which the Compose functions below do not read.
        state.fields.dayOfWeek = DayOfWeek(day);
        return true;
    }
    const auto value = ReadNumber(
        state, 2, L"Day of month placeholder parser: expected day of month value",
        L"Day of month placeholder parser: failed to parse day of month value", callback);
    if (!value) return false;
    // A day of 31 passes for any month here, because the month may come later in the format; the
    // two meet when the value is composed.
    if (*value < 1 || *value > 31)
        return ReportParseError(
            callback, L"Day of month placeholder parser: day of month value '%1%' is out of range",
            *value);
    state.fields.day = static_cast<int32_t>(*value);
    return true;
}

// One body serves hours, minutes and seconds; the tables hold what differs, including a pointer to
// the member of ParsedFields to fill. A letter other than 'H' or 'M' is taken as seconds, so the
// caller must pass nothing but these three.
template <class T>
bool TimePlaceholderParser(wchar_t placeholder, ParserState<T>& state,
                           const ParseErrorCallback& callback) {
    struct Texts {
        const wchar_t *expected, *failed, *range;
        int64_t max;
        std::optional<int32_t> ParsedFields::*field;
    };
    static constexpr Texts kHours{L"Time 'H' placeholder parser: expected hours value",
                                  L"Time 'H' placeholder parser: failed to parse hours value",
                                  L"Time 'H' placeholder parser: hours value '%1%' is out of range",
                                  23, &ParsedFields::hour};
    static constexpr Texts kMinutes{
        L"Time 'M' placeholder parser: expected minutes value",
        L"Time 'M' placeholder parser: failed to parse minutes value",
        L"Time 'M' placeholder parser: minutes value '%1%' is out of range", 59,
        &ParsedFields::minute};
    static constexpr Texts kSeconds{
        L"Time 'S' placeholder parser: expected seconds value",
        L"Time 'S' placeholder parser: failed to parse seconds value",
        L"Time 'S' placeholder parser: seconds value '%1%' is out of range", 59,
        &ParsedFields::second};
    const Texts& t = placeholder == L'H' ? kHours : placeholder == L'M' ? kMinutes : kSeconds;
    const auto value = ReadNumber(state, 2, t.expected, t.failed, callback);
    if (!value) return false;
    // The upper bound is enough because ReadDigits reads no sign; a leap second written as 60 is
    // refused.
    if (*value > t.max) return ReportParseError(callback, t.range, *value);
    state.fields.*t.field = static_cast<int32_t>(*value);
    return true;
}

template <class T>
bool FractionPlaceholderParser(wchar_t placeholder, ParserState<T>& state,
                               const ParseErrorCallback& callback) {
    const bool optional = placeholder == L'N';
    if (AtEnd(state)) {
        if (optional) {
            // An explicit 0 and not an unset field: TimeOf would fill an unset one from the
            // default nanoseconds.
            state.fields.fraction = 0;
            return true;
        }
        return ReportParseError(
            callback, L"Fractional second placeholder parser: expected fractional seconds value");
    }
    const T* src = state.source.data();
    // True when the format has its own point, as in '%S.%f': the literal has already consumed it,
    // so the reader must not ask for a second one. With '%S%f' the reader consumes the point
    // itself.
    const bool after_point = state.position > 0 && src[state.position - 1] == T('.');
    if (!after_point) {
        if (src[state.position] == T('.')) {
            ++state.position;
        } else if (optional) {
            state.fields.fraction = 0;
            return true;
        } else if (!IsAsciiDigit(src[state.position])) {
            // The writer puts the digits of %f, %F and %n right after what precedes them, so
            // digits without a point are read as well.
            return ReportParseError(
                callback,
                L"Fractional second placeholder parser: expected '.' before fractional seconds "
                L"part");
        }
    }
    const int kind = placeholder == L'f'   ? FractionalSteps::Milliseconds
                     : placeholder == L'F' ? FractionalSteps::Microseconds
                     : placeholder == L'n' ? FractionalSteps::Nanoseconds
                                           : FractionalSteps::Fraction;
    unsigned long count = 0;
    const auto fraction = ParseFractionalSeconds<T>(Rest(state), kind, &count, callback);
    if (!fraction) return false;
    state.position += count;
    state.fields.fraction = *fraction;
    return true;
}

template <class T>
bool TimeZonePlaceholderParser(wchar_t, ParserState<T>& state, const ParseErrorCallback& callback) {
    if (AtEnd(state))
        return ReportParseError(callback, L"Timezone placeholder parser: expected timezone value");
    unsigned long count = 0;
    const auto zone = ParseTimeZoneSuffix<T>(Rest(state), &count, callback);
    if (!zone) return false;
    state.position += count;
    // Kept as an offset and not applied yet, because other fields may still follow in the format.
    state.fields.zone = zone->TotalMicroseconds();
    return true;
}

// ---- fraction and zone ----

template <class T>
std::optional<int64_t> ParseFractionalSeconds(const View<T>& text, int kind, unsigned long* count,
                                              const ParseErrorCallback& callback) {
    if (text.size() == 0)
        return ReportParseError(callback, L"Expected fraction seconds value"), std::nullopt;
    // The kind sets both the width and the unit: '5' is 5 milliseconds for the first kind, giving
    // 5000, and 5 microseconds for the second. Digits past the width stay unread, except for
    // Fraction.
    const int width = kind == FractionalSteps::Milliseconds   ? 3
                      : kind == FractionalSteps::Microseconds ? 6
                                                              : 9;
    uint64_t digits = 0;
    auto value = ReadDigits(text.data(), text.size(), width, &digits);
    if (!value)
        return ReportParseError(callback, L"Failed to parse fract seconds value"), std::nullopt;
    uint64_t consumed = digits;
    int64_t v = *value;
    if (kind == FractionalSteps::Fraction) {
        // Here the digits are decimal places, so the value is padded to nine of them: '5' becomes
        // 500000000 and leaves as 500000 microseconds. Further digits are passed over:
        // '1234567891' gives 123456 and a count of 10.
        if (v != 0)
            for (uint64_t i = digits; i < 9; ++i) v *= 10;
        while (consumed < text.size() && IsAsciiDigit(text.data()[consumed])) ++consumed;
    }
    if (count) *count = consumed;
    if (kind == FractionalSteps::Milliseconds) return v * 1000;
    if (kind == FractionalSteps::Microseconds) return v;
    // Nanoseconds are cut, not rounded: 1999 gives 1.
    return v / 1000;
}

// Accepts 'Z' or a sign followed by hh, hhmm, hh:mm or hh:mm:ss, and returns the offset from UTC.
// *count includes the sign and is written on success alone. An empty text fails without a report,
// so TimeZonePlaceholderParser reports that case itself.
template <class T>
std::optional<TimeDelta> ParseTimeZoneSuffix(const View<T>& text, unsigned long* count,
                                             const ParseErrorCallback& callback) {
    if (text.size() == 0) return std::nullopt;
    const T* s = text.data();
    if (s[0] == T('Z')) {
        if (count) *count = 1;
        return TimeDelta(0);
    }
    if (s[0] != T('+') && s[0] != T('-'))
        return ReportParseError(callback, L"Unknown timezone prefix '%1%'", MessageChar(s[0])),
               std::nullopt;
    const int sign = s[0] == T('-') ? -1 : 1;
    const T* z = s + 1;
    // What is left of the source, cut at eight characters, picks the form, so text right after a
    // short zone spoils it: '+03:00 x' has length 7 and is unsupported.
    const uint64_t length = text.size() - 1 < 8 ? text.size() - 1 : 8;
    const bool colon = length > 2 && z[2] == T(':');
    const bool supported =
        colon ? length == 5 || (length == 8 && z[5] == T(':')) : length == 2 || length == 4;
    if (!supported) return ReportParseError(callback, L"Unsupported timezone format"), std::nullopt;
    // Both characters must be digits, unlike in ReadDigits. The accepted lengths guarantee that
    // the two characters exist for the hours and, past length 2, for the minutes.
    const auto two_digits = [](const T* p) -> std::optional<int> {
        if (!IsAsciiDigit(p[0]) || !IsAsciiDigit(p[1])) return std::nullopt;
        return (p[0] - T('0')) * 10 + (p[1] - T('0'));
    };
    const auto hours = two_digits(z);
    if (!hours)
        return ReportParseError(callback, L"Failed to parse timezone hours value"), std::nullopt;
    int minutes = 0;
    if (length > 2) {
        const auto m = two_digits(z + (colon ? 3 : 2));
        if (!m)
            return ReportParseError(callback, L"Failed to parse timezone minutes value"),
                   std::nullopt;
        minutes = *m;
    }
    // The sign goes to both parts, so '-03:30' is -3 hours and -30 minutes, -210 minutes in all;
    // on the hours alone it would give -150.
    const int signed_hours = sign * *hours;
    const int signed_minutes = sign * minutes;
    if (signed_hours < -12 || signed_hours > 14)
        return ReportParseError(callback, L"Invalid timezone hours value"), std::nullopt;
    // The remainder of a negative multiple of 15 is also 0, so -30 and -45 pass like 30 and 45,
    // while 20 is refused.
    if (signed_minutes < -59 || signed_minutes > 59 || signed_minutes % 15 != 0)
        return ReportParseError(callback, L"Invalid timezone minutes value"), std::nullopt;
    if (count) *count = 1 + length;
    return TimeDelta(signed_hours * kMicrosPerHour + signed_minutes * kMicrosPerMinute);
}

// Moves a value written in the given zone to the process's UTC offset. With an offset of +05:00,
// 10:00 in zone +03:00 becomes 12:00; the day changes when the shift crosses midnight.
void ApplyTimeZone(DateTime& value, const TimeDelta& zone) {
    if (value.IsSpecial()) return;
    value += DateTimeDelta(TimeDelta(UTCOffsetTicks() - zone.TotalMicroseconds()));
}

// A bare time has no date to carry into, so it wraps within the day: with an offset of 0, 01:00 in
// zone +03:00 is -2 hours, then 22:00.
void ApplyTimeZone(Time& value, const TimeDelta& zone) {
    if (value.IsSpecial()) return;
    int64_t t =
        (value.TotalMicroseconds() + UTCOffsetTicks() - zone.TotalMicroseconds()) % kMicrosPerDay;
    if (t < 0) t += kMicrosPerDay;
    value = Time::FromTicks(t);
}

// ---- the walk ----

template <class T>
std::optional<ParsedFields> ParseByFormat(const View<T>& source, const StringView& format,
                                          unsigned long* position,
                                          const ParseErrorCallback& callback) {
    // An empty source or a blank format returns nullopt without calling the callback.
    if (source.size() == 0) return std::nullopt;
    const StringView f = format.trimmed();
    if (f.size() == 0) return std::nullopt;
    ParserState<T> state{source, 0, {}};
    // Matches a single format character exactly; spaces are no exception. index counts from the
    // start of the trimmed format.
    const auto literal = [&](wchar_t c, uint64_t index) {
        if (AtEnd(state))
            return ReportParseError(
                callback, L"Source ended unexpectedly at format char '%1%' (position %2%)", c,
                index);
        const T s = source.data()[state.position];
        if (Widen(s) != c)
            return ReportParseError(callback,
                                    L"Format/source mismatch at format char '%1%' (position %2%) "
                                    L"and source char '%3%' (position %4%)",
                                    c, index, MessageChar(s), state.position);
        ++state.position;
        return true;
    };
    for (uint64_t i = 0; i < f.size(); ++i) {
        const wchar_t c = f.data()[i];
        if (c != L'%') {
            if (!literal(c, i)) return std::nullopt;
            continue;
        }
        if (i + 1 == f.size())
            return ReportParseError(callback, L"Format ended unexpectedly at char '%'"),
                   std::nullopt;
        wchar_t p = f.data()[++i];
        // '%:z' means the same as '%z'. A colon before another letter stays in p and ends in the
        // default case.
        if (p == L':') {
            if (i + 1 == f.size())
                return ReportParseError(callback, L"Unknown format placeholder value '%%%1%'",
                                        L':'),
                       std::nullopt;
            if (f.data()[i + 1] == L'z') {
                ++i;
                p = L'z';
            }
        }
        bool ok;
        switch (p) {
            case L'%':
                ok = literal(L'%', i);
                break;
            case L'Y':
            case L'y':
                ok = YearPlaceholderParser(p, state, callback);
                break;
            case L'm':
            case L'b':
                ok = MonthPlaceholderParser(p, state, callback);
                break;
            case L'd':
            case L'a':
                ok = DayPlaceholderParser(p, state, callback);
                break;
            case L'H':
            case L'M':
            case L'S':
                ok = TimePlaceholderParser(p, state, callback);
                break;
            case L'f':
            case L'F':
            case L'n':
            case L'N':
                ok = FractionPlaceholderParser(p, state, callback);
                break;
            case L'z':
                ok = TimeZonePlaceholderParser(p, state, callback);
                break;
            case L'T': {
                // A source that ends at '%T' succeeds at once and the rest of the format is not
                // walked: '2024-01-05' fits '%Y-%m-%d%T%H:%M:%S', with the time fields unset for
                // the defaults.
                if (AtEnd(state)) {
                    if (position) *position = state.position;
                    return state.fields;
                }
                const T s = source.data()[state.position];
                ok = s == T(' ') || s == T('T');
                if (ok) {
                    ++state.position;
                } else {
                    ReportParseError(callback,
                                     L"Separator placeholder parser: invalid separator value "
                                     L"'%1%', expected ' ' or 'T'",
                                     MessageChar(s));
                }
                break;
            }
            default:
                ok = ReportParseError(callback, L"Unknown format placeholder value '%%%1%'", p);
                break;
        }
        if (!ok) return std::nullopt;
    }
    // One zone may follow even when the format has no '%z': '2024-01-05Z' fits '%Y-%m-%d'. It goes
    // to the same field, so it replaces a zone read earlier. Other leftovers, such as 'abc', are
    // thus reported as a bad time zone.
    if (!AtEnd(state)) {
        if (!TimeZonePlaceholderParser(L'z', state, callback)) return std::nullopt;
        if (!AtEnd(state))
            return ReportParseError(callback, L"Source contails excess chars '%1%'",
                                    MessageText(Rest(state))),
                   std::nullopt;
    }
    if (position) *position = state.position;
    return state.fields;
}

// ---- composition ----

namespace {

// The value from the source wins over the default. Having neither does not go through the callback
// but ends in ThrowInternalError.
int32_t FieldOrDefault(const std::optional<int32_t>& field,
                       const std::optional<int32_t>& fallback) {
    if (field) return *field;
    if (fallback) return *fallback;
    ThrowInternalError(
        -1, StringView(L"Для не указанных формате даты полей, отсутвуют значения по умолчанию"));
}

struct TimeParts {
    int64_t hour, minute, second, fraction;
};

TimeParts TimeOf(const ParsedFields& fields, int32_t hour, int32_t minute, int32_t second,
                 int32_t nanosecond) {
    // The field holds microseconds but the default nanoseconds, hence the division: a default of
    // 1500 gives 1.
    const int64_t fraction = fields.fraction ? *fields.fraction : nanosecond / 1000;
    return {fields.hour.value_or(hour), fields.minute.value_or(minute),
            fields.second.value_or(second), fraction % kMicrosPerSecond};
}

}  // namespace

// Here fields.zone takes no part; of the three Compose functions only ComposeDateTime applies it.
Time ComposeTime(const ParsedFields& fields, const TimeDefaults& defaults) {
    const TimeParts t =
        TimeOf(fields, defaults.hour, defaults.minute, defaults.second, defaults.nanosecond);
    // A parsed hour is already 0 to 23, so this check matters for the default.
    CheckHourRange(t.hour);
    return Time::FromTicks(ComposeTimeTicks(t.hour, t.minute, t.second, t.fraction));
}

Date ComposeDate(const ParsedFields& fields, const DateDefaults& defaults) {
    const int32_t year = FieldOrDefault(fields.year, defaults.year);
    const int32_t month = FieldOrDefault(fields.month, defaults.month);
    const int32_t day = FieldOrDefault(fields.day, defaults.day);
    // A parsed month is already 1 to 12, so -1 can come only from a default outside that range.
    return Date::FromDayNumber(MakeValidDate(year, month >= 1 && month <= 12 ? month : -1, day));
}

DateTime ComposeDateTime(const ParsedFields& fields, const DateTimeDefaults& defaults) {
    const int32_t year = FieldOrDefault(fields.year, defaults.year);
    const int32_t month = FieldOrDefault(fields.month, defaults.month);
    const int32_t day = FieldOrDefault(fields.day, defaults.day);
    const TimeParts t =
        TimeOf(fields, defaults.hour, defaults.minute, defaults.second, defaults.nanosecond);
    DateTime value(year, month, day, t.hour, t.minute, t.second, FractionalSeconds(t.fraction));
    // Applied to the finished value, so the shift can reach the date: with an offset of 0,
    // 2024-01-01 01:00 in zone +03:00 becomes 2023-12-31 22:00.
    if (fields.zone) ApplyTimeZone(value, TimeDelta(*fields.zone));
    return value;
}

// ---- instances ----

#define OVRA_PARSER_INSTANCES(T)                                                                   \
    template std::optional<int64_t> ReadDigits(const T*, uint64_t, int, uint64_t*);                \
    template std::optional<ParsedFields> ParseByFormat<T>(                                         \
        const View<T>&, const StringView&, unsigned long*, const ParseErrorCallback&);             \
    template bool YearPlaceholderParser(wchar_t, ParserState<T>&, const ParseErrorCallback&);      \
    template bool MonthPlaceholderParser(wchar_t, ParserState<T>&, const ParseErrorCallback&);     \
    template bool DayPlaceholderParser(wchar_t, ParserState<T>&, const ParseErrorCallback&);       \
    template bool TimePlaceholderParser(wchar_t, ParserState<T>&, const ParseErrorCallback&);      \
    template bool FractionPlaceholderParser(wchar_t, ParserState<T>&, const ParseErrorCallback&);  \
    template bool TimeZonePlaceholderParser(wchar_t, ParserState<T>&, const ParseErrorCallback&);  \
    template std::optional<int64_t> ParseFractionalSeconds<T>(const View<T>&, int, unsigned long*, \
                                                              const ParseErrorCallback&);          \
    template std::optional<TimeDelta> ParseTimeZoneSuffix<T>(const View<T>&, unsigned long*,       \
                                                             const ParseErrorCallback&);

// The template bodies are in this source file, so other files can link only these two character
// types; a new template meant for use elsewhere needs its own line in the macro.
OVRA_PARSER_INSTANCES(wchar_t)
OVRA_PARSER_INSTANCES(char)

#undef OVRA_PARSER_INSTANCES

}  // namespace ovra::detail
