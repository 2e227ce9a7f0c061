/*
 * Checks decimal numbers as text: reading from wide and byte strings, plain and exponent output,
 * IsDecimal, precision detection, and streams. The reading tests go mostly through MakeDecimal,
 * which fixes the precision before the text is read, and compare the printed result. Precision -1
 * keeps the digits the value needs, while a positive precision pads or rounds to that many places.
 * Refusals are checked together with the target's old value, which has to survive a failed read.
 */
#include "base/values/decimal_text.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/text/destringify.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

// The precision has to be there before From runs, since From rounds to it: 1.005 read at precision
// 2 gives 1.01.
Decimal MakeDecimal(int precision, const std::wstring& text) {
    Decimal d{Decimal::DecimalPrecision(precision)};
    d.From(text);
    return d;
}

TEST(DecimalTextTest, ReadsAtThePrecision) {
    // Comma and point both start the fraction, and halves round away from zero: -2.675 at two
    // places gives -2.68. A negative zero loses its sign. The last case has 51 digits, more than a
    // double can hold.
    struct Case {
        int precision;
        const wchar_t* text;
        const wchar_t* shown;
    } cases[] = {
        {-1, L"1.500", L"1.5"},
        {3, L"1.500", L"1.500"},
        {-1, L"0.000", L"0"},
        {-1, L"-0012,50", L"-12.5"},
        {-1, L"1.5e3", L"1500"},
        {-1, L"1.5e-3", L"0.0015"},
        {-1, L"  7  ", L"7"},
        {2, L"1.005", L"1.01"},
        {2, L"3", L"3.00"},
        {6, L"+.5", L"0.500000"},
        {-1, L"-,5", L"-0.5"},
        {-1, L"5.", L"5"},
        {-1, L"1E+2", L"100"},
        {-1, L"12.5e1", L"125"},
        {-1, L"-0.0", L"0"},
        {2, L"-2.675", L"-2.68"},
        {-1, L"1e-0003", L"0.001"},
        {-1, L"123456789012345678901234567890.123456789012345678901",
         L"123456789012345678901234567890.123456789012345678901"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeDecimal(c.precision, c.text).ToString(), c.shown) << c.text;
        // Narrowing character by character loses nothing because the texts are ASCII, so the byte
        // reading has to print exactly what the wide one does.
        std::string bytes(c.text, c.text + std::wcslen(c.text));
        Decimal narrow{Decimal::DecimalPrecision(c.precision)};
        narrow.From(bytes);
        EXPECT_EQ(narrow.ToString(), c.shown) << c.text;
    }
    // The three places in the text do not replace the precision of -1.
    EXPECT_EQ(MakeDecimal(-1, L"1.500").Precision(), -1);
    // 9999 is the largest exponent accepted in either direction, and its leading zeros do not
    // count; 10000 is among the refused texts of the next test.
    EXPECT_EQ(MakeDecimal(-1, L"1e0009999").ToString(), L"1" + std::wstring(9999, L'0'));
    EXPECT_EQ(MakeDecimal(-1, L"1e-9999").Scale(), 9999);
}

TEST(DecimalTextTest, RefusesTextOutsideTheGrammar) {
    // The last text is an Arabic-Indic digit, so a character that is a digit elsewhere in Unicode
    // is still refused.
    for (const std::wstring bad : {L"", L"   ", L".", L"+", L"-.", L"e5", L"1e", L"1.2.3", L"1 000",
                                   L"0x10", L"1e10000", L"1e-10000", L"--1", L"1e+", L"١"}) {
        // A fresh 1.25 for each text makes a partial assignment visible after the failure.
        Decimal d = MakeDecimal(2, L"1.25");
        try {
            d.From(bad);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorCode(), -1);
            // Only the empty string has its own message; a text of blanks is reported as a failed
            // parse, with the blanks quoted.
            EXPECT_EQ(e.ErrorMessage(),
                      bad.empty() ? L"Decimal: Failed to initialize from empty string"
                                  : L"Decimal: Failed to parse from string \"" + bad + L"\"");
        }
        EXPECT_EQ(d.ToString(), L"1.25");
        // IsDecimal reports the same refusal by its result instead of an exception, and it too has
        // to leave the target alone.
        EXPECT_FALSE(IsDecimal(bad, &d));
        EXPECT_EQ(d.ToString(), L"1.25");
    }
    EXPECT_TRUE(IsDecimal(std::wstring(L"1,")));
    Decimal d = MakeDecimal(-1, L"1");
    try {
        // Byte 0xFF cannot occur in UTF-8, so the message shows U+FFFD in its place. The literal
        // is split to keep the digit 1 out of the hex escape.
        d.From(
            std::string("\xff"
                        "1"));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Decimal: Failed to parse from string \"\uFFFD1\"");
    }
}

