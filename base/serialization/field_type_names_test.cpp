/*
 * Checks the mapping between field types and their written names in both directions, with most
 * types given as bare numbers cast to FieldType. A round trip need not return the type it began
 * with, so the tests pin the representative each name reads back as, and that writing this
 * representative gives the same name again. Types without a name and unknown names are tried
 * through both the optional and the throwing lookups.
 */
#include "base/serialization/field_type_names.h"

#include <gtest/gtest.h>

#include <string>

#include "base/fields/fields_test_support.h"

namespace ovra {
namespace {

using fields_test::ThrownMessage;

// Where type and readBack differ, the name is shared: 3, 5, 26 and 49 are all written "Число
// целое", and that name reads back as 6.
TEST(FieldTypeNames, NamesReadBackAsTheRepresentativeOfTheirFamily) {
    struct Case {
        int type;
        const wchar_t* name;
        int readBack;
    };
    const Case cases[] = {
        {1, L"Логическое", 1},
        {2, L"Идентификатор", 48},
        {3, L"Число целое", 6},
        {5, L"Число целое", 6},
        {26, L"Число целое", 6},
        {49, L"Число целое", 6},
        {7, L"Число вещественное", 8},
        {9, L"Деньги", 9},
        {11, L"Строка", 11},
        {17, L"Дата и время", 17},
        {25, L"Условная связь расширения", 25},
        {38, L"Массив чисел", 36},
        {46, L"Вещественный массив", 47},
        {51, L"Файл-rpc", 51},
        {56, L"JSON-объект", 56},
        {58, L"Массив временных интервалов", 58},
        {59, L"Результат навигации", 59},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(ConversionMap::TypeName(static_cast<FieldType>(c.type)).to_string(), c.name);
        EXPECT_EQ(ConversionMap::TypeConstant(c.name), c.readBack);
    }
}

// Sweeps 0 to 60 and skips the numbers without a name. Type 38, for example, is written "Массив
// чисел", which reads back as 36, and 36 must again be written "Массив чисел".
TEST(FieldTypeNames, EveryWrittenNameReadsBackToATypeWithTheSameName) {
    for (int type = 0; type <= 60; ++type) {
        const auto name = ConversionMap::TryTypeName(static_cast<FieldType>(type));
        if (!name) continue;
        SCOPED_TRACE(type);
        const FieldType back = ConversionMap::TypeConstant(*name);
        EXPECT_EQ(ConversionMap::TypeName(back), *name);
    }
}

// Two names lead to one type, which is written as "Строка", so "Текст" is accepted on reading but
// does not survive a round trip.
TEST(FieldTypeNames, TextIsAcceptedBesideString) {
    EXPECT_EQ(ConversionMap::TypeConstant(L"Текст"), ftSTRING);
    EXPECT_EQ(ConversionMap::TypeConstant(L"Строка"), ftSTRING);
}

TEST(FieldTypeNames, TypesWithoutANameFail) {
    for (int type : {0, 10, 24, 27, 29, 32, 33, 50, 54, 55, 60, -1}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(ConversionMap::TryTypeName(static_cast<FieldType>(type)));
        EXPECT_EQ(ThrownMessage([&] { ConversionMap::TypeName(static_cast<FieldType>(type)); }),
                  L"Неизвестная константа типа поля.");
    }
}

TEST(FieldTypeNames, NamesMatchExactly) {
    // Near misses of known names: a lower-case first letter, a trailing space, the empty name and
    // a bare prefix. The message ends with the name as given, so for the empty one it ends in the
    // space after "поля".
    for (const wchar_t* name : {L"строка", L"Строка ", L"", L"Число"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(name)));
        EXPECT_FALSE(ConversionMap::TryTypeConstant(name));
        EXPECT_EQ(ThrownMessage([&] { ConversionMap::TypeConstant(name); }),
                  std::wstring(L"Неизвестная строковая константа типа поля ") + name);
    }
}

}  // namespace
}  // namespace ovra
