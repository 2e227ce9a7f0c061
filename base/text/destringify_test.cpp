/*
 * Runs tables of accepted and rejected texts through the text-to-value readers. The main accepted
 * tables go through both the wide and the byte form. Rejections go through ExpectRejected, which
 * rebuilds the expected message from the text and a type name, so the wording, the code and the
 * empty user fields are pinned along with the exception type. The later tests cover narrowing, the
 * global locale, round trips with the writer, the error-wrapping rule and silence on stderr.
 */
#include "base/text/destringify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "base/text/stringify.h"
#include "base/text/test_global_locale.h"

namespace ovra {
namespace {

// The ASCII text of a wide literal, to run one table through the wide and the byte readers.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Puts the text in unescaped, so a caller expecting replaced characters must pass the text as it
// looks after replacement.
std::wstring ConversionMessage(const std::wstring& text, const std::wstring& type) {
    return L"Строка \"" + text + L"\" не может быть преобразована в " + type;
}

// Asserts that the call throws DeStringifyError with the conversion message for text/type.
void ExpectRejected(const std::function<void()>& call, const std::wstring& text,
                    const std::wstring& type) {
    // Only DeStringifyError is caught; an exception of another type leaves the helper and fails
    // the whole test.
    try {
        call();
        // Records a non-fatal failure, so a loop over a table goes on to its next text.
        ADD_FAILURE() << "accepted: " << Narrow(text);
    } catch (const DeStringifyError& e) {
        EXPECT_EQ(e.ErrorMessage(), ConversionMessage(text, type));
        EXPECT_EQ(e.ErrorCode(), -1);
        EXPECT_TRUE(e.ErrorUserMessage().empty());
        EXPECT_TRUE(e.ErrorUserHint().empty());
    }
}

TEST(DeStringifyTest, Bool) {
    struct Case {
        const wchar_t* text;
        bool value;
    };
    // "1abc" and "0.5" would fail or read differently if the whole text were parsed: "0.5" is
    // false because it begins with "0", although the number is not zero.
    const Case accepted[] = {{L"T", true},      {L"t", true},    {L"true", true}, {L"1", true},
                             {L"tomato", true}, {L"1abc", true}, {L"0", false},   {L"F", false},
                             {L"false", false}, {L"f", false},   {L"0.5", false}};
    for (const Case& c : accepted) {
        EXPECT_EQ(DeStringify<bool>::FromString(c.text), c.value) << Narrow(c.text);
        EXPECT_EQ(DeStringify<bool>::FromString(BinaryStringView(Narrow(c.text))), c.value);
    }
    // " 1" fails on its blank and "-1" on its sign, since each is the first character; the empty
    // text has no first character to judge.
    for (const wchar_t* text : {L"yes", L"", L" 1", L"2", L"да", L"-1"}) {
        ExpectRejected([&] { DeStringify<bool>::FromString(text); }, text, L"Bool");
    }
}

TEST(DeStringifyTest, SignedIntegers) {
    struct Case {
        const wchar_t* text;
        long value;
    };
    // The minimum has a magnitude one above the maximum, so a reader that built the positive value
    // first and then negated it would overflow on "-9223372036854775808". The texts with many
    // leading zeros show that the limit applies to the value and not to the number of digits. The
    // expected limits assume a 64-bit long.
    const Case accepted[] = {
        {L"0", 0},
        {L"-0", 0},
        {L"+5", 5},
        {L"007", 7},
        {L"-42", -42},
        {L"000000000000000000000000000001", 1},
        {L"9223372036854775807", std::numeric_limits<long>::max()},
        {L"-9223372036854775808", std::numeric_limits<long>::min()},
        {L"-0009223372036854775808", std::numeric_limits<long>::min()},
    };
    for (const Case& c : accepted) {
        EXPECT_EQ(DeStringify<long>::FromString(c.text), c.value) << Narrow(c.text);
        EXPECT_EQ(DeStringify<long>::FromString(BinaryStringView(Narrow(c.text))), c.value);
    }
    // The two 19-digit values lie one step outside the range on either side. The 20-digit one
    // exceeds even the unsigned 64-bit range, so it would wrap in an unsigned accumulator. U+0663
    // is a decimal digit in Unicode, yet only ASCII digits are accepted.
    const wchar_t* rejected[] = {L"",
                                 L"-",
                                 L"+",
                                 L"9223372036854775808",
                                 L"-9223372036854775809",
                                 L"99999999999999999999",
                                 L" 5",
                                 L"5 ",
                                 L"5.0",
                                 L"--5",
                                 L"+-5",
                                 L"1e3",
                                 L"0x10",
                                 L"5a",
                                 L"\u0663"};
    for (const wchar_t* text : rejected) {
        ExpectRejected([&] { DeStringify<long>::FromString(text); }, text, L"Int64");
    }
}

TEST(DeStringifyTest, UnsignedIntegers) {
    struct Case {
        const wchar_t* text;
        unsigned long value;
    };
    const Case accepted[] = {
        {L"18446744073709551615", std::numeric_limits<unsigned long>::max()},
        {L"-0", 0},
        {L"-000", 0},
        {L"+7", 7},
        {L"0018446744073709551615", std::numeric_limits<unsigned long>::max()},
    };
    for (const Case& c : accepted) {
        EXPECT_EQ(DeStringify<unsigned long>::FromString(c.text), c.value) << Narrow(c.text);
        EXPECT_EQ(DeStringify<unsigned long>::FromString(BinaryStringView(Narrow(c.text))),
                  c.value);
    }
    // The first value is one past the maximum. Negation modulo 2^64 would turn
    // "-18446744073709551615" into 1, so accepting the sign and wrapping would show up here.
    for (const wchar_t* text :
         {L"18446744073709551616", L"-1", L"-18446744073709551615", L"", L"1 ", L"abc"}) {
        ExpectRejected([&] { DeStringify<unsigned long>::FromString(text); }, text, L"UInt64");
    }
}

// Two kinds of failure are told apart. Text that is no 64-bit number is reported with the type
// actually read, so int yields "Int64" and unsigned int "UInt64". A number that reads well but
// does not fit the narrow type yields the range message, which does not quote the text.
TEST(DeStringifyTest, NarrowingThroughTheWrappers) {
    EXPECT_EQ(detail::DeStringifyImpl<unsigned int>(L"4294967295"), 4294967295u);
    EXPECT_EQ(detail::DeStringifyImpl<unsigned int>(BinaryStringView("17")), 17u);
    EXPECT_EQ(detail::DeStringifyImpl<int>(L"-2147483648"), std::numeric_limits<int>::min());
    EXPECT_EQ(detail::DeStringifyImpl<int>(L"2147483647"), std::numeric_limits<int>::max());
    EXPECT_EQ(detail::DeStringifyImpl<short>(L"-32768"), -32768);
    EXPECT_EQ(detail::DeStringifyImpl<long>(L"-5"), -5);
    EXPECT_EQ(detail::DeStringifyImpl<std::wstring>(L" as is "), L" as is ");

    const std::wstring range = L"Выход за пределы допустимых значений!";
    // Checks that the compiler took each Cyrillic letter as one wide character; a source read in
    // the wrong character set would give another length.
    EXPECT_EQ(range.size(), 37u);
    // Expects the range error already converted: the plain Exception raised by the narrowing would
    // pass this handler and fail the test.
    auto range_error = [&](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "accepted";
        } catch (const DeStringifyError& e) {
            EXPECT_EQ(e.ErrorMessage(), range);
            EXPECT_EQ(e.ErrorCode(), -1);
        }
    };
    // These values are the nearest ones outside each range. A bare cast would hide the error:
    // 4294967296 would become 0, and 32768 as a short would become -32768.
    range_error([] { detail::DeStringifyImpl<unsigned int>(L"4294967296"); });
    range_error([] { detail::DeStringifyImpl<unsigned int>(BinaryStringView("4294967296")); });
    range_error([] { detail::DeStringifyImpl<int>(L"2147483648"); });
    range_error([] { detail::DeStringifyImpl<int>(L"-2147483649"); });
    range_error([] { detail::DeStringifyImpl<short>(L"32768"); });
    ExpectRejected([] { detail::DeStringifyImpl<unsigned int>(L"abc"); }, L"abc", L"UInt64");
    ExpectRejected([] { detail::DeStringifyImpl<int>(L"1.5"); }, L"1.5", L"Int64");

