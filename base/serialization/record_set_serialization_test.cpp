/*
 * Checks how record sets and cursors are written to an object tree and read back, over the
 * protocols in kProtocols. A typical test builds a set, gets its tree from Written, turns it back
 * with ReadBack and compares both as text, so two cells count as equal when their texts are. Other
 * tests fix the exact text of a tree, or build a malformed tree by hand and look at the exception
 * it raises. One test changes a setting in the global Config, which tests run later in the same
 * process then see.
 */
#include "base/serialization/record_set_serialization.h"

#include <gtest/gtest.h>

#include "base/config/config.h"
#include "base/fields/fields_test_support.h"
#include "base/fields/ifield_access.h"
#include "base/recordset/record_set_cursor.h"
#include "base/serialization/object_parse_error.h"
#include "base/serialization/object_tree_test_support.h"
#include "base/serialization/record_serialization.h"
#include "base/values/uuid.h"

namespace ovra {
namespace {

using test::kProtocols;

using fields_test::ThrownMessage;
using test::TreeNode;
using test::TreeReader;
using test::TreeWriter;

// A column of every type that has a value form in a row.
std::shared_ptr<RecordFormat> EveryTypeFormat() {
    auto format = CreateRecFormat();
    // The mask 1 << 2 sets option bit 2, which the round-trip test looks up with TestOption(2). A
    // column with this option is also the one named in the member "k", as MembersByProtocol shows.
    format->Add(std::wstring(L"Код"), ftINT64, 1 << 2);
    format->Add(std::wstring(L"Флаг"), ftBOOL, 0);
    format->Add(std::wstring(L"Малое"), ftINT16, 0);
    format->Add(std::wstring(L"Вещ"), ftDOUBLE, 0);
    format->Add(std::wstring(L"Сумма"), ftMONEY, 0).SetPrecision(2);
    // Four digits, against two in the column before, make a lost precision visible: 1.2345 would
    // come back as 1.23.
    format->Add(std::wstring(L"Точно"), ftMONEY, 0).SetPrecision(4);
    format->Add(std::wstring(L"Имя"), ftSTRING, 0);
    // Two entries, and TextsAsSent relies on that number: a null flags cell comes back as
    // [null,null]. Adding an entry here means changing the text there.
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
    format->Add(std::wstring(L"Объект"), ftANY_VALUE, 0);
    // Fill never sets this column, so even the full rows carry one null cell.
    format->Add(std::wstring(L"Пусто"), ftSTRING, 0);
    return format;
}

// Cells are found by column name, so names and value types here must follow EveryTypeFormat. Only
// two cells depend on the key: key 1 gives the flag false and key 2 gives true, while the rest are
// equal in both rows.
void Fill(Record& row, long key) {
    row[L"Код"].Set(key);
    row[L"Флаг"].Set(key % 2 == 0);
    row[L"Малое"].Set(short{-3});
    row[L"Вещ"].Set(2.5);
    row[L"Сумма"].Set(StringView(L"12.50"));
    row[L"Точно"].Set(StringView(L"1.2345"));
    row[L"Имя"].Set(StringView(L"Иван \"Грозный\""));
    row[L"Вид"].Set(2L);
    // One entry is true and the other false, so a set-to-false flag is told apart from a null one.
    TriFlags flags;
    flags.Set(1, true);
    flags.Set(2, false);
    row[L"Права"].Set(flags);
    FlagsMask mask;
    mask.SetMaskOf(3, {true, false, false});
    row[L"Маска"].Set(mask);
    row[L"День"].Set(Date(2024, 2, 29));
    row[L"Время"].Set(Time::FromString(std::wstring(L"10:20:30")));
    row[L"Момент"].Set(DateTime(2023, 5, 17, 10, 20, 30));
    row[L"Байты"].Set(std::vector<unsigned char>{0, 1, 0xFF});
    row[L"Ид"].Set(UUIDFromString(L"0f8e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b"));
    row[L"Склад"].Set(7L);
    // A null between two values shows that array elements keep their positions; the arrays below
    // also cover a null at the end.
    row[L"Числа"].Set(OptArray<long>{1L, boost::none, 3L});
    row[L"Тексты"].Set(OptArray<std::wstring>{std::wstring(L"a"), boost::none});
    row[L"Даты"].Set(OptArray<Date>{Date(2020, 1, 1)});
    row[L"Вещи"].Set(OptArray<double>{0.5, boost::none});
    row[L"Интервал"].Set(TimeInterval::FromString(std::wstring(L"P1DT2H0M0S")));
    HashTable table;
    table.Append(L"a", AnyValue(1L));
    row[L"Объект"].Set(AnyValue(table));
}

// Two full rows and one whose cells, but the key, are all null.
RecordSet EveryTypeSet() {
    RecordSet set(EveryTypeFormat());
    Fill(set.AddRow(), 1);
    Fill(set.AddRow(), 2);
    set.AddRow()[L"Код"].Set(3L);
    return set;
}

// Gives one line "name=value" for each cell and "--" after each row, so a difference in column
// names, column order, nulls or row count changes the text. A null cell prints as null, hence a
// string cell must not hold that very word.
std::wstring Texts(const RecordSet& set) {
    std::wstring all;
    for (unsigned long row = 0; row < set.Size(); ++row) {
        const Record& record = set.Row(row);
        for (unsigned long i = 0; i < record.Count(); ++i)
            all += record[i].Name() + L"=" + (record[i].IsNull() ? L"null" : record[i].ToString()) +
                   L"\n";
        all += L"--\n";
    }
    return all;
}

// Null flags travel as one null per dictionary entry, so they come back as such.
std::wstring TextsAsSent(const RecordSet& set) {
    // Each pass searches from the start again. That ends because the new text has a bracket after
    // the equals sign and so no longer matches the text searched for.
    std::wstring texts = Texts(set);
    const std::wstring null = L"Права=null";
    for (std::size_t at = texts.find(null); at != std::wstring::npos; at = texts.find(null))
        texts.replace(at, null.size(), L"Права=[null,null]");
    return texts;
}

// Each call uses a new writer and a new format numbering, so trees of the same set at different
// protocols don't influence each other.
TreeNode Written(const RecordSet& set, int protocol) {
    TreeWriter writer(protocol);
    Serialization<RecordSet>::Write(writer, set);
    return writer.Root();
}

// Without a format the columns are taken from the schema inside the tree; with one, the caller's
// columns are used. The tree is only read, so one tree can serve several calls.
RecordSet ReadBack(const TreeNode& tree, int protocol,
                   std::shared_ptr<const RecordFormat> format = nullptr) {
    RecordSet back;
    ReadValue(TreeReader(tree, protocol), back, std::move(format));
    return back;
}

TEST(RecordSetSerialization, EveryColumnTypeRoundTripsAtEveryProtocol) {
    const RecordSet original = EveryTypeSet();
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        // The tree is kept in a variable so that a failed comparison can print it.
        const TreeNode tree = Written(original, p);
        const RecordSet back = ReadBack(tree, p);
        // Built anew for each protocol, since the precision change below edits the text. The loop
        // ends because 1.23 does not contain 1.2345.
        std::wstring expected = TextsAsSent(original);
        // Below protocol 4 money carries no precision: the column reads with the default 2.
        if (p < 4)
            for (std::size_t at = expected.find(L"1.2345"); at != std::wstring::npos;
                 at = expected.find(L"1.2345"))
                expected.replace(at, 6, L"1.23");
        EXPECT_EQ(Texts(back), expected) << tree.Show();
        ASSERT_EQ(back.ColumnCount(), original.ColumnCount());
        // Compares the option bit given to the first column in EveryTypeFormat, which the texts
        // above would not show.
        EXPECT_TRUE((*back.Format())[0ul].TestOption(2));
        EXPECT_EQ(back.KeyName(), L"");
    }
}

TEST(RecordSetSerialization, WithTheCallersFormatOnlyTheRowsAreRead) {
    const RecordSet original = EveryTypeSet();
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        // No money correction is needed at low protocols here: the precision of 4 comes from the
        // caller's format, not from the schema in the tree.
        const RecordSet back = ReadBack(Written(original, p), p, original.Format());
        EXPECT_EQ(Texts(back), TextsAsSent(original));
        // Compares pointers, so the set must hold the very format object it was given and not an
        // equal copy.
        EXPECT_EQ(back.Format(), original.Format());
    }
}

