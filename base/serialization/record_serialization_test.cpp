/*
 * Checks what Serialization<Record> writes and what ReadValue reads back, using an in-memory tree:
 * TreeWriter builds a TreeNode, Show() prints it for exact comparison, and TreeReader feeds it
 * back at a chosen protocol. EveryType, Hierarchy, WithNested and NestedRecords build inputs,
 * Written does the write step, and Texts turns a record into one comparable string. Some tests
 * call the detail functions directly so that they can supply a format numbering or a format cache
 * themselves. Two tests change settings in the shared Config and must put them back, since
 * expected strings elsewhere depend on them.
 */
#include "base/serialization/record_serialization.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/config/config.h"
#include "base/fields/fields_test_support.h"
#include "base/fields/ifield_access.h"
#include "base/records/column_sort_parameters.h"
#include "base/serialization/field_serialization.h"
#include "base/serialization/field_type_names.h"
#include "base/serialization/object_parse_error.h"
#include "base/serialization/object_tree_test_support.h"
#include "base/serialization/record_reader.h"
#include "base/serialization/record_writing.h"
#include "base/serialization/type_system_error.h"
#include "base/values/uuid.h"

namespace ovra {
namespace {

using test::kProtocols;

using fields_test::ThrownMessage;
using test::TreeNode;
using test::TreeReader;
using test::TreeWriter;

// A record with a field of every type that has a value form in a record.
Record EveryType() {
    // 1 << 2 is the primary key option. The round-trip test looks for it on field 0, so Код has to
    // stay first.
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Код"), ftINT64, 1 << 2);
    format->Add(std::wstring(L"Флаг"), ftBOOL, 0);
    format->Add(std::wstring(L"Малое"), ftINT16, 0);
    format->Add(std::wstring(L"Вещ"), ftDOUBLE, 0);
    format->Add(std::wstring(L"Сумма"), ftMONEY, 0).SetPrecision(2);
    format->Add(std::wstring(L"Точно"), ftMONEY, 0).SetPrecision(4);
    format->Add(std::wstring(L"Имя"), ftSTRING, 0);
    FieldDictionary kinds;
    kinds.Insert(1, L"Один");
    kinds.Insert(2, L"Два");
    format->Add(std::wstring(L"Вид"), ftENUM, kinds, 0);
    format->Add(std::wstring(L"Права"), ftFLAGS, kinds, 0);
    format->Add(std::wstring(L"Маска"), ftFLAGS_MASK, 0);
    format->Add(std::wstring(L"День"), ftDATE, 0);
    format->Add(std::wstring(L"Время"), ftTIME, 0);
    format->Add(std::wstring(L"Момент"), ftDATE_TIME, 0);
    format->Add(std::wstring(L"Байты"), ftBINARY, 0);
    format->Add(std::wstring(L"Ид"), ftUUID, 0);
    format->Add(std::wstring(L"Склад"), ftLINK, std::wstring(L"Склады"), 0);
    format->Add(std::wstring(L"Числа"), ftINT64_ARRAY, 0);
    format->Add(std::wstring(L"Тексты"), ftSTRING_ARRAY, 0);
    format->Add(std::wstring(L"Даты"), ftDATE_ARRAY, 0);
    format->Add(std::wstring(L"Вещи"), ftDOUBLE_ARRAY, 0);
    format->Add(std::wstring(L"Интервал"), ftTIME_INTERVAL, 0);
    // Not given a value below, so the round trips also carry an unset field.
    format->Add(std::wstring(L"Пусто"), ftSTRING, 0);
    Record record(std::move(format));
    record[L"Код"].Set(42L);
    record[L"Флаг"].Set(true);
    record[L"Малое"].Set(short{-3});
    record[L"Вещ"].Set(2.5);
    record[L"Сумма"].Set(StringView(L"12.50"));
    record[L"Точно"].Set(StringView(L"1.2345"));
    record[L"Имя"].Set(StringView(L"Иван \"Грозный\""));
    record[L"Вид"].Set(2L);
    TriFlags flags;
    flags.Set(1, true);
    flags.Set(2, false);
    record[L"Права"].Set(flags);
    FlagsMask mask;
    mask.SetMaskOf(3, {true, false, false});
    record[L"Маска"].Set(mask);
    record[L"День"].Set(Date(2024, 2, 29));
    record[L"Время"].Set(Time::FromString(std::wstring(L"10:20:30")));
    record[L"Момент"].Set(DateTime(2023, 5, 17, 10, 20, 30));
    record[L"Байты"].Set(std::vector<unsigned char>{0, 1, 0xFF});
    record[L"Ид"].Set(UUIDFromString(L"0f8e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b"));
    record[L"Склад"].Set(7L);
    OptArray<long> numbers{1L, boost::none, 3L};
    record[L"Числа"].Set(numbers);
    OptArray<std::wstring> texts{std::wstring(L"a"), boost::none};
    record[L"Тексты"].Set(texts);
    OptArray<Date> dates{Date(2020, 1, 1)};
    record[L"Даты"].Set(dates);
    OptArray<double> reals{0.5, boost::none};
    record[L"Вещи"].Set(reals);
    record[L"Интервал"].Set(TimeInterval::FromString(std::wstring(L"P1DT2H0M0S")));
    return record;
}

// Stands in for record equality in the tests: one name=value line per field, such as "N=4". Names,
// order and texts are compared this way; field types and options are not and need checks of their
// own.
std::wstring Texts(const Record& record) {
    std::wstring all;
    for (unsigned long i = 0; i < record.Count(); ++i)
        all += record[i].Name() + L"=" + record[i].ToString() + L"\n";
    return all;
}

TreeNode Written(const Record& record, int protocol) {
    TreeWriter writer(protocol);
    Serialization<Record>::Write(writer, record);
    return writer.Root();
}

TEST(RecordSerialization, EveryValueTypeRoundTripsAtEveryProtocol) {
    const Record original = EveryType();
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        const TreeNode tree = Written(original, p);
        Record back;
        ReadValue(TreeReader(tree, p), back, nullptr);
        // Below protocol 4 money carries no precision: the field reads with the default 2.
        std::wstring expected = Texts(original);
        // Only the six characters of 1.2345 are replaced, by 1.23; the other fields must match
        // unchanged even at the lowest protocol.
        if (p < 4) expected.replace(expected.find(L"1.2345"), 6, L"1.23");
        EXPECT_EQ(Texts(back), expected) << tree.Show();
        if (p >= 4) {
            // Field formats come back equal, each type as the representative of its name.
            for (unsigned long i = 0; i < original.Count(); ++i) {
                const IFldFormat& sent = (*original.Format())[i];
                const IFldFormat& read = (*back.Format())[i];
                EXPECT_EQ(read.Type(),
                          ConversionMap::TypeConstant(ConversionMap::TypeName(sent.Type())));
                // Types that share a name all come back as the one TypeConstant gives for it.
                // Where that differs from the type sent, full equality is not asked for.
                if (read.Type() == sent.Type()) {
                    EXPECT_TRUE(read.Equal(sent))
                        << p << " " << ::testing::PrintToString(sent.Name());
                }
            }
        }
        // Outside the branch above because the key must survive at every protocol: it travels in
        // "k", not in the field's schema entry.
        EXPECT_TRUE(back.Format()->operator[](0ul).TestOption(2));
    }
}

TEST(RecordSerialization, WithTheCallersFormatOnlyTheDataIsRead) {
    const Record original = EveryType();
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        Record back;
        ReadValue(TreeReader(Written(original, p), p), back, original.Format());
        // No allowance for 1.2345 here: precision comes from the caller's format, so all four
        // digits survive even below protocol 4.
        EXPECT_EQ(Texts(back), Texts(original));
    }
}