TEST(DecimalTextTest, HugeExponentIsRefusedBeforeAnyWork) {
    // An exponent of many digits would ask for a power of ten of astronomic size.
    for (const wchar_t* sign : {L"", L"-", L"+"}) {
        // The exponent has 20001 digits, too many for a built-in integer type, and is refused with
        // either sign or none.
        const std::wstring text = L"1e" + std::wstring(sign) + L"9" + std::wstring(20000, L'9');
        Decimal d{Decimal::DecimalPrecision(2)};
        EXPECT_THROW(d.From(text), Exception);
        EXPECT_FALSE(IsDecimal(text));
        EXPECT_EQ(d.ToString(), L"0.00");
    }
    // Leading zeros of the exponent do not count.
    EXPECT_TRUE(IsDecimal(L"1e" + std::wstring(100000, L'0') + L"12"));
}

TEST(DecimalTextTest, ExponentText) {
    // n counts the digits after the point: -1 keeps those needed, 0 leaves the leading digit
    // alone, and larger values pad, so 123.45 with 6 gives 1.234500E2. An exponent of zero is not
    // written.
    struct Case {
        const wchar_t* text;
        int n;
        const wchar_t* shown;
    } cases[] = {
        {L"123.45", -1, L"1.2345E2"},
        {L"123.45", 2, L"1.23E2"},
        {L"123.45", 6, L"1.234500E2"},
        {L"123.45", 0, L"1E2"},
        {L"0.005", -1, L"5E-3"},
        {L"1500", -1, L"1.5E3"},
        {L"1", -1, L"1"},
        {L"-0.25", -1, L"-2.5E-1"},
        {L"100", -1, L"1E2"},
        {L"1", 3, L"1.000"},
        {L"0.25", -1, L"2.5E-1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeDecimal(-1, c.text).ToExpString(c.n), c.shown) << c.text;
    // Zero prints as a bare 0, whatever the precision and the requested digits.
    EXPECT_EQ(MakeDecimal(5, L"0").ToExpString(-1), L"0");
    EXPECT_EQ(MakeDecimal(5, L"0").ToExpString(3), L"0");
    // Output is appended after the text already present, while the returned value covers only the
    // new part.
    std::string bytes = "x=";
    EXPECT_EQ(MakeDecimal(-1, L"-0.25")
                  .ToExpString(StlContainerAllocator<std::string>(bytes), -1)
                  .to_string(),
              "-2.5E-1");
    EXPECT_EQ(bytes, "x=-2.5E-1");
}

TEST(DecimalTextTest, PlainTextIntoAllocators) {
    Decimal d{Decimal::DecimalPrecision(3)};
    // At precision 3 the fraction 5 means 005, and the sign of the whole part applies to it as
    // well.
    d.From(-5L, 5ul);  // -5.005
    std::wstring wide = L"[";
    EXPECT_EQ(d.ToString(StlContainerAllocator<std::wstring>(wide)).to_string(), L"-5.005");
    EXPECT_EQ(wide, L"[-5.005");
    Decimal small{Decimal::DecimalPrecision(3)};
    // The whole part is zero here, so the minus sign cannot be taken from it and must still be
    // printed.
    small.From(std::wstring(L"-0.005"));
    std::string bytes;
    small.ToString(StlContainerAllocator<std::string>(bytes));
    EXPECT_EQ(bytes, "-0.005");
    EXPECT_EQ(Decimal{Decimal::DecimalPrecision(2)}.ToString(), L"0.00");
}

TEST(DecimalTextTest, StringifyAndDeStringify) {
    // DeStringify reads at two places, so 2.675 is rounded and a plain 7 becomes 7.00.
    const Decimal d = DeStringify<Decimal>::FromString(StringView(L"2.675"));
    EXPECT_EQ(d.ToString(), L"2.68");
    EXPECT_EQ(d.Precision(), 2);
    EXPECT_EQ(DeStringify<Decimal>::FromString(BinaryStringView("7")).ToString(), L"7.00");
    std::string bytes;
    Stringify<Decimal>::ToString(StlContainerAllocator<std::string>(bytes), d);
    EXPECT_EQ(bytes, "2.68");
    EXPECT_EQ(Decimal(StringView(L"1,5"), -1), Decimal(StringView(L"1.5"), -1));
}

TEST(DecimalTextTest, IsDecimalAssignsKeepingThePrecision) {
    Decimal d = MakeDecimal(3, L"0");
    // On success the value is assigned under the target's own precision, which is why -,5 prints
    // with three places.
    EXPECT_TRUE(IsDecimal(std::wstring(L"-,5"), &d));
    EXPECT_EQ(d.ToString(), L"-0.500");
    EXPECT_TRUE(IsDecimal(std::string(" 12 ")));
    EXPECT_FALSE(IsDecimal(std::string("   ")));
    EXPECT_FALSE(IsDecimal(StringView(L"1.2.3")));
}

TEST(DecimalTextTest, PrecisionFromText) {
    // The result is the number of digits after the last separator, held between 2 and 1024: 12.5
    // gives 2, and 2000 digits give 1024. With ignore_zeros, trailing zeros are dropped first, so
    // 1.12340 gives 4.
    struct Case {
        std::wstring text;
        bool ignore_zeros;
        int precision;
    } cases[] = {
        {L"12", false, 2},      {L"12.5", false, 2},
        {L"12,50", false, 2},   {L"1.500", false, 3},
        {L"1.500", true, 2},    {L" 0.12345 ", false, 5},
        {L"", false, 2},        {L"1.", true, 2},
        {L"1.0000", true, 2},   {L"1.12340", true, 4},
        {L"1,2.345", false, 3}, {L"." + std::wstring(2000, L'1'), false, 1024},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetPrecisionFromString(c.text, c.ignore_zeros), c.precision) << c.text;
        EXPECT_EQ(GetPrecisionFromString(std::string(c.text.begin(), c.text.end()), c.ignore_zeros),
                  c.precision);
    }
}

TEST(DecimalTextTest, Streams) {
    std::ostringstream out;
    out << MakeDecimal(3, L"-1.5");
    EXPECT_EQ(out.str(), "-1.500");
    Decimal d = MakeDecimal(2, L"0");
    // The blank ends the number, so the word after it does not spoil the reading.
    std::istringstream in(" 3.14159 next");
    in >> d;
    EXPECT_EQ(d.ToString(), L"3.14");
    std::wistringstream win(L"7,5");
    win >> d;
    EXPECT_EQ(d.ToString(), L"7.50");
    // An exhausted stream reads as an empty string, so the extraction throws and d keeps its 7.50.
    std::wistringstream empty(L"");
    try {
        empty >> d;
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Decimal: Failed to initialize from empty string");
    }
    EXPECT_EQ(d.ToString(), L"7.50");
}

TEST(DecimalTextTest, ArraysOfOptionalNumbers) {
    OptArray<Decimal> array;
    // The word null gives an empty element, and the numbers get two places.
    std::istringstream in("1.5,null,2");
    in >> array;
    ASSERT_EQ(array.size(), 3u);
    EXPECT_EQ(array[0]->ToString(), L"1.50");
    EXPECT_FALSE(array[1]);
    EXPECT_EQ(array[2]->ToString(), L"2.00");
    std::ostringstream out;
    out << array;
    EXPECT_EQ(out.str(), "1.50,null,2.00");

    // The first item is valid, yet the array keeps its three old elements because the read fails
    // as a whole.
    std::wistringstream bad(L"1,x");
    EXPECT_THROW(bad >> array, DeStringifyError);
    EXPECT_EQ(array.size(), 3u);
    // N is accepted as an item too, and a successful read replaces the old elements rather than
    // adding to them.
    std::wistringstream wide(L"N,-1");
    wide >> array;
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array[1]->ToString(), L"-1.00");
}

}  // namespace
}  // namespace ovra
