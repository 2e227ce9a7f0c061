/*
 * Compares the default text line, character by character, with whole expected lines in its wide
 * and UTF-8 forms. MakeRecord builds a record with fixed figures and lets a case adjust it. Line
 * renders it through FormatLogRecordText, and EncodeTextLine produces the bytes. The literal
 * tables pin the layout, while the UTF-8 test takes the wide line as its reference and so checks
 * only that both forms agree.
 */
#include "base/log/text_line_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>

#include "base/log/log_context.h"
#include "base/log/log_record.h"
#include "base/log/std_stream_sink.h"
#include "base/text/encoding.h"

namespace ovra::log {
namespace {

// A record as the example line shows it: 12:03:04.005 in process 4711 on thread 4712 with
// the memory figure 1048576; the thread context is adjusted by `fill`.
template <class Fill>
LogRecord MakeRecord(const wchar_t* message, Fill fill) {
    LogTimestamp timestamp;
    // The fraction is given in microseconds, so 5000 appears as ".005".
    timestamp.time = DateTime(2024, 5, 6, 12, 3, 4, FractionalSeconds(5000));
    auto record = LogRecord::Create(logging::Minimal, timestamp, message);
    auto global = GlobalContext::New();
    global->pid = 4711;
    record.SetGlobalContext(ImmutablePtr<GlobalContext>(std::move(global)));
    record.SetMemoryUsage(1048576);
    auto thread = ThreadContext::New();
    thread->threadId = 4712;
    // Runs after the defaults are set, so a case can replace the memory figure, message type or
    // timestamp. It must also come before the thread context is handed over as immutable on the
    // next line.
    fill(*thread, record);
    record.SetThreadContext(ImmutablePtr<ThreadContext>(std::move(thread)));
    return record;
}

std::wstring Line(const LogRecord& record) {
    std::wstring text;
    {
        // The inner block ends `hold` and `out` before `text` is returned.
        StlContainerAllocator<std::wstring> out(text);
        ovra::detail::AllocatorRef hold(out);
        FormatLogRecordText(out, record);
    }
    return text;
}

// Each row departs from the plain record in only a few items and gives the complete line, so a
// missing, doubled or misplaced tab fails as surely as a wrong value.
TEST(TextLineFormatTest, FieldByField) {
    using Fill = std::function<void(ThreadContext&, LogRecord&)>;
    struct Case {
        const char* name;
        const wchar_t* message;
        Fill fill;
        std::wstring expected;
    };
    const Case cases[] = {
        {"plain", L"message", [](ThreadContext&, LogRecord&) {},
         L"12:03:04.005\t[4711][4712]\t1048576\tINFO\tmessage"},
        {"type", L"m", [](ThreadContext&, LogRecord& r) { r.SetMessageType(Error); },
         L"12:03:04.005\t[4711][4712]\t1048576\tERROR\tm"},
        {"other type", L"m", [](ThreadContext&, LogRecord& r) { r.SetMessageType(17); },
         L"12:03:04.005\t[4711][4712]\t1048576\tOTHER\tm"},
        {"largest memory figure", L"m",
         [](ThreadContext&, LogRecord& r) { r.SetMemoryUsage(ULONG_MAX); },
         L"12:03:04.005\t[4711][4712]\t18446744073709551615\tINFO\tm"},
        {"method with call", L"m",
         [](ThreadContext& t, LogRecord&) {
             // The length counts characters without the terminator: "Method.Call" has 11.
             t.methodName.assign(L"Method.Call", 11);
             t.callNumber = 3;
         },
         L"12:03:04.005\t[4711][4712]\t1048576\tINFO\tMethod.Call/3\tm"},
        {"method without call", L"m",
         [](ThreadContext& t, LogRecord&) { t.methodName.assign(L"Method.Call", 11); },
         L"12:03:04.005\t[4711][4712]\t1048576\tINFO\tMethod.Call\tm"},
        {"call number zero", L"m",
         [](ThreadContext& t, LogRecord&) {
             t.methodName.assign(L"M", 1);
             // Zero is a call number like others and prints as "/0"; only a context whose number
             // was never set leaves out the slash, as the row before shows.
             t.callNumber = 0;
         },
         L"12:03:04.005\t[4711][4712]\t1048576\tINFO\tM/0\tm"},
        {"uuids request first", L"m",
         [](ThreadContext& t, LogRecord&) {
             // Set in the opposite order to the expected line, and the request id in upper case:
             // the line puts the request id first and writes it in lower case.
             t.SetUuid(L"00000000-0000-0000-0000-0000000000aa");
             t.SetRequestUuid(L"0123ABCD-4567-89AB-CDEF-0123456789AB");
         },
         L"12:03:04.005\t[4711][4712]\t1048576\tINFO\t0123abcd-4567-89ab-cdef-0123456789ab\t"
         L"00000000-0000-0000-0000-0000000000aa\tm"},
        {"all texts in order", L"m",
         [](ThreadContext& t, LogRecord&) {
             t.auxiliaryText1.assign(L"one", 3);
             t.auxiliaryText2.assign(L"two", 3);
             t.methodName.assign(L"Do", 2);
             // The session id must come out whole, after the method name, even at 39 characters.
             t.SetSessionId(std::wstring(39, L's'));
             // The auxiliary name and id are set but absent from the expected line; they are not
             // part of this format.
             t.auxiliaryName.assign(L"hidden", 6);
             t.auxiliaryId = 99;
         },
         L"12:03:04.005\t[4711][4712]\t1048576\tINFO\tone\ttwo\tDo\t" + std::wstring(39, L's') +
             L"\tm"},
        {"status and period", L"m",
         [](ThreadContext&, LogRecord& r) {
             r.SetResponseStatus(404);
             // Only the first figure of the pair is shown, as "[exec_period] 15"; 12345 must not
             // appear. The period follows the message after a space, while the status stands
             // before it with its own tab.
             r.SetExecPeriod({15, 12345});
         },
         L"12:03:04.005\t[4711][4712]\t1048576\tINFO\t404\tm [exec_period] 15"},
        {"negative status", L"m", [](ThreadContext&, LogRecord& r) { r.SetResponseStatus(-2); },
         L"12:03:04.005\t[4711][4712]\t1048576\tINFO\t-2\tm"},
        {"empty message", L"",
         [](ThreadContext& t, LogRecord&) { t.auxiliaryText1.assign(L"x", 1); },
         L"12:03:04.005\t[4711][4712]\t1048576\tINFO\tx\t"},
        {"message kept as it is", L"a\tb\nc",
         [](ThreadContext&, LogRecord& r) { r.SetUserMessage(L"not shown"); },
         L"12:03:04.005\t[4711][4712]\t1048576\tINFO\ta\tb\nc"},
    };
    for (const Case& c : cases) {
        // The row's name is printed on failure, since the lines themselves look much alike.
        EXPECT_EQ(Line(MakeRecord(c.message, c.fill)), c.expected) << c.name;
    }
}

TEST(TextLineFormatTest, ConsecutiveLinesOfOneThreadShowTheirOwnTimeAndIds) {
    // One after the other on this thread, in both forms: each line has its own second,
    // milliseconds, process and thread, whatever the line before it had.
    struct Case {
        DateTime time;
        int64_t pid;
        int64_t thread;
        const char* head;
    };
    // Builds a time in May 2024 from its parts, the last in microseconds. Milliseconds are cut,
    // not rounded: 999999 shows as ".999" and does not carry into the next second.
    const auto at = [](int day, int hour, int minute, int second, int micros) {
        return DateTime(2024, 5, day, hour, minute, second, FractionalSeconds(micros));
    };
    // The order of the rows matters, because a part wrongly carried over from the line before
    // would show in the next one. The first two differ only in the fraction, the fourth goes back
    // a second with a new thread, and the fifth changes only the process. The sixth has no time
    // and prints dashes, after which a real time must return. INT64_MIN gives the longest ids, 20
    // characters each, before short ones follow.
    const Case cases[] = {
        {at(6, 12, 3, 4, 5000), 4711, 4712, "12:03:04.005\t[4711][4712]"},
        {at(6, 12, 3, 4, 999999), 4711, 4712, "12:03:04.999\t[4711][4712]"},
        {at(6, 12, 3, 5, 0), 4711, 4712, "12:03:05.000\t[4711][4712]"},
        {at(6, 12, 3, 4, 5000), 4711, 4713, "12:03:04.005\t[4711][4713]"},
        {at(6, 12, 3, 4, 5000), 1, 4713, "12:03:04.005\t[1][4713]"},
        {DateTime(), 1, 4713, "--:--:--.---\t[1][4713]"},
        {at(7, 12, 3, 4, 6000), 1, 4713, "12:03:04.006\t[1][4713]"},
        {at(7, 13, 3, 4, 6000), 1, INT64_MIN, "13:03:04.006\t[1][-9223372036854775808]"},
        {at(7, 13, 3, 4, 7000), INT64_MIN, INT64_MIN,
         "13:03:04.007\t[-9223372036854775808][-9223372036854775808]"},
        {at(7, 13, 3, 4, 7000), 4711, 4712, "13:03:04.007\t[4711][4712]"},
    };
    for (const Case& c : cases) {
        const LogRecord record = MakeRecord(L"m", [&c](ThreadContext& t, LogRecord& r) {
            t.threadId = c.thread;
            LogTimestamp timestamp;
            timestamp.time = c.time;
            // Replaces the whole timestamp that MakeRecord set, so nothing of 12:03:04.005 remains
            // unless the row asks for it.
            r.SetTimestamp(timestamp);
        });
        // MakeRecord fixes the process id at 4711, so the row's own id goes into a new global
        // context on a clone of the constant record.
        auto global = GlobalContext::New();
        global->pid = c.pid;
        LogRecord withPid = record.Clone();
        withPid.SetGlobalContext(ImmutablePtr<GlobalContext>(std::move(global)));
        const std::string expected = std::string(c.head) + "\t1048576\tINFO\tm";
        // Widening character by character is enough because the expected text is pure ASCII.
        EXPECT_EQ(Line(withPid), std::wstring(expected.begin(), expected.end())) << c.head;
        TextLineBytes bytes;
        // With a default-constructed LogFormatter the bytes are the default line plus a line end,
        // which FormatLogRecordText leaves out; hence the added "\n" below.
        EncodeTextLine(LogFormatter(), withPid, bytes);
        EXPECT_EQ(std::string(bytes.data(), bytes.size()), expected + "\n") << c.head;
    }
}

// The formatter must append: text already in the buffer stays in front, untouched and without a
// separator.
TEST(TextLineFormatTest, AppendsAfterWhatTheBufferHolds) {
    std::wstring text = L"prefix|";
    {
        StlContainerAllocator<std::wstring> out(text);
        ovra::detail::AllocatorRef hold(out);
        FormatLogRecordText(out, MakeRecord(L"m", [](ThreadContext&, LogRecord&) {}));
    }
    EXPECT_EQ(text, L"prefix|12:03:04.005\t[4711][4712]\t1048576\tINFO\tm");
}

TEST(TextLineFormatTest, TimestampTextIsZeroPadded) {
    struct Case {
        DateTime time;
        const char* expected;
    };
    // The rows cover single digits that need padding in each field, the last moment of a day with
    // its fraction cut to 999, and midnight, which is a real time and prints as zeros rather than
    // dashes.
    const Case cases[] = {
        {DateTime(2024, 1, 1, 1, 2, 3, FractionalSeconds(4000)), "01:02:03.004"},
        {DateTime(2024, 1, 1, 23, 59, 59, FractionalSeconds(999999)), "23:59:59.999"},
        {DateTime(2024, 1, 1, 0, 0, 0, FractionalSeconds(0)), "00:00:00.000"},
    };
    for (const Case& c : cases) {
        LogTimestamp timestamp;
        timestamp.time = c.time;
        std::string narrow;
        StlContainerAllocator<std::string> out(narrow);
        Stringify<LogTimestamp>::ToString(out, timestamp);
        EXPECT_EQ(narrow, c.expected);
        std::wstring wide;
        StlContainerAllocator<std::wstring> wout(wide);
        Stringify<LogTimestamp>::ToString(wout, timestamp);
        // The text is exactly 12 characters long, so the range covers the whole literal without
        // its terminator.
        EXPECT_EQ(wide, std::wstring(c.expected, c.expected + 12));
    }
}

TEST(TextLineFormatTest, TheUtf8LineIsTheWideLineEncoded) {
    // The default line is written straight into UTF-8: it must be the bytes of the wide line
    // and its line end encoded, "?" for what has no UTF-8 form, byte-order marks dropped,
    // and its count the wide line's characters.
    std::wstring unencodable = L"a\uFEFFb";
    // A lone surrogate, a negative value and the first value past U+10FFFF: none has a UTF-8 form.
    // The dot after each keeps the replacements apart, so by the rules above the message becomes
    // "ab?.?.?.".
    for (const wchar_t c :
         {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(-5), static_cast<wchar_t>(0x110000)}) {
        unencodable += c;
        unencodable += L'.';
    }
    std::wstring longMixed;
    // Every seventh step, 100 in all, adds a two-byte and a four-byte character; the other 600 add
    // "ab". That makes 600 + 1200 = 1800 bytes, with multi-byte characters spread along the whole
    // length.
    for (int i = 0; i < 700; ++i) longMixed += i % 7 ? L"ab" : L"\u042E\U0001F600";
    using Fill = std::function<void(ThreadContext&, LogRecord&)>;
    struct Case {
        const char* name;
        std::wstring message;
        Fill fill;
    };
    // No expected text is given, since the wide line supplies it. U+07FF and U+0800 in the third
    // row are the last two-byte and the first three-byte character.
    const Case cases[] = {
        {"ascii", L"message", [](ThreadContext&, LogRecord&) {}},
        {"empty", L"", [](ThreadContext&, LogRecord&) {}},
        {"cyrillic and astral", L"\u041F\u0440\u0438\u0432\u0435\u0442 \U0001F600 \u07FF\u0800",
         [](ThreadContext&, LogRecord&) {}},
        {"unencodable", unencodable, [](ThreadContext&, LogRecord&) {}},
        {"longer than the inline buffer", std::wstring(3000, L'x') + L"\u0416",
         [](ThreadContext&, LogRecord&) {}},
        {"long mixed", longMixed, [](ThreadContext&, LogRecord&) {}},
        {"every item", L"m",
         [](ThreadContext& t, LogRecord& r) {
             t.SetUuid(L"00000000-0000-0000-0000-0000000000aa");
             t.SetRequestUuid(L"0123ABCD-4567-89AB-CDEF-0123456789AB");
             t.auxiliaryText1.assign(L"\u0416\u0416", 2);
             t.auxiliaryText2.assign(L"two", 3);
             // The length is in wide characters, not bytes: five Cyrillic letters and ".Call" make
             // 10, but take 15 bytes in UTF-8.
             t.methodName.assign(L"\u041C\u0435\u0442\u043E\u0434.Call", 10);
             t.callNumber = 9;
             t.SetSessionId(L"\u0441\u0435\u0441\u0441\u0438\u044F");
             r.SetResponseStatus(-32768);
             r.SetExecPeriod({-15, 3});
             r.SetMessageType(Error);
         }},
        {"extreme numbers", L"m",
         [](ThreadContext& t, LogRecord& r) {
             // These are the longest texts 64-bit numbers can have: 20 characters for INT64_MIN,
             // 19 for INT64_MAX and 20 for ULONG_MAX.
             t.threadId = INT64_MIN;
             t.methodName.assign(L"M", 1);
             t.callNumber = INT64_MAX;
             r.SetMemoryUsage(ULONG_MAX);
             r.SetExecPeriod({INT64_MIN, 0});
             r.SetMessageType(31);
         }},
        {"no time", L"m", [](ThreadContext&, LogRecord& r) { r.SetTimestamp(LogTimestamp()); }},
        {"infinite time", L"m",
         [](ThreadContext&, LogRecord& r) {
             LogTimestamp timestamp;
             // What the line shows for an infinite time is not pinned here, only that both forms
             // show the same.
             timestamp.time = DateTime::PosInfinity();
             r.SetTimestamp(timestamp);
         }},
    };
    for (const Case& c : cases) {
        // The message passes as a terminated string, so a row's text must not contain a null
        // character.
        const LogRecord record = MakeRecord(c.message.c_str(), c.fill);
        const std::wstring wide = Line(record) + L"\n";
        TextLineBytes bytes;
        // Bytes already in the buffer must survive and must not be counted. For the "ascii" row
        // the returned count is 47, line end included, while the buffer holds 52 bytes.
        bytes.append("kept|", 5);
        // The count is in wide characters, so for non-ASCII rows it is smaller than the number of
        // bytes appended.
        EXPECT_EQ(EncodeTextLine(LogFormatter(), record, bytes), wide.size()) << c.name;
        EXPECT_EQ(
            std::string(bytes.data(), bytes.size()),
            "kept|" + EncodeString<Encoding::UTF8>(wide.data(), wide.size(),
                                                   ovra::detail::BaseReplacePolicy<char>('?')))
            << c.name;
    }
}

}  // namespace
}  // namespace ovra::log
