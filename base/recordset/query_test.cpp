/*
 * Checks the join builder on small sets whose values encode both key and row, so the expected
 * columns show exactly which rows were paired and in what order. The tests build their inputs with
 * one helper, run a join through the builder and compare column names and values of the selected
 * result; -1 marks a cell that the join did not fill. Failures are compared by their exact
 * message.
 */
#include "base/recordset/query.h"

#include <gtest/gtest.h>

#include "base/recordset/record_set_test_support.h"

namespace ovra {
namespace {

using namespace recordset_test;

// Columns "k" (64-bit key) and the named value column (64-bit), one row per key; the value
// is key * 10 + row.
RecordSet Side(const wchar_t* value_name, const std::vector<long>& keys) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"k"), ftINT64, 0);
    format->Add(std::wstring(value_name), ftINT64, 0);
    RecordSet set(format);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        Record& row = set.AddRow();
        row[0ul].Set(keys[i]);
        // Keys 1, 2, 2 give 10, 21, 22: rows with equal keys stay distinguishable, as long as a
        // set has no more than ten rows.
        row[1ul].Set(keys[i] * 10 + static_cast<long>(i));
    }
    return set;
}

std::vector<std::wstring> ColumnNames(const RecordSet& set) {
    std::vector<std::wstring> names;
    for (unsigned long i = 0; i < set.ColumnCount(); ++i)
        names.push_back(set.Format()->FieldName(i));
    return names;
}

