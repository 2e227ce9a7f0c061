/*
 * Checks attribute values and attribute sets through their public calls, from kinds and display
 * text to copying, merging and pooling. Since the pool is shared by the whole process, tests that
 * count idle maps or need a fresh map clear it first, and the test that turns it off comes last.
 * Inner blocks make handles die at a known point, so that the pool count can be read right
 * afterwards.
 */
#include "base/log/log_record_attrs.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/files/test_temp_folder.h"

namespace ovra::logging {
namespace {

using test::ThrownMessage;

TEST(LogRecordAttrValTest, KindsAndComparison) {
    const LogRecordAttrVal none;
    EXPECT_EQ(none.Type(), -1);
    EXPECT_EQ(ThrownMessage([&] { none.AsString(); }), L"Variant type mismatch");
    EXPECT_EQ(ToString(none), L"");
    EXPECT_EQ(none, LogRecordAttrVal());
    EXPECT_NE(none, EMPTY_VAL());
    EXPECT_EQ(EMPTY_VAL().Type(), 3);
    // A number and its decimal text display alike but differ in kind, so they are unequal.
    EXPECT_NE(LogRecordAttrVal(5L), LogRecordAttrVal(StringView(L"5")));
    EXPECT_NE(LogRecordAttrVal(StringView(L"Info")), INFO_VAL());
    EXPECT_EQ(LogRecordAttrVal(StringView(L"ERROR")), ERROR_VAL());
    EXPECT_EQ(ThrownMessage([] { LogRecordAttrVal(5L).AsDateTime(); }), L"Variant type mismatch");

    DateTime time(2024, 5, 1, 10, 15, 30);
    time.SetMicrosecond(250000);
    const std::pair<LogRecordAttrVal, std::wstring> texts[] = {
        {LogRecordAttrVal(StringView(L"текст")), L"текст"},
        {LogRecordAttrVal(-42L), L"-42"},
        {LogRecordAttrVal(time), L"10:15:30.250"},
        {EMPTY_VAL(), L""},
    };
    for (const auto& [value, text] : texts) EXPECT_EQ(ToString(value), text);
}

TEST(LogRecordAttrValTest, SharedTextsNeverChangeUnderTheirOwners) {
    LogRecordAttrVal first(StringView(L"first"));
    LogRecordAttrVal copy = first;
    copy = StringView(L"second");
    EXPECT_EQ(first.AsString(), StringView(L"first"));
    EXPECT_EQ(copy.AsString(), StringView(L"second"));
    // An unshared text is rewritten in place.
    const wchar_t* before = copy.AsString().data();
    // The earlier assignment already separated this text from the one in first, so it has one
    // owner and the same buffer takes the new characters.
    copy = StringView(L"third");
    EXPECT_EQ(copy.AsString().data(), before);
    EXPECT_EQ(copy.AsString(), StringView(L"third"));
}

TEST(LogRecordAttrsTest, SetEraseAndGetOrConstruct) {
    LogRecordAttrs::ClearObjectPool();  // a new map: no slots left by other handles
    LogRecordAttrs attrs;
    attrs.GetOrConstruct(7) = 70L;
    attrs.GetOrConstruct(3) = StringView(L"three");
    EXPECT_EQ(attrs.Count(), 2u);
    attrs.Erase(7);
    EXPECT_FALSE(attrs.IsSet(7));
    EXPECT_EQ(attrs.TryGet(7), nullptr);
    EXPECT_EQ(attrs.Count(), 1u);
    EXPECT_EQ(ThrownMessage([&] { attrs.Get(7); }),
              L"LogRecordAttrs::Get: Cannot find value for key 7");
    EXPECT_EQ(attrs.GetOrConstruct(7).AsInt64(), 70);  // the erased value comes back
    EXPECT_EQ(attrs.GetOrConstruct(9).Type(), -1);     // new and never assigned
    EXPECT_TRUE(attrs.IsSet(9));
    attrs.Erase(100);  // no entry: nothing happens
    attrs.Reset();
    EXPECT_EQ(attrs.Count(), 0u);
}

TEST(LogRecordAttrsTest, MergingAndCopyOnWrite) {
    LogRecordAttrs mine;
    mine.GetOrConstruct(1) = 1L;
    mine.GetOrConstruct(2) = 2L;
    LogRecordAttrs theirs;
    theirs.GetOrConstruct(2) = 20L;
    theirs.GetOrConstruct(3) = 30L;

    LogRecordAttrs added = mine;
    // The copy shares the map of mine until key 3 is inserted here; key 2 is already set, so it
    // stays 2 and the 20 is ignored.
    added.AddDataFrom(theirs);
    EXPECT_EQ(added.Get(2).AsInt64(), 2);
    EXPECT_EQ(added.Get(3).AsInt64(), 30);
    LogRecordAttrs set = mine;
    // Set overwrites key 2 with 20 and inserts key 3, which leaves the keys 1, 2 and 3.
    set.Set(theirs);
    EXPECT_EQ(set.Get(2).AsInt64(), 20);
    EXPECT_EQ(set.Count(), 3u);
    // The handle both were copied from is unchanged.
    EXPECT_EQ(mine.Count(), 2u);
    EXPECT_EQ(mine.Get(2).AsInt64(), 2);

    // Unset slots do not count in comparison.
    LogRecordAttrs other;
    other.GetOrConstruct(1) = 1L;
    other.GetOrConstruct(2) = 2L;
    other.GetOrConstruct(50) = StringView(L"gone");
    other.Erase(50);
    EXPECT_EQ(mine, other);
    other.GetOrConstruct(2) = 3L;
    EXPECT_NE(mine, other);
}

TEST(LogRecordAttrsTest, Pool) {
    LogRecordAttrs::ClearObjectPool();
    {
        LogRecordAttrs used;
        used.GetOrConstruct(5) = 5L;
        LogRecordAttrs sharing = used;
    }
    // The handle sharing dies first, while used still holds the map, and so returns nothing; used
    // is then the only owner and returns the one map.
    EXPECT_EQ(LogRecordAttrs::PooledCount(), 1u);
    LogRecordAttrs reused;
    EXPECT_EQ(LogRecordAttrs::PooledCount(), 0u);
    // The recycled map still has a slot for key 5, but its set flag was cleared on release.
    EXPECT_EQ(reused.Count(), 0u);
    { std::vector<LogRecordAttrs> many(3001); }
    // The pool was empty, since reused holds its only map, so 3001 new maps were made; on release
    // 3000 are kept and the last one is freed.
    EXPECT_EQ(LogRecordAttrs::PooledCount(), 3000u);
    LogRecordAttrs::ClearObjectPool();
    EXPECT_EQ(LogRecordAttrs::PooledCount(), 0u);
}

// Last in this program: the pool stays off for the rest of the process.
TEST(LogRecordAttrsTest, ZzDisabledPoolFreesMaps) {
    { std::vector<LogRecordAttrs> some(5); }
    LogRecordAttrs::DisableObjectPool();
    EXPECT_EQ(LogRecordAttrs::PooledCount(), 0u);
    { LogRecordAttrs released; }
    EXPECT_EQ(LogRecordAttrs::PooledCount(), 0u);
}

}  // namespace
}  // namespace ovra::logging
