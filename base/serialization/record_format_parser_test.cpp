/*
 * Checks the schema readers against small in-memory trees instead of serialized text. Trees are
 * built with Field and Described and read through a TreeReader that carries the protocol number;
 * Shape then flattens the format into one string, so a case compares names, types, options and
 * field order at once. Refusals are checked by exception type or message, and the cache by
 * changing a copy it handed out. Types and options appear as raw numbers, so a change to the type
 * constants or option bits shows up here.
 */
#include "base/serialization/record_format_parser.h"

#include <gtest/gtest.h>

#include "base/fields/field.h"
#include "base/fields/fields_test_support.h"
#include "base/serialization/object_parse_error.h"
#include "base/serialization/object_tree_test_support.h"

namespace ovra::detail {
namespace {

using fields_test::ThrownMessage;
using test::TreeNode;
using test::TreeReader;

using Members = std::vector<std::pair<std::wstring, TreeNode>>;

// Builds one element of the array form; the type node may also be a deliberately wrong shape,
// which the refusal cases use.
TreeNode Field(const wchar_t* name, TreeNode type) {
    return TreeNode::Object({{L"n", TreeNode::Text(name)}, {L"t", std::move(type)}});
}

// Turns a braced member list into an object node, so the tables below can nest descriptions
// without naming the pair type.
TreeNode Described(Members members) { return TreeNode::Object(std::move(members)); }

// "name:type:options" per field, the compact shape the cases compare.
std::wstring Shape(const RecordFormat& format) {
    std::wstring shape;
    for (unsigned long i = 0; i < format.Count(); ++i) {
        if (i) shape += L" ";
        shape += format[i].Name() + L":" + std::to_wstring(format[i].Type()) + L":" +
                 std::to_wstring(format[i].Options());
    }
    return shape;
}

// On this path only dictionaries depend on the protocol, which is why their table passes it and
// the other cases take the default.
RecordFormat ParseArray(const TreeNode& schema, int protocol = 6) {
    RecordFormat format;
    ReadRecordFormatArray(format, TreeReader(schema, protocol));
    return format;
}

TEST(RecordFormatParser, ArrayFormDescriptions) {
    struct Case {
        TreeNode type;
        const wchar_t* shape;
    };
    // The last number is the option mask: 8192 is 1 << 13 from "tz": false, 8 is 1 << 3 for a
    // hierarchy with a node, 128 is 1 << 7 for one without. A scalar "Иерархия" stays a single
    // field of type 22, whereas the object description expands into the identifier and its
    // companions.
    const Case cases[] = {
        {TreeNode::Text(L"Текст"), L"F:11:0"},
        {TreeNode::Text(L"Строка"), L"F:11:0"},
        {TreeNode::Text(L"Число целое"), L"F:6:0"},
        {TreeNode::Text(L"Иерархия"), L"F:22:0"},
        {Described({{L"n", TreeNode::Text(L"Массив")}, {L"t", TreeNode::Text(L"Число целое")}}),
         L"F:36:0"},
        {Described({{L"n", TreeNode::Text(L"Массив")},
                    {L"t", TreeNode::Text(L"Дата и время")},
                    {L"tz", TreeNode::Bool(false)}}),
         L"F:45:8192"},
        {Described({{L"n", TreeNode::Text(L"Дата и время")}, {L"tz", TreeNode::Bool(true)}}),
         L"F:17:0"},
        {Described({{L"n", TreeNode::Text(L"Иерархия")}, {L"b", TreeNode::Bool(true)}}),
         L"F:48:8 F@:1:0 F$:1:0"},
        {Described({{L"n", TreeNode::Text(L"Иерархия")},
                    {L"b", TreeNode::Bool(false)},
                    {L"f", TreeNode()}}),
         L"F:48:128 F$:1:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.Show());
        EXPECT_EQ(Shape(ParseArray(TreeNode::Array({Field(L"F", c.type)}))), c.shape);
    }
}

TEST(RecordFormatParser, MoneyAndLinkAttributes) {
    const RecordFormat format = ParseArray(TreeNode::Array({
        Field(L"A", Described({{L"n", TreeNode::Text(L"Массив")},
                               {L"t", TreeNode::Text(L"Деньги")},
                               {L"p", TreeNode::Int(2)},
                               {L"l", TreeNode::Bool(true)}})),
        Field(L"M", Described({{L"n", TreeNode::Text(L"Деньги")}, {L"p", TreeNode::Int(4)}})),
        Field(L"L",
              Described({{L"n", TreeNode::Text(L"Связь")}, {L"t", TreeNode::Text(L"Склад")}})),
    }));
    // 16384 is 1 << 14, set by "l": true on the array; M sends no "l" and stays at 0. Precision
    // and link target are not part of the mask, so they are checked apart.
    EXPECT_EQ(Shape(format), L"A:41:16384 M:9:0 L:23:0");
    EXPECT_EQ(format[0ul].Precision(), 2);
    EXPECT_EQ(format[1ul].Precision(), 4);
    EXPECT_EQ(format[2ul].LinkTarget(), L"Склад");
}

TEST(RecordFormatParser, ArrayFormRefusals) {
    struct Case {
        TreeNode type;
        const wchar_t* message;
    };
    // The rows stop at different places: an element type without an array form, an array without
    // "t", a plain type wrapped in an object, two node shapes ParseFieldType rejects, and a name
    // TypeConstant does not know.
    const Case cases[] = {
        {Described({{L"n", TreeNode::Text(L"Массив")}, {L"t", TreeNode::Text(L"Запись")}}),
         L"Неподдерживаемый тип сложного формата"},
        {Described({{L"n", TreeNode::Text(L"Массив")}}),
         L"Не указан тип массива (в формате отсутствует тэг \"t\")"},
        {Described({{L"n", TreeNode::Text(L"Строка")}}), L"Неожиданный тип формата поля Строка"},
        {TreeNode::Array({}), L"Неправильное описание формата поля F"},
        {TreeNode(), L"Неправильное описание формата поля F"},
        {TreeNode::Text(L"Массив"), L"Неизвестная строковая константа типа поля Массив"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.Show());
        // No exception type is named because the rows raise more than one: the unknown name fails
        // in ConversionMap, the others in the parse-error helpers.
        const std::wstring message =
            ThrownMessage([&] { ParseArray(TreeNode::Array({Field(L"F", c.type)})); });
        // The traced form may decorate the text; it always holds it.
        EXPECT_NE(message.find(c.message), std::wstring::npos) << ::testing::PrintToString(message);
    }
}

TEST(RecordFormatParser, Dictionaries) {
    auto enumOf = [](Members dictionary) {
        return Described({{L"n", TreeNode::Text(L"Перечисляемое")},
                          {L"s", TreeNode::Object(std::move(dictionary))}});
    };
    const Members yesNo = {{L"0", TreeNode::Text(L"Нет")}, {L"1", TreeNode::Text(L"Да")}};
    Members withNull = yesNo;
    // The marker comes first, so the entries after it also show that nothing turns value-only back
    // on.
    withNull.insert(withNull.begin(), {L"null", TreeNode()});
    struct Case {
        TreeNode type;
        int protocol;
        const wchar_t* shape;
    };
    // The same two entries give 1 at protocol 3, 0 once "null" is present, 0 at protocol 1, where
    // the marker is not consulted, and 0 for flags, for which the option is cleared.
    const Case cases[] = {
        {enumOf(yesNo), 3, L"F:14:1"},
        {enumOf(withNull), 3, L"F:14:0"},
        {enumOf(yesNo), 1, L"F:14:0"},
        {Described({{L"n", TreeNode::Text(L"Флаги")}, {L"s", TreeNode::Object(yesNo)}}), 3,
         L"F:12:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        const RecordFormat format = ParseArray(TreeNode::Array({Field(L"F", c.type)}), c.protocol);
        EXPECT_EQ(Shape(format), c.shape);
        // Still two when "null" is present, since the marker is not stored as an entry.
        EXPECT_EQ(format[0ul].Dictionary().Size(), 2u);
        if (format[0ul].IsValueOnly()) {
            // No default came with it: a new value starts as not set rather than at an index.
            auto field = CreateField(format[0ul], nullptr, nullptr);
            format[0ul].ApplyDefaultValue(*field);
            EXPECT_TRUE(field->IsValueNotSet());
        }
    }
    EXPECT_EQ(
        ThrownMessage<RPCObjectParseException>([&] {
            // The key "x" is no integer; the conversion error has to surface reworded as
            // RPCObjectParseException.
            ParseArray(TreeNode::Array({Field(L"F", enumOf({{L"x", TreeNode::Text(L"Нет")}}))}));
        }),
        L"Ошибка при разборе описания перечисляемого типа либо типа \"флаги\"");
    EXPECT_EQ(
        ThrownMessage<RPCObjectParseException>([&] {
            // Different indexes with one text: the names are compared, not the keys.
            ParseArray(TreeNode::Array({Field(
                L"F", enumOf({{L"0", TreeNode::Text(L"Да")}, {L"1", TreeNode::Text(L"Да")}}))}));
        }),
        L"Описание поля флагов или перечисляемого поля не может содержать одноименные "
        L"элементы ( Да )");
}

TEST(RecordFormatParser, ObjectForm) {
    const TreeNode schema = TreeNode::Object({
        {L"Код", TreeNode::Text(L"Число целое")},
        {L"Узел",
         TreeNode::Object({{L"Иерархия", TreeNode::Array({TreeNode::Bool(true), TreeNode()})}})},
        {L"Теги", TreeNode::Object({{L"Массив", TreeNode::Text(L"Текст")}})},
        {L"Вид",
         TreeNode::Object({{L"Перечисляемое", TreeNode::Object({{L"1", TreeNode::Text(L"А")}})},
                           {L"Перечисляемое Локализованное",
                            TreeNode::Object({{L"1", TreeNode::Text(L"A")}})}})},
        {L"Склад", TreeNode::Object({{L"Связь", TreeNode::Text(L"Склады")}})},
    });
    RecordFormat format;
    ReadRecordFormatObject(format, TreeReader(schema, 2));
    // Five members become seven fields: Узел brings two companions, and the translated dictionary
    // adds nothing. Вид gets option 1 because protocol 2 sent no "null".
    EXPECT_EQ(Shape(format),
              L"Код:6:0 Узел:48:8 Узел@:1:0 Узел$:1:0 Теги:37:0 Вид:14:1 Склад:23:0");

    // An array is no valid description, and an object must be keyed by a composite type, which
    // "Дата" is not.
    for (const TreeNode& bad :
         {TreeNode::Object({{L"F", TreeNode::Array({})}}),
          TreeNode::Object({{L"F", TreeNode::Object({{L"Дата", TreeNode::Text(L"")}})}})}) {
        SCOPED_TRACE(bad.Show());
        RecordFormat target;
        EXPECT_THROW(ReadRecordFormatObject(target, TreeReader(bad, 2)), RPCObjectParseException);
    }
}

TEST(RecordFormatParser, KeyField) {
    RecordFormat format;
    format.Add(std::wstring(L"Код"), ftINT64, static_cast<int>(foVALUE_ONLY));
    format.Add(std::wstring(L"Имя"), ftSTRING, 0);
    // Both calls must leave the mask as it was, value-only bit included.
    ReadKeyField(format, TreeReader(TreeNode::Text(L"Нет такого")));
    ReadKeyField(format, TreeReader(TreeNode::Array({})));
    EXPECT_EQ(Shape(format), L"Код:6:1 Имя:11:0");
    ReadKeyField(format, TreeReader(TreeNode::Text(L"Код")));
    // The mask goes from 1 to 4, not to 5: the key bit replaces the earlier options instead of
    // joining them.
    EXPECT_EQ(Shape(format), L"Код:6:4 Имя:11:0");
}

TEST(RecordFormatParser, CachedFormatsAreHandedOutAsCopies) {
    RecordFormatCache cache;
    auto cached = std::make_shared<RecordFormat>();
    cached->Add(std::wstring(L"A"), ftBOOL, 0);
    cache.emplace(3, cached);
    EXPECT_FALSE(FindFormatByNumber(cache, 4));
    auto first = FindFormatByNumber(cache, 3);
    auto second = FindFormatByNumber(cache, 3);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    // Adding to one copy must reach neither the cache nor the other copy; ReadObjectFormat relies
    // on this when it marks a key on the format it was given.
    first->Add(std::wstring(L"B"), ftBOOL, 0);
    EXPECT_EQ(cached->Count(), 1u);
    EXPECT_EQ(second->Count(), 1u);
}

}  // namespace
}  // namespace ovra::detail
