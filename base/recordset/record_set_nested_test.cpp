// Record sets whose cells hold nested records and record sets: grouping rows into nested
// sets, reaching nested values through cells, and the path and outcome metadata items.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "base/recordset/record_set_test_support.h"

namespace ovra {
namespace {

using namespace recordset_test;

// Columns a, b, c (64-bit); one row per triple.
RecordSet Triples(const std::vector<std::array<long, 3>>& rows) {
    auto format = CreateRecFormat();
    for (const wchar_t* name : {L"a", L"b", L"c"}) format->Add(std::wstring(name), ftINT64, 0);
    RecordSet set(format);
    for (const auto& values : rows) {
        Record& row = set.AddRow();
        for (unsigned long i = 0; i < 3; ++i) row[i].Set(values[i]);
    }
    return set;
}

std::vector<std::wstring> FieldNames(const RecordFormat& format) {
    std::vector<std::wstring> names;
    for (unsigned long i = 0; i < format.Count(); ++i) names.push_back(format.FieldName(i));
    return names;
}

// Column b reads 2, 1, 2, 3, 1, and the groups come out in the order of first appearance: 2, 1, 3.
// Group 2 takes the rows with a=1 and a=3, group 1 those with a=2 and a=5. With a null nested
// list, the nested sets get the columns that are not grouped by, here a and c.
TEST(RecordSetNestedTest, AggregateGroupsRowsIntoNestedSets) {
    const RecordSet set = Triples({{1, 2, 10}, {2, 1, 20}, {3, 2, 30}, {4, 3, 40}, {5, 1, 50}});
    Names groups{L"b"};
    const RecordSet result = set.AggregateImpl(groups, StringView(L"rows"), nullptr);
    EXPECT_EQ(FieldNames(*result.Format()), (std::vector<std::wstring>{L"b", L"rows"}));
    EXPECT_EQ(result.Format()->TypeOf(1ul), ftRECORD_SET);
    EXPECT_EQ(Column(result, 0), (std::vector<long>{2, 1, 3}));
    const std::vector<std::vector<long>> firsts = {{1, 3}, {2, 5}, {4}};
    const std::vector<std::vector<long>> thirds = {{10, 30}, {20, 50}, {40}};
    for (unsigned long row = 0; row < result.Size(); ++row) {
        const RecordSet& nested = result.GetRef<RecordSet>(row, 1ul);
        EXPECT_EQ(FieldNames(*nested.Format()), (std::vector<std::wstring>{L"a", L"c"}));
        EXPECT_EQ(Column(nested, 0), firsts[row]) << row;
        EXPECT_EQ(Column(nested, 1), thirds[row]) << row;
        EXPECT_TRUE(nested.KeyName().empty());
        // One format object for every group's set.
        EXPECT_EQ(nested.Format(), result.GetRef<RecordSet>(0, 1ul).Format());
    }
    // Aggregation builds a new set and leaves the source rows where they are.
    EXPECT_EQ(set.Size(), 5u);
}

// A list that is given is followed exactly: its order counts, and it may name the grouping column
// b again. An empty list differs from a null pointer, as it asks for no nested columns at all.
TEST(RecordSetNestedTest, AggregateTakesAChosenNestedList) {
    const RecordSet set = Triples({{1, 7, 10}, {2, 7, 20}});
    struct Case {
        std::initializer_list<const wchar_t*> nested;
        std::vector<std::wstring> names;
    };
    const Case cases[] = {
        {{L"c", L"b"}, {L"c", L"b"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        Names groups{L"b"};
        Names nested(c.nested);
        const RecordSet result = set.AggregateImpl(groups, StringView(L"n"), &nested);
        ASSERT_EQ(result.Size(), 1u);
        const RecordSet& rows = result.GetRef<RecordSet>(0, 1ul);
        EXPECT_EQ(FieldNames(*rows.Format()), c.names);
        // Both rows of group 7 are counted even when the nested format has no columns.
        EXPECT_EQ(rows.Size(), 2u);
    }
}

// The cases cover an unknown grouping column, an unknown nested column, no grouping column, and a
// nested set named like the grouping column a, which would put two fields of one name into the
// result format.
TEST(RecordSetNestedTest, AggregateErrors) {
    const RecordSet set = Triples({{1, 2, 3}});
    struct Case {
        std::initializer_list<const wchar_t*> groups;
        std::initializer_list<const wchar_t*> nested;
        const wchar_t* name;
        const wchar_t* message;
    };
    const Case cases[] = {
        {{L"a", L"x"}, {}, L"n", L"RecordSet::Aggregate: no field x present"},
        {{L"a"}, {L"y"}, L"n", L"RecordSet::Aggregate: no field y present"},
        {{}, {}, L"n", L"RecordSet::Aggregate: empty field set for aggregation specified"},
        {{L"a"}, {}, L"a", L"Ошибка! Поле с именем \"a\" уже входит в формат записи!"},
    };
    for (const Case& c : cases) {
        Names groups(c.groups);
        Names nested(c.nested);
        const Thrown error =
            ThrownError([&] { set.AggregateImpl(groups, StringView(c.name), &nested); });
        EXPECT_EQ(error.message, c.message);
    }
}

TEST(RecordSetNestedTest, CellsHoldRecordsAndRecordSets) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"rec"), ftRECORD, 0);
    format->Add(std::wstring(L"set"), ftRECORD_SET, 0);
    RecordSet outer(format);
    outer.AddRow();
    outer.AddRow();

