/*
 * Checks the readers of dates and times at three levels: the placeholder walker, which turns text
 * and a format into separate fields; the fast readers behind the default formats; and the public
 * constructors, Try and Parse functions built over both. Most tests loop over a table of cases and
 * compare the reader's message word for word, so rewording a message breaks them. Messages
 * collects what a reader reports, and FieldsError reads one case from wide text and again from
 * UTF-8 bytes and expects the same outcome. Tests whose results depend on local time hold a
 * UtcOffsetScope while they read. The closing test writes values out and reads them back.
 */
#include "base/datetime/date_time_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/datetime/date_time_format.h"
#include "base/datetime/date_time_stringify.h"
#include "base/datetime/date_time_test_support.h"
#include "base/datetime/date_time_warning.h"
#include "base/datetime/default_format_readers.h"
#include "base/datetime/format_parser.h"
#include "base/datetime/utc_offset.h"
#include "base/text/utf8.h"

namespace ovra {
namespace {

using datetime_test::kHour;
using datetime_test::kMinute;
using datetime_test::UtcOffsetScope;

// Runs a Try reader with a callback that keeps the messages.
struct Messages {
    std::vector<std::wstring> list;
    // The callback holds a pointer to this object, so the object must outlive it and must not be
    // moved while a reader may still call it. Messages are appended rather than replaced, so a
    // test can also count them.
    DateTimeParseErrorCallback callback() {
        return [this](const std::wstring& m) { list.push_back(m); };
    }
    std::wstring last() const { return list.empty() ? L"<none>" : list.back(); }
};

// Passes the length, so the text is encoded up to its full size and not just to a first null
// character. Besides making byte sources, it turns wide text into narrow text for log searches and
// failure output.
std::string Utf8(const std::wstring& text) {
    return detail::EncodeUtf8Replacing(text.data(), text.size(), '?');
}

// The reader's message for a DateTime read by format, for wide and byte sources alike.
std::wstring FieldsError(const wchar_t* source, const wchar_t* format) {
    // Two collectors, because with a shared one the comparison of last messages below would
    // compare a message with itself.
    Messages wide, bytes;
    const auto a = detail::ParseByFormat<wchar_t>(StringView(source), StringView(format), nullptr,
                                                  wide.callback());
    // Kept in a named string that lives until the function returns, so the view handed to the
    // reader never points into a destroyed temporary.
    const std::string utf8 = Utf8(source);
    const auto b = detail::ParseByFormat<char>(BinaryStringView(utf8), StringView(format), nullptr,
                                               bytes.callback());
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not compile
    // in a function that returns a string.
    EXPECT_EQ(a.has_value(), b.has_value()) << source;
    EXPECT_EQ(wide.last(), bytes.last()) << source;
    // A successful read gives "<read>" even if a message was reported on the way, so a caller can
    // tell three outcomes apart: read, failed with a message, failed in silence.
    return a ? L"<read>" : wide.last();
}

// When the format is used up, the walker tries the rest of the source as a time zone. That is why
// "2024-03-15T10:00" by "%Y-%m-%d" complains of the zone prefix 'T', and why "10:20:30.1234" by
// "%S.%f" complains of '4': %f has taken three digits and left the fourth.
TEST(FormatParserTest, PlaceholderErrors) {
    struct Case {
        // An empty source fails with no message, but a source that runs out at a number
        // placeholder does report: "-" by "-%Y" matches the dash and then lacks a year.
        const wchar_t* source;
        // Trimmed before use, so "  %d  " reads "5", while a format of blanks alone is a silent
        // failure.
        const wchar_t* format;
        // The exact text, or one of the two markers from FieldsError. Positions in it count from
        // zero: for "2024-03-15" by "%d.%m.%Y", %d takes "20", then the '.' at format position 2
        // meets the '2' at source position 2.
        const wchar_t* message;
    } cases[] = {
        {L"2024-03-15", L"%d.%m.%Y",
         L"Format/source mismatch at format char '.' (position 2) and source char '2' (position "
         L"2)"},
        {L"12:", L"%H:%M", L"Time 'M' placeholder parser: expected minutes value"},
        {L"12:x", L"%H:%M", L"Time 'M' placeholder parser: failed to parse minutes value"},
        {L"24:00", L"%H:%M", L"Time 'H' placeholder parser: hours value '24' is out of range"},
        {L"12:60", L"%H:%M", L"Time 'M' placeholder parser: minutes value '60' is out of range"},
        {L"12:00:60", L"%H:%M:%S",
         L"Time 'S' placeholder parser: seconds value '60' is out of range"},
        {L"", L"%H", L"<none>"},
        {L"x", L"%H", L"Time 'H' placeholder parser: failed to parse hours value"},
        {L"10:20:30", L"%H:%M:%S%f",
         L"Fractional second placeholder parser: expected fractional seconds value"},
        {L"10:20:30x", L"%H:%M:%S%f",
         L"Fractional second placeholder parser: expected '.' before fractional seconds part"},
        {L"10:20:30.1234", L"%H:%M:%S.%f", L"Unknown timezone prefix '4'"},
        {L"10:20:30.", L"%H:%M:%S%f", L"Expected fraction seconds value"},
        {L"10:20:30.x", L"%H:%M:%S%F", L"Failed to parse fract seconds value"},
        {L"1399", L"%Y", L"Year placeholder parser: year value '1399' is out of range"},
        {L"24", L"%Y", L"Year placeholder parser: year value '24' is out of range"},
        {L"", L"%Y", L"<none>"},
        {L"-", L"-%Y", L"Year placeholder parser: expected year value"},
        {L"y", L"%Y", L"Year placeholder parser: failed to parse year value"},
        {L"13", L"%m", L"Month 'm' placeholder parser: month value '13' is out of range"},
        {L"0", L"%m", L"Month 'm' placeholder parser: month value '0' is out of range"},
        {L"Ma", L"%b", L"Month 'b' placeholder parser: source is too short"},
        {L"mar", L"%b", L"Month 'b' placeholder parser: month value 'mar'is out of range"},
        {L"00", L"%d", L"Day of month placeholder parser: day of month value '0' is out of range"},
        {L"32", L"%d", L"Day of month placeholder parser: day of month value '32' is out of range"},
        {L"Fr", L"%a", L"Day of week placeholder parser: source is too short"},
        {L"Fry", L"%a", L"Day of week placeholder parser:  unknown day of week 'Fry'"},
        {L"5", L"%Q", L"Unknown format placeholder value '%Q'"},
        {L"5", L"%:x", L"Unknown format placeholder value '%:'"},
        {L"5", L"%:", L"Unknown format placeholder value '%:'"},
        {L"2024", L"%Y%", L"Format ended unexpectedly at char '%'"},
        {L"2024", L"%Y-%m", L"Source ended unexpectedly at format char '-' (position 2)"},
        {L"2024x05", L"%Y%T%m",
         L"Separator placeholder parser: invalid separator value 'x', expected ' ' or 'T'"},
        {L"2024", L"%z", L"Unknown timezone prefix '2'"},
        {L"2024-03-15T10:00", L"%Y-%m-%d", L"Unknown timezone prefix 'T'"},
        {L"2024-03-15Zabc", L"%Y-%m-%d", L"Source contails excess chars 'abc'"},
        {L"2024-03-15+03:00:00abc", L"%Y-%m-%d", L"Source contails excess chars 'abc'"},
        {L"50%", L"%y%%", L"<read>"},
        {L"5", L"  %d  ", L"<read>"},
        {L"5", L"   ", L"<none>"},
        {L"5.3.2024", L"%d.%m.%Y", L"<read>"},
    };
    // A failed row does not stop the loop, and the source is printed to identify it.
    for (const auto& c : cases) EXPECT_EQ(FieldsError(c.source, c.format), c.message) << c.source;
}

// With no separators, the maximum width of each number is what splits the digits: "20240305"
// divides into 2024, 03 and 05, four, two and two characters, which gives the position of 8.
TEST(FormatParserTest, NumbersStopAtTheirWidth) {
    unsigned long position = 0;
    const auto f = detail::ParseByFormat<wchar_t>(StringView(L"20240305"), StringView(L"%Y%m%d"),
                                                  &position, {});
    // Fatal, because the lines below dereference the result.
    ASSERT_TRUE(f);
    EXPECT_EQ(*f->year, 2024);
    EXPECT_EQ(*f->month, 3);
    EXPECT_EQ(*f->day, 5);
    EXPECT_EQ(position, 8u);
    const auto y =
        detail::ParseByFormat<wchar_t>(StringView(L"49 50"), StringView(L"%y %y"), nullptr, {});
    // Two-digit years run from 1950 to 2049, so 50 becomes 1950 and 49 would be 2049. Getting 1950
    // therefore shows that the second value won.
    EXPECT_EQ(*y->year, 1950);  // a repeated placeholder overwrites its field
    const auto y0 =
        detail::ParseByFormat<wchar_t>(StringView(L"00"), StringView(L"%y"), nullptr, {});
    EXPECT_EQ(*y0->year, 2000);
}

// The placeholders scale digits differently. %N reads a decimal fraction, so ".5" is half a
// second, 500000 microseconds. %f reads a number of milliseconds, so the same ".5" is 5 ms, 5000
// microseconds. %F counts microseconds and %n nanoseconds; what is finer than a microsecond is
// cut, not rounded, so 1500 ns gives 1.
TEST(FormatParserTest, Fractions) {
    struct Case {
        const wchar_t* source;
        const wchar_t* format;
        // Microseconds, whichever unit the placeholder reads.
        int64_t micros;
    } cases[] = {
        {L"10.20.30", L"%H.%M.%S%N", 0},
        {L"10.20.30.5", L"%H.%M.%S%N", 500000},
        {L"10.20.30.1234567891", L"%H.%M.%S%N", 123456},
        {L"10:20:30.05", L"%H:%M:%S%N", 50000},
        {L"10:20:30.5", L"%H:%M:%S.%f", 5000},
        {L"10:20:30.5", L"%H:%M:%S%f", 5000},
        {L"10:20:30.000123", L"%H:%M:%S%F", 123},
        {L"10:20:30.000001500", L"%H:%M:%S%n", 1},
        // Digits right after the seconds, as the formatter writes them.
        {L"10:20:30120", L"%H:%M:%S%f", 120000},
        {L"10:20:30120000", L"%H:%M:%S%F", 120000},
        {L"10:20:30120000000", L"%H:%M:%S%n", 120000},
    };
    for (const auto& c : cases) {
        const auto f =
            detail::ParseByFormat<wchar_t>(StringView(c.source), StringView(c.format), nullptr, {});
        ASSERT_TRUE(f) << c.source;
        // The -1 stands for a field that was not set. The first row expects 0, so %N has to store
        // a zero when the source has no fraction rather than leave the field empty.
        EXPECT_EQ(f->fraction.value_or(-1), c.micros) << c.source;
    }
    unsigned long count = 0;
    // Here the digits are a decimal fraction: "0050" is 0.0050 s, or 5000 microseconds. The count
    // excludes the 'x', so a caller knows where to go on.
    EXPECT_EQ(*detail::ParseFractionalSeconds<wchar_t>(StringView(L"0050x"), 9, &count, {}), 5000);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(*detail::ParseFractionalSeconds<wchar_t>(StringView(L"12345"), 6, &count, {}),
              123000);
    EXPECT_EQ(count, 3u);
}

// The rows fix the accepted zones: hours from -12 to +14, and minutes such as 00, 30 and 45 but
// not 20. Hours and minutes need two digits each, with or without a colon between them. Seconds
// are consumed but do not change the offset, as "+03:00:59" shows.
TEST(FormatParserTest, TimeZones) {
    struct Case {
        const char* text;
        // Microseconds, signed as in the text: "-05:45" is minus the whole sum, not minus five
        // hours plus 45 minutes. The -1 is free to mark failure because no row has a zone of minus
        // one microsecond.
        int64_t offset;  // or -1 with a message
        const wchar_t* message;
        // Characters the zone took up, sign and colons included. Rows that fail leave it at 0 and
        // it is not compared for them.
        unsigned long count;
    } cases[] = {
        {"Z", 0, L"", 1},
        {"+03", 3 * kHour, L"", 3},
        {"+0330", 3 * kHour + 30 * kMinute, L"", 5},
        {"+03:30", 3 * kHour + 30 * kMinute, L"", 6},
        {"-05:45", -(5 * kHour + 45 * kMinute), L"", 6},
        {"+14:00", 14 * kHour, L"", 6},
        {"+03:00:59", 3 * kHour, L"", 9},
        {"-12", -12 * kHour, L"", 3},
        {"+15", -1, L"Invalid timezone hours value", 0},
        {"-13", -1, L"Invalid timezone hours value", 0},
        {"+03:20", -1, L"Invalid timezone minutes value", 0},
        {"+3", -1, L"Unsupported timezone format", 0},
        {"+03:0", -1, L"Unsupported timezone format", 0},
        {"+033", -1, L"Unsupported timezone format", 0},
        {"03:00", -1, L"Unknown timezone prefix '0'", 0},
        {"+ab", -1, L"Failed to parse timezone hours value", 0},
        {"+ab:00", -1, L"Failed to parse timezone hours value", 0},
        {"+03:x0", -1, L"Failed to parse timezone minutes value", 0},
    };
    for (const auto& c : cases) {
        Messages m;
        unsigned long count = 0;
        const auto zone =
            detail::ParseTimeZoneSuffix<char>(BinaryStringView(c.text), &count, m.callback());
        if (c.offset == -1) {
            EXPECT_FALSE(zone) << c.text;
            EXPECT_EQ(m.last(), c.message) << c.text;
        } else {
            // Fatal, since the next line dereferences the zone; a failure here also skips the
            // remaining rows.
            ASSERT_TRUE(zone) << c.text;
            EXPECT_EQ(zone->TotalMicroseconds(), c.offset) << c.text;
            EXPECT_EQ(count, c.count) << c.text;
        }
    }
    Messages silent;
    // An absent zone is not an error: the result is empty but nothing is reported. The null count
    // pointer is accepted too.
    EXPECT_FALSE(detail::ParseTimeZoneSuffix<wchar_t>(StringView(), nullptr, silent.callback()));
    EXPECT_TRUE(silent.list.empty());
}

TEST(FormatParserTest, ByteSources) {
    // No byte from 0x80 up matches a literal of the format.
    Messages bytes;
    const std::string text = Utf8(L"2024 г.");
    EXPECT_FALSE(detail::ParseByFormat<char>(BinaryStringView(text), StringView(L"%Y г."), nullptr,
                                             bytes.callback()));
    // The spaces match, at format position 2 and source position 4. The mismatch is then at format
    // position 3 and byte 5, the first byte of the two-byte letter. Source positions count bytes
    // here, and a lone byte is shown as the replacement character.
    EXPECT_EQ(bytes.last(),
              L"Format/source mismatch at format char 'г' (position 3) and source char '\uFFFD' "
              L"(position 5)");
    EXPECT_TRUE(
        detail::ParseByFormat<wchar_t>(StringView(L"2024 г."), StringView(L"%Y г."), nullptr, {}));
    Messages excess;
    const std::string tail = "2024-03-15Z\xD0\xB6";
    detail::ParseByFormat<char>(BinaryStringView(tail), StringView(L"%Y-%m-%d"), nullptr,
                                excess.callback());
    // The leftover bytes are decoded together for the message, so the two bytes after 'Z' appear
    // as one letter.
    EXPECT_EQ(excess.last(), L"Source contails excess chars 'ж'");
}

TEST(FormatParserTest, Composition) {
    detail::ParsedFields f;
    f.hour = 10;
    TimeDefaults td;
    td.minute = 5;
    td.nanosecond = 1500;
    // The hour comes from the parsed field, the minute and the fraction from the defaults; 1500 ns
    // is cut to 1 microsecond.
    EXPECT_EQ(detail::ComposeTime(f, td).TotalMicroseconds(), 10 * kHour + 5 * kMinute + 1);
    // A default hour does not pass the range check of %H, so composing has to reject 24 itself.
    // The fields are empty here so that the default is really used.
    td.hour = 24;
    EXPECT_THROW(detail::ComposeTime(detail::ParsedFields(), td), Exception);

    detail::ParsedFields date;
    date.month = 3;
    date.day = 15;
    // Caught by hand, because the message and the code are checked as well as the type;
    // ADD_FAILURE covers the case where nothing is thrown.
    try {
        detail::ComposeDate(date, DateDefaults());
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(),
                  L"Для не указанных формате даты полей, отсутвуют значения по умолчанию");
        EXPECT_EQ(e.ErrorCode(), -1);
    }
    DateDefaults dd;
    dd.year = 2023;
    // Only the year is missing from the fields, so it alone is taken from the defaults.
    EXPECT_EQ(detail::ComposeDate(date, dd), Date(2023, 3, 15));
    date.day = 30;
    date.month = 2;
    // Day 30 and month 2 are each in range; they fail only together, when the calendar is
    // consulted. This gives DateTimeWarning, unlike the missing field above.
    EXPECT_THROW(detail::ComposeDate(date, dd), DateTimeWarning);
}

// The reader accepts '-', '/' and '.' as separators and one-digit months and days, but not a
// two-digit year. Fields are checked from the left: "0000-13-32" reports the year although the
// month and day are wrong too.
TEST(FastReaderTest, Dates) {
    struct Case {
        const wchar_t* source;
        const wchar_t* message;  // null when read
        // Compared only in rows with a null message; the default value in the others is filler.
        Date expected;
    } cases[] = {
        {L"2024-03-15", nullptr, Date(2024, 3, 15)},
        {L"2024/3/5", nullptr, Date(2024, 3, 5)},
        {L"2024.03.15", nullptr, Date(2024, 3, 15)},
        {L"24-03-15", L"Year value '24' is out of range", Date()},
        {L"2024", L"Date string is too short", Date()},
        {L"2024-", L"Failed to parse month value", Date()},
        {L"2024-03", L"Failed to parse day value", Date()},
        {L"2024-13-01", L"Month value '13' is out of range", Date()},
        {L"2024-12-32", L"Day value '32' is out of range", Date()},
        {L"0000-13-32", L"Year value '0' is out of range", Date()},
    };
    for (const auto& c : cases) {
        Messages m;
        const auto d =
            detail::ParseDefaultDate<wchar_t>(StringView(c.source), nullptr, m.callback());
        if (c.message) {
            EXPECT_FALSE(d) << c.source;
            EXPECT_EQ(m.last(), c.message) << c.source;
        } else {
            ASSERT_TRUE(d) << c.source;
            EXPECT_EQ(*d, c.expected) << c.source;
        }
    }
    // At this level a day the month lacks is thrown, not sent to the callback. The public Try
    // functions are the ones that turn it into a message, as a later test checks.
    EXPECT_THROW(detail::ParseDefaultDate<wchar_t>(StringView(L"2024-02-30"), nullptr, {}),
                 DateTimeWarning);
}

TEST(FastReaderTest, Times) {
    // A zone in the source moves the value into local time, so the offset is fixed. At zero,
    // "01:00:00+03:00" becomes 22:00: a time of day wraps past midnight and has no date to carry
    // the change.
    UtcOffsetScope offset(0);
    struct Case {
        const wchar_t* source;
        const wchar_t* message;
        int64_t expected;
    } cases[] = {
        {L"10:20:30", nullptr, 10 * kHour + 20 * kMinute + 30000000},
        {L"10.20.30", nullptr, 10 * kHour + 20 * kMinute + 30000000},
        {L"10:20:3", nullptr, 10 * kHour + 20 * kMinute + 3000000},
        {L"10:20:30.5", nullptr, 10 * kHour + 20 * kMinute + 30500000},
        {L"10:20:30+03:00", nullptr, 7 * kHour + 20 * kMinute + 30000000},
        {L"01:00:00+03:00", nullptr, 22 * kHour},
        {L"10:20:30Z", nullptr, 10 * kHour + 20 * kMinute + 30000000},
        {L"10:2", L"Time string is too short", 0},
        {L"10:20", L"Failed to parse seconds value", 0},
        {L"10:20:", L"Failed to parse seconds value", 0},
        {L"xx:20:30", L"Failed to parse hours value", 0},
        {L"10:xx:30", L"Failed to parse minutes value", 0},
        {L"10:20:3x", L"Source contains excess chars 'x'", 0},
        {L"25:00:00", L"Hours value '25' is out of range", 0},
        {L"10:60:00", L"Minutes value '60' is out of range", 0},
        {L"10:00:60", L"Seconds value '60' is out of range", 0},
        {L"10:20:30.", L"Expected fraction seconds value", 0},
        {L"10:20:30.x", L"Failed to parse fract seconds value", 0},
    };
    for (const auto& c : cases) {
        Messages m;
        const auto t =
            detail::ParseDefaultTime<wchar_t>(StringView(c.source), false, nullptr, m.callback());
        if (c.message) {
            EXPECT_FALSE(t) << c.source;
            EXPECT_EQ(m.last(), c.message) << c.source;
        } else {
            ASSERT_TRUE(t) << c.source << " " << m.last();
            EXPECT_EQ(t->TotalMicroseconds(), c.expected) << c.source;
        }
    }
}

// The comparison is exact, down to a trailing blank or the colon in %:z; a near match goes to the
// walker. Trimming is the caller's work, since "%H:%M:%S%N " is refused here.
TEST(FastReaderTest, DefaultTimeFormatsSelectIt) {
    const struct {
        const wchar_t* format;
        bool fast;
    } cases[] = {
        {L"", true},
        {L"%H:%M:%S%N", true},
        {L"%H:%M:%S%N%z", true},
        {L"%H:%M:%S", false},
        {L"%H:%M:%S%N ", false},
        {L"%h:%M:%S%N", false},
        {L"%H:%M:%S%N%:z", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::IsDefaultTimeFormat(StringView(c.format)), c.fast) << c.format;
}

TEST(FastReaderTest, DateTimes) {
    // Local time is three hours ahead of UTC. So "10:20:30.123+05:30" is 04:50:30.123 in UTC and
    // 07:50:30.123 here, and a bare date with 'Z' becomes 03:00 of that day.
    UtcOffsetScope offset(3 * kHour);
    struct Case {
        const wchar_t* source;
        const wchar_t* message;
        DateTime expected;
    } cases[] = {
        {L"2024-03-15T10:20:30", nullptr, DateTime(2024, 3, 15, 10, 20, 30)},
        {L"2024-03-15 10:20:30", nullptr, DateTime(2024, 3, 15, 10, 20, 30)},
        {L"2024-03-15", nullptr, DateTime(2024, 3, 15, 0, 0, 0)},
        {L"2024-03-15T10:20:30.123+05:30", nullptr,
         DateTime(2024, 3, 15, 7, 50, 30, FractionalSeconds(123000))},
        {L"2024-03-15+03:00", nullptr, DateTime(2024, 3, 15, 0, 0, 0)},
        {L"2024-03-15Z", nullptr, DateTime(2024, 3, 15, 3, 0, 0)},
        {L"2024-03-15x", L"Source contains excess chars 'x'", DateTime()},
        {L"2024-03-15T", L"Time string is too short", DateTime()},
    };
    for (const auto& c : cases) {
        Messages m;
        unsigned long position = 0;
        const auto t =
            detail::ParseDefaultDateTime<wchar_t>(StringView(c.source), &position, m.callback());
        if (c.message) {
            EXPECT_FALSE(t) << c.source;
            EXPECT_EQ(m.last(), c.message) << c.source;
        } else {
            ASSERT_TRUE(t) << c.source << " " << m.last();
            EXPECT_EQ(*t, c.expected) << c.source << " " << t->ToString();
            // A value read without a message must have used up the source, zone and fraction
            // included.
            EXPECT_EQ(position, std::wcslen(c.source)) << c.source;
        }
    }
    // A zone cut to its eight characters: what follows is left to the caller.
    unsigned long position = 0;
    const auto cut = detail::ParseDefaultDateTime<wchar_t>(
        StringView(L"2024-03-15T10:20:30+03:00:00x"), &position, {});
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, DateTime(2024, 3, 15, 10, 20, 30));
    // Nineteen characters of date and time plus nine of zone make 28. The 'x' after them is not a
    // failure here, although an 'x' straight after a date is.
    EXPECT_EQ(position, 28u);
}

TEST(ParseTest, EntryPointsAndDefaults) {
    EXPECT_EQ(Date(L"2024-03-15"), Date(2024, 3, 15));
    EXPECT_EQ(Date(L"15.03.2024", L"%d.%m.%Y", DateDefaults()), Date(2024, 3, 15));
    EXPECT_EQ(Date(std::wstring(L" 2024-03-15 ")), Date(2024, 3, 15));
    DateTimeDefaults eight;
    eight.hour = 8;
    // The fast reader ignores the defaults; the walker takes the hour from them.
    EXPECT_EQ(DateTime::FromString(StringView(L"2024-03-15"), StringView(), eight),
              DateTime(2024, 3, 15, 0, 0, 0));
    EXPECT_EQ(DateTime::FromString(StringView(L"2024-03-15"), StringView(L"%Y-%m-%d"), eight),
              DateTime(2024, 3, 15, 8, 0, 0));
    // The source ends where %T stands, and that counts as a good read, so the hour comes from the
    // defaults. Ending at a literal is a failure instead, as with "2024" by "%Y-%m".
    EXPECT_EQ(DateTime(L"15.03.2024", L"%d.%m.%Y%T%H:%M", eight), DateTime(2024, 3, 15, 8, 0, 0));
    EXPECT_EQ(DateTime(L"15.03.2024T10:20", L"%d.%m.%Y%T%H:%M", eight),
              DateTime(2024, 3, 15, 10, 20, 0));
    EXPECT_EQ(DateTime(L"15.03.2024 10:20", L"%d.%m.%Y%T%H:%M", eight),
              DateTime(2024, 3, 15, 10, 20, 0));
    EXPECT_EQ(DateTime(L"fri, 15 Mar 2024 10:20:30", L"%a, %d %b %Y %H:%M:%S", {}),
              DateTime(2024, 3, 15, 10, 20, 30));
    // Month names are matched with their case, while the day name "fri" is accepted in lower case
    // just above.
    EXPECT_THROW(DateTime(L"fri, 15 mar 2024 10:20:30", L"%a, %d %b %Y %H:%M:%S", {}),
                 DateTimeWarning);
    TimeDefaults td;
    td.nanosecond = 1500;
    EXPECT_EQ(Time(L"10:20", L"%H:%M", td).TotalMicroseconds(), 10 * kHour + 20 * kMinute + 1);
    EXPECT_EQ(DateTime::FromString(std::string("2024-03-15 10:20:30")),
              DateTime(2024, 3, 15, 10, 20, 30));
    EXPECT_EQ(DateFormatter::FromString(L"5.3.2024", L"%d.%m.%Y"), Date(2024, 3, 5));
    EXPECT_EQ(TimeFormatter::FromString(L"10:00:00"), Time(TimeDelta(10 * kHour)));
    EXPECT_EQ(DateTimeFormatter::FromString(L"2024-03-15 10:00"
                                            L":00"),
              DateTime(2024, 3, 15, 10, 0, 0));
}

TEST(ParseTest, TrailingZoneAfterAnyFormat) {
    {
        // The inner block ends this scope before the next one sets its own offset, so the two do
        // not overlap.
        UtcOffsetScope offset(3 * kHour);
        EXPECT_EQ(DateTime(L"2024-03-15 10:00:00+03:00", L"%Y-%m-%d %H:%M:%S", {}),
                  DateTime(2024, 3, 15, 10, 0, 0));
    }
    UtcOffsetScope utc(0);
    // 10:00 at +03:00 is 07:00 in UTC. The zone is applied even though the format has no %z, so
    // adding %z is not what turns conversion on.
    EXPECT_EQ(DateTime(L"2024-03-15 10:00:00+03:00", L"%Y-%m-%d %H:%M:%S", {}),
              DateTime(2024, 3, 15, 7, 0, 0));
    // With a date present, the shift carries into it: 01:00 less three hours is 22:00 of the day
    // before.
    EXPECT_EQ(DateTime(L"2024-03-15 01:00:00+03:00", L"%Y-%m-%d %H:%M:%S%z", {}),
              DateTime(2024, 3, 14, 22, 0, 0));
    // A zone read for a time of day by the walker is dropped.
    EXPECT_EQ(Time(L"10:00+03", L"%H:%M", {}).TotalMicroseconds(), 10 * kHour);
}

TEST(ParseTest, SpecialWords) {
    EXPECT_EQ(Time(L"INFINITY"), Time::PosInfinity());
    EXPECT_EQ(Date(L" -Infinity "), Date::NegInfinity());
    EXPECT_EQ(DateTime(L"Not-A-DateTime"), DateTime::NotADateTime());
    // Only the forms without a plus sign are special words; this one goes on to the ordinary
    // reader and fails there.
    EXPECT_THROW(DateTime(L"+infinity"), DateTimeWarning);
    unsigned long position = 0;
    EXPECT_TRUE(TryParseDate(StringView(L" infinity"), StringView(), {}, &position, {}));
    // The length of "infinity" alone, as the leading blank is trimmed before counting.
    EXPECT_EQ(position, 8u);
}

TEST(ParseTest, FailureMessages) {
    try {
        Date(L"2024-13-01");
        ADD_FAILURE();
    } catch (const DateTimeWarning& w) {
        EXPECT_EQ(w.ErrorMessage(),
                  L"Failed to parse \"Date\" from the source \"2024-13-01\" by the format "
                  L"\"%Y-%m-%d\": Month value '13' is out of range");
        EXPECT_EQ(w.ErrorCode(), -1);
        EXPECT_FALSE(w.ErrorUserMessage().empty());
    }
    try {
        // A blank source makes the reader fail without a message, and the thrown text then ends in
        // "Unknown error". The source is quoted with its blanks, not in its trimmed form.
        Date(L"   ");
        ADD_FAILURE();
    } catch (const DateTimeWarning& w) {
        EXPECT_EQ(w.ErrorMessage(),
                  L"Failed to parse \"Date\" from the source \"   \" by the format \"%Y-%m-%d\": "
                  L"Unknown error");
    }
    try {
        Date(L"2024-03-15", L"%d.%m.%Y", {});
        ADD_FAILURE();
    } catch (const DateTimeWarning& w) {
        EXPECT_EQ(w.ErrorMessage(),
                  L"Failed to parse \"Date\" from the source \"2024-03-15\" by the format "
                  L"\"%d.%m.%Y\": Format/source mismatch at format char '.' (position 2) and "
                  L"source char '2' (position 2)");
    }
    try {
        // The blank counts as the separator, so the time reader starts and finds too little text.
        // The message shows the byte source decoded.
        DateTime::FromString(std::string("2024-03-15 \xD0\xB6"));
        ADD_FAILURE();
    } catch (const DateTimeWarning& w) {
        EXPECT_EQ(w.ErrorMessage(),
                  L"Failed to parse \"DateTime\" from the source \"2024-03-15 ж\" by the format "
                  L"\"%Y-%m-%d%T%H:%M:%S%N\": Time string is too short");
    }
    try {
        Time(L"25:00:00");
        ADD_FAILURE();
    } catch (const DateTimeWarning& w) {
        EXPECT_NE(w.ErrorMessage().find(L"\"Time\" from the source \"25:00:00\" by the format "
                                        L"\"%H:%M:%S%N\": Hours value '25' is out of range"),
                  std::wstring::npos);
    }
    // Neither the format nor the defaults give a year. That is a mistake of the caller rather than
    // bad text, so it is an Exception instead of a failed parse.
    EXPECT_THROW(DateFormatter::FromString(L"15.03", L"%d.%m"), Exception);
}

TEST(ParseTest, ExcessCharactersAreLoggedNotThrown) {
    ::testing::internal::CaptureStderr();
    // The fast date reader stops after ten characters and leaves "T10:00", which is logged while
    // the date is returned. The walker would refuse the same source by "%Y-%m-%d".
    const Date d = ParseDate(StringView(L"2024-03-15T10:00"), StringView(), DateDefaults());
    const Time t = ParseTime(StringView(L" 10:00:00"), StringView(), TimeDefaults());
    // This also ends the capture, so it has to come before the checks for their output to reach
    // the real stderr.
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(d, Date(2024, 3, 15));
    EXPECT_EQ(t.TotalMicroseconds(), 10 * kHour);
    EXPECT_NE(log.find(Utf8(L"Parsing \"Date\" from the source \"2024-03-15T10:00\" by the format "
                            L"\"%Y-%m-%d\": Source string contais excess chars at the end")),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Parsing \"Time\" from the source \" 10:00:00\""), std::string::npos) << log;
}