TEST(RecordSerialization, MembersByProtocol) {
    Record empty(CreateRecFormat());
    // Show() prints members in the order written, so these strings fix the order too: "f" comes
    // after "s" at 4 and leads at 6, and "_type" is absent at 2.
    EXPECT_EQ(Written(empty, 3).Show(), L"{d:[],s:[],_type:\"record\"}");
    EXPECT_EQ(Written(empty, 6).Show(), L"{f:0,d:[],s:[],_type:\"record\"}");
    EXPECT_EQ(Written(empty, 4).Show(), L"{d:[],s:[],f:0,_type:\"record\"}");
    EXPECT_EQ(Written(empty, 2).Show(), L"{d:{},s:{}}");

    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Код"), ftINT32, 1 << 2);
    Record keyed(std::move(format));
    keyed[0ul].Set(5L);
    EXPECT_EQ(Written(keyed, 2).Show(), L"{d:{Код:5},k:\"Код\",s:{Код:\"Число целое\"}}");
    EXPECT_EQ(Written(keyed, 6).Show(),
              L"{f:0,d:[5],k:\"Код\",s:[{n:\"Код\",t:\"Число целое\"}],_type:\"record\"}");
}

TEST(RecordSerialization, SchemaBeforeDataWhenConfigured) {
    // The setting is shared by the whole process. Both trees are rendered before it returns to
    // "true", the value under which the other tests' expected strings have "d" before "s".
    Config::Instance().Set(L"Ядро.Сервер приложений.ОбратныйПорядокСериализацииЗаписей", L"false");
    Record empty(CreateRecFormat());
    const std::wstring current = Written(empty, 4).Show();
    const std::wstring newest = Written(empty, 6).Show();
    Config::Instance().Set(L"Ядро.Сервер приложений.ОбратныйПорядокСериализацииЗаписей", L"true");
    EXPECT_EQ(current, L"{s:[],f:0,d:[],_type:\"record\"}");
    EXPECT_EQ(newest, L"{f:0,s:[],d:[],_type:\"record\"}");
}