    Record point;
    point.AddInt64(L"x", 3);
    const RecordSet inner = KeyedSet({1, 2});
    // A call that writes a cell returns something callable again, so the writes chain. Row 0 is
    // given plain values and row 1 shared pointers, and both forms must read back alike.
    outer(0, 0ul, point)(0, 1ul, inner);
    outer(1, L"rec", std::make_shared<Record>(point))(1, L"set",
                                                      std::make_shared<RecordSet>(inner));

    EXPECT_EQ(outer.NestedRec(0, 0)[L"x"].ToLong(), 3);
    // Equal addresses show that both calls refer to the record inside the cell and make no copy.
    EXPECT_EQ(&outer.NestedRec(1, 0), &outer.GetRef<Record>(1, L"rec"));
    EXPECT_TRUE(outer.GetRef<RecordSet>(0, 1ul) == inner);
    EXPECT_EQ(outer.Get<RecordSet>(1, L"set").Size(), 2u);

    // Child hands out the cell's own set: a row appended through it shows on the next call.
    std::shared_ptr<RecordSet> child = outer.Child(0, 1ul);
    // The same pointer comes back whether the column is given by position or by name.
    EXPECT_EQ(child, outer.Child(0, std::wstring(L"set")));
    child->AddRow();
    EXPECT_EQ(outer.Child(0, 1ul)->Size(), 3u);
    // Writing inner into the cell copied it, so the row added through the child does not reach the
    // original.
    EXPECT_EQ(inner.Size(), 2u);
    const RecordSet& constant = outer;
    EXPECT_EQ(constant.Child(0, 1ul), child);
    EXPECT_EQ(constant.Child(1, std::wstring(L"set"))->Size(), 2u);

    // The non-const Child un-shares the rows first: a copy keeps its own nested set.
    RecordSet copy(outer);
    copy.Child(0, 1ul)->AddRow();
    EXPECT_EQ(outer.Child(0, 1ul)->Size(), 3u);
    EXPECT_EQ(copy.Child(0, 1ul)->Size(), 4u);