TEST(ParseTest, TryFunctions) {
    // An empty callback and a null position must both be tolerated on failure; calling an empty
    // std::function would throw std::bad_function_call.
    EXPECT_FALSE(TryParseTime(StringView(L"nonsense"), StringView(), {}, nullptr, {}));
    Messages m;
    EXPECT_FALSE(TryParseTime(StringView(L"10:20:0x"), StringView(), {}, nullptr, m.callback()));
    EXPECT_EQ(m.last(), L"Source contains excess chars 'x'");
    EXPECT_FALSE(TryParseDate(StringView(L"  "), StringView(), {}, nullptr, m.callback()));
    EXPECT_EQ(m.list.size(), 1u);  // a blank source is silent
    // A missing year passes through a Try function as an exception, since it is not a fault of the
    // text.
    EXPECT_THROW(TryParseDate(StringView(L"03.15"), StringView(L"%m.%d"), {}, nullptr, {}),
                 Exception);
    unsigned long position = 0;
    const auto dt = TryParseDateTime(BinaryStringView("  2024-03-15 10:00:00  "), StringView(), {},
                                     &position, {});
    ASSERT_TRUE(dt);
    // Counts the trimmed text, so the blanks on both sides are left out.
    EXPECT_EQ(position, 19u);
}

TEST(ParseTest, ValuesTheCalendarDoesNotHoldFailLikeOtherBadText) {
    // With local time at UTC, the zone alone decides whether a value leaves the range: 1400-01-01
    // 00:00 at +14:00 falls in 1399, and 9999-12-31 23:00 at -12:00 falls in the year 10000.
    UtcOffsetScope utc(0);
    const std::wstring out_of_range = L"Значение даты выходит за границы допустимых значений";
    struct Case {
        const wchar_t* source;
        const wchar_t* format;
        std::wstring message;  // the reader's message, without the composed prefix
    } cases[] = {
        {L"31.02.2023", L"%d.%m.%Y", L"Некорректный день 31 для месяца 2 года 2023"},
        {L"31.02.2023 10:00", L"%d.%m.%Y %H:%M", L"Некорректный день 31 для месяца 2 года 2023"},
        {L"2023-02-31 10:00:00", L"", L"Некорректный день 31 для месяца 2 года 2023"},
        {L"1400-01-01 00:00:00+14:00", L"", out_of_range},
        {L"9999-12-31 23:00:00-12:00", L"", out_of_range},
        {L"1400-01-01+01:00", L"", out_of_range},
        {L"1400-01-01 00:00:00+14:00", L"%Y-%m-%d %H:%M:%S%z", out_of_range},
        {L"9999-12-31 23:00:00-12:00", L"%Y-%m-%d %H:%M:%S", out_of_range},
    };
    for (const auto& c : cases) {
        const StringView source(c.source), format(c.format);
        Messages m;
        // A recognisable starting value, so the check below can show that a failed read leaves the
        // caller's variable untouched.
        unsigned long position = 7;
        EXPECT_FALSE(TryParseDateTime(source, format, {}, &position, m.callback())) << c.source;
        // Compares the whole list, so a failure reported twice, for instance by a reader and again
        // by its caller, is caught as well.
        EXPECT_EQ(m.list, std::vector<std::wstring>{c.message}) << c.source;
        EXPECT_EQ(position, 7u) << c.source;
        EXPECT_FALSE(TryParseDateTime(source, format, {}, nullptr, {})) << c.source;
        const std::string utf8 = Utf8(c.source);
        EXPECT_FALSE(TryParseDateTime(BinaryStringView(utf8), format, {}, nullptr, {}));
        try {
            ParseDateTime(source, format, {});
            ADD_FAILURE() << "read " << Utf8(c.source);
        } catch (const DateTimeWarning& w) {
            EXPECT_EQ(w.ErrorCode(), -1);
            EXPECT_EQ(w.ErrorMessage(),
                      detail::FormatParseMessage<DateTime>(source, format, c.message, true));
        }
    }
    Messages m;
    EXPECT_FALSE(TryParseDate(StringView(L"31.02.2023"), StringView(L"%d.%m.%Y"), {}, nullptr,
                              m.callback()));
    EXPECT_EQ(m.last(), L"Некорректный день 31 для месяца 2 года 2023");
    EXPECT_FALSE(TryParseDate(StringView(L"2023-02-31"), StringView(), {}, nullptr, {}));
    EXPECT_THROW(Date(L"2023-02-31"), DateTimeWarning);
    // The nearest values that stay inside are read.
    EXPECT_EQ(DateTime(L"1400-01-01 14:00:00+14:00"), DateTime(1400, 1, 1, 0, 0, 0));
    // 11:59:59 plus twelve hours is 23:59:59, the last second of the range; one second more would
    // fall on the next day.
    EXPECT_EQ(DateTime(L"9999-12-31 11:59:59-12:00"), DateTime(9999, 12, 31, 23, 59, 59));
}

