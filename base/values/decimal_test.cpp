/*
 * Checks Decimal by the text its results show: construction at fixed and free precision, rounding,
 * arithmetic, conversion to and from native numbers, comparison and hashing, copying, and arrays
 * of optional numbers. Expected values sit mostly in tables that a loop walks. Failures are
 * compared by their whole message through MessageOf, so a changed wording breaks a test as a
 * changed result does.
 */
#include "base/values/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <unordered_set>

#include "base/text/exception.h"
#include "base/text/format.h"
#include "base/text/string_view.h"
#include "base/values/decimal_text.h"
#include "base/values/values_test_support.h"

namespace ovra {
namespace {

using values_test::MessageOf;

// The precision is set before the text is assigned, so From rounds or pads the text to it: 3 and
// -4.5 give -4.500. With -1 the number keeps the scale its text brings.
Decimal Make(int precision, const wchar_t* text) {
    Decimal d{Decimal::DecimalPrecision(precision)};
    d.From(std::wstring(text));
    return d;
}

Decimal Free(const wchar_t* text) { return Make(-1, text); }

TEST(DecimalTest, FormatsAsItsText) {
    const Decimal d = Make(3, L"-4.5");
    EXPECT_EQ(Format(L"%1% (%2%)", d, Decimal::DecimalPrecision(3)), L"-4.500 (3)");
}

// A new number is zero and shows as many fraction digits as its fixed precision; a free one
// reports precision -1 but scale 0.
TEST(DecimalTest, PrecisionOfTheZero) {
    const Decimal two{Decimal::DecimalPrecision(2)};
    EXPECT_EQ(two.ToString(), L"0.00");
    EXPECT_EQ(two.Precision(), 2);
    EXPECT_EQ(two.Scale(), 2);
    const Decimal free{Decimal::DecimalPrecision(-1)};
    EXPECT_EQ(free.ToString(), L"0");
    EXPECT_EQ(free.Precision(), -1);
    EXPECT_EQ(free.Scale(), 0);
}

TEST(DecimalTest, WholeAndFractionDigits) {
    Decimal d{Decimal::DecimalPrecision(3)};
    // At fixed precision 3 a short fraction counts thousandths, so 5 is .005 and 50 is .050. A
    // longer one is read as the digits after the point and rounded: 12345 gives .123, 12355 gives
    // .124.
    struct Case {
        long whole;
        unsigned long fraction;
        const wchar_t* shown;
    } cases[] = {{4, 5, L"4.005"},     {4, 50, L"4.050"}, {4, 500, L"4.500"},  {5, 12345, L"5.123"},
                 {-3, 250, L"-3.250"}, {0, 0, L"0.000"},  {5, 12355, L"5.124"}};
    for (const auto& c : cases) {
        d.From(c.whole, c.fraction);
        EXPECT_EQ(d.ToString(), c.shown);
    }
    // Precision 0 drops the fraction without rounding: 99 does not turn 7 into 8.
    Decimal whole{Decimal::DecimalPrecision(0)};
    whole.From(7L, 99ul);
    EXPECT_EQ(whole.ToString(), L"7");
    // A free number has no unit to count the fraction in, so its digits follow the point as
    // written: 1 and 5 give 1.5, not 1.005.
    Decimal free{Decimal::DecimalPrecision(-1)};
    const std::pair<std::pair<long, unsigned long>, const wchar_t*> free_cases[] = {
        {{12, 345}, L"12.345"}, {{1, 5}, L"1.5"}, {{-3, 25}, L"-3.25"}, {{0, 0}, L"0"}};
    for (const auto& [digits, shown] : free_cases) {
        free.From(digits.first, digits.second);
        EXPECT_EQ(free.ToString(), shown);
    }
    // The sign is passed apart from the magnitude, which lets the largest unsigned 64-bit number
    // go in negated, a value no signed 64-bit integer holds.
    free.From(true, 18446744073709551615UL, 0);
    EXPECT_EQ(free.ToString(), L"-18446744073709551615");
}

TEST(DecimalTest, PartsAndWholeNumbers) {
    const Decimal m = Free(L"-2.5");
    // ToInteger rounds to the nearest whole number with halves going up, not away from zero: -2.5
    // gives -2 and 2.5 gives 3, while -2.6 gives -3.
    EXPECT_EQ(m.ToInteger(), -2);
    EXPECT_EQ(Free(L"2.5").ToInteger(), 3);
    EXPECT_EQ(Free(L"-2.6").ToInteger(), -3);
    EXPECT_EQ(m.Floor(), -3);
    EXPECT_EQ(m.Ceil(), -2);
    EXPECT_EQ(m.IntegerPart().ToString(), L"-2");
    EXPECT_EQ(m.IntegerPart().Precision(), -1);
    // FractionPart keeps the sign and goes with IntegerPart: -2 and -0.5 add up to -2.5.
    EXPECT_EQ(m.FractionPart().ToString(), L"-0.5");
    // Fract and IntFract measure from the floor instead, so they are not negative: -1.25 lies 0.75
    // above -2. IntFract gives that distance in units of the last digit: -12.345 lies 0.655 above
    // -13, hence 655, and 12.345 at six digits gives 345000.
    EXPECT_DOUBLE_EQ(m.Fract(), 0.5);
    EXPECT_EQ(m.IntFract(), 5u);
    EXPECT_DOUBLE_EQ(Free(L"-1.25").Fract(), 0.75);
    EXPECT_EQ(Make(3, L"-12.345").IntFract(), 655u);
    EXPECT_EQ(Make(6, L"12.345").IntFract(), 345000u);
    // The whole-number results stay at the operand's fixed precision, hence the three zeros.
    EXPECT_EQ(Make(3, L"12.345").FloorValue().ToString(), L"12.000");
    EXPECT_EQ(Make(3, L"12.345").CeilValue().ToString(), L"13.000");
    EXPECT_EQ(Make(3, L"-12.345").FloorValue().ToString(), L"-13.000");
    EXPECT_EQ(Free(L"-1.5").Abs().ToString(), L"1.5");
    EXPECT_EQ((-Free(L"1.5")).ToString(), L"-1.5");
    EXPECT_EQ(static_cast<int>(Make(6, L"12.345")), 12);
    EXPECT_EQ(static_cast<long>(Free(L"-7.5")), -7);
    EXPECT_EQ(static_cast<unsigned int>(Free(L"4294967295")), 4294967295u);
    EXPECT_TRUE(Free(L"0.000").IsZero());
    EXPECT_TRUE(!Free(L"0"));
    EXPECT_TRUE(static_cast<bool>(Free(L"-0.1")));
    EXPECT_TRUE(Free(L"-0.1").IsNegative());

    // 3000000000 is above 2147483647, the largest int, though a 64-bit integer would hold it, so
    // the narrow cast needs a range check beyond the 64-bit one.
    EXPECT_EQ(MessageOf([] { static_cast<void>(static_cast<int>(Free(L"3000000000"))); }),
              L"Выход за пределы допустимых значений!");
    EXPECT_EQ(MessageOf([] { static_cast<void>(Free(L"-1.5").ToUInteger()); }),
              L"Decimal: Can't cast signed value \"-1.5\" to UInt64");
    // 1e20 exceeds both the signed limit of about 9.2e18 and the unsigned one of about 1.8e19, so
    // the same value serves both checks.
    EXPECT_EQ(MessageOf([] { static_cast<void>(Free(L"1e20").ToInteger()); }),
              L"BigInteger: The value \"100000000000000000000\" doesn't fit to Int64");
    EXPECT_EQ(MessageOf([] { static_cast<void>(Free(L"1e20").ToUInteger()); }),
              L"BigInteger: The value \"100000000000000000000\" doesn't fit to UInt64");
    // The largest float is about 3.4e38.
    EXPECT_EQ(MessageOf([] { static_cast<void>(static_cast<float>(Free(L"1e39"))); }),
              L"Выход за пределы допустимых значений!");
}

TEST(DecimalTest, Rounding) {
    struct Case {
        const wchar_t* text;
        // The columns follow the numeric mode: up, down, toward zero, nearest with halves away
        // from zero, nearest with halves toward zero. 2.355 gives 2.35 in the last column, which
        // tells that mode from rounding halves to even, where it would be 2.36. The row 2.340
        // loses only a zero, so no mode may change its value.
        const wchar_t* by_mode[5];
    } cases[] = {
        {L"2.345", {L"2.35", L"2.34", L"2.34", L"2.35", L"2.34"}},
        {L"-2.345", {L"-2.34", L"-2.35", L"-2.34", L"-2.35", L"-2.34"}},
        {L"2.355", {L"2.36", L"2.35", L"2.35", L"2.36", L"2.35"}},
        {L"-2.355", {L"-2.35", L"-2.36", L"-2.35", L"-2.36", L"-2.35"}},
        {L"2.341", {L"2.35", L"2.34", L"2.34", L"2.34", L"2.34"}},
        {L"-2.349", {L"-2.34", L"-2.35", L"-2.34", L"-2.35", L"-2.35"}},
        {L"2.340", {L"2.34", L"2.34", L"2.34", L"2.34", L"2.34"}},
    };
    for (const auto& c : cases) {
        for (int mode = 0; mode < 5; ++mode) {
            Decimal d = Make(3, c.text);
            d.SetPrecision(2, static_cast<DecimalRounding>(mode));
            EXPECT_EQ(d.ToString(), c.by_mode[mode]) << c.text << " mode " << mode;
        }
    }
    Decimal d = Make(3, L"1.230");
    // Releasing the precision keeps the digits, the trailing zero included; fixing it at 5
    // afterwards pads with zeros.
    d.SetPrecision(-1, drHALF_AWAY_FROM_ZERO);
    EXPECT_EQ(d.ToString(), L"1.230");
    EXPECT_EQ(d.Precision(), -1);
    d.SetPrecision(5, drHALF_AWAY_FROM_ZERO);
    EXPECT_EQ(d.ToString(), L"1.23000");
    EXPECT_NO_THROW(d.SetPrecision(1024, drTRUNCATE));
    EXPECT_EQ(MessageOf([&] { d.SetPrecision(1025, drTRUNCATE); }),
              L"Maximal precision is 1024 but try to set 1025");
    // The refused 1025 left the number at the 1024 digits set just before.
    EXPECT_EQ(d.Scale(), 1024);
}

// The header's example: an operation returns its result and leaves its operands alone.
TEST(DecimalTest, OperationsReturnTheirResultAsTheHeaderShows) {
    const Decimal price(L"19.99", 2);
    const Decimal total = price.Mul(Decimal(L"3", 2), dsAUTO);
    // 59.97 / 7 is 8.567..., which drFLOOR cuts to 8.56 at the left operand's two digits; rounding
    // to the nearest would give 8.57.
    const Decimal share = total.Div(Decimal(L"7", -1), dsLEFT, drFLOOR);
    EXPECT_EQ(total.ToString(), L"59.97");
    EXPECT_EQ(share.ToString(), L"8.56");
    EXPECT_EQ(price.ToString(), L"19.99");
}

TEST(DecimalTest, Arithmetic) {
    // With dsMAX the result has the larger scale of the two operands, and products and quotients
    // round halves away from zero: 1.5 * 1.5 is 2.25, shown as 2.3. The remainder is not negative
    // whatever the signs, -7 mod 3 being 2. As the quotient is rounded to the nearest, the two
    // need not rebuild the dividend: 2 / -3 gives -1 while 2 mod -3 gives 2.
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        const wchar_t* sum;
        const wchar_t* difference;
        const wchar_t* product;
        const wchar_t* remainder;
        const wchar_t* quotient;
    } cases[] = {
        {L"1.5", L"1.5", L"3.0", L"0.0", L"2.3", L"0.0", L"1.0"},
        {L"0.5", L"0.5", L"1.0", L"0.0", L"0.3", L"0.0", L"1.0"},
        {L"-7", L"3", L"-4", L"-10", L"-21", L"2", L"-2"},
        {L"7", L"-3", L"4", L"10", L"-21", L"1", L"-2"},
        {L"1", L"3", L"4", L"-2", L"3", L"1", L"0"},
        {L"1.001", L"3", L"4.001", L"-1.999", L"3.003", L"1.001", L"0.334"},
        {L"2", L"-3", L"-1", L"5", L"-6", L"2", L"-1"},
        {L"123456789012345678.9", L"0.1", L"123456789012345679.0", L"123456789012345678.8",
         L"12345678901234567.9", L"0.0", L"1234567890123456789.0"},
    };
    for (const auto& c : cases) {
        const Decimal a = Free(c.a), b = Free(c.b);
        EXPECT_EQ(a.Add(b, dsMAX).ToString(), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(a.Sub(b, dsMAX).ToString(), c.difference) << c.a << " - " << c.b;
        EXPECT_EQ(a.Mul(b, dsMAX).ToString(), c.product) << c.a << " * " << c.b;
        EXPECT_EQ(a.Mod(b, dsMAX).ToString(), c.remainder) << c.a << " mod " << c.b;
        EXPECT_EQ(a.Div(b, dsMAX).ToString(), c.quotient) << c.a << " / " << c.b;
    }
    const Decimal one = Free(L"1"), three = Free(L"3");
    // Both operands have scale 0, so 0.333... must become a whole number and the mode alone
    // decides between 1 and 0.
    EXPECT_EQ(one.Div(three, dsLEFT, drCEILING).ToString(), L"1");
    EXPECT_EQ(one.Div(three, dsLEFT, drFLOOR).ToString(), L"0");
    // Div rounds with its own mode also when the chosen precision drops digits.
    EXPECT_EQ(Make(3, L"1").Div(Make(0, L"3"), dsRIGHT, drCEILING).ToString(), L"1");
    // The free 3 imposes no precision of its own here, unlike the 3 fixed at 0 above, so three
    // digits remain and 0.3333... goes up to 0.334.
    EXPECT_EQ(Make(3, L"1").Div(three, dsRIGHT, drCEILING).ToString(), L"0.334");
    EXPECT_EQ(Free(L"1.001").Add(Make(1, L"1"), dsRIGHT).ToString(), L"2.0");
    // Zero is recognised by its value, so 0.00 is refused as 0 is, and Mod refuses it with the
    // same message as Div.
    for (const auto& divide : std::initializer_list<std::function<void()>>{
             [&] { (void)one.Div(Free(L"0.00")); }, [&] { (void)one.Mod(Free(L"0")); }})
        EXPECT_EQ(MessageOf(divide), L"Decimal: Division by zero!");
    EXPECT_EQ(MessageOf([] { (void)Free(L"0.0").Reverse(); }), L"Decimal: Inversion of zero!");
    // The result keeps the number's own scale: at scale 0 a third rounds to 0, at 4 it is 0.3333,
    // and 1/8 = 0.125 at 2 becomes 0.13.
    EXPECT_EQ(Free(L"3").Reverse().ToString(), L"0");
    EXPECT_EQ(Make(4, L"3").Reverse().ToString(), L"0.3333");
    EXPECT_EQ(Make(2, L"8").Reverse().ToString(), L"0.13");
}

TEST(DecimalTest, EqualityOrderingAndHashAgree) {
    // The values must stay in strictly ascending order without repeats, because the loops below
    // take the order of the indices as the expected order of the numbers.
    const wchar_t* const values[] = {L"-1e3", L"-2.5",  L"-0.5", L"0",   L"0.25",
                                     L"1.5",  L"1.501", L"2",    L"1e3", L"1e40"};
    for (size_t i = 0; i < std::size(values); ++i) {
        for (size_t j = 0; j < std::size(values); ++j) {
            const Decimal a = Free(values[i]);
            Decimal b = Free(values[j]);
            b.SetPrecision(static_cast<int>(b.Scale() + 3));  // same value, more digits
            EXPECT_EQ(a == b, i == j) << values[i] << " == " << values[j];
            EXPECT_EQ(a != b, i != j);
            EXPECT_EQ(a < b, i < j) << values[i] << " < " << values[j];
            EXPECT_EQ(a <= b, i <= j);
            EXPECT_EQ(a > b, i > j);
            EXPECT_EQ(a >= b, i >= j);
            // Only equal numbers are required to hash alike; a collision between different ones
            // would be no error.
            if (i == j) {
                EXPECT_EQ(a.Hash(), b.Hash()) << values[i];
            }
        }
    }
    // 1500 at scale 0 and 1.5 differ though their digits strip alike.
    std::unordered_set<Decimal> set{Free(L"1.5"),  Free(L"1.50"), Make(4, L"1.5"), Free(L"15"),
                                    Free(L"1500"), Free(L"-1.5"), Free(L"0"),      Make(3, L"0")};
    // The three spellings of 1.5 fall together, and so do the two zeros, leaving 1.5, 15, 1500,
    // -1.5 and 0.
    EXPECT_EQ(set.size(), 5u);
    // Unequal hashes are not guaranteed in general; these pairs check that the scale and the sign
    // enter the hash.
    EXPECT_NE(Free(L"1.5").Hash(), Free(L"15").Hash());
    EXPECT_NE(Free(L"1.5").Hash(), Free(L"-1.5").Hash());
}

TEST(DecimalTest, Doubles) {
    // A double is taken at 15 significant digits, so 1234567890123456 ends in 460 and a float's
    // 0.1 shows the error it carries. The last literal is so close to 100 that the double itself
    // is already 100.
    struct Case {
        double value;
        const wchar_t* shown;
    } cases[] = {
        {0.1, L"0.1"},
        {123.456, L"123.456"},
        {-2.5, L"-2.5"},
        {1e20, L"100000000000000000000"},
        {0.25, L"0.25"},
        {0.001, L"0.001"},
        {1e-5, L"0.00001"},
        {1234567890123456.0, L"1234567890123460"},
        {static_cast<double>(0.1f), L"0.100000001490116"},
        {0.0, L"0"},
        {1.0 / 3, L"0.333333333333333"},
        {99.9999999999999999, L"100"},
    };
    for (const auto& c : cases) {
        Decimal d{Decimal::DecimalPrecision(-1)};
        d.From(c.value);
        EXPECT_EQ(d.ToString(), c.shown) << c.value;
    }
    Decimal fixed{Decimal::DecimalPrecision(2)};
    // The double nearest to 2.675 lies slightly below it, and rounding its exact value would give
    // 2.67. Taking 15 digits first restores 2.675, whose half then goes up to 2.68.
    fixed.From(2.675);
    EXPECT_EQ(fixed.ToString(), L"2.68");
    fixed.From(0.0);
    EXPECT_EQ(fixed.ToString(), L"0.00");
    fixed.From(1.25);
    EXPECT_EQ(MessageOf([&] { fixed.From(std::nan("")); }),
              L"Decimal: Failed to convert double value \"nan\": It has non-numeric value!");
    // The failed conversion of NaN left the earlier value in place.
    EXPECT_EQ(fixed.ToString(), L"1.25");

    for (const wchar_t* text : {L"0.1", L"-123.456", L"1e300", L"12345.6789", L"0"})
        EXPECT_DOUBLE_EQ(Free(text).ToDouble(), std::wcstod(text, nullptr)) << text;
    EXPECT_DOUBLE_EQ(static_cast<float>(Free(L"0.5")), 0.5f);
    // A fraction beyond 308 digits is rounded to 308 first; one that rounds up carries.
    EXPECT_DOUBLE_EQ(Free((L"1." + std::wstring(400, L'9')).c_str()).ToDouble(), 2.0);
    EXPECT_DOUBLE_EQ(Free((L"0." + std::wstring(399, L'0') + L"5").c_str()).ToDouble(), 0.0);
    // The largest double is about 1.8e308. The message carries the value in full, a 1 and 400
    // zeros.
    EXPECT_EQ(MessageOf([] { Free(L"1e400").ToDouble(); }),
              L"Decimal: Failed to convert value 1" + std::wstring(400, L'0') + L" to double");
}

TEST(DecimalTest, CopiesAndMovesAreIndependent) {
    Decimal a = Make(2, L"1.5");
    Decimal b = a;
    // Assigning text keeps the precision b copied from a, hence 2.00, and must not reach the
    // digits of a.
    b.From(std::wstring(L"2"));
    EXPECT_EQ(a.ToString(), L"1.50");
    EXPECT_EQ(b.ToString(), L"2.00");
    Decimal c = std::move(b);
    EXPECT_EQ(c.ToString(), L"2.00");
    b = a;  // a moved-from number takes a block again
    EXPECT_EQ(b.ToString(), L"1.50");
    Decimal free = Free(L"3.125");
    // A move assignment brings the precision along with the value: the free 3.125 becomes 1.50
    // fixed at 2.
    free = std::move(a);
    EXPECT_EQ(free.ToString(), L"1.50");
    EXPECT_EQ(free.Precision(), 2);
}

TEST(DecimalTest, ArrayPrecision) {
    OptArray<Decimal> array{Free(L"1.2345"), boost::none, Make(1, L"2")};
    // -1 leaves the elements alone, so the last one keeps its precision 1. The 2 below rounds
    // 1.2345 to 1.23, pads 2.0 to 2.00 and skips the absent element.
    SetArrayDecimalPrecision(array, -1);
    EXPECT_EQ(array[2]->Precision(), 1);
    SetArrayDecimalPrecision(array, 2);
    EXPECT_EQ(array[0]->ToString(), L"1.23");
    EXPECT_EQ(array[2]->ToString(), L"2.00");
    EXPECT_FALSE(array[1]);
    // Below -1 the fixed precision is released, yet the digits stay as they were last rounded:
    // 1.23, not 1.2345.
    SetArrayDecimalPrecision(array, -2);
    EXPECT_EQ(array[0]->Precision(), -1);
    EXPECT_EQ(array[0]->ToString(), L"1.23");
    EXPECT_EQ(MessageOf([&] { SetArrayDecimalPrecision(array, 1025); }),
              L"Maximal precision is 1024 but try to set 1025");
    // The limit is checked on present elements, so an array without them accepts even 2000.
    OptArray<Decimal> absent{boost::none};
    EXPECT_NO_THROW(SetArrayDecimalPrecision(absent, 2000));
}

}  // namespace
}  // namespace ovra