TEST(QueryTest, JoinKindsOnDuplicateKeys) {
    const RecordSet left = Side(L"l", {1, 2, 2});
    // Key 2 occurs twice on each side and gives 2 * 2 = 4 pairs. Key 1 is only on the left and key
    // 3 only on the right, so either outer join adds one row, for 5 in all.
    const RecordSet right = Side(L"r", {2, 2, 3});
    using Join = Query& (Query::*)(const RecordSet&, const RecordSet&);
    struct Case {
        const char* name;
        Join join;
        std::vector<std::wstring> columns;
        std::vector<long> l;  // -1: not filled
        std::vector<long> r;
    };
    // The right join walks right rows 20, 21 and 32, so 20 meets 21 and 22 before 21 does, and 32
    // finds nothing. Its k comes from the right set and therefore stands after l.
    const Case cases[] = {
        {"inner", &Query::InnerJoin, {L"k", L"l", L"r"}, {21, 21, 22, 22}, {20, 21, 20, 21}},
        {"left", &Query::LeftJoin, {L"k", L"l", L"r"}, {10, 21, 21, 22, 22}, {-1, 20, 21, 20, 21}},
        {"right",
         &Query::RightJoin,
         {L"l", L"k", L"r"},
         {21, 22, 21, 22, -1},
         {20, 20, 21, 21, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Query query;
        (query.On({{L"k", L"k"}}).*c.join)(left, right);
        const RecordSet result = query.Select();
        EXPECT_EQ(ColumnNames(result), c.columns);
        EXPECT_EQ(Column(result, result.ColumnByName(L"l")), c.l);
        EXPECT_EQ(Column(result, result.ColumnByName(L"r")), c.r);
        // Selecting again shows that the first Select left the stored result in the builder.
        EXPECT_EQ(query.Select().Size(), result.Size());
    }
}

TEST(QueryTest, EmptyLeftSet) {
    const RecordSet left = Side(L"l", {});
    const RecordSet right = Side(L"r", {4, 5});
    EXPECT_EQ(Query().On({{L"k", L"k"}}).InnerJoin(left, right).Select().Size(), 0u);
    EXPECT_EQ(Query().On({{L"k", L"k"}}).LeftJoin(left, right).Select().Size(), 0u);
    // Both right rows survive without a match. The shared key is taken from the walked right side,
    // so k is filled while l is not.
    const RecordSet result = Query().On({{L"k", L"k"}}).RightJoin(left, right).Select();
    EXPECT_EQ(Column(result, result.ColumnByName(L"k")), (std::vector<long>{4, 5}));
    EXPECT_EQ(Column(result, result.ColumnByName(L"l")), (std::vector<long>{-1, -1}));
}

TEST(QueryTest, ColumnListsAndDistinctKeyNames) {
    RecordSet left = Side(L"v", {1, 2});
    left.RenameField(L"k", L"lk");
    const RecordSet right = Side(L"w", {2});
    // The key columns differ in name, so neither is dropped and the key value appears under both
    // lk and k.
    const RecordSet both = Query().On({{L"lk", L"k"}}).InnerJoin(left, right).Select();
    EXPECT_EQ(ColumnNames(both), (std::vector<std::wstring>{L"lk", L"v", L"k", L"w"}));

    const RecordSet listed = Query()
                                 .On({{L"lk", L"k"}})
                                 .FromLeft({JKey(L"v", L"left value")})
                                 .FromRight({JKey(L"w")})
                                 .LeftJoin(left, right)
                                 .Select();
    EXPECT_EQ(ColumnNames(listed), (std::vector<std::wstring>{L"left value", L"w"}));
    // Both left rows stay, though the key columns are not in the result. Only key 2 has a partner,
    // with the value 2 * 10 + 0 = 20.
    EXPECT_EQ(Column(listed, 0), (std::vector<long>{10, 21}));
    EXPECT_EQ(Column(listed, 1), (std::vector<long>{-1, 20}));
}

TEST(QueryTest, ChainedJoinsNeedNewConditions) {
    Query query;
    query.On({{L"k", L"k"}}).InnerJoin(Side(L"a", {1, 2}), Side(L"b", {2}));
    // The first join consumed its conditions. The failed call keeps the stored result, which the
    // next join then builds on.
    EXPECT_EQ(ThrownMessage([&] { query.InnerJoin(Side(L"c", {2})); }),
              L"JoinRecordSet: no fields for join.");
    query.On({{L"k", L"k"}}).InnerJoin(Side(L"c", {2, 2}));
    const RecordSet result = query.Select();
    EXPECT_EQ(ColumnNames(result), (std::vector<std::wstring>{L"k", L"a", L"b", L"c"}));
    // The first join leaves one row, for key 2, and it matches both rows of the third set: 1 * 2 =
    // 2.
    EXPECT_EQ(result.Size(), 2u);
}

TEST(QueryTest, Errors) {
    // Both sides call their value column v, so leaving out the right side's k still leaves a
    // collision on v.
    const RecordSet left = Side(L"v", {1});
    const RecordSet right = Side(L"v", {1});
    struct Case {
        std::function<void()> action;
        const wchar_t* message;
    };
    const Case cases[] = {
        {[&] { Query().InnerJoin(left, right); }, L"JoinRecordSet: no fields for join."},
        {[&] {
             Query().On({{L"k", L"x"}}).InnerJoin(left, right);
         },
         L"JoinRecordSet: no field \"x\" present"},
        {[&] {
             Query().On({{L"k", L"k"}}).InnerJoin(left, right);
         },
         L"JoinRecordSet: collision on result format, field \"v\" already exists"},
        {[&] {
             // The given list replaces the default one, and its renamed v meets the k that the
             // left side has already added.
             Query().On({{L"k", L"k"}}).FromRight({JKey(L"v", L"k")}).InnerJoin(left, right);
         },
         L"JoinRecordSet: collision on result format, field \"k\" already exists"},
        {[&] {
             Query().On({{L"k", L"k"}}).LeftJoin(right);
         },
         L"JoinRecordSet: can`t merge without previous result."},
        {[&] { Query().Select(); }, L"JoinRecordSet: no previous result present."},
    };
    for (const Case& c : cases) {
        const Thrown error = ThrownError(c.action);
        EXPECT_EQ(error.code, -1);
        EXPECT_EQ(error.message, c.message);
    }
}

}  // namespace
}  // namespace ovra