    // Called directly, the narrowing functions raise a plain ovra::Exception.
    try {
        // -32769 is one below the minimum of short. The derived handler has to stand before the
        // base one, or the Exception handler would also take a DeStringifyError and the difference
        // would go unnoticed.
        detail::CheckedNarrow<short>(int64_t{-32769});
        ADD_FAILURE() << "accepted";
    } catch (const DeStringifyError&) {
        ADD_FAILURE() << "should not be a conversion error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), range);
    }
    EXPECT_EQ(detail::CheckedNarrow<unsigned int>(uint64_t{4294967295}), 4294967295u);
    EXPECT_THROW(detail::CheckedNarrow<unsigned int>(uint64_t{4294967296}), Exception);
    // A wider target takes every value, negative ones too; a sign change checks the sign.
    EXPECT_EQ(detail::CheckedNarrow<int>(short{-5}), -5);
    EXPECT_EQ(detail::CheckedNarrow<int64_t>(int{-2147483647 - 1}), -2147483648LL);
    // A plain conversion would turn -1 into the largest 64-bit value.
    EXPECT_THROW(detail::CheckedNarrow<uint64_t>(int{-1}), Exception);
    // Both operands exceed the int range, but only their difference, 1, is checked.
    EXPECT_EQ(detail::CheckedNarrow<int>(3000000000u - 2999999999u), 1);
}

TEST(DeStringifyTest, FloatingPoint) {
    struct Case {
        const wchar_t* text;
        double value;
    };
    // "1e-400" lies below the smallest subnormal double, about 4.9e-324, and reads as zero,
    // whereas the overflowing "1e400" is in the rejected table. "007" is decimal, not octal.
    const Case accepted[] = {
        {L"1e3", 1000.0},     {L"0.5", 0.5},           {L"5.", 5.0},
        {L".5", 0.5},         {L"-2.25", -2.25},       {L"+1.5E+2", 150},
        {L"1e-2", 0.01},      {L"007", 7.0},           {L"inf", INFINITY},
        {L"-inf", -INFINITY}, {L"Infinity", INFINITY}, {L"+INF", INFINITY},
        {L"1e-400", 0.0},
    };
    for (const Case& c : accepted) {
        EXPECT_EQ(DeStringify<double>::FromString(c.text), c.value) << Narrow(c.text);
        EXPECT_EQ(DeStringify<double>::FromString(BinaryStringView(Narrow(c.text))), c.value);
    }
    // NaN never compares equal, even to itself, so these texts cannot join the table above. The
    // sign needs signbit for the same reason.
    for (const wchar_t* text : {L"NaN", L"nan", L"nan(123)", L"nAn()", L"-nan"}) {
        const double v = DeStringify<double>::FromString(text);
        EXPECT_TRUE(std::isnan(v)) << Narrow(text);
        EXPECT_EQ(std::signbit(v), text[0] == L'-') << Narrow(text);
    }
    // "infin" lies between the two accepted spellings, "nan(" lacks its closing bracket, and "1e"
    // and "1e+" have no exponent digits. "0x1p3" is a form strtod would take as 8, but it is
    // refused here.
    const wchar_t* rejected[] = {L"",       L"1e", L"1e+", L"1-",  L"infin", L"in",   L"1e400",
                                 L"-1e400", L" 1", L"1 ",  L"1,5", L"nan(",  L"nanx", L"0x1p3",
                                 L"1e5x",   L".",  L"+",   L"abc", L"--1",   L"1.2.3"};
    for (const wchar_t* text : rejected) {
        ExpectRejected([&] { DeStringify<double>::FromString(text); }, text, L"Double");
    }
    EXPECT_EQ(DeStringify<float>::FromString(L"0.1"), 0.1f);
    // 3.4e38 is just under the largest float, about 3.403e38. The 1e39 below would fit a double,
    // so its rejection shows that the float range itself is applied.
    EXPECT_EQ(DeStringify<float>::FromString(BinaryStringView("3.4e38")), 3.4e38f);
    ExpectRejected([] { DeStringify<float>::FromString(L"1e39"); }, L"1e39", L"Float");
    ExpectRejected([] { DeStringify<float>::FromString(L"x"); }, L"x", L"Float");
}

TEST(DeStringifyTest, NumbersIgnoreTheGlobalLocale) {
    // The Russian locale writes the decimal separator as a comma, so a reader that followed it
    // would take "0,5" and stop at the point in "0.5". The scope object is named so that it lives
    // until the test ends; a temporary would be destroyed at the end of this statement.
    test::GlobalLocaleScope russian("ru_RU.utf8");
    EXPECT_EQ(DeStringify<double>::FromString(L"0.5"), 0.5);
    EXPECT_EQ(DeStringify<float>::FromString(BinaryStringView("2.5")), 2.5f);
    ExpectRejected([] { DeStringify<double>::FromString(L"0,5"); }, L"0,5", L"Double");
    EXPECT_EQ(DeStringify<long>::FromString(L"1000"), 1000);
    EXPECT_EQ(ToWString(0.5), L"0.5");
}

TEST(DeStringifyTest, FloatingPointRoundTripsTheWriter) {
    for (double v : {0.1, 1.0 / 3.0, 1e20, -2.5e-300, 123456.789}) {
        const std::wstring text = ToWString(v);
        // The tolerance is relative to the magnitude: 1e20 may differ by 1e6, -2.5e-300 by only
        // 2.5e-314. The absolute value keeps it positive for negative numbers.
        EXPECT_NEAR(DeStringify<double>::FromString(text), v, std::fabs(v) * 1e-14) << Narrow(text);
    }
}

TEST(DeStringifyTest, Pointers) {
    int object = 0;
    void* p = &object;
    EXPECT_EQ(DeStringify<void*>::FromString(ToWString(p)), p);
    EXPECT_EQ(DeStringify<void*>::FromString(BinaryStringView(ToBinaryString(p))), p);
    EXPECT_EQ(DeStringify<void*>::FromString(L"0x0"), nullptr);
    // Scanning stops at the first character that is not a hexadecimal digit and the rest is
    // ignored, unlike the number readers, which need the whole text.
    EXPECT_EQ(DeStringify<void*>::FromString(L"0x10zz"), reinterpret_cast<void*>(0x10));
    // Sixteen digits and the prefix make exactly the 18 characters allowed. The last text rejected
    // below is longer, though its value is only 15.
    EXPECT_EQ(DeStringify<void*>::FromString(L"0xFFFFFFFFFFFFFFFF"),
              reinterpret_cast<void*>(~uintptr_t{0}));
    for (const wchar_t* text : {L"", L"zz", L"0x0000000000000000F"}) {
        ExpectRejected([&] { DeStringify<void*>::FromString(text); }, text, L"указатель");
    }
}

TEST(DeStringifyTest, ByteTextsEnterTheMessageAsAscii) {
    try {
        // The literal is split because a hexadecimal escape takes every hexadecimal digit after
        // it; "\xff2" would be one oversized escape instead of the byte 0xFF followed by "2".
        DeStringify<long>::FromString(
            BinaryStringView("1\xff"
                             "2"));
        FAIL() << "accepted";
    } catch (const DeStringifyError& e) {
        EXPECT_EQ(e.ErrorMessage(), ConversionMessage(L"1\uFFFD2", L"Int64"));
    }
    try {
        // The length -1 stops the text at the embedded NUL, so "hidden" must not appear. The
        // function cannot return, so no failure line follows the call.
        detail::ThrowDeStringifyError("measured\0hidden", -1, L"T");
    } catch (const DeStringifyError& e) {
        EXPECT_EQ(e.ErrorMessage(), ConversionMessage(L"measured", L"T"));
    }
}

TEST(DeStringifyTest, ErrorClassAndWrapperRule) {
    // The signature lists the base class first. The parentheses around the vector keep the macro
    // from splitting its argument at the comma inside the braces.
    EXPECT_EQ(DeStringifyError(L"m").ClassSignature(),
              (std::vector<TypeIndex>{typeid(Exception), typeid(DeStringifyError)}));

    // Another ovra::Exception becomes a DeStringifyError with the same code and texts, and
    // without the hint.
    try {
        // The arguments are the code, message, user message and hint. The explicit int return type
        // stands in for a real conversion, as a lambda that only throws would otherwise return
        // void.
        detail::WithDeStringifyErrors([]() -> int { throw Exception(5, L"m", L"u", L"h"); });
        FAIL();
    } catch (const DeStringifyError& e) {
        EXPECT_EQ(e.ErrorCode(), 5);
        EXPECT_EQ(e.ErrorMessage(), L"m");
        EXPECT_EQ(e.ErrorUserMessage(), L"u");
        EXPECT_EQ(e.ErrorUserHint(), L"");
    }
    // A DeStringifyError passes unchanged, hint and all.
    try {
        // The hint is the telling part: code and texts would survive a rebuilt exception as well,
        // but "h" survives only if the original is rethrown.
        detail::WithDeStringifyErrors([]() -> int { throw DeStringifyError(7, L"m", L"u", L"h"); });
        FAIL();
    } catch (const DeStringifyError& e) {
        EXPECT_EQ(e.ErrorCode(), 7);
        EXPECT_EQ(e.ErrorUserHint(), L"h");
    }
    // Other exception types pass as they are.
    EXPECT_THROW(detail::WithDeStringifyErrors([]() -> int { throw std::logic_error("x"); }),
                 std::logic_error);
}

TEST(DeStringifyTest, FailuresWriteNoLogRecord) {
    ::testing::internal::CaptureStderr();
    // The two calls fail in different ways: "x" is no number, while 99999999999 reads as a 64-bit
    // value and fails in the narrowing to int.
    EXPECT_THROW(DeStringify<long>::FromString(L"x"), DeStringifyError);
    EXPECT_THROW(detail::DeStringifyImpl<int>(L"99999999999"), DeStringifyError);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace ovra