    // Writing nullptr makes the cell null, and asking a null cell for its child set throws instead
    // of returning an empty pointer.
    outer(1, 1ul, nullptr);
    EXPECT_THROW(outer.Child(1, 1ul), FieldReadNullException);
    // Comparing with the message of Get ties Child to the same bounds check without repeating the
    // text here.
    EXPECT_EQ(ThrownMessage([&] { outer.Child(0, 5ul); }),
              ThrownMessage([&] { outer.Get<long>(0, 5ul); }));
    // Column 0 holds a record, which is not accepted as a record set.
    EXPECT_THROW(outer.Child(0, 0ul), FieldTypeMismatchException);
}

TEST(RecordSetNestedTest, PathIsACursorOverItsOwnRows) {
    RecordSet set = KeyedSet({9});
    EXPECT_EQ(set.Path(), nullptr);
    // Setting a null path where none exists must not leave an empty metadata item behind.
    set.SetPath(nullptr);
    EXPECT_EQ(set.Metadata().Count(), 0u);

    RecordSet source = KeyedSet({1, 2, 3});
    std::shared_ptr<ICursor> given = source.Cursor();
    set.SetPath(given);
    // SetPath has read the cursor to its end, so a caller cannot go on reading rows from the
    // cursor it handed over.
    EXPECT_FALSE(given->MoveNext());  // read to its end
    source.AddRow();                  // the stored path is a set of its own

    std::shared_ptr<ICursor> first = set.Path();
    std::shared_ptr<ICursor> second = set.Path();
    // Two calls give two cursors with positions of their own: reading the first to its end leaves
    // the second before row 1.
    ASSERT_NE(first, second);
    std::vector<long> seen;
    while (first->MoveNext()) seen.push_back(first->GetCurrent()[0ul].ToLong());
    EXPECT_EQ(seen, (std::vector<long>{1, 2, 3}));
    ASSERT_TRUE(second->MoveNext());
    EXPECT_EQ(second->GetCurrent()[0ul].ToLong(), 1);

    // The path lives in the metadata as an item of record set type, and setting null removes that
    // item again.
    EXPECT_EQ(set.Metadata().FieldName(0), RecordSet::PATH_KEY);
    EXPECT_EQ(set.Metadata()[0ul].Type(), ftRECORD_SET);
    set.SetPath(nullptr);
    EXPECT_EQ(set.Path(), nullptr);
    EXPECT_EQ(set.Metadata().Count(), 0u);
}

TEST(RecordSetNestedTest, OutcomeSharesTheRecordAndStandsLast) {
    RecordSet set = KeyedSet({1});
    EXPECT_EQ(set.Outcome(), nullptr);
    set.SetOutcome(nullptr);
    EXPECT_EQ(set.Metadata().Count(), 0u);

    auto outcome = std::make_shared<Record>();
    outcome->AddInt64(L"code", 0);
    set.SetOutcome(outcome);
    // The navigation result is added between two SetOutcome calls. The second call replaces the
    // outcome instead of adding another, so the count is 2, and the outcome stands at index 1,
    // after the navigation result.
    set.SetNavResult(dbi::NavigationResult(3ul));
    set.SetOutcome(outcome);
    ASSERT_EQ(set.Metadata().Count(), 2u);
    EXPECT_EQ(set.Metadata().FieldName(1), RecordSet::OUTCOME_KEY);
    // The set keeps the caller's own record, so the 5 written through the local pointer is seen
    // through the set as well.
    EXPECT_EQ(set.Outcome(), outcome);
    (*outcome)[L"code"].Set(5L);
    EXPECT_EQ((*set.Outcome())[L"code"].ToLong(), 5);

    set.SetRecordMetadata(L"extra", outcome);
    set.SetMetadata(L"rows", KeyedSet({4, 5}));
    EXPECT_EQ(set.MetadataItem(L"rows").Ref<RecordSet>().Size(), 2u);
    EXPECT_EQ(set.MetadataItem(L"extra").Ref<std::shared_ptr<Record>>(), outcome);
    // Wrapping both lambdas in std::function gives them one type, which the braced list needs.
    // Both setters must refuse an empty key in the same way.
    for (const auto& action : {std::function<void()>([&] { set.SetRecordMetadata(L"", outcome); }),
                               std::function<void()>([&] { set.SetMetadata(L"", RecordSet()); })}) {
        const Thrown error = ThrownError(action);
        EXPECT_EQ(error.code, -1);
        EXPECT_EQ(error.message, L"Передан пустой ключ метаданных");
    }

    set.SetOutcome(nullptr);
    EXPECT_EQ(set.Outcome(), nullptr);
    // Three items stay: the navigation result, extra and rows. Only the outcome was removed.
    EXPECT_EQ(set.Metadata().Count(), 3u);
}

}  // namespace
}  // namespace ovra
