/*
 * Exercises Serialization<IField>::Read by building small node trees, reading them into newly
 * created fields and comparing the field's text or state. Covered are the conversions by type,
 * null handling, flags matched through a dictionary, and the error messages with their field name
 * and line prefixes. Expected messages are compared whole, so a change of wording in the reader or
 * its helpers shows up here.
 */
#include <gtest/gtest.h>

#include "base/fields/field.h"
#include "base/fields/fields_test_support.h"
#include "base/fields/ifield_access.h"
#include "base/records/fld_format.h"
#include "base/serialization/field_serialization.h"
#include "base/serialization/object_parse_error.h"
#include "base/serialization/object_tree_test_support.h"

namespace ovra {
namespace {

using fields_test::ThrownMessage;
using test::TreeNode;
using test::TreeReader;

// The field's text after reading the node into a fresh field of the format.
std::wstring ReadInto(const FldFormat& format, const TreeNode& node, int protocol = 6) {
    auto field = CreateField(format, nullptr, nullptr);
    Serialization<IField>::Read(TreeReader(node, protocol), *field);
    return field->ToString();
}

TEST(FieldValueReader, ValuesByFieldType) {
    struct Case {
        FieldType type;
        TreeNode node;
        const wchar_t* text;
    };
    // The array rows hold the edge cases: a lone scalar becomes one element, an empty array stays
    // empty, a null node keeps its place as "null", and 70000 narrowed to 16 bits is 4464 (70000 -
    // 65536). In the Boolean array the text "null" also counts as an absent element.
    const Case cases[] = {
        {ftBOOL, TreeNode::Bool(true), L"true"},
        {ftINT32, TreeNode::Int(-7), L"-7"},
        {ftDOUBLE, TreeNode::Real(2.5), L"2.5"},
        {ftSTRING, TreeNode::Text(L"Привет"), L"Привет"},
        {ftDATE, TreeNode::Text(L"2024-02-29"), L"2024-02-29"},
        {ftUUID, TreeNode::Text(L"0f8e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b"),
         L"0f8e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b"},
        {ftINT64_ARRAY, TreeNode::Int(5), L"5"},
        {ftINT64_ARRAY, TreeNode::Array({}), L""},
        {ftINT64_ARRAY, TreeNode::Array({TreeNode::Int(1), TreeNode(), TreeNode::Int(3)}),
         L"1,null,3"},
        {ftINT16_ARRAY, TreeNode::Array({TreeNode::Int(70000)}), L"4464"},
        {ftSTRING_ARRAY, TreeNode::Text(L"один"), L"\"один\""},
        {ftBOOL_ARRAY, TreeNode::Array({TreeNode::Bool(true), TreeNode::Text(L"null")}),
         L"true,null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node.Show());
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(ReadInto(FldFormat(L"Поле", c.type, 0), c.node), c.text);
    }
}

// With precision 2, both the text 12.50 and the number 12.5 print as "12.50". The integer case is
// 2^53 + 1, which a double would round to 9007199254740992, so the last digit shows that no double
// was involved.
TEST(FieldValueReader, MoneyTakesTextAndNumbers) {
    FldFormat money(L"Сумма", ftMONEY, 0);
    money.SetPrecision(2);
    EXPECT_EQ(ReadInto(money, TreeNode::Text(L"12.50")), L"12.50");
    EXPECT_EQ(ReadInto(money, TreeNode::Real(12.5)), L"12.50");
    // A number is taken as its text, which has more digits than a double keeps: an integer
    // beyond 2^53, and a number whose reader keeps its own text (as the JSON reader does).
    EXPECT_EQ(ReadInto(money, TreeNode::Int(9007199254740993L)), L"9007199254740993.00");
    // The node is a number whose text is set separately, standing for a reader that keeps the
    // digits as written.
    TreeNode written = TreeNode::Real(12345678901234.56);
    written.text = L"12345678901234.56";
    written.asIs = true;
    EXPECT_EQ(ReadInto(money, written), L"12345678901234.56");
}

TEST(FieldValueReader, NullMakesTheFieldNullOrItsDefault) {
    for (FieldType type : {ftINT64, ftANY_VALUE, ftSTRING_ARRAY}) {
        FldFormat format(L"Поле", type, 0);
        auto field = CreateField(format, nullptr, nullptr);
        Serialization<IField>::Read(TreeReader(TreeNode()), *field);
        EXPECT_TRUE(field->IsNull()) << static_cast<int>(type);
    }
    FldFormat valueOnly(L"Код", ftINT64, foVALUE_ONLY);
    auto field = CreateField(valueOnly, nullptr, nullptr);
    // A value other than the default is set first, so that the 0 below can only come from the read
    // replacing it.
    field->Set(5L);
    Serialization<IField>::Read(TreeReader(TreeNode()), *field);
    EXPECT_FALSE(field->IsNull());
    EXPECT_EQ(field->ToLong(), 0);
}

// The dictionary keys 1, 4 and 6 have gaps on purpose, so a flag set by its position instead of by
// its key would be noticed.
class FlagsField : public ::testing::Test {
protected:
    FlagsField() {
        format.AddDictionaryEntry(1, L"А");
        format.AddDictionaryEntry(4, L"Б");
        format.AddDictionaryEntry(6, L"В");
    }
    std::unique_ptr<IField> Read(std::vector<TreeNode> items) {
        auto field = CreateField(format, nullptr, nullptr);
        Serialization<IField>::Read(TreeReader(TreeNode::Array(std::move(items))), *field);
        return field;
    }
    FldFormat format{L"Права", ftFLAGS, 0};
};

// Two children for three entries: the first sets flag 1, the second flag 4, and flag 6 stays
// indeterminate. Text and Bool nodes are mixed because both are accepted as flag values.
TEST_F(FlagsField, ChildrenSetTheDictionaryFlags) {
    auto field = Read({TreeNode::Text(L"true"), TreeNode::Bool(false)});
    const TriFlags& flags = field->Ref<TriFlags>();
    EXPECT_TRUE(flags[1] == true);
    EXPECT_TRUE(flags[4] == false);
    EXPECT_TRUE(boost::logic::indeterminate(flags[6]));
}

// Four children exceed the three entries, and "TRUE" fails because flag texts are matched by exact
// case. Both inner errors arrive as RPCObjectParseException, since the field reader wraps them
// with the field's name.
TEST_F(FlagsField, TooManyChildrenOrBadTextsAreNamedWithTheField) {
    const std::vector<TreeNode> four(4, TreeNode::Bool(true));
    EXPECT_EQ(ThrownMessage<RPCObjectParseException>([&] { Read(four); }),
              L"Unable to parse value of field \"Права\" due to the following error:\n>> Число "
              L"флагов в формате поля \"3\" не совпадает с числом полученных флагов \"4\"");
    EXPECT_EQ(ThrownMessage<RPCObjectParseException>([&] { Read({TreeNode::Text(L"TRUE")}); }),
              L"Unable to parse value of field \"Права\" due to the following error:\n>> "
              L"Недопустимое значение флага TRUE");
}

TEST(FieldValueReader, TypesWithoutAValueFormAreNamedWithTheField) {
    auto field = CreateField(ftSORTING_LIST);
    ASSERT_TRUE(field->IsInitialized());
    EXPECT_EQ(
        ThrownMessage<RPCObjectParseException>(
            [&] { Serialization<IField>::Read(TreeReader(TreeNode::Array({})), *field); }),
        L"Unable to parse value of field \"поле без имени\" due to the following error:\n>> Во "
        L"время разбора записи из JSON произошла ошибка: неизвестный тип поля \"52\"");
}

// The inner message already spans two lines. Its first line follows the new ">> " directly, and
// its second, which begins with ">> " itself, gains another and becomes ">> >> плохо".
TEST(FieldValueReader, NestedErrorsArePrefixedLineByLine) {
    const Exception inner(
        L"Unable to parse value of field \"В\" due to the following error:\n>> плохо");
    EXPECT_EQ(
        ThrownMessage<RPCObjectParseException>(
            [&] { detail::RethrowFieldParseError(L"Н", inner); }),
        L"Unable to parse value of field \"Н\" due to the following error:\n>> Unable to parse "
        L"value of field \"В\" due to the following error:\n>> >> плохо");
}

// The date is parsed into a local before the field is set, so the failure leaves the earlier value
// in place.
TEST(FieldValueReader, FailedReadsLeaveTheField) {
    FldFormat format(L"Дата", ftDATE, 0);
    auto field = CreateField(format, nullptr, nullptr);
    field->Set(Date(2020, 1, 1));
    EXPECT_THROW(Serialization<IField>::Read(TreeReader(TreeNode::Text(L"not a date")), *field),
                 RPCObjectParseException);
    EXPECT_EQ(field->ToString(), L"2020-01-01");
}

}  // namespace
}  // namespace ovra
