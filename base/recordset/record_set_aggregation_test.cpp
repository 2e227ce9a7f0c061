/*
 * These tests build small record sets in memory, aggregate them into arrays and compare the group
 * order, the collected elements, the chosen array type and the error texts. GroupedSet supplies
 * the two-column input for the cases up to the errors. The last test builds its own seven-column
 * set and compares AggregationKey objects directly before grouping by the same fields.
 */
#include <gtest/gtest.h>

#include <map>

#include "base/recordset/aggregation_key.h"
#include "base/recordset/record_set_test_support.h"

namespace ovra {
namespace {

using namespace recordset_test;

// Columns g (64-bit group), v (the given type), one row per group value; v is row * 2 + 5
// (or null where asked).
RecordSet GroupedSet(const std::vector<long>& groups, FieldType value_type,
                     const std::vector<bool>& nulls = {}) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"g"), ftINT64, 0);
    format->Add(std::wstring(L"v"), value_type, 0);
    RecordSet set(format);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        Record& row = set.AddRow();
        row[0ul].Set(groups[i]);
        // `nulls` may be shorter than `groups`; rows past its end get a value. A skipped row keeps
        // `v` as AddRow left it, which is null.
        if (i < nulls.size() && nulls[i]) continue;
        row[1ul].Set(static_cast<long>(i) * 2 + 5);
    }
    return set;
}

TEST(RecordSetAggregationTest, GroupsComeInFirstAppearanceOrder) {
    // The rows hold v = 5, 7, null, 11, 13. Group 2 takes rows 0 and 2, group 1 takes rows 1 and
    // 4, and group 3 takes row 3; sorting by key would have put group 1 first.
    const RecordSet set = GroupedSet({2, 1, 2, 3, 1}, ftINT64, {false, false, true});
    Names groups{L"g"};
    const RecordSet result = set.ArrayAggregateImpl(groups, StringView(L"v"), StringView(L"all"));
    ASSERT_EQ(result.ColumnCount(), 2u);
    EXPECT_EQ(result.Format()->TypeOf(1ul), ftINT64_ARRAY);
    EXPECT_EQ(Column(result, 0), (std::vector<long>{2, 1, 3}));
    const std::vector<OptArray<long>> expected = {{5L, boost::none}, {7L, 13L}, {11L}};
    for (unsigned long row = 0; row < 3; ++row) {
        EXPECT_TRUE(result.GetRef<OptArray<long>>(row, L"all") == expected[row]) << row;
    }
    // The result starts without a key field, even though its group values are unique.
    EXPECT_TRUE(result.KeyName().empty());
}

TEST(RecordSetAggregationTest, ArrayTypeFollowsTheValueType) {
    struct Case {
        FieldType value;
        FieldType array;
        const wchar_t* text;
    };
    // The text also shows the element type: whole doubles print like integers, while strings come
    // in quotes.
    const Case cases[] = {
        {ftINT16, ftINT64_ARRAY, L"5,7"},           {ftINT32, ftINT64_ARRAY, L"5,7"},
        {ftFLOAT, ftDOUBLE_ARRAY, L"5,7"},          {ftDOUBLE, ftDOUBLE_ARRAY, L"5,7"},
        {ftSTRING, ftSTRING_ARRAY, L"\"5\",\"7\""},
    };
    for (const Case& c : cases) {
        const RecordSet set = GroupedSet({1, 1}, c.value);
        Names groups{L"g"};
        const RecordSet result = set.ArrayAggregateImpl(groups, StringView(L"v"), StringView(L"a"));
        EXPECT_EQ(result.Format()->TypeOf(1ul), c.array) << c.value;
        // Both rows have g = 1, so they must share one result row.
        EXPECT_EQ(result.Size(), 1u);
        EXPECT_EQ(result.Row(0)[1ul].ToString(), c.text) << c.value;
    }
}

TEST(RecordSetAggregationTest, ValueFieldMayAlsoBeAGroupField) {
    const RecordSet set = GroupedSet({4, 4, 4}, ftINT64);
    Names groups{L"g"};
    // `g` serves twice: its value 4 stands once in column 0 as the group, and once per source row
    // in the array of column 1.
    const RecordSet result = set.ArrayAggregateImpl(groups, StringView(L"g"), StringView(L"a"));
    EXPECT_TRUE(result.GetRef<OptArray<long>>(0, 1ul) == (OptArray<long>{4L, 4L, 4L}));
}

TEST(RecordSetAggregationTest, Errors) {
    // ftINT8 has no array type, so `v` fails at the type switch. The last case takes `g` as its
    // value instead, which passes the switch and gets as far as the clash of names.
    const RecordSet set = GroupedSet({1}, ftINT8);
    struct Case {
        std::initializer_list<const wchar_t*> groups;
        const wchar_t* value;
        const wchar_t* array;
        const wchar_t* message;
    };
    // The first message says Aggregate although ArrayAggregateImpl is called, because both
    // aggregations resolve group names through the same helper.
    const Case cases[] = {
        {{L"g", L"nope"}, L"v", L"a", L"RecordSet::Aggregate: no field nope present"},
        {{}, L"v", L"a", L"RecordSet::ArrayAggregate: empty field set for aggregation specified"},
        {{L"g"},
         L"v",
         L"a",
         L"RecordSet::ArrayAggregate: type of field \"v\" (число целое 8 бит) does not support "
         L"aggregation to array"},
        {{L"g"}, L"missing", L"a", L"Ошибка! Имя поля \"missing\" не найдено в формате записи!"},
        {{L"g"}, L"g", L"g", L"Ошибка! Поле с именем \"g\" уже входит в формат записи!"},
    };
    for (const Case& c : cases) {
        Names groups(c.groups);
        EXPECT_EQ(ThrownMessage([&] {
                      set.ArrayAggregateImpl(groups, StringView(c.value), StringView(c.array));
                  }),
                  c.message);
    }
}

TEST(RecordSetAggregationTest, KeysOfManyFieldsOrderLikeFewFields) {
    auto format = CreateRecFormat();
    for (int i = 0; i < 7; ++i) format->Add(L"f" + std::to_wstring(i), ftINT64, 0);
    RecordSet set(format);
    for (long r = 0; r < 3; ++r) {
        Record& row = set.AddRow();
        // Only f6 varies, as 0, 1, 0 over the three rows. A comparison that stopped before the
        // seventh field would find all rows equal.
        for (unsigned long i = 0; i < 7; ++i) row[i].Set(i == 6 ? r % 2 : 1L);
    }
    const std::vector<unsigned long> all = {0, 1, 2, 3, 4, 5, 6};
    const AggregationKey a(set.Row(0), all);
    const AggregationKey b(set.Row(1), all);
    const AggregationKey c(set.Row(2), all);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    // Neither key being less than the other is what std::map takes as equal, so rows 0 and 2 must
    // fall into one group.
    EXPECT_FALSE(a < c);
    EXPECT_FALSE(c < a);
    const AggregationKey copy(b);
    // `assigned` starts with the value of `a`, which differs from `b`, so the two checks below
    // hold only if the assignment replaced all of the key that matters.
    AggregationKey assigned(a);
    assigned = copy;
    EXPECT_FALSE(assigned < b);
    EXPECT_FALSE(b < assigned);

    Names groups{L"f0", L"f1", L"f2", L"f3", L"f4", L"f5", L"f6"};
    const RecordSet result = set.ArrayAggregateImpl(groups, StringView(L"f6"), StringView(L"a"));
    // Rows 0 and 2 form one group and row 1 the other.
    EXPECT_EQ(result.Size(), 2u);
}

}  // namespace
}  // namespace ovra
