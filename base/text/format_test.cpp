/*
 * Exercises the pattern formatter, in which `%N%` inserts the N-th argument, counted from 1, and
 * `%%` gives one percent sign. Three argument types with Stringify specialisations of their own
 * let the tests count renderings, re-enter the formatter through the same target, and fail halfway
 * through writing. Format returns a new string, while FormatTo and AppendFormat write into a
 * target that may already hold text. FormatTo works through an allocator whose `start` and
 * `refCount` are shared state, so the tests also check what a call leaves in them after success
 * and after an exception.
 */
#include "base/text/format.h"

#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/stack_string.h"
#include "base/text/translation.h"

namespace ovra {
namespace test {

// An argument that counts its renderings and renders `text`.
struct Counted {
    std::wstring text;
    // Mutable because ToString gets the value by const reference and still has to count.
    mutable int renderings = 0;
};

// An argument that formats its own text with the formatter, through the same target.
struct Nested {
    // Within the pattern %1% is `number` and %2% is `*inner`, the order in which ToString passes
    // them.
    const wchar_t* pattern;
    int number;
    // Not owned, and dereferenced without a check, so it must be non-null and outlive the
    // formatting.
    const Counted* inner;
};

// An argument whose rendering fails.
struct Failing {};

}  // namespace test

template <>
struct Stringify<test::Counted> {
    static void ToString(const Allocator<wchar_t>& out, const test::Counted& value) {
        // Counted before the write, so a rendering that yields no text is counted too.
        ++value.renderings;
        detail::WriteText(out, value.text.data(), value.text.size());
    }
};

template <>
struct Stringify<test::Nested> {
    static void ToString(const Allocator<wchar_t>& out, const test::Nested& value) {
        // Writes through the `out` it was given, so the nested result lands directly in the
        // storage the outer call is still filling.
        WriteFormatted<wchar_t>(out, value.pattern, value.number, *value.inner);
    }
};

template <>
struct Stringify<test::Failing> {
    static void ToString(const Allocator<wchar_t>& out, const test::Failing&) {
        // Leaves text behind before throwing, so a test can see that output written ahead of a
        // failure stays in the target.
        detail::WriteText(out, L"partial", 7);
        throw std::runtime_error("rendering failed");
    }
};

namespace {

// Returns the technical message of the Exception that `call` throws. It also checks the code -1
// and the empty user message, so each test using it covers those as well. An exception of another
// type is not caught here.
std::wstring ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorCode(), -1);
        EXPECT_TRUE(e.ErrorUserMessage().empty());
        return e.ErrorMessage();
    }
    // FAIL() contains a bare return and does not compile in a function that returns a value;
    // ADD_FAILURE records the failure and lets the caller go on.
    ADD_FAILURE() << "no exception";
    return {};
}

TEST(FormatTest, Patterns) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* expected;
    };
    // Percent signs pair up from the left. In `%1%%%` the second sign closes the placeholder and
    // the remaining two make one percent, giving `a%`; in `%%1%%` both pairs are literal, giving
    // `%1%`. Leading zeros do not change an index, even with ten digits.
    const Case cases[] = {
        {L"", L""},
        {L"no placeholders", L"no placeholders"},
        {L"%1%", L"a"},
        {L"a%1%b%1%", L"aaba"},
        {L"%2% %1%", L"bb a"},
        {L"%1%%2%", L"abb"},
        {L"100%%", L"100%"},
        {L"%%1%%", L"%1%"},
        {L"%%", L"%"},
        {L"%1%%%", L"a%"},
        {L"%01%", L"a"},
        {L"%0000000002%", L"bb"},
        {L"только %2%", L"только bb"},
    };
    for (const Case& c : cases) {
        // No pattern refers to the third argument, which shows that surplus arguments are
        // accepted.
        EXPECT_EQ(Format(c.pattern, L"a", std::wstring(L"bb"), 3), c.expected) << c.pattern;
    }
}