TEST(RecordSetSerialization, EmptySetKeepsItsColumns) {
    // With no rows, the columns can come back only through the schema, which therefore has to be
    // written for an empty set too.
    const RecordSet original(EveryTypeFormat());
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        const RecordSet back = ReadBack(Written(original, p), p);
        EXPECT_EQ(back.Size(), 0u);
        EXPECT_EQ(back.ColumnCount(), original.ColumnCount());
    }
}

// Fixes the exact members and their order. Protocol 2 has just rows, key and schema; protocol 4
// adds "f" after the schema and "_type" at the end; protocol 6 moves "f" to the front. A change in
// the order of the writer's calls shows up here.
TEST(RecordSetSerialization, MembersByProtocol) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Код"), ftINT32, 1 << 2);
    RecordSet set(std::move(format));
    set.AddRow()[0ul].Set(5L);
    EXPECT_EQ(Written(set, 2).Show(), L"{d:[[5]],k:\"Код\",s:[{n:\"Код\",t:\"Число целое\"}]}");
    EXPECT_EQ(Written(set, 4).Show(),
              L"{d:[[5]],k:\"Код\",s:[{n:\"Код\",t:\"Число целое\"}],f:0,_type:\"recordset\"}");
    // Both are kept as metadata items of the set, yet they leave it by different members: the
    // navigation result as "n", the total inside the record "m".
    set.SetNavResult(dbi::NavigationResult(25ul));
    set.Metadata().AppendField(L"Итого", ftINT32, 0).Set(9L);
    // The record under "m" has "f":0 just like the set around it, because it is written without
    // the set's numbering and starts counting on its own.
    EXPECT_EQ(Written(set, 6).Show(),
              L"{f:0,d:[[5]],k:\"Код\",s:[{n:\"Код\",t:\"Число целое\"}],n:25,"
              L"m:{f:0,d:[9],s:[{n:\"Итого\",t:\"Число целое\"}],_type:\"record\"},"
              L"_type:\"recordset\"}");
    // A result of kind "none" is left out.
    set.SetNavResult(dbi::NavigationResult());
    // The pattern includes the bracket that closes the schema, because a plain "n:" would also
    // match the column names within it.
    EXPECT_EQ(Written(set, 6).Show().find(L"],n:"), std::wstring::npos);
}

