/*
 * Exercises record sets through their public interface: sharing and detaching of copies,
 * construction from cursors, equality, walking, bounds errors and the text of field lists. Most
 * tests start from KeyedSet, whose rows hold an id in column 0 and "n" plus that id in column 1,
 * keyed by "id". Expected positions and texts follow from those ids.
 */
#include <gtest/gtest.h>

#include "base/recordset/format_field_list.h"
#include "base/recordset/record_set_cursor.h"
#include "base/recordset/record_set_test_support.h"

namespace ovra {
namespace {

using namespace recordset_test;

TEST(RecordSetStorageTest, DefaultSetReadsAsEmptyFormatWithoutRows) {
    const RecordSet set;
    EXPECT_EQ(set.Size(), 0u);
    ASSERT_NE(set.Format(), nullptr);
    EXPECT_EQ(set.Format()->Count(), 0u);
    EXPECT_EQ(set.ColumnCount(), 0u);
}

TEST(RecordSetStorageTest, CopyIsSharedUntilFirstWriteAndKeepsItsOwnKeys) {
    RecordSet original = KeyedSet({1, 2});
    RecordSet copy(original);
    EXPECT_TRUE(copy.SharesImpl());

    // AddRow is the first write, so the copy detaches here. With only two holders, the original is
    // then left unshared as well.
    Record& added = copy.AddRow();
    EXPECT_FALSE(copy.SharesImpl());
    EXPECT_FALSE(original.SharesImpl());
    added[0ul].Set(3L);
    // The key is named again once the new row holds its id; looking up 3 must then give position
    // 2, after ids 1 and 2.
    copy.SetKeyName(L"id");
    copy(0, 1ul, std::wstring(L"changed"));

    EXPECT_EQ(copy.IndexByKey(1), 0u);
    EXPECT_EQ(copy.IndexByKey(3), 2u);
    EXPECT_EQ(original.Size(), 2u);
    EXPECT_EQ(original.IndexByKey(2), 1u);
    EXPECT_FALSE(original.TryFindIndexByKey(3).has_value());
    // The copy wrote "changed" into this same cell. Reading "n1" here shows that detaching cloned
    // the records and not just the list of rows.
    EXPECT_EQ(original.Get<std::wstring>(0, 1ul), L"n1");

    // The copy is private now: a second write does not copy again.
    const RecordSet::RSImpl* before = &copy.Impl();
    copy.DelRow(0);
    EXPECT_EQ(&copy.Impl(), before);
}

TEST(RecordSetStorageTest, CursorConstructionReadsEveryRow) {
    const RecordSet source = KeyedSet({5, 6, 7});
    const RecordSet read(source.Cursor(), L"id");
    EXPECT_EQ(read.Size(), 3u);
    EXPECT_EQ(read.IndexByKey(7), 2u);
    EXPECT_TRUE(read == source);
    // The pointers match because the new set adopts the cursor's format object instead of copying
    // it.
    EXPECT_EQ(read.Format().get(), source.Format().get());

    // An empty pointer must be reported as an error with a code and message, before anything
    // dereferences it.
    const Thrown error = ThrownError([] { RecordSet(std::shared_ptr<ICursor>(), L""); });
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(error.message,
              L"Ошибка конструирования списка записей! Отсутствуют требуемые входные данные!");
}

TEST(RecordSetStorageTest, EqualityComparesFormatsAndRowsInOrder) {
    RecordSet a = KeyedSet({1, 2});
    RecordSet unkeyed = KeyedSet({1, 2});
    // Clearing the key leaves format and rows alike, so the sets must still compare equal.
    unkeyed.SetKeyName(L"");
    EXPECT_TRUE(a == unkeyed);
    EXPECT_FALSE(a == KeyedSet({2, 1}));
    EXPECT_FALSE(a == KeyedSet({1}));
    RecordSet wider = KeyedSet({1, 2});
    // Ids and row count stay the same here; the added column alone makes the formats, and so the
    // sets, unequal.
    wider.AddCol(L"extra", ftINT32, 0);
    EXPECT_FALSE(a == wider);
}

TEST(RecordSetStorageTest, CursorIsASnapshot) {
    RecordSet set = KeyedSet({1, 2});
    std::shared_ptr<ICursor> cursor = set.Cursor();
    // Both writes come after the cursor was taken. A live view would give 10, 2 and a third row;
    // the snapshot still gives 1, 2.
    set.AddRow();
    set(0, 0ul, 10L);
    std::vector<long> seen;
    while (cursor->Next()) seen.push_back(cursor->Data()[0ul].ToLong());
    EXPECT_EQ(seen, (std::vector<long>{1, 2}));
}

TEST(RecordSetStorageTest, WalkingTheSetItself) {
    RecordSet set = KeyedSet({1, 2});
    // Before the first MoveNext, GetCurrent already reads the first row, yet the walk below still
    // begins with that row and does not skip it.
    EXPECT_EQ(set.GetCurrent()[0ul].ToLong(), 1);
    std::vector<long> seen;
    while (set.MoveNext()) seen.push_back(set.GetCurrent()[0ul].ToLong());
    EXPECT_EQ(seen, (std::vector<long>{1, 2}));
    // Once MoveNext has returned false, the position stays on the last row.
    EXPECT_EQ(set.GetCurrent()[0ul].ToLong(), 2);
    EXPECT_EQ(ThrownMessage([] { RecordSet().GetCurrent(); }), L"Курсор не содержит данных!");

    long sum = 0;
    // Iterating does not depend on the finished walk above: both rows are visited, 1 + 2 = 3.
    for (const Record& row : std::as_const(set)) sum += row[0ul].ToLong();
    EXPECT_EQ(sum, 3);
}

TEST(RecordSetStorageTest, StaticCursorIsMadeOnceOverASnapshot) {
    RecordSet set = KeyedSet({1, 2});
    const std::shared_ptr<ICursor> first = set.StaticCursor();
    ASSERT_TRUE(first->Next());
    // Removes id 1, the row the cursor stands on. In a live view id 2 would slide to position 0
    // and the next step would find nothing; over the snapshot that step still reaches id 2.
    set.DelRow(0);
    const std::shared_ptr<ICursor> second = set.StaticCursor();
    EXPECT_EQ(first.get(), second.get());
    ASSERT_TRUE(second->Next());
    EXPECT_EQ(second->Data()[0ul].ToLong(), 2);
    EXPECT_FALSE(second->Next());
}

TEST(RecordSetStorageTest, CreationFromACursorReference) {
    const RecordSet source = KeyedSet({1, 2, 3});
    const std::shared_ptr<ICursor> cursor = source.Cursor();
    ASSERT_TRUE(cursor->Next());
    // A clone of a record set's cursor starts from the first row again.
    const std::shared_ptr<RecordSet> created = RecordSet::Create(*cursor, L"id");
    EXPECT_EQ(created->Size(), 3u);
    EXPECT_EQ(cursor->Data()[0ul].ToLong(), 1);  // the caller's cursor did not move
    // This constructor reads the caller's cursor itself, which already stands on id 1. Only 2 and
    // 3 are left, hence two rows, and the cursor is exhausted afterwards.
    const RecordSet read(*cursor, L"id");
    EXPECT_EQ(read.Size(), 2u);
    EXPECT_FALSE(cursor->Next());

    const std::shared_ptr<RecordSet> clone = created->Clone();
    EXPECT_TRUE(clone->SharesImpl());
    // Two sets of no format have formats of their own.
    EXPECT_NE(RecordSet(nullptr).Format().get(), RecordSet(nullptr).Format().get());
}

TEST(RecordSetStorageTest, MovingCopies) {
    RecordSet set = KeyedSet({1});
    // The source must keep its row after the move, so code that still uses it sees a full set.
    RecordSet moved(std::move(set));
    EXPECT_EQ(set.Size(), 1u);  // NOLINT(bugprone-use-after-move): moving copies
    EXPECT_EQ(moved.Size(), 1u);
}

TEST(RecordSetStorageTest, BoundsErrorsAreLoggedAndCarryTheirClass) {
    const RecordSet set = KeyedSet({1});
    // The set has one row, so index 1 is the first one out of range. The log line must carry both
    // the requested row and the count.
    const std::string log = fields_test::LogLinesOf([&] { set.Row(1); });
    EXPECT_NE(log.find("ERROR\tВыход за границы набора данных. Запрошена строка 1, всего строк 1"),
              std::string::npos)
        << log;
    try {
        set.Row(1);
        ADD_FAILURE() << "nothing thrown";
    } catch (const CheckBoundsException& e) {
        // The signature lists the base class entries first and the thrown class last, so it is one
        // entry longer than that of Exception.
        const std::vector<TypeIndex> signature = e.ClassSignature();
        ASSERT_FALSE(signature.empty());
        EXPECT_TRUE(signature.back() == TypeIndex(typeid(CheckBoundsException)));
        EXPECT_EQ(signature.size(), Exception::StaticClassSignature().size() + 1);
    }
}

TEST(RecordSetStorageTest, FormatFieldListText) {
    auto format = CreateRecFormat();
    // Without fields the text has its own spacing, with a blank outside each brace, unlike the
    // filled forms below.
    EXPECT_EQ(FormatFieldList(*format), L" { } ");
    format->Add(std::wstring(L"a"), ftSTRING, 0);
    EXPECT_EQ(FormatFieldList(*format), L"{ \"a\" : \"Строка\" }");
    format->Add(std::wstring(L"b"), ftBOOL, 0);
    EXPECT_EQ(FormatFieldList(*format), L"{ \"a\" : \"Строка\"  ,  \"b\" : \"Логическое\" }");
    // Two fields allow indexes 0 and 1, so 2 is the first to be refused; the message names the
    // index, then the field count.
    EXPECT_EQ(ThrownMessage<ValueIsOutOfRangeException>([&] { FormatFieldEntry(*format, 2); }),
              L"Индекс 2 выходит за пределы количества полей записи: 2");
    // Less common column types have their written names too.
    auto binary = CreateRecFormat();
    binary->Add(std::wstring(L"data"), ftBINARY, 0);
    EXPECT_EQ(FormatFieldList(*binary), L"{ \"data\" : \"Двоичное\" }");
}

}  // namespace
}  // namespace ovra
