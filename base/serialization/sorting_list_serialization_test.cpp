/*
 * Checks the sorting-list form by writing to an in-memory tree and reading that tree back. Written
 * produces the tree, whose Show text pins the exact image, and the same tree then feeds Read or
 * bl::ReadUsersSortingList. The last test goes through a record field, where the list shares the
 * record's format numbering.
 */
#include "base/serialization/sorting_list_serialization.h"

#include <gtest/gtest.h>

#include "base/fields/fields_test_support.h"
#include "base/fields/ifield_access.h"
#include "base/serialization/object_tree_test_support.h"
#include "base/serialization/record_serialization.h"

namespace ovra {
namespace {

using test::kProtocols;

using fields_test::ThrownMessage;
using test::TreeNode;
using test::TreeReader;
using test::TreeWriter;
using SortingList = std::vector<dbi::ColumnSortParameters>;

// The two entries carry opposite flags, so exchanging the "o" and "l" columns on one side would
// break the comparison.
SortingList TwoEntries() { return {{L"Дата", 1, 0}, {L"Имя", 0, 1}}; }

TreeNode Written(const SortingList& list, int protocol) {
    TreeWriter writer(protocol);
    Serialization<SortingList>::Write(writer, list);
    return writer.Root();
}

TEST(SortingListSerialization, EntriesTravelAsRowsOfThreeColumns) {
    EXPECT_EQ(Written(TwoEntries(), 6).Show(),
              L"{f:0,d:[[\"Дата\",true,false],[\"Имя\",false,true]],"
              L"s:[{n:\"n\",t:\"Строка\"},{n:\"o\",t:\"Логическое\"},{n:\"l\",t:\"Логическое\"}],"
              L"_type:\"recordset\"}");
    EXPECT_EQ(Written(SortingList(), 6).Show(), L"null");
}

TEST(SortingListSerialization, RoundTripsAtEveryProtocol) {
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        // Starts with an unrelated entry, so a Read that appended instead of replacing would
        // return three entries, not two.
        SortingList back = {{L"старое", 1, 1}};
        Serialization<SortingList>::Read(TreeReader(Written(TwoEntries(), p), p), back);
        EXPECT_EQ(back, TwoEntries());
        // Null empties the list.
        Serialization<SortingList>::Read(TreeReader(Written(SortingList(), p), p), back);
        EXPECT_TRUE(back.empty());
    }
}

TEST(SortingListSerialization, OnlyAnObjectOrNullIsASortingList) {
    SortingList list = TwoEntries();
    EXPECT_EQ(ThrownMessage<Exception>([&] {
                  Serialization<SortingList>::Read(TreeReader(TreeNode::Array({}), 6), list);
              }),
              L"Параметр \"Сортировка\" не является объектом!");
    // The type is refused before anything is assigned, so the old entries survive the throw.
    EXPECT_EQ(list, TwoEntries());

    auto set = std::make_shared<RecordSet>();
    // Comparing addresses shows that null leaves the very same set in place, not merely an equal
    // one.
    const RecordSet* before = set.get();
    EXPECT_FALSE(bl::ReadUsersSortingList(TreeReader(TreeNode(), 6), set));
    EXPECT_EQ(set.get(), before);
    EXPECT_TRUE(bl::ReadUsersSortingList(TreeReader(Written(TwoEntries(), 6), 6), set));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->Size(), 2u);
}

TEST(SortingListSerialization, ARecordFieldCarriesTheListInItsNumbering) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Порядок"), ftSORTING_LIST, 0);
    Record record(std::move(format));
    record[0ul].Set(TwoEntries());
    TreeWriter writer(6);
    Serialization<Record>::Write(writer, record);
    // Only the beginning is compared: rfind from position 0 can match nowhere but at the start, so
    // 0 means that the text has this prefix.
    const std::wstring shown = writer.Root().Show();
    // The record's own format is 0, the list's 1.
    EXPECT_EQ(shown.rfind(L"{f:0,d:[{f:1,d:[[\"Дата\",true,false],", 0), 0u) << shown;
}

}  // namespace
}  // namespace ovra