TEST(RecordSerialization, TypeDescriptionsByProtocol) {
    auto format = CreateRecFormat();
    // Three option bits to look for in the schema: at protocol 5 the money field with bit 14 shows
    // l:true and the date-time with bit 13 shows tz:false, while the string with bit 12 is named
    // Текст at each protocol tried.
    format->Add(std::wstring(L"С"), ftMONEY, 1 << 14).SetPrecision(2);
    format->Add(std::wstring(L"М"), ftDATE_TIME, 1 << 13);
    format->Add(std::wstring(L"И"), ftOBJECT_ID, 0);
    format->Add(std::wstring(L"Т"), ftSTRING, 1 << 12);
    const Record record(std::move(format));
    // Finds "s" by name because its place among the members depends on the protocol; a missing
    // schema gives an empty string and fails the comparison.
    auto schemaOf = [&](int p) {
        const TreeNode tree = Written(record, p);
        for (const auto& [name, member] : tree.members)
            if (name == L"s") return member.Show();
        return std::wstring();
    };
    // At 3 the money type is a bare name with no p:2, which is why a reader of that protocol has
    // to assume a precision.
    EXPECT_EQ(schemaOf(3),
              L"[{n:\"С\",t:\"Деньги\"},{n:\"М\",t:\"Дата и время\"},{n:\"И\",t:\"Идентификатор\"},"
              L"{n:\"Т\",t:\"Текст\"}]");
    EXPECT_EQ(schemaOf(5),
              L"[{n:\"С\",t:{n:\"Деньги\",p:2,l:true}},{n:\"М\",t:{n:\"Дата и время\",tz:false}},"
              L"{n:\"И\",t:\"Идентификатор\"},{n:\"Т\",t:\"Текст\"}]");
    EXPECT_EQ(schemaOf(1), L"{С:\"Деньги\",М:\"Дата и время\",И:\"Число целое\",Т:\"Текст\"}");
}

