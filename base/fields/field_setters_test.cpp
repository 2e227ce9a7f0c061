// The typed setters: which values each field type takes and how they are converted.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <typeinfo>

#include "base/datetime/date_time_stringify.h"
#include "base/fields/field.h"
#include "base/fields/field_exceptions.h"
#include "base/fields/fields_test_support.h"
#include "base/fields/test_field_values.h"
#include "base/records/fld_format.h"

namespace ovra {
namespace {

using fields_test::kPlainRangeError;

using fields_test::LogLinesOf;
using fields_test::ThrownMessage;
using Setter = std::function<void(IField&)>;

// The field's text after the setter ran on a null field of the type, or the error's class
// and message.
std::wstring After(IField& field, const Setter& set) {
    // Handlers are tried from top to bottom, so the broad one for Exception has to stay last,
    // where it takes just what the others did not match. The prefix records which handler ran, so
    // a row checks the kind of refusal as well as its wording.
    try {
        set(field);
    } catch (const InvalidFieldTypeException& e) {
        return L"invalid type: " + e.ErrorMessage();
    } catch (const InvalidCastFieldException& e) {
        return L"invalid cast: " + e.ErrorMessage();
    } catch (const FieldTypeMismatchException& e) {
        return L"mismatch";
    } catch (const FieldLogicException& e) {
        return L"field: " + e.ErrorMessage();
    } catch (const Exception& e) {
        return L"plain: " + e.ErrorMessage();
    }
    // Reading the text outside the try keeps a failure of ToString from passing as a refusal by
    // the setter.
    return field.ToString();
}

// Builds the message of a field that has no name. Callers pass typeid(...).name() because its
// spelling differs between compilers and cannot be written into a table. The value must be spelled
// as the field prints it, L"2" for 2.0, since the whole text is compared.
std::wstring Refused(const wchar_t* value, const char* type, const wchar_t* field_type) {
    return std::wstring(L"Невозможно проинициализировать значением ") + value + L" типа " +
           std::wstring(type, type + std::strlen(type)) +
           L" поле \"поле без имени\" с типом данных " + field_type;
}

// A pointer would pick the bool setter and make the field `true`: a narrow literal above all.
// Text goes through Set(StringView) or From.
template <class F, class T>
concept SetsField = requires(F& field, T x) {
    field.Set(x);
};
// Checked at compile time: an overload that lets a pointer through breaks the build instead of a
// test run.
static_assert(!SetsField<IField, const char*> && !SetsField<Field, const char*>);
// decltype of a literal is a reference to an array, so this tests the literal as a caller writes
// it, before it decays to a pointer.
static_assert(!SetsField<IField, decltype("text")> && !SetsField<Field, decltype("text")>);
static_assert(!SetsField<Field, decltype(u8"text")> && !SetsField<Field, const int*>);
static_assert(!SetsField<Field, const wchar_t*>);
// A concept is also false when its expression fails for some unrelated reason; these positive
// checks prove that it can be true at all.
static_assert(SetsField<Field, bool> && SetsField<IField, StringView>);
// A narrow character would be set as its code; a wide one is text of one character.
template <class F, class T>
concept FromField = requires(F& field, T x) {
    field.From(x);
};
static_assert(!SetsField<IField, char> && !SetsField<Field, char> && !FromField<Field, char>);
static_assert(!SetsField<Field, char8_t> && !SetsField<IField, char16_t> &&
              !SetsField<Field, char32_t> && !FromField<IField, char16_t>);
static_assert(SetsField<Field, wchar_t> && SetsField<IField, wchar_t> && FromField<Field, wchar_t>);
// signed char is a type distinct from char and stays open as a small number; ScalarSetterTable
// sets -3 through it.
static_assert(SetsField<Field, signed char>);

// Goes through both IField and Field, since overloads declared in a derived class can hide those
// of its base.
TEST(FieldSettersTest, WideCharacterIsText) {
    const struct {
        int type;
        Setter set;
        std::wstring expected;
    } cases[] = {
        {11, [](IField& f) { f.Set(L','); }, L","},
        {11, [](IField& f) { f.From(L'Ж'); }, L"Ж"},
        {11, [](IField& f) { static_cast<Field&>(f).Set(L';'); }, L";"},
        // Read as the field's type, as any text is: '7' is 7, not its code 55.
        {6, [](IField& f) { f.Set(L'7'); }, L"7"},
        {23, [](IField& f) { f.From(L'7'); }, L"7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Built from the bare type number, so no name, precision or dictionary of a format plays a
        // part. A new field for each row keeps an earlier row's value from showing through.
        Field field(FieldType(c.type), false);
        EXPECT_EQ(After(field, c.set), c.expected);
    }
}

TEST(FieldSettersTest, ScalarSetterTable) {
    struct Case {
        int type;
        Setter set;
        std::wstring expected;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // NaN compares false with everything, so a check of the form "below the minimum or above the
    // maximum" would let it through; its row demands a range error.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limits follow the stored content, not the type's name: the 8-bit field takes 100000
    // because fields 3 to 6 hold a long. A double field takes 9007199254740990 but refuses
    // 9007199254740991, which is 2^53 - 1. An enumeration refuses 2147483648, one above the
    // largest 32-bit int. Some lambdas capture by reference, so the table must not outlive the
    // locals above.
    const Case cases[] = {
        {11, [](IField& f) { f.Set(true); }, L"true"},
        {11, [](IField& f) { f.Set(false); }, L"false"},
        {8, [](IField& f) { f.Set(true); },
         L"invalid type: " +
             Refused(L"true", typeid(bool).name(), L"число вещественное двойной точности")},
        {1, [](IField& f) { f.Set(2.0); },
         L"invalid type: " + Refused(L"2", typeid(double).name(), L"логическое")},
        {1, [](IField& f) { f.Set(short(7)); }, L"true"},
        {1, [](IField& f) { f.Set(0L); }, L"false"},
        {4, [](IField& f) { f.Set(true); }, L"1"},
        {3, [](IField& f) { f.Set(100000L); }, L"100000"},
        {8, [](IField& f) { f.Set(9007199254740991L); }, kPlainRangeError},
        {8, [](IField& f) { f.Set(9007199254740990L); }, L"9.00719925474099e+15"},
        {7, [](IField& f) { f.Set(2.5f); }, L"2.5"},
        {6, [](IField& f) { f.Set(1e30); }, kPlainRangeError},
        {6, [&](IField& f) { f.Set(infinity); }, kPlainRangeError},
        {6, [&](IField& f) { f.Set(nan); }, kPlainRangeError},
        {6, [](IField& f) { f.Set(-2.7); }, L"-2"},
        {14, [](IField& f) { f.Set(3e9); }, kPlainRangeError},
        {14, [](IField& f) { f.Set(2147483648L); }, kPlainRangeError},
        {14, [](IField& f) { f.Set(int(-5)); }, L"-5"},
        {14, [](IField& f) { f.Set(StringView(L"2")); }, L"2"},
        {9, [](IField& f) { f.Set(short(7)); }, L"7.00"},
        {9, [](IField& f) { f.Set(StringView(L"1.5")); }, L"1.50"},
        {9, [](IField& f) { f.Set(true); },
         L"invalid type: " + Refused(L"true", typeid(bool).name(), L"деньги")},
        {11, [](IField& f) { f.Set(-12L); }, L"-12"},
        {11, [](IField& f) { f.Set(0.25); }, L"0.25"},
        {11, [](IField& f) { f.Set(StringView(L"null")); }, L"null"},
        {23, [](IField& f) { f.Set(static_cast<signed char>(-3)); }, L"-3"},
        {23, [](IField& f) { f.Set(4.9); }, L"4"},
        {48, [](IField& f) { f.Set(42L); }, L"42"},
        {12, [](IField& f) { f.Set(1L); },
         L"invalid type: " + Refused(L"1", typeid(long).name(), L"флаги")},
        {15, [](IField& f) { f.Set(1); },
         L"invalid type: " + Refused(L"1", typeid(int).name(), L"дата")},
        {15, [](IField& f) { f.Set(StringView(L"2024-02-29")); }, L"2024-02-29"},
        {36, [](IField& f) { f.Set(StringView(L"1,null")); }, L"1,null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Field field(FieldType(c.type), false);
        // EXPECT_EQ rather than ASSERT_EQ lets the later rows run after a failure.
        EXPECT_EQ(After(field, c.set), c.expected);
    }
}

// A field takes the part of a moment that it can hold: the date, the time, or the time of day as
// an interval. Nothing is made up for a missing part, so a time set on a date-time field gives
// NotADateTime and not some default day. A pair without a conversion is an invalid cast, unlike
// the invalid type that a date field reports for a plain number.
TEST(FieldSettersTest, DateAndTimeSetterTable) {
    struct Case {
        int type;
        Setter set;
        std::wstring expected;
    };
    // The six components all differ and none is zero, so a setter that keeps the wrong half cannot
    // match by chance.
    const DateTime moment = DateTime::FromString(L"2024-03-05 07:08:09");
    const Case cases[] = {
        {17, [](IField& f) { f.Set(Time::FromTicks(5)); }, ToWString(DateTime::NotADateTime())},
        {57, [&](IField& f) { f.Set(moment); }, TimeInterval(moment.Time()).ToString()},
        {15, [&](IField& f) { f.Set(moment); }, L"2024-03-05"},
        {16, [&](IField& f) { f.Set(moment); }, L"07:08:09"},
        {11, [&](IField& f) { f.Set(moment); }, moment.ToString()},
        {57, [](IField& f) { f.Set(Time::FromTicks(3600000000LL)); },
         TimeInterval(Time::FromTicks(3600000000LL)).ToString()},
        {11, [](IField& f) { f.Set(TimeInterval::FromMicroseconds(1000000)); },
         TimeInterval::FromMicroseconds(1000000).ToString()},
        {6, [](IField& f) { f.Set(Date(2024, 1, 2)); },
         L"invalid cast: " + Refused(L"2024-01-02", typeid(Date).name(), L"число целое 64 бит")},
        {15, [](IField& f) { f.Set(Time::FromTicks(0)); },
         L"invalid cast: " + Refused(L"00:00:00", typeid(Time).name(), L"дата")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Field field(FieldType(c.type), false);
        EXPECT_EQ(After(field, c.set), c.expected);
    }
}

// The special dates are ordinary day numbers inside Date: 0, 4294967294 and 4294967295. The two
// large ones times 86400000000 ticks a day would overflow 64 bits, so they must be mapped before
// any multiplication. Day 738000 gives 63763200000000000, which still fits.
TEST(FieldSettersTest, DatesOnDateTimeFieldsKeepTheirSpecialValues) {
    struct Case {
        uint32_t day;
        int64_t ticks;
    };
    const Case cases[] = {
        {uint32_t(-2), DateTime::NotADateTime().Ticks()},
        {uint32_t(-1), DateTime::PosInfinity().Ticks()},
        {0, DateTime::NegInfinity().Ticks()},
        {1, 86400000000LL},
        {738000, 738000LL * 86400000000LL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        Field field(ftDATE_TIME, false);
        field.Set(Date::FromDayNumber(c.day));
        // Ticks are compared rather than text, so each special value is checked exactly.
        EXPECT_EQ(field.Ref<DateTime>().Ticks(), c.ticks);
    }
}

// The format's precision replaces the two digits that a money field without a format shows.
TEST(FieldSettersTest, MoneyTakesTheFormatsPrecision) {
    FldFormat format(L"Сумма", ftMONEY, 0);
    format.SetPrecision(4);
    Field field(format, nullptr, nullptr);
    field.Set(short(7));
    EXPECT_EQ(field.ToString(), L"7.0000");
    // Rounded, not cut: the digits 56 after 2.1234 lift the last place to 5.
    field.Set(StringView(L"2.123456"));
    EXPECT_EQ(field.ToString(), L"2.1235");
    field.Set(0.5);
    EXPECT_EQ(field.ToString(), L"0.5000");
    // The value brings precision 0 of its own, and the field still brings it to the format's 4.
    field.Set(Decimal(StringView(L"3"), 0));
    EXPECT_EQ(field.ToString(), L"3.0000");
    // Text that does not parse must throw before anything is stored, so the last good value stays.
    EXPECT_THROW(field.Set(StringView(L"abc")), Exception);
    EXPECT_EQ(field.ToString(), L"3.0000");
}

// Numbers and text are treated differently. A number outside the dictionary is stored with a
// warning in the log, while text has to be one of the dictionary's names or the setter throws.
TEST(FieldSettersTest, EnumerationsCheckTheirDictionary) {
    FldFormat format(L"Статус", ftENUM, 0);
    format.SetDictionary(BiMap<int, std::wstring>{{1, L"Новый"}, {2, L"Закрыт"}});
    Field field(format, nullptr, nullptr);
    EXPECT_EQ(LogLinesOf([&] { field.Set(2); }), "");
    EXPECT_EQ(LogLinesOf([&] { field.Set(7); }),
              "WARNING\tОбнаружена запись в поле \"Статус\" типа Enum значения \"7\", не входящего "
              "в формат\n");
    EXPECT_EQ(field.ToString(), L"7");
    // With a dictionary the text is looked up as a name and its key 1 is stored. ScalarSetterTable
    // covers the field without one, where the text "2" is read as the number.
    field.Set(StringView(L"Новый"));
    EXPECT_EQ(field.ToString(), L"1");
    EXPECT_THROW(field.Set(StringView(L"Нет такого")), ValueIsOutOfRangeException);
    EXPECT_EQ(field.ToString(), L"1");
}

TEST(FieldSettersTest, FlagsTakeTextThroughTheirDictionary) {
    FldFormat format(L"Флаги", ftFLAGS, 0);
    format.SetDictionary(BiMap<int, std::wstring>{{0, L"А"}, {1, L"Б"}});
    Field field(format, nullptr, nullptr);
    TriFlags flags;
    flags.Set(1, true);
    // The text comes from TriFlags itself, so the test checks the round trip and does not fix the
    // spelling.
    field.Set(StringView(flags.ToString(format.Dictionary())));
    EXPECT_EQ(field.To<TriFlags>().Bits(), flags.Bits());

    Field bools(ftBOOL_ARRAY, false);
    bools.Set(flags);
    // One element for each of the 32 flags, including those that were not set.
    EXPECT_EQ(bools.To<OptArray<bool>>().size(), 32u);
    Field back(ftFLAGS, false);
    // Bits() must match after the way back, so the conversion through the array may not turn an
    // unset flag into true or false.
    back.Set(bools.To<OptArray<bool>>());
    EXPECT_EQ(back.To<TriFlags>().Bits(), flags.Bits());
}

TEST(FieldSettersTest, ArraySettersCheckTheTypeAndWiden) {
    Field ints(ftINT16_ARRAY, false);
    ints.Set(OptArray<short>{short(1), boost::none});
    EXPECT_EQ(ints.ToString(), L"1,null");
    // 70000 does not fit 16 bits, but the array fields of integers hold long elements and the
    // setter does not narrow.
    ints.Set(OptArray<int>{70000});
    EXPECT_EQ(ints.ToString(), L"70000");
    Field reals(ftFLOAT_ARRAY, false);
    reals.Set(OptArray<float>{0.5f, boost::none});
    EXPECT_EQ(reals.ToString(), L"0.5,null");
    // Widening stays within a family: float goes into a real array, an integer array does not.
    EXPECT_THROW(reals.Set(OptArray<long>{1L}), FieldTypeMismatchException);
    Field texts(ftSTRING_ARRAY, false);
    texts.Set(OptArray<std::wstring>{std::wstring(L"a")});
    EXPECT_EQ(texts.ToString(), L"\"a\"");

    FldFormat money(L"Суммы", ftMONEY_ARRAY, 0);
    money.SetPrecision(1);
    Field amounts(money, nullptr, nullptr);
    // 1.25 at one digit gives 1.3, so a half is rounded up here; rounding to the even digit would
    // give 1.2.
    amounts.Set(OptArray<Decimal>{Decimal(StringView(L"1.25"), 2)});
    EXPECT_EQ(amounts.ToString(), L"1.3");
}

// Each element goes through the parser of the field's element type, and a missing element stays
// missing. One bad element refuses the whole array. Type 58 does not take text at all and reports
// a mismatch.
TEST(FieldSettersTest, TextArraysAreParsedByTheFieldsType) {
    using Texts = OptArray<std::wstring>;
    struct Case {
        int type;
        Texts texts;
        std::wstring expected;
    };
    const Case cases[] = {
        {36, {std::wstring(L"5"), boost::none}, L"5,null"},
        {38, {std::wstring(L"70000")}, L"70000"},
        {36, {std::wstring(L"5"), boost::none, std::wstring(L"x")}, L"error"},
        {47, {std::wstring(L"0.5")}, L"0.5"},
        {40, {std::wstring(L"t"), std::wstring(L"0")}, L"true,false"},
        {42,
         {std::wstring(L"00010203-0405-0607-0809-0A0B0C0D0E0F")},
         L"00010203-0405-0607-0809-0a0b0c0d0e0f"},
        {43, {std::wstring(L"2024-01-02")}, L"2024-01-02"},
        {41, {std::wstring(L"1.5")}, L"1.50"},
        {37, {std::wstring(L"a,b")}, L"\"a,b\""},
        {58, {std::wstring(L"P1D")}, L"mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Field field(FieldType(c.type), false);
        // Starts from a known null, so that IsNull after an error shows that the elements parsed
        // before the bad one were not stored.
        field.Value().FromString(L"null");
        try {
            field.Set(c.texts);
            // Also catches a missing throw: a row that expects "error" or "mismatch" fails here,
            // because no field prints that word.
            EXPECT_EQ(field.ToString(), c.expected);
        } catch (const DeStringifyError&) {
            EXPECT_EQ(L"error", c.expected);
            EXPECT_TRUE(field.IsNull());
        } catch (const FieldTypeMismatchException&) {
            EXPECT_EQ(L"mismatch", c.expected);
        }
    }
    FldFormat readOnlyDates(L"Даты", ftDATE_ARRAY, 1u << 4);
    Field dates(readOnlyDates, nullptr, nullptr);
    // Both errors are possible here, and the parse error wins: the text is parsed before the right
    // to write is checked. Only text that parses reaches the refusal to write.
    EXPECT_THROW(dates.Set(Texts{std::wstring(L"x")}), DeStringifyError);
    EXPECT_THROW(dates.Set(Texts{std::wstring(L"2024-01-02")}), FieldNotWritableException);
}

// A moved array is emptied only when the field can keep it as it is. Otherwise the elements are
// copied and the caller's array stays whole, which callers may rely on.
TEST(FieldSettersTest, RvalueArraysAreTakenOverOnlyByTheirExactType) {
    OptArray<long> forWide{1L, 2L};
    Field wide(ftINT64_ARRAY, false);
    wide.Set(std::move(forWide));
    EXPECT_TRUE(forWide.empty());
    OptArray<long> forNarrow{1L, 2L};
    Field narrow(ftINT16_ARRAY, false);
    narrow.Set(std::move(forNarrow));
    EXPECT_EQ(forNarrow.size(), 2u);
    EXPECT_EQ(narrow.ToString(), L"1,2");

    Field int16(ftINT16_ARRAY, false);
    int16.Set(OptArray<int>{1, boost::none, 70000});
    EXPECT_EQ(int16.ToString(), L"1,null,70000");
    // The field stores 70000 without complaint, so the range is checked when the array is read as
    // short, whose largest value is 32767.
    EXPECT_THROW(int16.ToShortArray(), Exception);

    OptArray<Decimal> amounts{Decimal(StringView(L"1.234"), 3)};
    Field bare(ftMONEY_ARRAY, false);
    // Passed as an lvalue, so amounts is still whole for the move further down. Without a format
    // the elements keep their own three digits.
    bare.Set(amounts);
    EXPECT_EQ(bare.ToString(), L"1.234");
    FldFormat money(L"Суммы", ftMONEY_ARRAY, 0);
    money.SetPrecision(2);
    Field formatted(money, nullptr, nullptr);
    // The format's precision applies to a moved array too, so 1.234 becomes 1.23 instead of being
    // taken over unchanged.
    formatted.Set(std::move(amounts));
    EXPECT_EQ(formatted.ToString(), L"1.23");
}

// Whatever the reason for a refusal, the earlier content or the null state must survive it.
TEST(FieldSettersTest, RefusalsLeaveTheFieldAlone) {
    FldFormat readOnly(L"Код", ftINT64, 1u << 4);
    const long five = 5;
    // The initial value is given to the constructor, which may fill a field that the setters then
    // refuse to write.
    Field field(readOnly, nullptr, &five);
    EXPECT_EQ(ThrownMessage<FieldNotWritableException>([&] { field.Set(6L); }),
              L"Запрещена запись данных в поле!");
    EXPECT_THROW(field.Set(1e30), Exception);
    EXPECT_EQ(field.ToString(), L"5");
    // A default-built field has no type to convert to, so it throws an error of its own kind.
    EXPECT_THROW(Field().Set(1L), InterfaceNotInitializedException);
    Field uuid(ftUUID, false);
    EXPECT_THROW(uuid.Set(Decimal(StringView(L"1"), 0)), FieldTypeMismatchException);
    EXPECT_TRUE(uuid.IsNull());
}

}  // namespace
}  // namespace ovra
