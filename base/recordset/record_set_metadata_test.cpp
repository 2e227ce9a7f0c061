#include <gtest/gtest.h>

#include "base/recordset/record_set_test_support.h"

namespace ovra {
namespace {

using namespace recordset_test;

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
    set.SetNavResult(dbi::NavigationResult(7ul));
    ASSERT_EQ(set.Metadata().Count(), 2u);
    EXPECT_EQ(set.Metadata().FieldName(1), RecordSet::NAV_RESULT_KEY);
    EXPECT_EQ(set.NavResult().GetRecCount(), 7u);
    EXPECT_TRUE(set.MetadataItem(L"other").To<dbi::NavigationResult>().GetIsNext());

    // Copies carry their own metadata.
    RecordSet copy(set);
    copy.CheckMetadata(StringView(L"other"));
    EXPECT_EQ(copy.Metadata().Count(), 1u);
    EXPECT_EQ(set.Metadata().Count(), 2u);
}

TEST(RecordSetMetadataTest, EmptyKeyIsRefused) {
    RecordSet set;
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

TEST(RecordSetMetadataTest, CursorsAreIndependentSnapshots) {
    RecordSet set = KeyedSet({1, 2, 3});
    std::shared_ptr<ICursor> first = set.Cursor();
    std::shared_ptr<ICursor> second = set.Cursor();
    ASSERT_TRUE(first->Next());
    ASSERT_TRUE(first->Next());
    set.DelRow(0);
    unsigned long seen = 0;
    while (second->Next()) ++seen;
    EXPECT_EQ(seen, 3u);
    EXPECT_EQ(first->Data()[0ul].ToLong(), 2);
    EXPECT_EQ(first->Size(), 3u);
}

}  // namespace
}  // namespace ovra