TEST(RecordSerialization, DictionariesByProtocolAndLocalization) {
    FieldDictionary yesNo;
    yesNo.Insert(0, L"Нет");
    yesNo.Insert(1, L"Да");
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"В"), ftENUM, yesNo, 0);
    format->Add(std::wstring(L"Ф"), ftFLAGS, yesNo, 0);
    const Record record(std::move(format));
    auto schemaOf = [&](int p) {
        // The loop's range is a data member of the temporary tree, and binding to it keeps the
        // whole tree alive until the loop ends.
        for (const auto& [name, member] : Written(record, p).members)
            if (name == L"s") return member.Show();
        return std::wstring();
    };
    EXPECT_EQ(schemaOf(1),
              L"{В:{Перечисляемое:{0:\"Нет\",1:\"Да\"}},Ф:{Флаги:{0:\"Нет\",1:\"Да\"}}}");
    // At 2 and 3 the enum gains a null:null entry and the flags do not; at 1 neither has it.
    EXPECT_EQ(schemaOf(2),
              L"{В:{Перечисляемое:{null:null,0:\"Нет\",1:\"Да\"}},Ф:{Флаги:{0:\"Нет\",1:\"Да\"}}}");
    EXPECT_EQ(schemaOf(3),
              L"[{n:\"В\",t:{n:\"Перечисляемое\",s:{null:null,0:\"Нет\",1:\"Да\"}}},"
              L"{n:\"Ф\",t:{n:\"Флаги\",s:{0:\"Нет\",1:\"Да\"}}}]");

    // Process-wide again: both schemas are taken before the setting is put back, because the exact
    // strings elsewhere use the plain names.
    Config::Instance().Set(L"Ядро.Сервер приложений.ЛокализацияСериализации", L"true");
    const std::wstring localized = schemaOf(3);
    const std::wstring legacy = schemaOf(1);
    Config::Instance().Set(L"Ядро.Сервер приложений.ЛокализацияСериализации", L"false");
    EXPECT_NE(localized.find(L"sl:{null:null,0:\"Нет\",1:\"Да\"}"), std::wstring::npos)
        << localized;
    EXPECT_NE(legacy.find(L"Перечисляемое Локализованное:"), std::wstring::npos) << legacy;

    // Both forms read back to the same dictionaries; the enum that allows null stays nullable.
    for (int p : {2, 3}) {
        Record back;
        ReadValue(TreeReader(Written(record, p), p), back, nullptr);
        // Three entries were written for the enum, null, 0 and 1, but null:null is not a
        // dictionary item: it is read as permission for null, which shows as option 0 being clear.
        EXPECT_EQ(back.Format()->operator[](0ul).Dictionary().Size(), 2u);
        EXPECT_FALSE(back.Format()->operator[](0ul).TestOption(0));
    }
}

TEST(RecordSerialization, MoneyIsTextWhereDigitsCouldBeLost) {
    const Record record = EveryType();
    auto valueOf = [&](int p, unsigned long index) {
        TreeWriter writer(p);
        Serialization<IField>::Write(writer, record[index]);
        return writer.Root().Show();
    };
    const unsigned long two = record.IndexByName(StringView(L"Сумма"));
    const unsigned long four = record.IndexByName(StringView(L"Точно"));
    // The tilde form is unquoted digits and the other is a quoted text. Precision 2 stays unquoted
    // at 6; precision 4 is unquoted at 3 and quoted at 4.
    EXPECT_EQ(valueOf(6, two), L"~12.50");
    EXPECT_EQ(valueOf(3, four), L"~1.2345");
    EXPECT_EQ(valueOf(4, four), L"\"1.2345\"");
}

TEST(RecordSerialization, FormatNumbersRepeatForEqualFormats) {
    // Two records of equal formats in one numbering: the second carries no schema from 6.
    detail::FormatNumbering numbering;
    // Two calls build two separate format objects, so the numbering has to match formats by
    // content rather than by address.
    const Record first = EveryType();
    const Record second = EveryType();
    TreeWriter writer(6);
    writer.BeginWriteArray();
    // The detail function is called directly because both records must go through the same
    // numbering, which Serialization<Record>::Write has no parameter for.
    detail::WriteRecordObject(writer, first, numbering);
    detail::WriteRecordObject(writer, second, numbering);
    writer.EndWriteArray();
    const TreeNode& items = writer.Root();
    ASSERT_EQ(items.items.size(), 2u);
    auto has = [](const TreeNode& object, const wchar_t* name) {
        for (const auto& member : object.members)
            if (member.first == name) return true;
        return false;
    };
    EXPECT_TRUE(has(items.items[0], L"s"));
    EXPECT_FALSE(has(items.items[1], L"s"));
    EXPECT_EQ(items.items[1].members[0].second.Show(), L"0");
}

TEST(RecordSerialization, ReaderReusesNumberedFormats) {
    const Record original = EveryType();
    const TreeNode full = Written(original, 6);
    // The same object without "s": only the number tells the format.
    TreeNode bare = full;
    bare.members.erase(std::remove_if(bare.members.begin(), bare.members.end(),
                                      [](const auto& m) { return m.first == L"s"; }),
                       bare.members.end());
    // Both reads share this cache and their order matters: the full object stores its format under
    // number 0, and the bare one can then be resolved by that number.
    RecordFormatCache cache;
    std::unique_ptr<Record> first, second;
    detail::ReadRecordObject(TreeReader(full, 6), first, nullptr, cache);
    detail::ReadRecordObject(TreeReader(bare, 6), second, nullptr, cache);
    ASSERT_TRUE(second);
    EXPECT_EQ(Texts(*second), Texts(original));
    // The cache supplies the content of the format only: each record holds a format object of its
    // own.
    EXPECT_NE(first->Format().get(), second->Format().get());
    // At protocol 5 the number is not consulted, so the bare object has no fields to fill.
    std::unique_ptr<Record> old;
    RecordFormatCache fresh;
    EXPECT_THROW(detail::ReadRecordObject(TreeReader(bare, 5), old, nullptr, fresh), Exception);
}

