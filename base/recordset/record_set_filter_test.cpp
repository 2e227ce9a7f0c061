/*
 * Checks selection by a sample record: which rows match by value, null and field type, and what
 * the result takes over from its source. Samples are built field by field and passed to Filter,
 * and the id column of the result is compared with the expected list.
 */
#include <gtest/gtest.h>

#include "base/recordset/record_set_test_support.h"

namespace ovra {
namespace {

using namespace recordset_test;

// A sample record with the given fields; a null value stands for a null field.
Record Sample(std::initializer_list<std::pair<const wchar_t*, std::optional<long>>> fields,
              FieldType type = ftINT64) {
    Record sample;
    for (const auto& [name, value] : fields) {
        IField& field = sample.AppendField(name, type, 0);
        if (value) {
            field.Set(*value);
        } else {
            field.SetNull();
        }
    }
    return sample;
}

TEST(RecordSetFilterTest, RowsMatchingTheSample) {
    // The fourth row's id becomes null, which the expected lists show as -1.
    RecordSet set = KeyedSet({1, 2, 1, 3});
    set(3, 0ul, nullptr);
    struct Case {
        const char* name;
        Record sample;
        std::vector<long> ids;
    };
    const Case cases[] = {
        {"no fields: every row", Sample({}), {1, 2, 1, -1}},
        {"equal value", Sample({{L"id", 1}}), {1, 1}},
        {"null matches null only", Sample({{L"id", std::nullopt}}), {-1}},
        {"unknown field: nothing", Sample({{L"id", 1}, {L"nope", 1}}), {}},
        {"compatible integer type", Sample({{L"id", 2}}, ftINT32), {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordSet result = set.Filter(c.sample, 0);
        EXPECT_EQ(Column(result, 0), c.ids);
        EXPECT_EQ(result.Format().get(), set.Format().get());
        EXPECT_EQ(result.KeyName(), L"id");
    }
    // Filtering by a sample builds a new set and leaves the source with all its rows.
    EXPECT_EQ(set.Size(), 4u);
}

// Text "1" does not equal the integer 1, although the ftINT32 sample above matches an ftINT64
// column.
TEST(RecordSetFilterTest, TextSampleNeverMatchesAnIntegerColumn) {
    RecordSet set = KeyedSet({1});
    Record sample;
    sample.AppendField(L"id", ftSTRING, 0).Set(StringView(L"1"));
    EXPECT_EQ(set.Filter(sample, 0).Size(), 0u);
}

TEST(RecordSetFilterTest, ResultIsKeyedAndMayCarryTheMetadata) {
    RecordSet set = KeyedSet({4, 5, 4});
    set.Metadata().AppendField(L"note", ftINT64, 0).Set(9L);
    const RecordSet plain = set.Filter(Sample({{L"id", 4}}), 0);
    // Both selected rows have key 4, and the lookup gives the later one, at index 1.
    EXPECT_EQ(plain.IndexByKey(4), 1u);
    EXPECT_EQ(plain.Metadata().Count(), 0u);
    // The same selection with bit 0 set now brings the note along.
    const RecordSet with = set.Filter(Sample({{L"id", 4}}), 1);
    ASSERT_EQ(with.Metadata().Count(), 1u);
    EXPECT_EQ(with.Metadata()[L"note"].ToLong(), 9);
}

}  // namespace
}  // namespace ovra
