// The typed accessors: From, As, Ref, To, FldGetter and Optional.
#include <gtest/gtest.h>

#include <cmath>

#include "base/fields/field.h"
#include "base/fields/field_exceptions.h"
#include "base/fields/fields_test_support.h"
#include "base/fields/test_field_values.h"

namespace ovra {
namespace {

using fields_test::Holding;

using fields_test::ThrownMessage;

// Checks how fields are written and read through C++ types. Each test builds fields from a type
// and a text value, then compares the read value, the field's text or the thrown message with a
// literal. From and Set write; As gives the value object itself, To converts, Ref gives a
// reference into the field, and Optional turns null into an empty result. Numbers that do not fit
// the requested integer type end in the message below, which several tests share.
const wchar_t kOutOfRange[] = L"Выход за пределы допустимых значений!";

TEST(FieldAccessTest, FromWritesValuesOrNull) {
    Field target(ftINT64, false);
    target.From(FieldValue<long>(5L, false, false));
    EXPECT_EQ(target.ToString(), L"5");
    // A value object in the not-set state is written as null, which a nullable field accepts.
    target.From(FieldValue<long>(field_state::Make(field_state::kNotSet, false, false)));
    EXPECT_TRUE(target.IsNull());

    // The second constructor argument makes the field refuse null, so the same kind of write
    // throws here.
    Field notNullable(ftINT64, true);
    EXPECT_THROW(notNullable.From(FieldValue<long>(field_state::Make(field_state::kNull, 0, 0))),
                 FieldNotNullableException);

    // This is 2^63 - 1, the largest signed 64-bit number, so the unsigned argument still fits.
    target.From(9223372036854775807UL);
    EXPECT_EQ(target.ToString(), L"9223372036854775807");
    // 2^64 - 1 does not fit a signed 64-bit number. The write fails before the field changes, so
    // the earlier value is still there afterwards.
    EXPECT_EQ(ThrownMessage([&] { target.From(18446744073709551615UL); }), kOutOfRange);
    EXPECT_EQ(target.ToString(), L"9223372036854775807");
    // A signed char is stored as the number 65, not as the letter with that code.
    target.Set(static_cast<signed char>(65));
    EXPECT_EQ(target.ToString(), L"65");

    Field text(ftSTRING, false);
    // A null text pointer gives an empty string, not a null field.
    text.From(static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(text.ContainsValue());
    EXPECT_EQ(text.ToString(), L"");
    // The source has no XML declaration, so finding one in the result shows that the conversion to
    // text adds it.
    text.From(FieldValue<XmlInfo>(XmlInfo(L"<a/>"), false, false));
    EXPECT_NE(text.ToString().find(L"<?xml"), std::wstring::npos);
    text.From(std::wstring(L"abc"));
    EXPECT_EQ(text.Ref<std::wstring>(), L"abc");
}

TEST(FieldAccessTest, NarrowingReads) {
    // Every read is turned into text, so results of different types and error messages fit in one
    // expected column.
    struct Case {
        const char* name;
        std::function<std::wstring()> read;
        std::wstring expected;
    };
    // Integers that do not fit throw, and one bad element such as 70000 for short fails the whole
    // array. Reals behave differently: 2.5 loses its fraction and gives 2, while 1e300, far above
    // the float maximum of about 3.4e38, becomes infinity. Null elements stay null.
    const Case cases[] = {
        {"short from 40000", [] { return std::to_wstring(Holding(ftINT64, L"40000").To<short>()); },
         kOutOfRange},
        {"short from int8 field",
         [] { return std::to_wstring(Holding(ftINT8, L"-5").To<short>()); }, L"-5"},
        {"int from text", [] { return std::to_wstring(Holding(ftSTRING, L"77").To<int>()); },
         L"77"},
        {"signed char from 200",
         [] {
             // Calls the getter directly; 200 is above 127, the signed char maximum.
             return std::to_wstring(IField::FldGetter<signed char>::To(Holding(ftINT64, L"200")));
         },
         kOutOfRange},
        {"long from real", [] { return std::to_wstring(Holding(ftDOUBLE, L"2.5").To<long>()); },
         L"2"},
        {"float from 1e300", [] { return ToWString(Holding(ftDOUBLE, L"1e300").To<float>()); },
         L"inf"},
        {"float from -1e300", [] { return ToWString(Holding(ftFLOAT, L"-1e300").To<float>()); },
         L"-inf"},
        {"float from NaN", [] { return ToWString(Holding(ftFLOAT, L"nan").To<float>()); }, L"nan"},
        {"float from 0.5", [] { return ToWString(Holding(ftDOUBLE, L"0.5").To<float>()); }, L"0.5"},
        {"short array",
         [] { return ToWString(Holding(ftINT64_ARRAY, L"1,null,2").To<OptArray<short>>()); },
         L"1,null,2"},
        {"short array out of range",
         [] { return ToWString(Holding(ftINT64_ARRAY, L"1,null,70000").To<OptArray<short>>()); },
         kOutOfRange},
        {"long array from reals",
         [] { return ToWString(Holding(ftDOUBLE_ARRAY, L"1.5").To<OptArray<long>>()); }, L"1"},
        {"double array from integers",
         [] { return ToWString(Holding(ftINT32_ARRAY, L"3").To<OptArray<double>>()); }, L"3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring outcome;
        try {
            outcome = c.read();
        } catch (const Exception& e) {
            // An error message takes the place of the value, so both outcomes meet the same
            // comparison.
            outcome = e.ErrorMessage();
        }
        EXPECT_EQ(outcome, c.expected);
    }
}

TEST(FieldAccessTest, ReadsOfFieldsWithoutValueFailNamingTheField) {
    // A field built from a type alone has no name, and the message then shows a fixed text in its
    // place.
    const Field null(ftINT64, false);
    const std::wstring named =
        L"Ошибка! Произошла попытка доступа к данным поля содержащего неопределённое либо "
        L"NULL-значение! Поле: \"поле без имени\" содержит NULL либо не инициализировано!";
    EXPECT_EQ(ThrownMessage<FieldReadNullException>([&] { null.To<long>(); }), named);
    EXPECT_EQ(ThrownMessage<FieldReadNullException>([&] { null.Ref<long>(); }), named);
    // As hands the value object out whatever it holds.
    EXPECT_FALSE(null.As<long>().HasValue());
    // As does not convert: a text field is refused as long even though its text is a number, where
    // To would parse it.
    EXPECT_THROW(Holding(ftSTRING, L"1").As<long>(), FieldTypeMismatchException);
}

TEST(FieldAccessTest, OptionalReadsAreEmptyForNullFields) {
    EXPECT_FALSE(Field(ftINT64, false).Optional<long>());
    EXPECT_FALSE(Field(ftSTRING, false).Optional<std::wstring>());
    EXPECT_FALSE(Field(ftDATE, false).Optional<Date>());
    EXPECT_EQ(*Holding(ftINT16, L"7").Optional<long>(), 7);
    EXPECT_EQ(*Holding(ftINT64, L"7").Optional<std::wstring>(), L"7");
    // An object id may carry a name without a number; the numeric read is then empty.
    EXPECT_FALSE(Holding(ftOBJECT_ID, L"null,Документ").Optional<long>());
    EXPECT_EQ(*Holding(ftOBJECT_ID, L"42,Документ").ParentId(), 42);
    // A default-constructed field has no value object. Reading it throws, yet it answers true to
    // both IsNotNull and IsNotSet, so neither test proves that a value can be read.
    EXPECT_THROW(Field().Optional<long>(), InterfaceNotInitializedException);
    EXPECT_TRUE(Field().IsNotNull());
    EXPECT_TRUE(Field().IsNotSet());
}

TEST(FieldAccessTest, GettersThatChooseByTheFieldsType) {
    // One entry is true, one false and the rest untouched, and the bits must survive the trip
    // through a bool array.
    TriFlags flags;
    flags.Set(0, true);
    flags.Set(2, false);
    Field bools(ftBOOL_ARRAY, false);
    bools.Set(flags.ToArray());
    EXPECT_EQ(IField::FldGetter<TriFlags>::To(bools).Bits(), flags.Bits());
    Field flagField(ftFLAGS, false);
    flagField.Set(flags);
    // The array covers all 32 positions, not just the two that were set.
    EXPECT_EQ(IField::FldGetter<OptArray<bool>>::To(flagField).size(), 32u);

    const Decimal fromText = Holding(ftSTRING, L"12.5").To<Decimal>();
    EXPECT_EQ(fromText, Decimal(StringView(L"12.5"), 1));
    EXPECT_EQ(Holding(ftBOOL, L"true").To<Decimal>(), Decimal(StringView(L"1"), 0));
    EXPECT_EQ(Holding(ftINT32, L"-4").To<Decimal>(), Decimal(StringView(L"-4"), 0));
    // Text, bool and integer fields convert to Decimal, but a date does not; the message names
    // both the actual and the wanted type.
    EXPECT_EQ(ThrownMessage<FieldTypeMismatchException>(
                  [] { Holding(ftDATE, L"2024-01-01").To<Decimal>(); }),
              L"Ошибка! Поле \"поле без имени\" имеет тип дата отличный от деньги! Вы пытаетесь "
              L"работать с неправильным типом поля!");

    EXPECT_EQ(Holding(ftINT64, L"5").To<ObjectId>(), ObjectId(5L));
    EXPECT_EQ(Holding(ftSTRING, L"6,Имя").To<ObjectId>(), ObjectId(L"Имя", 6L));
    EXPECT_THROW(Holding(ftSTRING, L"x").To<ObjectId>(), DeStringifyError);

    // Text read as bytes comes with its encoding: this letter is U+044F, two bytes in UTF-8.
    const auto bytes = Holding(ftSTRING, L"я").To<std::pair<Encoding::Type, std::string>>();
    EXPECT_EQ(bytes.first, Encoding::UTF8);
    EXPECT_EQ(bytes.second, "\xD1\x8F");
}

TEST(FieldAccessTest, RefChangesTheStoredValue) {
    Field field = Holding(ftSTRING, L"a");
    field.Ref<std::wstring>() += L"b";
    EXPECT_EQ(field.ToString(), L"ab");
    Field numbers = Holding(ftINT16_ARRAY, L"1");
    // A 16-bit array field is reached through OptArray<long>, the element type it shares with the
    // wider integer arrays.
    numbers.Ref<OptArray<long>>().push_back(2L);
    EXPECT_EQ(numbers.ToString(), L"1,2");
}

}  // namespace
}  // namespace ovra