TEST(FormatTest, ErrorTextsAreExact) {
    struct Case {
        const wchar_t* pattern;
        std::wstring message;
    };
    const std::wstring parse = L"Ошибка разбора строки формата \"";
    const std::wstring missing = L"\":\nотсутствует завершающий символ '%' в аргументе \"";
    const std::wstring index = L"\":\nаргумент имеет нечисловой индекс: ";
    const std::wstring none = L"В строке формата \"";
    const std::wstring none_middle = L"\" встречена ссылка на несуществующий аргумент \"";
    const std::wstring none_count = L"\nКоличество переданных аргументов: 2";
    // In `%%1%` the first two signs are a literal percent, so the last one opens the unclosed
    // placeholder and the message quotes just `%`. Signs, spaces and a hex prefix make an index
    // non-numeric. So does 4294967296, one above the unsigned 32-bit maximum, while 4294967295
    // still parses and is reported as a missing argument. Index 0 parses too, but names no
    // argument.
    const Case cases[] = {
        {L"x%", parse + L"x%" + missing + L"%\""},
        {L"%1", parse + L"%1" + missing + L"%1\""},
        {L"%%1%", parse + L"%%1%" + missing + L"%\""},
        {L"ok %1% then %2", parse + L"ok %1% then %2" + missing + L"%2\""},
        {L"%a%", parse + L"%a%" + index + L"a"},
        {L"%-1%", parse + L"%-1%" + index + L"-1"},
        {L"%+1%", parse + L"%+1%" + index + L"+1"},
        {L"%-0%", parse + L"%-0%" + index + L"-0"},
        {L"%1 %", parse + L"%1 %" + index + L"1 "},
        {L"%0x1%", parse + L"%0x1%" + index + L"0x1"},
        {L"% 1%", parse + L"% 1%" + index + L" 1"},
        {L"%12345678901%", parse + L"%12345678901%" + index + L"12345678901"},
        {L"%4294967296%", parse + L"%4294967296%" + index + L"4294967296"},
        {L"%0%", none + L"%0%" + none_middle + L"0" + none_count},
        {L"%3%", none + L"%3%" + none_middle + L"3" + none_count},
        {L"%4294967295%", none + L"%4294967295%" + none_middle + L"4294967295" + none_count},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { Format(c.pattern, 1, 2); }), c.message) << c.pattern;
    }
    // With no arguments a reference is still an error, reported with a count of 0.
    EXPECT_EQ(ErrorOf([] { Format(L"%1%"); }),
              none + L"%1%" + none_middle + L"1\nКоличество переданных аргументов: 0");
}

TEST(FormatTest, EachArgumentIsRenderedOnceAndOnlyWhenReferenced) {
    test::Counted used{L"x"};
    test::Counted unused{L"never"};
    EXPECT_EQ(Format(L"a%1%b%1%%1%", used, unused), L"axbxx");
    // The second and third references copy the characters that the first one wrote.
    EXPECT_EQ(used.renderings, 1);
    EXPECT_EQ(unused.renderings, 0);

    // An empty rendering leaves nothing to copy, so it is rendered at each reference.
    test::Counted empty{L""};
    EXPECT_EQ(Format(L"[%1%|%1%]", empty), L"[|]");
    EXPECT_EQ(empty.renderings, 2);
}

