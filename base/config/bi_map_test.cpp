/*
 * Checks BiMap's ordering, its refusal of repeated keys or values, and its lookups, erasure and
 * comparison. Maps are compared whole where possible, which verifies the order and the contents at
 * once.
 */
#include "base/config/bi_map.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace ovra {
namespace {

using Map = BiMap<int, std::wstring>;

TEST(BiMapTest, ClashingPairsAreDroppedAndKeysStaySorted) {
    // The pair (3, "a") is dropped because "a" already belongs to key 1; the other two are
    // reordered by key.
    Map map{{2, L"b"}, {1, L"a"}, {3, L"a"}};
    EXPECT_EQ(map, (Map{{1, L"a"}, {2, L"b"}}));
    EXPECT_FALSE(map.Insert(1, L"c"));
    EXPECT_TRUE(map.Insert({0, L"z"}));
    EXPECT_EQ(map.begin()->first, 0);
    EXPECT_EQ(map.rbegin()->first, 2);
    EXPECT_EQ(map.Size(), 3u);

    // Starts as true to prove that FindPlace resets it.
    bool found = true;
    EXPECT_EQ(map.FindPlace({5, L"q"}, found), map.end());
    EXPECT_FALSE(found);
    EXPECT_EQ(map.FindPlace({-1, L"b"}, found)->first, 0);  // a greater key before the clash
    EXPECT_TRUE(found);
    // The scan passes key 0, which is not greater than 1, and clashes at key 1, so no place has
    // been noted and the end is returned.
    EXPECT_EQ(map.FindPlace({1, L"q"}, found), map.end());
    EXPECT_TRUE(found);
}

TEST(BiMapTest, LookupsAndErasure) {
    Map map{{1, L"a"}, {2, L"b"}};
    EXPECT_EQ(map.GetByKey(2), L"b");
    EXPECT_EQ(map.GetByValue(L"a"), 1);
    EXPECT_TRUE(map.KeyExists(1));
    EXPECT_FALSE(map.ValueExists(L"x"));
    // The unary plus turns both lambdas into plain function pointers, giving the braced list a
    // single element type.
    for (auto lookup : {+[](const Map& m) { (void)m.GetByKey(9); },
                        +[](const Map& m) { (void)m.GetByValue(L"x"); }}) {
        try {
            lookup(map);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "value not present for this key");
        }
    }
    map.EraseByValue(L"a");
    map.EraseByKey(7);
    EXPECT_EQ(map, (Map{{2, L"b"}}));
    map.Clear();
    EXPECT_TRUE(map.Empty());
}

TEST(BiMapTest, OrderComparesPairsByKeyThenValue) {
    const Map a{{1, L"a"}};
    const Map b{{1, L"b"}};
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(a == a);
    // An empty map is a prefix of every other, so it sorts before any map with pairs.
    EXPECT_TRUE(Map() < a);
}

}  // namespace
}  // namespace ovra