Record Hierarchy(bool withNode) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Имя"), ftSTRING, 0);
    format->Add(std::wstring(L"Р"), ftOBJECT_ID, 0);
    // Without this field the writer fills the node slot itself, with true, as the third case of
    // the test below shows.
    if (withNode) format->Add(std::wstring(L"Р@"), ftBOOL, 0);
    format->Add(std::wstring(L"Р$"), ftBOOL, 0);
    Record record(std::move(format));
    record[L"Имя"].Set(StringView(L"x"));
    record[L"Р"].Set(ObjectId(L"doc", 5L));
    if (withNode) record[L"Р@"].Set(false);
    record[L"Р$"].Set(true);
    return record;
}

TEST(RecordSerialization, HierarchyFoldsBelowProtocol3) {
    struct Case {
        bool withNode;
        int protocol;
        const wchar_t* data;
    };
    // In the folded value at 2 the slots are the identifier, Р@ and Р$, giving
    // [[5,"doc"],false,true]. Protocol 1 puts Р@ first and keeps only the number, giving
    // [false,5], with no room for "doc" or Р$. At 3 nothing is folded and each field has its own
    // place.
    const Case cases[] = {
        {true, 1, L"{Имя:\"x\",Р:[false,5]}"},
        {true, 2, L"{Имя:\"x\",Р:[[5,\"doc\"],false,true]}"},
        {false, 2, L"{Имя:\"x\",Р:[[5,\"doc\"],true,true]}"},
        {true, 3, L"[\"x\",[5,\"doc\"],false,true]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        const Record record = Hierarchy(c.withNode);
        const TreeNode tree = Written(record, c.protocol);
        EXPECT_EQ(tree.members[0].second.Show(), c.data);
        Record back;
        ReadValue(TreeReader(tree, c.protocol), back, nullptr);
        EXPECT_EQ(back[L"Р"].Ref<ObjectId>().Number(), boost::optional<long>(5));
        // Protocol 1 carries no value for Р$, and the short circuit keeps the field from being
        // looked up at all.
        EXPECT_TRUE(c.protocol == 1 || back[L"Р$"].To<bool>());
    }
    EXPECT_EQ(ThrownMessage<RPCObjectParseException>([&] { Written(Hierarchy(true), 0); }),
              L"Тип 'Иерархия' поддерживается только на версии протокола <= 2 ");
}

TEST(RecordSerialization, NodeWithoutHasChildrenGetsAColumnFrom3) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Р"), ftOBJECT_ID, 0);
    format->Add(std::wstring(L"Р@"), ftBOOL, 0);
    Record record(std::move(format));
    // Р itself stays unset and is written as [null]. The format has no Р$, so the writer adds both
    // a null value to "d" and an entry to "s"; the two must grow together because values are
    // matched to fields by position.
    record[L"Р@"].Set(true);
    const TreeNode tree = Written(record, 3);
    EXPECT_EQ(tree.Show(),
              L"{d:[[null],true,null],s:[{n:\"Р\",t:\"Идентификатор\",s:\"Иерархия\"},{n:\"Р@\","
              L"t:\"Логическое\",s:\"Иерархия\"},{n:\"Р$\",t:\"Логическое\",s:\"Иерархия\"}],_type:"
              L"\"record\"}");
}