TEST(FormatTest, RepeatedReferencesSurviveGrowthOfTheStorage) {
    // The front end estimates 8 characters for a non-text argument, so the first rendering
    // moves the storage; the later copies must read the text from its new place.
    test::Counted big{std::wstring(3000, L'z') + L"!"};
    const std::wstring result = Format(L"%1%|%1%|%1%", big);
    EXPECT_EQ(result, big.text + L"|" + big.text + L"|" + big.text);
    EXPECT_EQ(big.renderings, 1);

    // The same through a stack string that leaves its inline buffer on the way.
    StackString<16> target(L"head:");
    StlContainerAllocator<StackString<16>> out(target);
    const StringView view = FormatTo<wchar_t>(out, L"%1%-%1%", big);
    // 5 characters of `head:`, two copies of 3001 and the dash: 6008 in total.
    EXPECT_EQ(target.length(), 5 + 2 * big.text.size() + 1);
    EXPECT_EQ(view.to_string(), big.text + L"-" + big.text);
    // The view points into the target's own storage, just past `head:`, so it holds good only
    // until that storage moves or changes.
    EXPECT_EQ(view.data(), target.data() + 5);
}

TEST(FormatTest, TheFrontEndTrimsItsEstimate) {
    const std::wstring unused(500, L'u');
    // The long second argument is not referenced. Room reserved for it must not show up in the
    // result, which ends after the 5 characters written.
    const std::wstring result = Format(L"%1%", L"short", unused);
    EXPECT_EQ(result, L"short");
    EXPECT_EQ(result.size(), 5u);
    EXPECT_EQ(Format(L""), L"");
}

TEST(FormatTest, TextBeforeEndIsPartOfTheResult) {
    std::wstring s = L"old:";
    StlContainerAllocator<std::wstring> out(s);
    // `old:` was in the string before the allocator was made, whereas `abc` is written through the
    // allocator. The view returned below therefore covers `abc` but not `old:`, and the string
    // keeps both.
    detail::WriteText(out, L"abc", 3);
    const StringView view = FormatTo<wchar_t>(out, L"-%1%-", 5);
    EXPECT_EQ(view, StringView(L"abc-5-"));
    EXPECT_EQ(s, L"old:abc-5-");
    EXPECT_EQ(out.refCount, 0);
}

TEST(FormatTest, AppendFormatKeepsEarlierText) {
    std::wstring s = L"log: ";
    AppendFormat(s, L"%1% of %2%", 3, 10);
    EXPECT_EQ(s, L"log: 3 of 10");
}

TEST(FormatTest, AppendFormatReadsArgumentsAndPatternsHeldByTheTarget) {
    // Sizing the target moves its storage; texts that lie in it must be read before that.
    // Long enough to live on the heap, so that a stale read shows in the result.
    const std::wstring text = L"0123456789abcdefghij";
    std::wstring s = text;
    AppendFormat(s, L"<%1%>", s);
    EXPECT_EQ(s, text + L"<" + text + L">");

    s = text;
    // Both arguments point into the target: a view of its last 10 characters and a pointer to its
    // start.
    AppendFormat(s, L"[%1%|%2%]", StringView(s).substr(10), s.c_str());
    EXPECT_EQ(s, text + L"[abcdefghij|" + text + L"]");

    s = L"%%-" + text;
    // Here the pattern itself lies in the target. Its leading `%%` comes out as a single percent
    // in the appended part.
    AppendFormat(s, StringView(s));
    EXPECT_EQ(s, L"%%-" + text + L"%-" + text);

    s = text;
    // The target's text is reached through a wrapper around a view, so the overlap has to be
    // handled for wrapped arguments as well.
    AppendFormat(s, L"%1%", detail::Uppercased(StringView(s)));
    EXPECT_EQ(s, text + L"0123456789ABCDEFGHIJ");
}

TEST(FormatTest, AnErrorRestoresStartAndCommitsWhatWasWritten) {
    std::wstring s;
    StlContainerAllocator<std::wstring> out(s);
    detail::WriteText(out, L"pre", 3);
    // A value other than 0 tells restoring the old `start` apart from resetting it.
    out.start = 1;
    // The bad placeholder comes last, so ` ok 7 ` is written before the error is found and remains
    // in the string.
    EXPECT_THROW(FormatTo<wchar_t>(out, L" ok %1% %a%", 7), Exception);
    EXPECT_EQ(out.start, 1u);
    EXPECT_EQ(out.refCount, 0);
    EXPECT_EQ(s, L"pre ok 7 ");

    // An argument's own failure passes through unchanged, with the same clean-up.
    std::wstring t;
    StlContainerAllocator<std::wstring> out2(t);
    EXPECT_THROW(FormatTo<wchar_t>(out2, L"x%1%y", test::Failing{}), std::runtime_error);
    EXPECT_EQ(out2.start, 0u);
    EXPECT_EQ(out2.refCount, 0);
    EXPECT_EQ(t, L"xpartial");
}