// Covers the setting that decides whether the schema or the rows go first. With false, "s"
// precedes "d", while the member "f" keeps its rule: right after the schema at protocol 4, first
// of all at protocol 6.
TEST(RecordSetSerialization, SchemaBeforeRowsWhenConfigured) {
    const wchar_t key[] = L"Ядро.Сервер приложений.ОбратныйПорядокСериализацииЗаписей";
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Код"), ftINT32, 0);
    RecordSet set(std::move(format));
    set.AddRow()[0ul].Set(5L);
    // The setting is read during a write, so both trees are made while it is false and compared
    // only after it has been set to true.
    Config::Instance().Set(key, L"false");
    const std::wstring current = Written(set, 4).Show();
    const std::wstring newest = Written(set, 6).Show();
    Config::Instance().Set(key, L"true");
    EXPECT_EQ(current, L"{s:[{n:\"Код\",t:\"Число целое\"}],f:0,d:[[5]],_type:\"recordset\"}");
    EXPECT_EQ(newest, L"{f:0,s:[{n:\"Код\",t:\"Число целое\"}],d:[[5]],_type:\"recordset\"}");
    // Written with the setting at true, so this checks that the set is still readable after the
    // switch.
    EXPECT_EQ(ReadBack(Written(set, 6), 6).Get<long>(0, 0ul), 5);
}

TEST(RecordSetSerialization, MetadataRoundTrips) {
    RecordSet set(EveryTypeFormat());
    // The two arguments say whether there is data before and after: here there is some before and
    // none after, and different values would expose a swap of the two.
    set.SetNavResult(dbi::NavigationResult(true, false));
    set.Metadata().AppendField(L"Итого", ftINT32, 0).Set(9L);
    set.Metadata().AppendField(L"Заголовок", ftSTRING, 0).Set(StringView(L"Список"));
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        const RecordSet back = ReadBack(Written(set, p), p);
        const dbi::NavigationResult result = back.NavResult();
        EXPECT_EQ(result.GetType(), dbi::NavigationResult::nrHAVE_DATA);
        EXPECT_TRUE(result.HaveDataBefore());
        EXPECT_FALSE(result.HaveDataAfter());
        EXPECT_EQ(back.MetadataItem(L"Итого").ToLong(), 9);
        EXPECT_EQ(back.MetadataItem(L"Заголовок").ToString(), L"Список");
    }
    // Writing leaves the set's own metadata whole.
    EXPECT_EQ(set.Metadata().Count(), 3u);
    // The navigation result is itself a metadata item, so the count above is three: this one plus
    // the two fields appended. The writer removes it from a copy only.
    EXPECT_EQ(set.NavResult().GetType(), dbi::NavigationResult::nrHAVE_DATA);
}

