// Assignment between fields of the same and of other types.
#include <gtest/gtest.h>

#include "base/fields/field.h"
#include "base/fields/field_exceptions.h"
#include "base/fields/fields_test_support.h"
#include "base/fields/test_field_values.h"
#include "base/records/fld_format.h"

namespace ovra {
namespace {

using fields_test::Holding;

using fields_test::ThrownMessage;

// Checks assignment between fields, first across types with a table of conversions and then for
// the rules that differ by path. Equal types copy the state, so null gets into a field that
// refuses it, while a conversion goes through the setter and throws. Further tests cover money
// rounding, fields that cannot be written or have no value object, and the shortcut for matching
// formats.
TEST(FieldAssignTest, ConversionTable) {
    // expected is the target's text, a full message for a forbidden cast, or a short word naming
    // the kind of exception.
    struct Case {
        int from;
        const wchar_t* value;
        int to;
        std::wstring expected;
    };
    // Some conversions lose data: 2.5 becomes 2 as an integer, a date with time keeps its date,
    // and an id with a name becomes its number as text. A null id stays null, but a name without a
    // number cannot become an integer.
    const Case cases[] = {
        {6, L"-42", 11, L"-42"},
        {3, L"7", 6, L"7"},
        {11, L"12", 6, L"12"},
        {1, L"true", 11, L"true"},
        {8, L"2.5", 11, L"2.5"},
        {8, L"2.5", 6, L"2"},
        {17, L"2024-03-05 07:08:09.000", 15, L"2024-03-05"},
        {23, L"9", 6, L"9"},
        {48, L"5,Документ", 11, L"5"},
        {48, L"null,Документ", 6, L"undefined"},
        {48, L"null", 6, L"null"},
        {38, L"1,null", 36, L"1,null"},
        {46, L"0.5", 47, L"0.5"},
        {14, L"3", 11, L"3"},
        {6, L"null", 11, L"null"},
        {34, L"00010203-0405-0607-0809-0a0b0c0d0e0f", 11,
         L"Невозможно задать значение полю \"поле без имени\" с типом строка значением поля "
         L"\"поле без имени\" с типом универсальный уникальный идентификатор"},
        {11, L"x", 34, L"parse"},
        {11, L"00010203-0405-0607-0809-0a0b0c0d0e0f", 34, L"00010203-0405-0607-0809-0a0b0c0d0e0f"},
        {6, L"1", 34, L"invalid type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        const Field source = Holding(FieldType(c.from), c.value);
        // A fresh nullable target for each row, so null results are accepted and no row sees an
        // earlier value.
        Field target(FieldType(c.to), false);
        try {
            target = source;
            EXPECT_EQ(target.ToString(), c.expected);
        } catch (const InvalidCastFieldException& e) {
            // This row compares the whole message, because it has to name both fields and both
            // types in the right order.
            EXPECT_EQ(e.ErrorMessage(), c.expected);
        } catch (const FieldTypeMismatchException&) {
            EXPECT_EQ(L"mismatch", c.expected);
        } catch (const FieldUndefinedException&) {
            EXPECT_EQ(L"undefined", c.expected);
        } catch (const DeStringifyError&) {
            EXPECT_EQ(L"parse", c.expected);
        } catch (const InvalidFieldTypeException&) {
            EXPECT_EQ(L"invalid type", c.expected);
        }
    }
}

TEST(FieldAssignTest, NullRulesDependOnWhetherTheTypesMatch) {
    Field target = Holding(ftINT64, L"5", true);
    // The value's state is copied without asking whether the target accepts null; the target keeps
    // its not-null mark.
    target.Assign(Field(ftINT64, false));
    EXPECT_TRUE(target.IsNull());
    EXPECT_TRUE(target.IsNotNullable());

    Field other = Holding(ftINT64, L"5", true);
    // A null of another type goes through the setter, which refuses it and leaves 5 in place.
    EXPECT_THROW(other.Assign(Field(ftSTRING, false)), FieldNotNullableException);
    EXPECT_EQ(other.ToString(), L"5");

    FldFormat readOnly(L"Код", ftINT64, 1u << 4);
    Field locked(readOnly, nullptr, nullptr);
    EXPECT_EQ(
        ThrownMessage<FieldNotWritableException>([&] { locked.Assign(Holding(ftINT64, L"1")); }),
        L"Запрещена запись данных в поле!");
    // A field without a value object is refused on either side of the assignment.
    EXPECT_THROW(Field().Assign(Holding(ftINT64, L"1")), InterfaceNotInitializedException);
    EXPECT_THROW(Holding(ftINT64, L"1").Assign(Field()), InterfaceNotInitializedException);
}

TEST(FieldAssignTest, MoneyOfTheSameTypeTakesTheTargetsPrecision) {
    FldFormat format(L"Сумма", ftMONEY, 0);
    format.SetPrecision(1);
    Field target(format, nullptr, nullptr);
    // The source has two decimals and the target's format allows one, so 2.46 is stored as 2.5.
    target.Assign(Holding(ftMONEY, L"2.46"));
    EXPECT_EQ(target.ToString(), L"2.5");
}

TEST(FieldAssignTest, FormattedAssignmentTakesMatchingFormatsAsTheyAre) {
    FldFormat code(L"Код", ftINT64, 0);
    // The options differ, but type and name are equal, which is all the direct path asks for.
    FldFormat sameCode(L"Код", ftINT64, foVALUE_ONLY);
    FldFormat text(L"Код", ftSTRING, 0);
    const long seven = 7;
    Field source(code, nullptr, &seven);
    Field target(sameCode, nullptr, nullptr);
    target.AssignFormatted(source);
    EXPECT_EQ(target.ToString(), L"7");
    // Here the name matches and the type does not, so the value is converted from integer to text.
    Field converted(text, nullptr, nullptr);
    converted.AssignFormatted(source);
    EXPECT_EQ(converted.ToString(), L"7");
    // The target is built from a type alone and has no format to compare, so the call throws.
    EXPECT_THROW(Field(ftINT64, false).AssignFormatted(source), Exception);
}

}  // namespace
}  // namespace ovra
