/*
 * Checks the names and relations of field types, and which types have a value object. The tables
 * hold plain numbers cast to FieldType, so they can include numbers that have no enumerator. That
 * is well defined because the enum has a fixed underlying type.
 */
#include "base/fields/field_type.h"

#include <gtest/gtest.h>

#include "base/fields/field_value_builders.h"

namespace ovra {
namespace {

TEST(FieldTypeTest, DisplayNames) {
    struct Case {
        int type;
        const wchar_t* name;
    };
    // The first rows lie on or beyond the ends of the name table, where a wrong bound would read
    // outside it; 2 and 13 lie inside but have no name.
    const Case cases[] = {
        {0, L"?"},
        {-1, L"?"},
        {2, L"?"},
        {59, L"?"},
        {60, L"?"},
        {1, L"логическое"},
        {4, L"число целое 16 бит"},
        {8, L"число вещественное двойной точности"},
        {13, L"?"},
        {19, L"файл"},
        {23, L"связь N к 1"},
        {34, L"универсальный уникальный идентификатор"},
        {35, L"XML"},
        {36, L"Массив чисел целых 64 бит"},
        {45, L"Массив даты-время"},
        {47, L"Массив вещественных чисел двойной точности"},
        {48, L"идентификатор"},
        {51, L"файл-rpc"},
        {56, L"Ассоциативный массив"},
        {57, L"временной интервал"},
        {58, L"Массив временных интервалов"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_STREQ(FieldTypeName(static_cast<FieldType>(c.type)), c.name);
    }
}

TEST(FieldTypeTest, FamiliesAndCompatibility) {
    struct Case {
        int a, b;
        bool family, compatible;
    };
    // Pairs such as 3, 6 and 6, 3 appear in both orders, because compatibility has a direction and
    // the family does not. The row 6, 6 shows equal types as one family yet not compatible.
    const Case cases[] = {
        {3, 6, true, true},     {6, 3, true, false},    {5, 6, true, true},
        {6, 5, true, true},     {6, 6, true, false},    {4, 3, true, false},
        {7, 8, true, true},     {36, 38, true, false},  {39, 36, true, false},
        {46, 47, true, false},  {3, 7, false, false},   {6, 23, false, true},
        {49, 4, false, true},   {2, 26, false, true},   {26, 2, false, false},
        {36, 46, false, false}, {11, 37, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b);
        EXPECT_EQ(IsSameFieldFamily(FieldType(c.a), FieldType(c.b)), c.family);
        EXPECT_EQ(IsCompatible(FieldType(c.a), FieldType(c.b)), c.compatible);
    }
}

TEST(FieldTypeTest, TypesWithoutValueObjects) {
    for (int type : {2, 10, 22, 24, 33, 49, 50, 54, 55, 60, -1}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(HasFieldValue(FieldType(type)));
        // The size must be above zero even for a type without a value object, so a caller cannot
        // use it to tell whether one exists.
        EXPECT_GT(FieldValueSize(FieldType(type)), 0u);
    }
    for (int type :
         {0, 1, 3, 9, 11, 12, 13, 14, 15, 16, 17, 20, 21, 23, 34, 35, 36, 47, 48, 53, 57, 58}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(HasFieldValue(FieldType(type)));
    }
}

}  // namespace
}  // namespace ovra