// The member of an object's tree; null when it has none.
const TreeNode* MemberOf(const TreeNode& node, const std::wstring& name) {
    // Returns a pointer into the given node, so the tree must outlive the result. Should a name
    // occur twice, the first one is taken.
    for (const auto& [key, member] : node.members)
        if (key == name) return &member;
    return nullptr;
}

TEST(RecordSetSerialization, PathAndOutcomeAreWrittenAsTheirOwnMembers) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"N"), ftINT64, 0);
    RecordSet set(format);
    // Written before the path and the outcome are set, to show that the two members are left out
    // and not written as null.
    const TreeNode bare = Written(set, 6);
    EXPECT_EQ(MemberOf(bare, L"p"), nullptr);
    EXPECT_EQ(MemberOf(bare, L"r"), nullptr);

    RecordSet path(format);
    // Gives the path two rows, 5 and 6, which appear below as [[5],[6]].
    for (long i = 5; i < 7; ++i) path.AddRow()[0ul].Set(i);
    set.SetPath(path.Cursor());
    auto outcome = std::make_shared<Record>();
    outcome->AddInt64(L"Код", 3);
    set.SetOutcome(outcome);
    const TreeNode tree = Written(set, 6);
    const TreeNode* p = MemberOf(tree, L"p");
    // An assertion that ends the test, since the pointer is dereferenced on the next lines.
    ASSERT_NE(p, nullptr);
    ASSERT_NE(MemberOf(*p, L"d"), nullptr);
    EXPECT_EQ(MemberOf(*p, L"d")->Show(), L"[[5],[6]]");
    // The path is written by WriteCursor, which adds no metadata members, so a path inside a path
    // does not occur.
    EXPECT_EQ(MemberOf(*p, L"p"), nullptr);
    const TreeNode* r = MemberOf(tree, L"r");
    ASSERT_NE(r, nullptr);
    // The outcome is compared with the same record written alone, so being part of a set must not
    // change its form or its format number.
    TreeWriter record(6);
    Serialization<Record>::Write(record, *outcome);
    EXPECT_EQ(r->Show(), record.Root().Show());
    // The reserved items are not repeated among the other metadata.
    EXPECT_EQ(MemberOf(tree, L"m"), nullptr);
}

// Row i holds the value i, so an expected list of values can be read directly as a list of row
// positions.
RecordSet Numbers(long count) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"N"), ftINT64, 0);
    RecordSet set(std::move(format));
    for (long i = 0; i < count; ++i) set.AddRow()[0ul].Set(i);
    return set;
}

std::wstring CursorRows(const ICursor& cursor, unsigned long count, bool last) {
    TreeWriter writer(6);
    // WriteCursor writes members only and leaves opening and closing the object to its caller,
    // hence the calls around it.
    writer.BeginWriteObject();
    WriteCursor(writer, &cursor, count, last);
    writer.EndWriteObject();
    for (const auto& [name, member] : writer.Root().members)
        if (name == L"d") return member.Show();
    // A text that equals no expected list, so a missing member fails the comparison with a
    // readable message.
    return L"no d";
}

// Puts each value before a semicolon and each row in brackets: one row with the value 1 gives
// [1;]. Column names are left out, unlike in Texts.
std::wstring RowTexts(const RecordSet& set) {
    std::wstring all;
    for (unsigned long r = 0; r < set.Size(); ++r) {
        all += L"[";
        for (unsigned long c = 0; c < set.ColumnCount(); ++c)
            all += set.Cell(r, c).ToString() + L";";
        all += L"]";
    }
    return all;
}

