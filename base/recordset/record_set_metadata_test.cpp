/*
 * Checks the named metadata items of a record set, its text form and the cursors it hands out. The
 * metadata tests set items through the different overloads and read them back by key and by
 * position, since setting a key again moves its item to the end. The text tests compare whole
 * strings, including floats out of range. The cursor tests walk small keyed sets and check that a
 * cursor keeps its rows and its place whatever happens to the set or to other cursors. KeyedSet
 * supplies rows whose id is the given number and whose name is "n" followed by it.
 */
#include <gtest/gtest.h>

#include <limits>

#include "base/recordset/record_set_test_support.h"

namespace ovra {
namespace {

using namespace recordset_test;

// The two ways of reading differ on an unset item: NavResult answers a default result of type
// nrNONE, MetadataItem throws.
TEST(RecordSetMetadataTest, FreshSetHasNoItems) {
    const RecordSet set = KeyedSet({1});
    EXPECT_EQ(set.Metadata().Count(), 0u);
    EXPECT_EQ(set.NavResult().GetType(), dbi::NavigationResult::nrNONE);
    EXPECT_EQ(ThrownMessage([&] { set.MetadataItem(L"x"); }),
              L"Метаданные с ключом \"x\" не заданы");
}

TEST(RecordSetMetadataTest, ItemSetAgainStandsLast) {
    RecordSet set = KeyedSet({1});
    set.SetNavResult(dbi::NavigationResult());
    ASSERT_EQ(set.Metadata().Count(), 1u);
    EXPECT_EQ(set.Metadata().FieldName(0), L"__NAV_RESULT__");
    EXPECT_EQ(set.NavResult().GetType(), dbi::NavigationResult::nrNONE);

    set.SetMetadata(L"other", dbi::NavigationResult(true));
    // The result set above stood at position 0. Setting it again removes it, which moves "other"
    // to 0, and appends it at 1, so the count is 2 and not 3.
    set.SetNavResult(dbi::NavigationResult(7ul));
    ASSERT_EQ(set.Metadata().Count(), 2u);
    EXPECT_EQ(set.Metadata().FieldName(1), RecordSet::NAV_RESULT_KEY);
    EXPECT_EQ(set.NavResult().GetRecCount(), 7u);
    EXPECT_TRUE(set.MetadataItem(L"other").To<dbi::NavigationResult>().GetIsNext());

    // Copies carry their own metadata.
    RecordSet copy(set);
    // CheckMetadata also serves to remove an item: the copy goes from two items to one while the
    // source keeps both.
    copy.CheckMetadata(StringView(L"other"));
    EXPECT_EQ(copy.Metadata().Count(), 1u);
    EXPECT_EQ(set.Metadata().Count(), 2u);
}

TEST(RecordSetMetadataTest, ItemsFromFieldsAndRecords) {
    RecordSet set;
    Record holder;
    holder.AppendField(L"k", ftINT64, 0).Set(5L);
    holder.AppendField(L"other", ftSTRING, 0).Set(StringView(L"x"));
    set.SetMetadata(holder[0ul]);
    set.SetMetadata(holder[1ul]);
    Record replacement;
    replacement.AppendField(L"k", ftSTRING, 0).Set(StringView(L"text"));
    // The same key with another type: the integer "k" at position 0 is dropped and a string "k" is
    // appended behind "other".
    set.SetMetadata(replacement[0ul]);
    ASSERT_EQ(set.Metadata().Count(), 2u);
    EXPECT_EQ(set.Metadata().FieldName(1), L"k");
    EXPECT_EQ(set.MetadataItem(L"k").Type(), ftSTRING);
    EXPECT_EQ(set.MetadataItem(L"k").ToString(), L"text");
    Record unnamed;
    unnamed.AppendField(L"", ftINT64, 0).Set(1L);
    // The key is checked before anything is removed or appended, so the refused field leaves both
    // items in place.
    EXPECT_EQ(ThrownMessage([&] { set.SetMetadata(unnamed[0ul]); }),
              L"Передан пустой ключ метаданных");
    EXPECT_EQ(set.Metadata().Count(), 2u);

    set.SetMetadata(holder);
    EXPECT_EQ(set.MetadataItem(L"other").ToString(), L"x");
    // The set holds its own copy of the record's values: "k" still reads 5 after the holder's
    // field becomes 6.
    holder[0ul].Set(6L);
    EXPECT_EQ(set.MetadataItem(L"k").ToLong(), 5);
}

TEST(RecordSetMetadataTest, TextForm) {
    EXPECT_EQ(RecordSet().ToString(), L"[]");
    const RecordSet set = KeyedSet({1, 2});
    EXPECT_EQ(set.ToString(), L"[" + set.Row(0).ToString() + L", " + set.Row(1).ToString() + L"]");
    EXPECT_EQ(set.ToString(), L"[{id: 1, name: \"n1\"}, {id: 2, name: \"n2\"}]");
}

TEST(RecordSetMetadataTest, TextFormWritesFloatsBeyondTheirRange) {
    // A double column migrated to single precision keeps 1e39, which reads back as inf.
    auto doubles = CreateRecFormat();
    doubles->Add(std::wstring(L"x"), ftDOUBLE, 0);
    RecordSet set(doubles);
    set.AddRow();
    set(0, 0ul, 1e39);
    set.AddRow();
    set(1, 0ul, -std::numeric_limits<double>::infinity());
    auto floats = CreateRecFormat();
    floats->Add(std::wstring(L"x"), ftFLOAT, 0);
    set.Migrate(floats);
    EXPECT_EQ(set.Get<float>(0, 0ul), std::numeric_limits<float>::infinity());
    // The text shows the value as a float reads it, not the double kept underneath: 1e39 is past
    // the float maximum of about 3.4e38. The infinity keeps its sign.
    EXPECT_EQ(set.ToString(), L"[{x: inf}, {x: -inf}]");
}

TEST(RecordSetMetadataTest, EmptyKeyIsRefused) {
    RecordSet set;
    // A setter, the removal and the reader all refuse the empty key with one error; the reader
    // does not report it as an unset item.
    for (const auto& action :
         {std::function<void()>([&] { set.SetMetadata(L"", dbi::NavigationResult()); }),
          std::function<void()>([&] { set.CheckMetadata(StringView(L"")); }),
          std::function<void()>([&] { set.MetadataItem(L""); })}) {
        const Thrown error = ThrownError(action);
        EXPECT_EQ(error.code, -1);
        EXPECT_EQ(error.message, L"Передан пустой ключ метаданных");
    }
    EXPECT_EQ(set.Metadata().Count(), 0u);
}

TEST(RecordSetMetadataTest, CursorWalkAndClones) {
    const RecordSet set = KeyedSet({1, 2, 3});
    std::shared_ptr<ICursor> cursor = set.Cursor();
    std::vector<long> seen;
    while (cursor->MoveNext()) seen.push_back(cursor->GetCurrent()[0ul].ToLong());
    EXPECT_EQ(seen, (std::vector<long>{1, 2, 3}));
    // Running off the end does not lose the current row: after MoveNext has returned false, the
    // cursor still answers the last one.
    EXPECT_EQ(cursor->GetCurrent()[0ul].ToLong(), 3);
    // The clone starts before the first row although the cursor it was made from is at its end.
    std::shared_ptr<ICursor> clone = cursor->Clone();
    ASSERT_TRUE(clone->MoveNext());
    EXPECT_EQ(clone->Data()[0ul].ToLong(), 1);

    std::shared_ptr<ICursor> empty = RecordSet(IdAndName()).Cursor();
    EXPECT_FALSE(empty->MoveNext());
    EXPECT_EQ(ThrownMessage([&] { empty->GetCurrent(); }), L"Курсор не содержит данных!");
}

TEST(RecordSetMetadataTest, CursorsAreIndependentSnapshots) {
    RecordSet set = KeyedSet({1, 2, 3});
    std::shared_ptr<ICursor> first = set.Cursor();
    std::shared_ptr<ICursor> second = set.Cursor();
    ASSERT_TRUE(first->Next());
    ASSERT_TRUE(first->Next());
    // Deleted while `first` stands on the second row and `second` has not started. Both still see
    // three rows, and `first` still reads id 2.
    set.DelRow(0);
    unsigned long seen = 0;
    while (second->Next()) ++seen;
    EXPECT_EQ(seen, 3u);
    EXPECT_EQ(first->Data()[0ul].ToLong(), 2);
    EXPECT_EQ(first->Size(), 3u);
}

}  // namespace
}  // namespace ovra
