// Equality, order and hashing of fields.
#include <gtest/gtest.h>

#include <functional>

#include "base/fields/field.h"
#include "base/fields/field_exceptions.h"
#include "base/fields/fields_test_support.h"
#include "base/fields/test_field_values.h"
#include "base/records/fld_format.h"

namespace ovra {
namespace {

using fields_test::Holding;
using fields_test::ThrownMessage;

// Each pair is compared in both directions, through Equal and through the operators, so an answer
// that depended on which side is asked would show up.
TEST(FieldComparisonTest, EqualityAcrossTypesAndStates) {
    struct Case {
        const char* name;
        Field a, b;
        bool equal;
    };
    // Equal wants the same type family first, so text "5" and integer 5 differ although they print
    // alike, while int8 and int64 compare by value. Nullability counts too: a nullable 5 and a not
    // nullable 5 are not equal.
    const Case cases[] = {
        {"int8 and int64 holding 5", Holding(ftINT8, L"5"), Holding(ftINT64, L"5"), true},
        {"one of them not nullable", Holding(ftINT8, L"5", true), Holding(ftINT64, L"5"), false},
        {"text and integer", Holding(ftSTRING, L"5"), Holding(ftINT64, L"5"), false},
        {"two nulls", Holding(ftINT64, L"null"), Holding(ftINT16, L"null"), true},
        {"reals", Holding(ftFLOAT, L"0.5"), Holding(ftDOUBLE, L"0.5"), true},
        {"integer arrays", Holding(ftINT16_ARRAY, L"1,null"), Holding(ftINT64_ARRAY, L"1,null"),
         true},
        {"integer and real arrays", Holding(ftINT64_ARRAY, L"1"), Holding(ftDOUBLE_ARRAY, L"1"),
         false},
        {"other texts", Holding(ftSTRING, L"a"), Holding(ftSTRING, L"b"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.Equal(c.b), c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
        // Equal fields must share a hash, or a hashed container would keep both, and neither may
        // sort before the other. Unequal pairs skip this: their hashes may collide, and Less
        // throws for pairs from different families.
        if (c.equal) {
            EXPECT_EQ(c.a.Hash(), c.b.Hash());
            EXPECT_FALSE(c.a < c.b);
            EXPECT_FALSE(c.b < c.a);
        }
    }
    // A default-made field has no value object. Equal asks such a field for its type only to raise
    // this error.
    EXPECT_THROW(Holding(ftINT64, L"1").Equal(Field()), InterfaceNotInitializedException);
}

TEST(FieldComparisonTest, EqualOrBothNullAndEqualWithName) {
    // Three ways to be without a value: a fresh nullable field, a fresh not nullable one, and a
    // not nullable one forced to null.
    Field null(ftINT64, false);
    Field notSet(ftPOINTER, true);
    Field notNullableNull(ftINT64, true);
    notNullableNull.ForceNull();
    // Both sides are null, yet Equal still sees the difference in nullability.
    EXPECT_FALSE(Holding(ftINT64, L"null").Equal(notNullableNull));
    // The check for two nulls comes before the family check, so a null integer matches a null
    // text. With a value on one side the call falls back to Equal.
    EXPECT_TRUE(null.EqualOrBothNull(Field(ftSTRING, false)));
    EXPECT_TRUE(null.EqualOrBothNull(notSet));
    EXPECT_FALSE(null.EqualOrBothNull(Holding(ftINT64, L"1")));

    // The second format shares the name but differs in width and options, and the third differs in
    // name alone. This separates the effect of the name from that of the rest.
    FldFormat a(L"Код", ftINT64, 0);
    FldFormat sameName(L"Код", ftINT32, foVALUE_ONLY);
    FldFormat otherName(L"Номер", ftINT64, 0);
    const long five = 5;
    Field withA(a, nullptr, &five);
    EXPECT_TRUE(withA.EqualWithName(Field(sameName, nullptr, &five)));
    EXPECT_FALSE(withA.EqualWithName(Field(otherName, nullptr, &five)));
    EXPECT_TRUE(withA.EqualsNamed(Field(sameName, nullptr, &five)));
    EXPECT_FALSE(withA.EqualsNamed(Field(otherName, nullptr, &five)));
    // Lenient: a null value holding 0 equals a present 0.
    Field nullA(a, nullptr, nullptr);
    const long zero = 0;
    // EqualWithName compares with IsEqualValue where Equal uses IsEqual, and this case pins the
    // looser result down.
    EXPECT_TRUE(nullA.EqualWithName(Field(sameName, nullptr, &zero)));
}

TEST(FieldComparisonTest, FieldsWithoutFormatCompareByTypeAndValue) {
    // Fields made from a bare type share the unnamed field's name, so their values decide.
    struct Case {
        const char* name;
        Field a, b;
        bool equal;
    };
    // The money row holds 1.50 and 1.5, which must compare as amounts and not as the texts they
    // were read from.
    const Case cases[] = {
        {"equal integers", Holding(ftINT64, L"5"), Holding(ftINT64, L"5"), true},
        {"int8 and int64 holding 5", Holding(ftINT8, L"5"), Holding(ftINT64, L"5"), true},
        {"other integers", Holding(ftINT64, L"5"), Holding(ftINT64, L"6"), false},
        {"equal texts", Holding(ftSTRING, L"ab"), Holding(ftSTRING, L"ab"), true},
        {"text and integer", Holding(ftSTRING, L"5"), Holding(ftINT64, L"5"), false},
        {"two nulls", Holding(ftINT64, L"null"), Holding(ftINT64, L"null"), true},
        {"money", Holding(ftMONEY, L"1.50"), Holding(ftMONEY, L"1.5"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.EqualWithName(c.b), c.equal);
        EXPECT_EQ(c.a.EqualsNamed(c.b), c.equal);
        EXPECT_EQ(c.b.EqualsNamed(c.a), c.equal);
    }
    // A field with a named format never matches an unnamed one here, even with the same type and
    // the same value 5.
    FldFormat named(L"Код", ftINT64, 0);
    const long five = 5;
    EXPECT_FALSE(Holding(ftINT64, L"5").EqualsNamed(Field(named, nullptr, &five)));
}

TEST(FieldComparisonTest, OrderPutsFieldsWithoutValueLastOrFirst) {
    struct Case {
        const char* name;
        Field a, b;
        // One expected answer for nulls last, which is what Less does, and one for nulls first.
        bool less, lessNullsFirst;
    };
    // With two nulls neither presence check applies, so both orders reach IsLess on the stored
    // contents, which are alike here and give false. In the last row a prefix sorts before the
    // longer text.
    const Case cases[] = {
        {"null before value", Holding(ftINT64, L"null"), Holding(ftINT64, L"1"), false, true},
        {"value before null", Holding(ftINT64, L"1"), Holding(ftINT64, L"null"), true, false},
        {"two values", Holding(ftINT64, L"-3"), Holding(ftINT64, L"5"), true, true},
        {"two nulls compare stored contents", Holding(ftINT64, L"null"), Holding(ftINT64, L"null"),
         false, false},
        {"texts", Holding(ftSTRING, L"ab"), Holding(ftSTRING, L"abc"), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.Less(c.b), c.less);
        // With nulls last the call hands over to Less, so the two must agree.
        EXPECT_EQ(c.a.LessWithNulls(c.b, true), c.less);
        EXPECT_EQ(c.a.LessWithNulls(c.b, false), c.lessNullsFirst);
    }
}

TEST(FieldComparisonTest, OrderRefusesDifferentTypes) {
    const std::wstring message = L"Different types cannot be compared using operator<";
    EXPECT_EQ(ThrownMessage([] { Holding(ftINT64, L"1").Less(Holding(ftSTRING, L"1")); }), message);
    // The family counts for Less but not for the order with nulls first.
    EXPECT_TRUE(Holding(ftINT8, L"1").Less(Holding(ftINT64, L"2")));
    // Here the exact types are compared, so int8 and int64 are refused although 1 is less than 2.
    // The same pair with nulls last would go through Less and be accepted.
    EXPECT_EQ(
        ThrownMessage([] { Holding(ftINT8, L"1").LessWithNulls(Holding(ftINT64, L"2"), false); }),
        message);
}

}  // namespace
}  // namespace ovra