TEST(FormatTest, NestedFormattingFollowsTheWriterContract) {
    test::Counted leaf{L"leaf"};
    // Renders as `<leaf:42:leaf>`, 14 characters.
    const test::Nested inner{L"<%2%:%1%:%2%>", 42, &leaf};
    const std::wstring result = Format(L"%1% and %1% then %2%", inner, 7);
    EXPECT_EQ(result, L"<leaf:42:leaf> and <leaf:42:leaf> then 7");
    // The leaf appears four times in the result. Its second place inside the nested text is a
    // copy, and so is the whole second nested text.
    EXPECT_EQ(leaf.renderings, 1);

    // Through a stack string that outgrows its inline buffer during a nested rendering.
    StackString<8> target;
    StlContainerAllocator<StackString<8>> out(target);
    test::Counted second{L"second"};
    const test::Nested other{L"(%1%/%2%)", -1, &second};
    // The third placeholder copies the first nested text after the storage has moved and another
    // nested argument has been written behind it.
    FormatTo<wchar_t>(out, L"%1%%2%%1%", inner, other);
    EXPECT_EQ(StringView(target.data(), target.length()),
              StringView(L"<leaf:42:leaf>(-1/second)<leaf:42:leaf>"));

    // Nested output that overflows a fixed buffer fails cleanly and keeps what fit.
    wchar_t buffer[10];
    // `ab` and the 14 nested characters need 16 places, but there are 10.
    StaticAllocator<wchar_t> fixed(buffer, 10);
    EXPECT_THROW(FormatTo<wchar_t>(fixed, L"ab%1%", inner), Exception);
    EXPECT_EQ(fixed.start, 0u);
    EXPECT_EQ(fixed.refCount, 0);
    // How much of the nested text was kept is left open; the literal text before it must be
    // intact.
    EXPECT_EQ(StringView(buffer, 2), StringView(L"ab"));
}

TEST(FormatTest, ByteInstance) {
    std::string s;
    StlContainerAllocator<std::string> out(s);
    const std::string bytes = "ab";
    EXPECT_EQ(FormatTo<char>(out, "%2%-%1%-%2%%%", 1.5, bytes), BinaryStringView("ab-1.5-ab%"));
    EXPECT_EQ(s, "ab-1.5-ab%");

    std::string t;
    StlContainerAllocator<std::string> out2(t);
    // The message is wide text, so the byte 0xFF, which cannot occur in UTF-8, appears in it as
    // U+FFFD.
    EXPECT_EQ(ErrorOf([&] { FormatTo<char>(out2, "\xff%a%", 1); }),
              L"Ошибка разбора строки формата \"\uFFFD%a%\":\nаргумент имеет нечисловой индекс: a");
}

TEST(FormatTest, PathsAsArguments) {
    const boost::filesystem::path path("/srv/данные/a b.txt");
    // The path contains a space and still comes out without quotes.
    EXPECT_EQ(Format(L"[%1%] %1%", path), L"[/srv/данные/a b.txt] /srv/данные/a b.txt");
    EXPECT_EQ(Format(L"<%1%>", boost::filesystem::path()), L"<>");
    // A name that is no UTF-8 is shown, not refused.
    EXPECT_EQ(Format(L"%1%", boost::filesystem::path("/tmp/\xff.log")), L"/tmp/\uFFFD.log");
    std::string s;
    StlContainerAllocator<std::string> out(s);
    // A byte target takes the path's bytes unchanged, including the one that is not UTF-8.
    EXPECT_EQ(FormatTo<char>(out, "%1%", boost::filesystem::path("/tmp/\xff")),
              BinaryStringView("/tmp/\xff"));
}