TEST(RecordSerialization, KeyFieldRefusals) {
    struct Case {
        FieldType second;
        int secondOptions;
        const wchar_t* message;
    };
    const Case cases[] = {
        {ftINT64, 1 << 2, L"Формат не может содержать второй первичный ключ (Б)"},
        {ftSTRING, 0, nullptr},
    };
    for (const auto& c : cases) {
        auto format = CreateRecFormat();
        format->Add(std::wstring(L"А"), ftINT64, 1 << 2);
        // Add accepts a second key without complaint; the refusal comes when the record is
        // written.
        format->Add(std::wstring(L"Б"), c.second, c.secondOptions);
        Record record(std::move(format));
        if (c.message)
            EXPECT_EQ(ThrownMessage<RPCObjectParseException>([&] { Written(record, 6); }),
                      c.message);
        else
            EXPECT_NO_THROW(Written(record, 6));
    }
    auto textKey = CreateRecFormat();
    textKey->Add(std::wstring(L"Т"), ftSTRING, 1 << 2);
    const Record record(std::move(textKey));
    EXPECT_EQ(ThrownMessage<RPCObjectParseException>([&] { Written(record, 6); }),
              L"Поле \"Т\" не может быть первичным ключом");
}

TEST(RecordSerialization, ReaderRefusals) {
    struct Case {
        TreeNode node;
        int protocol;
        const wchar_t* message;
    };
    // The cases reach four checks in turn: the object test in ReadRecordObject, the array test in
    // ReadCurrent, the "d" test in ReadLegacy, and the conversion of an object sent for a string
    // field. The second case also lacks "s", which goes unreported, so the error seen is the one
    // about "d".
    const Case cases[] = {
        {TreeNode::Array({}), 6,
         L"Во время разбора записи из JSON произошла ошибка: запись должна содержаться внутри "
         L"объекта JSON"},
        {TreeNode::Object({{L"d", TreeNode::Object({})}}), 3,
         L"Блок данных записи (секция \"d\") должен быть массивом"},
        {TreeNode::Object({{L"d", TreeNode::Text(L"x")}}), 2,
         L"Блок данных должен быть объектом. Убедитесь, что Вы используете стандартный "
         L"сериализатор OVRA и в параметры BLObject().call() передаете объект, построенный по "
         L"правилам внутреннего JSON протокола 2"},
        {TreeNode::Object({{L"d", TreeNode::Object({{L"Имя", TreeNode::Object({})}})},
                           {L"s", TreeNode::Object({{L"Имя", TreeNode::Text(L"Строка")}})}}),
         2, L"Значение поля \"Имя\" не может объектом"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node.Show());
        Record target;
        EXPECT_EQ(ThrownMessage<RPCObjectParseException>(
                      [&] { ReadValue(TreeReader(c.node, c.protocol), target, nullptr); }),
                  c.message);
    }
}

TEST(RecordSerialization, NullAndEmptyObjects) {
    // Filled beforehand so that the read has something to clear. The default TreeNode is null, and
    // null is handled before the protocol is looked at, so none is given.
    std::shared_ptr<Record> shared = std::make_shared<Record>(EveryType());
    ReadValue(TreeReader(TreeNode()), shared, nullptr);
    EXPECT_FALSE(shared);
    Record plain = EveryType();
    ReadValue(TreeReader(TreeNode()), plain, nullptr);
    EXPECT_EQ(plain.Count(), 0u);
    // An old peer's empty array "d" is an empty record, logged but not refused.
    ReadValue(TreeReader(TreeNode::Object({{L"d", TreeNode::Array({})}}), 2), plain, nullptr);
    EXPECT_EQ(plain.Count(), 0u);
}

TEST(RecordSerialization, LegacyValuesConvertByFieldType) {
    // Old peers send money as a number, flags as a braces text, arrays of texts for text fields.
    const TreeNode object = TreeNode::Object({
        {L"d",
         TreeNode::Object({{L"Сумма", TreeNode::Text(L"10.555")},
                           {L"Права", TreeNode::Array({TreeNode::Text(L"true"), TreeNode()})},
                           {L"Имя", TreeNode::Array({TreeNode::Text(L"a\"b"), TreeNode()})}})},
        {L"s", TreeNode::Object(
                   {{L"Сумма", TreeNode::Text(L"Деньги")},
                    {L"Права", TreeNode::Object(
                                   {{L"Флаги", TreeNode::Object({{L"0", TreeNode::Text(L"А")},
                                                                 {L"3", TreeNode::Text(L"Б")}})}})},
                    {L"Имя", TreeNode::Text(L"Строка")}})},
    });
    Record back;
    ReadValue(TreeReader(object, 2), back, nullptr);
    // An array sent for a text field turns into one braces text: the inner quote of a"b is doubled
    // and the null element becomes the quoted word null.
    EXPECT_EQ(back[L"Имя"].ToString(), L"{\"a\"\"b\",\"null\"}");
    const TriFlags& flags = back[L"Права"].Ref<TriFlags>();
    // Flag values are matched to dictionary keys in order, not by index: the keys are 0 and 3, so
    // the second element, null, lands on flag 3 as indeterminate.
    EXPECT_TRUE(flags[0] == true);
    EXPECT_TRUE(boost::logic::indeterminate(flags[3]));
    // 10.555 is rounded to two digits, 10.56; truncation would give 10.55. Only the first five
    // characters are compared.
    EXPECT_EQ(back[L"Сумма"].ToString().substr(0, 5), L"10.56");
}