// The set has a row of its own, the value 1, besides the path rows 5 and 6, so mixing up the two
// row lists would be noticed.
TEST(RecordSetSerialization, PathAndOutcomeRoundTripAtEveryProtocol) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"N"), ftINT64, 0);
    RecordSet set(format);
    set.AddRow()[0ul].Set(1L);
    RecordSet path(format);
    for (long i = 5; i < 7; ++i) path.AddRow()[0ul].Set(i);
    set.SetPath(path.Cursor());
    auto outcome = std::make_shared<Record>();
    outcome->AddInt64(L"Код", 3);
    set.SetOutcome(outcome);
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        const TreeNode tree = Written(set, p);
        const RecordSet back = ReadBack(tree, p);
        EXPECT_EQ(RowTexts(back), L"[1;]");
        const std::shared_ptr<ICursor> backPath = back.Path();
        ASSERT_TRUE(backPath) << tree.Show();
        // The count 0 asks for all rows. This second write uses protocol 6 whatever the protocol
        // of the loop, so the expected text is the same each time.
        EXPECT_EQ(CursorRows(*backPath, 0, false), L"[[5],[6]]");
        ASSERT_TRUE(back.Outcome()) << tree.Show();
        EXPECT_EQ(back.Outcome()->operator[](L"Код").ToString(), L"3");
    }
    // Null members leave the set without either.
    auto withMember = [](const wchar_t* name) {
        // Builds a set without rows or columns that has one more member, whose value is null.
        return TreeNode::Object(
            {{L"d", TreeNode::Array({})}, {L"s", TreeNode::Array({})}, {name, TreeNode()}});
    };
    for (const wchar_t* name : {L"p", L"r"}) {
        const RecordSet back = ReadBack(withMember(name), 6);
        EXPECT_FALSE(back.Path());
        EXPECT_FALSE(back.Outcome());
    }
}

// A nested record and a nested record set differ in their "d": the record has a flat list of
// values, [4], and the set a list of rows, [[8]].
TEST(RecordSetSerialization, NestedRecordsAndRecordSetsInRowsAreObjects) {
    auto inner = CreateRecFormat();
    inner->Add(std::wstring(L"N"), ftINT64, 0);
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Запись"), ftRECORD, 0);
    format->Add(std::wstring(L"Строки"), ftRECORD_SET, 0);
    RecordSet set(format);
    Record& row = set.AddRow();
    Record nested(inner);
    nested[0ul].Set(4L);
    row[0ul].Set(nested);
    RecordSet rows(inner);
    rows.AddRow()[0ul].Set(8L);
    row[1ul].Set(rows);
    set.AddRow();  // null nested values stay null elements

    const TreeNode tree = Written(set, 6);
    const TreeNode* d = MemberOf(tree, L"d");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->items.size(), 2u);
    const TreeNode& first = d->items[0];
    // Both cells must be present before they are indexed below.
    ASSERT_EQ(first.items.size(), 2u);
    ASSERT_NE(MemberOf(first.items[0], L"d"), nullptr);
    EXPECT_EQ(MemberOf(first.items[0], L"d")->Show(), L"[4]");
    ASSERT_NE(MemberOf(first.items[1], L"d"), nullptr);
    EXPECT_EQ(MemberOf(first.items[1], L"d")->Show(), L"[[8]]");
    EXPECT_EQ(d->items[1].Show(), L"[null,null]");
}

TEST(RecordSetSerialization, NestedRecordsAndRecordSetsInRowsRoundTripAtEveryProtocol) {
    auto inner = CreateRecFormat();
    inner->Add(std::wstring(L"N"), ftINT64, 0);
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Запись"), ftRECORD, 0);
    format->Add(std::wstring(L"Строки"), ftRECORD_SET, 0);
    RecordSet set(format);
    // Two rows of equal nested formats: from 6 the later ones carry only their number.
    for (long n : {4L, 6L}) {
        // The two rows hold different values so they can't be confused: 4 with an inner row of 5,
        // then 6 with an inner row of 7.
        Record& row = set.AddRow();
        Record nested(inner);
        nested[0ul].Set(n);
        row[0ul].Set(nested);
        RecordSet rows(inner);
        rows.AddRow()[0ul].Set(n + 1);
        row[1ul].Set(rows);
    }
    // A third row with both nested cells null, checked apart from the loop over the first two.
    set.AddRow();
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        const TreeNode tree = Written(set, p);
        const RecordSet back = ReadBack(tree, p);
        ASSERT_EQ(back.Size(), 3u) << tree.Show();
        for (unsigned long r = 0; r < 2; ++r) {
            // Nested values are compared by their text at each protocol, because the read set
            // builds its own nested objects.
            EXPECT_EQ(back.Cell(r, 0).Ref<Record>()[0ul].ToString(),
                      set.Cell(r, 0).Ref<Record>()[0ul].ToString());
            EXPECT_EQ(RowTexts(back.Cell(r, 1).Ref<RecordSet>()),
                      RowTexts(set.Cell(r, 1).Ref<RecordSet>()));
        }
        EXPECT_TRUE(back.Cell(2, 0).IsNull());
        EXPECT_TRUE(back.Cell(2, 1).IsNull());
    }
}