TEST(ParseTest, WrittenValuesReadBack) {
    // Writing and reading must happen under the same offset for zoned text to return to its value.
    // The year 1400 value survives this although its UTC instant lies in 1399, so the range
    // applies to local time.
    UtcOffsetScope offset(3 * kHour);
    // Both ends of the range, a leap day, and fractions from one microsecond to 999999, which show
    // up lost leading zeros or rounding.
    const DateTime values[] = {
        DateTime(2024, 3, 5, 7, 8, 9, FractionalSeconds(120000)),
        DateTime(1400, 1, 1, 0, 0, 0),
        DateTime(9999, 12, 31, 23, 59, 59, FractionalSeconds(999999)),
        DateTime(2024, 2, 29, 12, 0, 0, FractionalSeconds(1)),
    };
    const wchar_t* formats[] = {
        L"%Y-%m-%d%T%H:%M:%S%N", L"%Y-%m-%d%T%H:%M:%S%N%z", L"%Y-%m-%d%T%H:%M:%S%N%:z",
        L"%d.%m.%Y %H:%M:%S.%F", L"%Y%m%d%H%M%S%F",         L"%a, %d %b %Y %H:%M:%S%n",
        L"%y|%m|%d %H %M %S %F",
    };
    for (const auto& v : values) {
        for (const wchar_t* f : formats) {
            const bool two_digit_year = std::wstring(f).find(L"%y") != std::wstring::npos;
            // %y keeps two digits of the year, so 1400 would come back as 2000. Years outside 1950
            // to 2049 are skipped for that format only.
            if (two_digit_year && (v.Year() < 1950 || v.Year() > 2049)) continue;
            const std::wstring text = v.ToString(f);
            EXPECT_EQ(DateTime(text, StringView(f), {}), v) << text << " by " << f;
        }
        EXPECT_EQ(DateTime(v.ToString()), v);
        EXPECT_EQ(DateTime(v.ToStringWithTimezone()), v);
        EXPECT_EQ(Date(v.GetDate().ToString()), v.GetDate());
        EXPECT_EQ(Time(ToWString(v.GetTime())), v.GetTime());
    }
    // Milliseconds written by %f read back by %f.
    const DateTime ms(2024, 3, 5, 7, 8, 9, FractionalSeconds(5000));
    const StringView format(L"%H:%M:%S%f %Y-%m-%d");
    EXPECT_EQ(DateTime(ms.ToString(format), format, {}), ms);
}

}  // namespace
}  // namespace ovra