// Reads every data element as a nested record object through its own form of IField, as a
// reader would recurse once fields hold records.
class NestingReader : public TreeReader, public ICustomReader<IField> {
public:
    // Protocol 3 leads to ReadCurrent, where "d" is an array. The node is kept by reference and
    // must outlive the reader.
    explicit NestingReader(const TreeNode& node) : TreeReader(node, 3), node_(node) {}

    ICustomReaderBase* DoTryGetCustomReader(const TypeIndex& type) const override {
        if (type != TypeIndex(typeid(IField))) return nullptr;
        return const_cast<NestingReader*>(this);
    }
    void ReadObject(IField&) override {
        // This closes the recursion: ReadRecordObject walks "d", each element is asked for its
        // IField reader, and control comes back here one level deeper. The nested record is
        // discarded and the field left untouched, as only the depth matters. A cache is created
        // here because this signature has none to pass on.
        std::unique_ptr<Record> nested;
        RecordFormatCache cache;
        detail::ReadRecordObject(*this, nested, nullptr, cache);
    }
    std::unique_ptr<IObjectReader> DoGetMember(const StringView& name) const override {
        // Children are wrapped as NestingReader again; a plain TreeReader would stop the recursion
        // at the first level.
        for (const auto& [key, member] : node_.members)
            if (StringView(key) == name) return std::make_unique<NestingReader>(member);
        throw std::out_of_range("no such member");
    }
    void DoIterateArray(const ItemFunction& f) const override {
        for (const TreeNode& item : node_.items) f(NestingReader(item));
    }

private:
    const TreeNode& node_;
};

// {"d": [<inner>], "s": [{"n": "x", "t": `fieldType`}]}, `depth` records deep. Each level
// is moved into the next: a braced list copies its elements, which would copy the whole chain
// at every level and cost the square of the depth.
TreeNode NestedRecords(int depth, const std::wstring& fieldType = L"Строка") {
    // The innermost record counts as the first level, so the loop starts at 1: depth 3 wraps it
    // twice.
    TreeNode node = TreeNode::Object({{L"d", TreeNode::Array({})}, {L"s", TreeNode::Array({})}});
    for (int i = 1; i < depth; ++i) {
        std::vector<TreeNode> data;
        data.push_back(std::move(node));
        std::vector<std::pair<std::wstring, TreeNode>> members;
        members.emplace_back(L"d", TreeNode::Array(std::move(data)));
        members.emplace_back(
            L"s", TreeNode::Array({TreeNode::Object(
                      {{L"n", TreeNode::Text(L"x")}, {L"t", TreeNode::Text(fieldType)}})}));
        node = TreeNode::Object(std::move(members));
    }
    return node;
}

TEST(RecordSerialization, NestingDeeperThanTheLimitIsRefused) {
    const TreeNode fits = NestedRecords(100);
    std::unique_ptr<Record> record;
    RecordFormatCache cache;
    EXPECT_NO_THROW(detail::ReadRecordObject(NestingReader(fits), record, nullptr, cache));
    // 600 lies above the 512 named in the message and 100 well below it, so the exact border is
    // not tested.
    const TreeNode deep = NestedRecords(600);
    EXPECT_EQ(ThrownMessage<RPCObjectParseException>(
                  [&] { detail::ReadRecordObject(NestingReader(deep), record, nullptr, cache); }),
              L"Превышена допустимая глубина вложенности объектов и массивов: 512");
}