TEST(RecordSetSerialization, CursorRowsByCountAndEnd) {
    const RecordSet set = Numbers(10);
    // Not a RecordSet itself, so it takes the other branch of WriteCursor. One cursor serves every
    // case below; if a write moved it, the next case would lose rows.
    const CursorFromRecordSet walked(std::make_shared<RecordSet>(set));
    struct Case {
        unsigned long count;
        bool last;
        const wchar_t* rows;
    };
    // With ten rows, a count of 3 gives rows 0 to 2 from the start or 7 to 9 from the end. A count
    // of 0 means no limit, and a count above the size gives the whole set from either end.
    const Case cases[] = {
        {3, false, L"[[0],[1],[2]]"},
        {3, true, L"[[7],[8],[9]]"},
        {0, true, L"[[0],[1],[2],[3],[4],[5],[6],[7],[8],[9]]"},
        {20, true, L"[[0],[1],[2],[3],[4],[5],[6],[7],[8],[9]]"},
        {20, false, L"[[0],[1],[2],[3],[4],[5],[6],[7],[8],[9]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " " << c.last);
        EXPECT_EQ(CursorRows(set, c.count, c.last), c.rows);
        // A cursor that is no record set is walked on a clone: the same rows.
        EXPECT_EQ(CursorRows(walked, c.count, c.last), c.rows);
    }
}

TEST(RecordSetSerialization, CursorObjectRoundTrips) {
    TreeWriter empty(6);
    // A null pointer is written as a bare null, with no object around it.
    Serialization<std::shared_ptr<ICursor>>::Write(empty, nullptr);
    EXPECT_EQ(empty.Root().Show(), L"null");

    const RecordSet set = Numbers(4);
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        TreeWriter writer(p);
        // The cursor comes from a set of four rows, and the size checked after reading shows that
        // none was dropped.
        Serialization<std::shared_ptr<ICursor>>::Write(writer, set.Cursor());
        std::shared_ptr<ICursor> back;
        Serialization<std::shared_ptr<ICursor>>::Read(TreeReader(writer.Root(), p), back);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Size(), 4u);
        // A null object leaves the target as it was.
        Serialization<std::shared_ptr<ICursor>>::Read(TreeReader(TreeNode(), p), back);
        EXPECT_TRUE(back);
    }
}

// The flags in the second and third columns belong to the identifier whose name they extend with @
// and $. Old protocols pack all three into one value, and reading must spread them over three
// columns again.
TEST(RecordSetSerialization, HierarchyFoldsBelowProtocolThreeAndComesBack) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Р"), ftOBJECT_ID, 0);
    format->Add(std::wstring(L"Р@"), ftBOOL, 0);
    format->Add(std::wstring(L"Р$"), ftBOOL, 0);
    format->Add(std::wstring(L"Имя"), ftSTRING, 0);
    RecordSet set(std::move(format));
    Record& row = set.AddRow();
    row[L"Р"].Set(ObjectId(L"", 7L));
    row[L"Р@"].Set(true);
    row[L"Р$"].Set(false);
    row[L"Имя"].Set(StringView(L"x"));
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        const TreeNode tree = Written(set, p);
        const RecordSet back = ReadBack(tree, p);
        ASSERT_EQ(back.Size(), 1u) << tree.Show();
        // Protocol 1 carries no has-children flag.
        RecordSet expected = set;
        // Column 2 is the third one, the has-children flag, so at protocol 1 its false is expected
        // to come back as null.
        if (p == 1) expected.MutableCell(0, 2).SetNull();
        EXPECT_EQ(back.Row(0).ToString(), expected.Row(0).ToString()) << tree.Show();
    }
    const std::wstring legacy = Written(set, 2).Show();
    // Four columns become two elements: [[7],true,false] for the identifier with its two flags,
    // then "x". Searching backwards from position 0 can match only at the start, so this tests a
    // prefix.
    EXPECT_EQ(legacy.rfind(L"{d:[[[[7],true,false],\"x\"]],s:[", 0), 0u) << legacy;
}

