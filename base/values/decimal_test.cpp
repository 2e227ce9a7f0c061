#include "base/values/decimal.h"

#include <gtest/gtest.h>

#include "base/text/exception.h"
#include "base/text/format.h"

namespace ovra {
namespace {

Decimal Make(int precision, const wchar_t* text) {
    Decimal d{Decimal::DecimalPrecision(precision)};
    d.From(std::wstring(text));
    return d;
}

TEST(DecimalTest, FormatsAsItsText) {
    const Decimal d = Make(3, L"-4.5");
    EXPECT_EQ(Format(L"%1% (%2%)", d, Decimal::DecimalPrecision(3)), L"-4.500 (3)");
}

TEST(DecimalTest, PrecisionOfTheZero) {
    const Decimal two{Decimal::DecimalPrecision(2)};
    EXPECT_EQ(two.ToString(), L"0.00");
    EXPECT_EQ(two.Precision(), 2);
    const Decimal free{Decimal::DecimalPrecision(-1)};
    EXPECT_EQ(free.ToString(), L"0");
    EXPECT_EQ(free.Precision(), -1);
    EXPECT_EQ(free.Scale(), 0);
}

TEST(DecimalTest, TextIsKeptAtThePrecision) {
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
        {6, L"4.5", L"4.500000"},
        {6, L"-1.5", L"-1.500000"},
        {6, L"+.5", L"0.500000"},
        {6, L"12.3456789", L"12.345679"},
    };
    for (const auto& c : cases) EXPECT_EQ(Make(c.precision, c.text).ToString(), c.shown) << c.text;
}

TEST(DecimalTest, TextErrors) {
    for (const wchar_t* bad :
         {L"", L"   ", L".", L"+", L"e5", L"1e", L"1.2.3", L"1 000", L"0x10", L"1e10000"}) {
        Decimal d{Decimal::DecimalPrecision(2)};
        d.From(std::wstring(L"1.25"));
        try {
            d.From(std::wstring(bad));
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorCode(), -1);
            EXPECT_EQ(e.ErrorMessage(),
                      *bad ? L"Decimal: Failed to parse from string \"" + std::wstring(bad) + L"\""
                           : L"Decimal: Failed to initialize from empty string");
        }
        EXPECT_EQ(d.ToString(), L"1.25");  // unchanged
    }
    EXPECT_EQ(Make(-1, L"1e0009999").Scale(), 0);
}

TEST(DecimalTest, WholeAndFractionDigits) {
    Decimal d{Decimal::DecimalPrecision(2)};
    d.SetPrecision(3, drHALF_AWAY_FROM_ZERO);
    struct Case {
        long whole;
        unsigned long fraction;
        const wchar_t* shown;
    } cases[] = {{4, 5, L"4.005"},     {4, 50, L"4.050"},    {4, 500, L"4.500"},
                 {5, 12345, L"5.123"}, {-3, 250, L"-3.250"}, {0, 0, L"0.000"}};
    for (const auto& c : cases) {
        d.From(c.whole, c.fraction);
        EXPECT_EQ(d.ToString(), c.shown);
    }
    Decimal free{Decimal::DecimalPrecision(-1)};
    free.From(12, 345);
    EXPECT_EQ(free.ToString(), L"12.345");
    free.From(-3, 25);
    EXPECT_EQ(free.ToString(), L"-3.25");
}

TEST(DecimalTest, WholePartAndFraction) {
    EXPECT_EQ(static_cast<int>(Make(6, L"12.345")), 12);
    EXPECT_EQ(Make(6, L"12.345").IntFract(), 345000u);
    EXPECT_EQ(static_cast<int>(Make(6, L"-2.5")), -2);
    EXPECT_EQ(Make(3, L"-12.345").IntFract(), 655u);
    EXPECT_EQ(Make(1, L"-2.5").IntFract(), 5u);
    EXPECT_THROW(static_cast<int>(Make(0, L"3000000000")), Exception);
}

TEST(DecimalTest, Rounding) {
    struct Case {
        const wchar_t* text;
        const wchar_t* by_mode[5];
    } cases[] = {
        {L"2.345", {L"2.35", L"2.34", L"2.34", L"2.35", L"2.34"}},
        {L"-2.345", {L"-2.34", L"-2.35", L"-2.34", L"-2.35", L"-2.34"}},
        {L"2.355", {L"2.36", L"2.35", L"2.35", L"2.36", L"2.35"}},
    };
    for (const auto& c : cases) {
        for (int mode = 0; mode < 5; ++mode) {
            Decimal d = Make(3, c.text);
            d.SetPrecision(2, static_cast<DecimalRounding>(mode));
            EXPECT_EQ(d.ToString(), c.by_mode[mode]) << c.text << " mode " << mode;
        }
    }
    Decimal d = Make(3, L"1.230");
    d.SetPrecision(-1, drHALF_AWAY_FROM_ZERO);
    EXPECT_EQ(d.ToString(), L"1.230");
    EXPECT_EQ(d.Precision(), -1);
    d.SetPrecision(5, drHALF_AWAY_FROM_ZERO);
    EXPECT_EQ(d.ToString(), L"1.23000");
    EXPECT_NO_THROW(d.SetPrecision(1024, drTRUNCATE));
    try {
        d.SetPrecision(1025, drTRUNCATE);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Maximal precision is 1024 but try to set 1025");
    }
    EXPECT_EQ(d.Scale(), 1024);
}

TEST(DecimalTest, CopiesAreIndependent) {
    Decimal a = Make(2, L"1.5");
    Decimal b = a;
    b.From(std::wstring(L"2"));
    EXPECT_EQ(a.ToString(), L"1.50");
    EXPECT_EQ(b.ToString(), L"2.00");
    Decimal c = std::move(b);
    EXPECT_EQ(c.ToString(), L"2.00");
    b = a;
    EXPECT_EQ(b.ToString(), L"1.50");
}

}  // namespace
}  // namespace ovra