// Narrow text into wide text is UTF-8, above all the text of an exception; what is no UTF-8
// is shown, not refused. Into byte text it stays as it is.
TEST(FormatTest, NarrowTextArgumentsAreUtf8) {
    // The Cyrillic word takes 8 bytes, two per letter, so the `substr(0, 8)` case below cuts
    // exactly between characters.
    const std::string bytes = "файл \xff";
    // Longer than its text and with a NUL inside: the characters after the first NUL must not be
    // rendered.
    const char array[8] = "ab\0cd";
    const struct {
        const char* name;
        // Each case passes a different argument type, so the call is wrapped in a function to fit
        // one table.
        std::function<std::wstring()> format;
        std::wstring expected;
    } cases[] = {
        {"what()",
         [] {
             try {
                 throw std::runtime_error("нет файла");
             } catch (const std::exception& e) {
                 // Formatted inside the handler, while the exception that owns the what() text is
                 // still alive.
                 return Format(L"failed: %1%", e.what());
             }
         },
         L"failed: нет файла"},
        {"literal", [] { return Format(L"%1%|%1%", "Ж"); }, L"Ж|Ж"},
        {"string", [&] { return Format(L"<%1%>", bytes); }, L"<файл \uFFFD>"},
        {"string_view", [&] { return Format(L"<%1%>", std::string_view(bytes).substr(0, 8)); },
         L"<файл>"},
        {"byte view", [&] { return Format(L"<%1%>", BinaryStringView(bytes)); }, L"<файл \uFFFD>"},
        {"pointer", [&] { return Format(L"%1%", bytes.c_str()); }, L"файл \uFFFD"},
        {"null pointer", [] { return Format(L"<%1%>", static_cast<const char*>(nullptr)); }, L"<>"},
        {"array up to its NUL", [&] { return Format(L"%1%", array); }, L"ab"},
        {"appended",
         [] {
             std::wstring text = L"x";
             AppendFormat(text, L" %2% %1%", "é", std::string("ü"));
             return text;
         },
         L"x ü é"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.format(), c.expected);
    }
    std::string s;
    StlContainerAllocator<std::string> out(s);
    EXPECT_EQ(FormatTo<char>(out, "%1%%2%%3%", bytes, "\xfe", std::string_view("z")),
              BinaryStringView("файл \xff\xfez"));
}

TEST(FormatTest, TextWrappersAsArguments) {
    const std::vector<std::wstring> items{L"x", L"y"};
    // Padded fills with zeros to width 3, Hexified gives lower-case digits without a prefix, and
    // Joined puts its separator between the items but not after the last.
    EXPECT_EQ(Format(L"%1%|%2%|%3%|%4%", detail::Padded(5, 3), detail::Hexified(255),
                     detail::Escaped(L"a\"b", detail::kEscapeJson), detail::Joined(items, L";\n")),
              L"005|ff|a\\\"b|x;\ny");
}

TEST(FormatTest, ThrowInternalErrorFormat) {
    try {
        detail::ThrowInternalErrorFormat(L"Ошибка при чтении параметра \"%1%\": %2%",
                                         std::wstring(L"имя"), 17);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorCode(), -1);
        EXPECT_EQ(e.ErrorMessage(), L"Ошибка при чтении параметра \"имя\": 17");
        // The formatted details go into the technical message alone; the user message is a fixed
        // text. The formatter's own errors differ in leaving it empty.
        EXPECT_EQ(e.ErrorUserMessage(), rk(INTERNAL_SERVER_ERROR_MSG));
    }
}

}  // namespace
}  // namespace ovra