// A record holding a record and a record set of one inner format, and a null of each.
Record WithNested() {
    auto inner = CreateRecFormat();
    inner->Add(std::wstring(L"N"), ftINT64, 0);
    inner->Add(std::wstring(L"Имя"), ftSTRING, 0);
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Запись"), ftRECORD, 0);
    format->Add(std::wstring(L"Строки"), ftRECORD_SET, 0);
    format->Add(std::wstring(L"Нет записи"), ftRECORD, 0);
    format->Add(std::wstring(L"Нет строк"), ftRECORD_SET, 0);
    Record record(std::move(format));
    // inner is copied here, not moved, because rows uses the same format; that sharing lets the
    // record set go out without a schema at protocol 6.
    Record nested(inner);
    nested[0ul].Set(4L);
    nested[1ul].Set(StringView(L"четыре"));
    record[0ul].Set(nested);
    RecordSet rows(inner);
    rows.AddRow()[0ul].Set(8L);
    rows.AddRow()[1ul].Set(StringView(L"девять"));
    record[1ul].Set(rows);
    record[2ul].SetNull();
    record[3ul].SetNull();
    return record;
}

std::wstring RowsText(const RecordSet& set) {
    std::wstring all;
    // The brackets keep row borders visible, so equal values split differently between rows do not
    // compare as equal.
    for (unsigned long i = 0; i < set.Size(); ++i) all += L"[" + Texts(set.Row(i)) + L"]";
    return all;
}

TEST(RecordSerialization, NestedRecordsAndRecordSetsRoundTripAtEveryProtocol) {
    const Record original = WithNested();
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        const TreeNode tree = Written(original, p);
        Record back;
        ReadValue(TreeReader(tree, p), back, nullptr);
        ASSERT_EQ(back.Count(), 4u) << tree.Show();
        ASSERT_FALSE(back[0ul].IsNull()) << tree.Show();
        EXPECT_EQ(Texts(back[0ul].Ref<Record>()), Texts(original[0ul].Ref<Record>()));
        ASSERT_FALSE(back[1ul].IsNull()) << tree.Show();
        EXPECT_EQ(RowsText(back[1ul].Ref<RecordSet>()), RowsText(original[1ul].Ref<RecordSet>()));
        EXPECT_TRUE(back[2ul].IsNull());
        EXPECT_TRUE(back[3ul].IsNull());
    }
}

TEST(RecordSerialization, NestedRepeatedFormatReadsByItsNumberAlone) {
    // The record set repeats the nested record's format: from 6 it carries only "f".
    const TreeNode tree = Written(WithNested(), 6);
    const TreeNode* d = nullptr;
    for (const auto& [name, member] : tree.members)
        if (name == L"d") d = &member;
    ASSERT_NE(d, nullptr);
    ASSERT_GE(d->items.size(), 2u);
    bool setHasSchema = false;
    for (const auto& member : d->items[1].members) setHasSchema |= member.first == L"s";
    EXPECT_FALSE(setHasSchema) << tree.Show();
    Record back;
    // One cache serves the whole read, so the nested record must come first: its schema is stored
    // before the record set asks for the number.
    ReadValue(TreeReader(tree, 6), back, nullptr);
    EXPECT_EQ(RowsText(back[1ul].Ref<RecordSet>()), RowsText(WithNested()[1ul].Ref<RecordSet>()));
}

TEST(RecordSerialization, RealNestingDeeperThanTheLimitIsRefused) {
    // The same chain as above, its fields typed as records so the plain reader descends.
    const std::wstring recordType = ConversionMap::TypeName(ftRECORD).to_string();
    auto chain = [&](int depth) { return NestedRecords(depth, recordType); };
    const TreeNode fits = chain(100);
    Record record;
    EXPECT_NO_THROW(ReadValue(TreeReader(fits, 6), record, nullptr));
    const TreeNode deep = chain(600);
    const std::wstring message = ThrownMessage<RPCObjectParseException>(
        [&] { ReadValue(TreeReader(deep, 6), record, nullptr); });
    // The text is searched for, not compared whole, so anything added around it while the error
    // passes through the outer levels is allowed.
    EXPECT_NE(message.find(L"Превышена допустимая глубина вложенности объектов и массивов: 512"),
              std::wstring::npos)
        << ::testing::PrintToString(message);
}

TEST(RecordSerialization, FieldsWithoutAFormAreRefused) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Итог"), ftNAVIGATION_RESULT, 0);
    Record record(std::move(format));
    // The format and the value are accepted; the refusal comes only from the write.
    record[0ul].Set(dbi::NavigationResult(true));
    EXPECT_THROW(Written(record, 6), RPCTypeSystemException);
}

}  // namespace
}  // namespace ovra