TEST(RecordSetSerialization, MalformedObjectsAreRefused) {
    const TreeNode schema = TreeNode::Array(
        {TreeNode::Object({{L"n", TreeNode::Text(L"N")}, {L"t", TreeNode::Text(L"Число целое")}}),
         TreeNode::Object({{L"n", TreeNode::Text(L"S")}, {L"t", TreeNode::Text(L"Строка")}})});
    // Puts the given data next to a correct schema, so that only the data can be the cause of the
    // failure.
    auto withData = [&](TreeNode data) {
        return TreeNode::Object({{L"d", std::move(data)}, {L"s", schema}});
    };
    // A correct row that comes first in one case, so the reader must also check the rows after it.
    const TreeNode row = TreeNode::Array({TreeNode::Int(1), TreeNode::Text(L"a")});
    struct Case {
        TreeNode tree;
        const wchar_t* message;
    };
    const Case cases[] = {
        {TreeNode::Array({}), L"Выборка должна содержаться внутри объекта JSON"},
        {withData(TreeNode::Object({})), L"Блок данных должен быть массивом"},
        {withData(TreeNode::Array({row, TreeNode::Int(5)})),
         L"Запись выборки должна быть массивом"},
        {withData(TreeNode::Array({TreeNode::Array({TreeNode::Int(1), TreeNode::Array({})})})),
         L"Значение поля S не может быть массивом"},
        // An old peer's hierarchy value under a current protocol.
        {TreeNode::Object({{L"d", TreeNode::Array({TreeNode::Array(
                                      {TreeNode::Array({TreeNode::Array({TreeNode::Int(7)}),
                                                        TreeNode::Bool(true), TreeNode()})})})},
                           {L"s", TreeNode::Array({TreeNode::Object(
                                      {{L"n", TreeNode::Text(L"Р")},
                                       {L"t", TreeNode::Object({{L"n", TreeNode::Text(L"Иерархия")},
                                                                {L"b", TreeNode::Bool(true)},
                                                                {L"f", TreeNode()}})}})})}}),
         L"Тип 'Иерархия' поддерживается только на версии протокола <= 2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tree.Show());
        // Starts empty for every case, so nothing from an earlier case can affect the result.
        boost::optional<RecordSet> target;
        const std::wstring message = ThrownMessage<RPCObjectParseException>(
            [&] { ReadValue(TreeReader(c.tree, 6), target, nullptr); });
        // Looks for the text inside the message, which may say more than that.
        EXPECT_NE(message.find(c.message), std::wstring::npos) << message;
    }
    // A surplus value names the first index past the fields.
    const TreeNode surplus = withData(
        TreeNode::Array({TreeNode::Array({TreeNode::Int(1), TreeNode::Text(L"a"), TreeNode()})}));
    boost::optional<RecordSet> target;
    const std::wstring message =
        ThrownMessage<Exception>([&] { ReadValue(TreeReader(surplus, 6), target, nullptr); });
    // The schema has fields 0 and 1, so the third value has index 2.
    EXPECT_NE(message.find(L"2"), std::wstring::npos) << message;

    RecordSet set;
    // A plain set has no way to stand for null, so a null tree is refused, here with the whole
    // message compared.
    EXPECT_EQ(ThrownMessage<Exception>([&] { ReadValue(TreeReader(TreeNode(), 6), set, nullptr); }),
              L"Неверный тип аргумента (передан NULL, ожидался набор записей)");
}

TEST(RecordSetSerialization, ARowThatIsNoArrayStaysOnlyWithTheCallersFormat) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"N"), ftINT64, 0);
    const TreeNode tree = TreeNode::Object(
        {{L"d", TreeNode::Array({TreeNode::Array({TreeNode::Int(4)}), TreeNode::Int(5)})},
         {L"s", TreeNode::Array({TreeNode::Object(
                    {{L"n", TreeNode::Text(L"N")}, {L"t", TreeNode::Text(L"Число целое")}})})}});
    // The same tree is read twice: first with the columns of its own schema, then with the
    // caller's format. Its second row is the number 5 instead of an array.
    boost::optional<RecordSet> own;
    EXPECT_THROW(ReadValue(TreeReader(tree, 6), own, nullptr), RPCObjectParseException);
    boost::optional<RecordSet> given;
    EXPECT_THROW(ReadValue(TreeReader(tree, 6), given, format), RPCObjectParseException);
    ASSERT_TRUE(given);
    // Two rows although the second was refused: its row had already been added when the value was
    // found to be no array, and the exception leaves the target as it was at that point.
    EXPECT_EQ(given->Size(), 2u);
}

