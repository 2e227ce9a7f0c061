/*
 * Checks that inserting, appending and deleting columns keep the remaining values, the format's
 * name, the field extras and the lookup by key. Most cases build a small set, change its columns
 * through the public methods and compare column names, values and null states. DeleteColumns is
 * also called directly, because DelCol sorts its list and so hides the order rule. After a refused
 * change the tests check that the set still has its old columns.
 */
#include <gtest/gtest.h>

#include "base/recordset/record_set_test_support.h"

namespace ovra {
namespace {

using namespace recordset_test;

// The keyed set starts with two columns, an id and a text, which end up at 1 and 2 behind the new
// one.
TEST(RecordSetColumnsTest, InsertedColumnIsNullAndValuesMoveRight) {
    RecordSet set = KeyedSet({1, 2});
    EXPECT_EQ(set.InsCol(0, L"first", ftINT32, 0), 0u);
    ASSERT_EQ(set.ColumnCount(), 3u);
    EXPECT_EQ(set.Format()->FieldName(0), L"first");
    for (unsigned long row = 0; row < 2; ++row) {
        // Null and undefined are separate states: an inserted column is set to null explicitly and
        // therefore no longer counts as undefined.
        EXPECT_TRUE(set.IsNull(row, 0ul));
        EXPECT_FALSE(set.IsUndefined(row, 0ul));
    }
    EXPECT_EQ(Column(set, 1), (std::vector<long>{1, 2}));
    EXPECT_EQ(set.Get<std::wstring>(1, 2ul), L"n2");
    // Rows share the new format object.
    EXPECT_EQ(set.Row(0).Format().get(), set.Format().get());
}

TEST(RecordSetColumnsTest, AppendedColumnKeepsTheStateOfANewRecord) {
    RecordSet set = KeyedSet({1});
    // Index 2 equals the old column count, so this takes the appending path and nothing sets the
    // new field to null.
    EXPECT_EQ(set.AddCol(L"later", ftINT64, 1 << 5), 2u);
    EXPECT_TRUE(set.IsUndefined(0, L"later"));
    // Position 1 lies before the end of what are now three columns, so the same type and options
    // give null here.
    EXPECT_EQ(set.InsCol(1, L"middle", ftINT64, 1 << 5), 1u);
    EXPECT_FALSE(set.IsUndefined(0, L"middle"));
    EXPECT_TRUE(set.IsNull(0, L"middle"));
}

TEST(RecordSetColumnsTest, ColumnsWithExtrasKeepThem) {
    RecordSet set = KeyedSet({1});
    set.AddCol(L"price", ftMONEY, PrecisionSetter{4}, 0);
    FieldDictionary dictionary;
    dictionary.Insert(1, L"one");
    set.AddCol(L"flags", ftFLAGS, dictionary, 0);
    // Rebuilds the whole format, so precision and dictionary survive only if they are copied with
    // each existing field.
    set.InsCol(0, L"front", ftINT32, 0);
    const RecordFormat& format = *set.Format();
    EXPECT_EQ(format[L"price"].Precision(), 4);
    EXPECT_EQ(format[L"flags"].DictionarySize(), 1u);
}

TEST(RecordSetColumnsTest, InsertBeyondTheLastColumnIsRefused) {
    RecordSet set = KeyedSet({1});
    // With two columns, 2 would still append; 3 is the first position refused.
    const Thrown error =
        ThrownError<CheckBoundsException>([&] { set.InsCol(3, L"x", ftINT32, 0); });
    EXPECT_EQ(error.message,
              L"Выход за границы набора данных. Запрошен столбец 3, всего столбцов 2");
    EXPECT_EQ(set.ColumnCount(), 2u);
}

TEST(RecordSetColumnsTest, DeletingColumns) {
    auto three = CreateRecFormat();
    three->Add(std::wstring(L"a"), ftINT64, 0);
    three->Add(std::wstring(L"b"), ftINT64, 0);
    three->Add(std::wstring(L"c"), ftINT64, 0);
    RecordSet set(three);
    for (long i = 0; i < 2; ++i) {
        set.AddRow();
        // Each value is ten times the row plus the column, so it shows where it came from: column
        // b holds 1 and 11, column c holds 2 and 12.
        for (unsigned long c = 0; c < 3; ++c) set(i, c, i * 10 + static_cast<long>(c));
    }
    RecordSet copy(set);
    // Any order and repeats are accepted by the public form.
    copy.DelCol(std::vector<unsigned long>{2, 0, 2});
    ASSERT_EQ(copy.ColumnCount(), 1u);
    EXPECT_EQ(copy.Format()->FieldName(0), L"b");
    EXPECT_EQ(Column(copy, 0), (std::vector<long>{1, 11}));
    // The set it was copied from keeps its columns.
    EXPECT_EQ(set.ColumnCount(), 3u);
    EXPECT_EQ(Column(set, 2), (std::vector<long>{2, 12}));

    struct Case {
        std::vector<unsigned long> positions;
        int code;
        const wchar_t* message;
    };
    const Case cases[] = {
        {{2, 1},
         -1,
         L"Индексы колонок для удаления должены быть строго упорядочены по возрастанию"},
        {{1, 5}, 0, L"Выход за границы набора данных. Запрошен столбец 5, всего столбцов 3"},
    };
    for (const Case& c : cases) {
        // Goes past DelCol, which would turn {2, 1} into a valid {1, 2}. In the second case 1 is
        // matched and 5 is left over, so the bounds error names 5.
        const Thrown error = ThrownError([&] { set.MutableImpl().DeleteColumns(c.positions); });
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(set.ColumnCount(), 3u);
    }
    set.DelCol(L"c");
    // Only two columns remain, so position 7 is skipped without an error.
    set.DelColIfPresent(7);
    EXPECT_EQ(set.ColumnCount(), 2u);
}

// Covers the typed templates, which derive the field type from the C++ type. HashTable, AnyValue
// and MixedArray all give ftANY_VALUE.
TEST(RecordSetColumnsTest, TypedColumnsTakeTheirFieldType) {
    RecordSet set;
    EXPECT_EQ(set.AddCol<bool>(L"b", 0), 0u);
    set.AddCol<short>(L"s", 0);
    set.AddCol<double>(L"d", 0);
    set.AddCol<std::wstring>(L"t", 0);
    set.AddCol<Date>(L"when", 0);
    set.AddCol<HashTable>(L"h", 0);
    set.AddCol<AnyValue>(L"a", 0);
    set.AddCol<MixedArray>(L"m", 0);
    set.AddCol<OptArray<int>>(L"ints", 0);
    set.AddCol<Decimal>(L"money", PrecisionSetter{2}, 0);
    FieldDictionary dictionary;
    dictionary.Insert(0, L"zero");
    set.AddCol<EnumInfo>(L"e", dictionary, 0);
    // This and the next insertion go to the front, which is why the expected list opens with
    // ftINT64 and ftFLAGS, ahead of the eleven appended columns.
    EXPECT_EQ(set.InsCol<long>(0, L"first", 0), 0u);
    EXPECT_EQ(set.InsCol<TriFlags>(1, L"flags", dictionary, 0), 1u);
    const std::vector<FieldType> expected = {
        ftINT64,     ftFLAGS,     ftBOOL,      ftINT16,       ftDOUBLE, ftSTRING, ftDATE,
        ftANY_VALUE, ftANY_VALUE, ftANY_VALUE, ftINT32_ARRAY, ftMONEY,  ftENUM};
    ASSERT_EQ(set.ColumnCount(), expected.size());
    for (unsigned long i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(set.Format()->TypeOf(i), expected[i]) << i;
    }
    EXPECT_EQ((*set.Format())[L"money"].Precision(), 2);
    EXPECT_EQ((*set.Format())[L"flags"].DictionarySize(), 1u);
    // The name is already taken by the bool column, and a different type does not make it
    // acceptable.
    EXPECT_EQ(ThrownMessage([&] { set.AddCol<int>(L"b", 0); }),
              L"Ошибка! Поле с именем \"b\" уже входит в формат записи!");
}

TEST(RecordSetColumnsTest, FormatNameSurvivesColumnChanges) {
    RecordSet set = KeyedSet({1, 2, 3});
    set.AddCol<bool>(L"flag", 0);
    set.InsCol<int>(0, L"front", 0);
    set.DelCol(std::wstring(L"flag"));
    EXPECT_EQ(set.Format()->Name(), L"Пара");
    EXPECT_EQ(Column(set, 1), (std::vector<long>{1, 2, 3}));
    // The key column has moved from 0 to 1 and all records were replaced, yet key 3 must still
    // lead to the third row.
    EXPECT_EQ(set.IndexByKey(3), 2u);
}

TEST(RecordSetColumnsTest, ValueOnlyColumnsWarnAndCannotBeInsertedAsNull) {
    RecordSet set = KeyedSet({1});
    // The column is appended and so not set to null, which lets a value-only column join a set
    // that has a row. The missing default only brings a warning.
    const std::string log = fields_test::LogLinesOf([&] { set.AddCol<long>(L"v", foVALUE_ONLY); });
    EXPECT_NE(log.find("WARNING\tRecordFormat::Append<T> с параметром foVALUE_ONLY"),
              std::string::npos)
        << log;
    EXPECT_FALSE(set.IsNull(0, L"v"));
    // Inserting in front makes the new field null in the existing row, which a value-only field
    // refuses.
    EXPECT_EQ(
        ThrownMessage<FieldNotNullableException>([&] { set.InsCol<long>(0, L"w", foVALUE_ONLY); }),
        L"Ошибка! Произошла попытка присвоить NULL-значение полю \"w\"! Данному полю "
        L"запрещено присваивать NULL!");
    // Two original columns and the appended one; the refused insertion added nothing.
    EXPECT_EQ(set.ColumnCount(), 3u);
    RecordSet empty(IdAndName());
    // Without rows there is no field to make null, so the same insertion succeeds.
    EXPECT_EQ(empty.InsCol<long>(0, L"w", foVALUE_ONLY), 0u);
}

TEST(RecordSetColumnsTest, DeletionListForms) {
    auto abc = CreateRecFormat();
    for (const wchar_t* name : {L"a", L"b", L"c"}) abc->Add(std::wstring(name), ftINT64, 0);
    struct Case {
        const char* name;
        std::function<void(RecordSet&)> remove;
        std::vector<std::wstring> left;  // empty with `fails`: unchanged
        bool fails;
    };
    // The case functions capture these lists by reference, so they are declared first and outlive
    // the table.
    const std::vector<StringView> twice_and_absent = {StringView(L"b"), StringView(L"zz"),
                                                      StringView(L"b")};
    const std::vector<unsigned long> mixed = {2, 7, 0};
    const Case cases[] = {
        {"indexes out of order",
         [](RecordSet& s) {
             s.DelCol(std::vector<unsigned long>{2, 0, 2});
         },
         {L"b"},
         false},
        {"index beyond",
         [](RecordSet& s) {
             // Position 0 is valid by itself, but one bad position refuses the whole list and no
             // column goes.
             s.DelCol(std::vector<unsigned long>{0, 5});
         },
         {},
         true},
        {"names",
         [](RecordSet& s) {
             s.DelCol(std::vector<std::wstring>{L"c", L"a"});
         },
         {L"b"},
         false},
        {"missing name",
         [](RecordSet& s) {
             s.DelCol(std::vector<std::wstring>{L"a", L"x"});
         },
         {},
         true},
        {"missing single name", [](RecordSet& s) { s.DelCol(L"x"); }, {}, true},
        {"skipped name", [](RecordSet& s) { s.DelColIfPresent(L"x"); }, {L"a", L"b", L"c"}, false},
        {"names twice and absent",
         [&](RecordSet& s) { s.DelColIfPresent(twice_and_absent); },
         {L"a", L"c"},
         false},
        {"indexes present only", [&](RecordSet& s) { s.DelColIfPresent(mixed); }, {L"b"}, false},
        {"index equal to the count",
         [](RecordSet& s) { s.DelColIfPresent(3ul); },
         {L"a", L"b", L"c"},
         false},
        {"every column",
         [](RecordSet& s) {
             // Removing all columns is allowed and leaves the row in place, as the size check
             // below confirms.
             s.DelCol(std::vector<unsigned long>{0, 1, 2});
         },
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new set for each case keeps one deletion from affecting the next.
        RecordSet set(abc);
        set.AddRow();
        if (c.fails) {
            EXPECT_ANY_THROW(c.remove(set));
            EXPECT_EQ(set.ColumnCount(), 3u);
            continue;
        }
        c.remove(set);
        std::vector<std::wstring> left;
        for (unsigned long i = 0; i < set.ColumnCount(); ++i)
            left.push_back(set.Format()->FieldName(i));
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(set.Size(), 1u);
    }
    // An empty list does not even take a private copy of shared rows.
    RecordSet set(abc);
    // The copy shares its implementation with `set`, so SharesImpl would turn false if the empty
    // deletion asked for a private one.
    const RecordSet other(set);
    set.DelCol(std::vector<unsigned long>{});
    EXPECT_TRUE(set.SharesImpl());
}

TEST(RecordSetColumnsTest, FailedRebuildKeepsTheOldRows) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"a"), ftINT64, 0);
    RecordSet set(format);
    set.AddRow();
    set(0, 0ul, 5L);
    // A not-nullable column inserted before another cannot be made null.
    EXPECT_ANY_THROW(set.InsCol(0, L"strict", ftINT64, foVALUE_ONLY));
    // The throw comes while rows are being rebuilt, before the swap, so both the column count and
    // the stored 5 are the old ones.
    EXPECT_EQ(set.ColumnCount(), 1u);
    EXPECT_EQ(set.Get<long>(0, 0ul), 5);
}

}  // namespace
}  // namespace ovra