TEST(RecordSetSerialization, LenientValues) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"N"), ftINT64, 0);
    format->Add(std::wstring(L"M"), ftMONEY, 0).SetPrecision(4);
    RecordSet set(format);
    // An empty set supplies a valid object with its schema; only the rows are replaced below.
    const TreeNode tree = Written(set, 6);
    TreeNode withRow = tree;
    for (auto& [name, member] : withRow.members)
        if (name == L"d") {
            // A scalar of type double that has both its text and its number filled in, for a money
            // column of precision 4.
            TreeNode money;
            money.type = IObjectReader::Scalar;
            money.scalarType = IObjectReader::Double;
            money.text = L"1.2345";
            money.asIs = true;
            money.number = 1.2345;
            // An object for an integer is skipped; money given as a number keeps its digits.
            member = TreeNode::Array({TreeNode::Array({TreeNode::Object({}), money})});
        }
    const RecordSet back = ReadBack(withRow, 6);
    ASSERT_EQ(back.Size(), 1u);
    // The object given for the integer leaves the cell null, and the next column is still read
    // from its own position.
    EXPECT_TRUE(back.IsNull(0, 0ul));
    EXPECT_EQ(back.Cell(0, 1).ToString(), L"1.2345");
}

// An array nested `depth` levels deep.
TreeNode DeepArray(int depth) {
    // Starts from an empty array, which is level one, and wraps it once per turn: a depth of 3
    // gives [[[]]].
    TreeNode node = TreeNode::Array({});
    for (int i = 1; i < depth; ++i) node = TreeNode::Array({std::move(node)});
    return node;
}

TEST(RecordSetSerialization, NestingDeeperThanTheLimitIsRefused) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"J"), ftANY_VALUE, 0);
    // Not constant, since each turn of the loop replaces the rows in this one tree.
    TreeNode tree = Written(RecordSet(format), 6);
    // One depth well below the limit and one well above it; the exact boundary is not tested.
    for (int depth : {100, 600}) {
        for (auto& [name, member] : tree.members)
            if (name == L"d") member = TreeNode::Array({TreeNode::Array({DeepArray(depth)})});
        boost::optional<RecordSet> target;
        if (depth < 512) {
            EXPECT_NO_THROW(ReadValue(TreeReader(tree, 6), target, nullptr));
            continue;
        }
        const std::wstring message = ThrownMessage<RPCObjectParseException>(
            [&] { ReadValue(TreeReader(tree, 6), target, nullptr); });
        EXPECT_NE(message.find(L"Превышена допустимая глубина вложенности"), std::wstring::npos)
            << message;
    }
}

// Claims 2^40 items for every container while holding only what the tree holds.
class InflatingReader : public TreeReader {
public:
    // Keeps a reference to the node and passes it to the base class as well, so the tree must
    // outlive the reader.
    explicit InflatingReader(const TreeNode& node) : TreeReader(node, 6), node_(node) {}

    unsigned long NumberOfChildItems() const override { return 1ul << 40; }
    // A clone has to be of this class too, or code that clones its reader would get the true
    // counts back.
    std::unique_ptr<IObjectReader> Clone() const override {
        return std::make_unique<InflatingReader>(node_);
    }
    // Members are wrapped again before they are handed on, so the false count is seen at every
    // level of the tree and not just at the top.
    void DoIterateObject(const MemberFunction& f) const override {
        for (const auto& [name, member] : node_.members)
            f(StringView(name), InflatingReader(member));
    }
    void DoIterateArray(const ItemFunction& f) const override {
        for (const TreeNode& item : node_.items) f(InflatingReader(item));
    }
    void DoApplyTo(const StringView& name, const ItemFunction& f) const override {
        f(InflatingReader(Member(name)));
    }
    void DoApplyTo(unsigned long index, const ItemFunction& f) const override {
        f(InflatingReader(node_.items.at(index)));
    }
    // The new reader refers to a node of the tree and not to this reader, so it may outlive the
    // latter.
    std::unique_ptr<IObjectReader> DoGetMember(const StringView& name) const override {
        return std::make_unique<InflatingReader>(Member(name));
    }

private:
    const TreeNode& Member(const StringView& name) const {
        for (const auto& [key, member] : node_.members)
            if (StringView(key) == name) return member;
        // An absent member raises an exception, like the at() call for an index outside the array.
        throw std::out_of_range("no such member");
    }

    const TreeNode& node_;
};

TEST(RecordSetSerialization, ClaimedCountsBeyondTheInputReserveNothingHuge) {
    // Flags check the claimed count against their dictionary, so they are left out here.
    RecordSet original = EveryTypeSet();
    original.DelCol(L"Права");
    const TreeNode tree = Written(original, 6);
    boost::optional<RecordSet> back;
    // A reader that reserved space by the claimed count would ask for room for 2^40 items, about
    // 1.1 million million, for each container. Reading must go by the items it actually receives.
    ReadValue(InflatingReader(tree), back, nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(Texts(*back), TextsAsSent(original));
}

}  // namespace
}  // namespace ovra
