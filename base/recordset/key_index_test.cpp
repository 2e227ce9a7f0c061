// The record set's key index against std::unordered_map under the same random insertions,
// overwrites and removals: removal shifts entries back, so every key left must stay findable
// with its position and its record hint.
#include "base/recordset/key_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

namespace ovra::detail {
namespace {

// A distinct record address for each value; never read.
const Record* FakeRecord(unsigned long value) {
    return reinterpret_cast<const Record*>(static_cast<std::uintptr_t>(value + 1) * 64);
}

// Hints are set under the tag of their step's parity plus one.
std::uint16_t TagOf(unsigned long step) { return static_cast<std::uint16_t>(step % 2 + 1); }

void ExpectSame(const KeyIndex& index, const std::unordered_map<long, unsigned long>& model,
                long lowest, long highest) {
    ASSERT_EQ(index.size(), model.size());
    for (long key = lowest; key <= highest; ++key) {
        const auto expected = model.find(key);
        const KeyIndex::const_iterator found = index.find(key);
        if (expected == model.end()) {
            EXPECT_EQ(found, index.end()) << key;
        } else {
            ASSERT_NE(found, index.end()) << key;
            EXPECT_EQ(found->second, expected->second) << key;
            const std::uint16_t tag = TagOf(expected->second);
            EXPECT_EQ(index.Hint(found, tag), FakeRecord(expected->second)) << key;
            EXPECT_EQ(index.Hint(found, static_cast<std::uint16_t>(3 - tag)), nullptr) << key;
        }
    }
}

TEST(KeyIndexTest, FollowsAMapThroughRandomOperations) {
    // Narrow and wide key ranges: the narrow one packs long probe runs that removal must mend.
    struct Case {
        long lowest;
        long highest;
    };
    for (const Case& c : {Case{-40, 40}, Case{-5000, 5000}}) {
        std::mt19937_64 random(7);
        std::uniform_int_distribution<long> keys(c.lowest, c.highest);
        KeyIndex index;
        std::unordered_map<long, unsigned long> model;
        for (unsigned long step = 0; step < 20000; ++step) {
            const long key = keys(random);
            switch (random() % 4) {
                case 0:
                    EXPECT_EQ(index.erase(key), model.erase(key));
                    break;
                case 1:
                    if (const auto found = index.find(key); found != index.end()) {
                        index.erase(found);
                        model.erase(key);
                    }
                    break;
                case 2: {
                    const auto [slot, added] = index.try_emplace(key, step);
                    const auto [entry, inserted] = model.try_emplace(key, step);
                    EXPECT_EQ(added, inserted);
                    EXPECT_EQ(slot->second, entry->second);
                    if (added) index.SetHint(slot, FakeRecord(step), TagOf(step));
                    break;
                }
                default:
                    index[key] = step;
                    model[key] = step;
                    index.SetHint(index.find(key), FakeRecord(step), TagOf(step));
            }
            if (step % 997 == 0) ExpectSame(index, model, c.lowest, c.highest);
        }
        ExpectSame(index, model, c.lowest, c.highest);
        const KeyIndex copy = index;
        ExpectSame(copy, model, c.lowest, c.highest);
        index.clear();
        EXPECT_TRUE(index.empty());
        EXPECT_EQ(index.find(c.lowest), index.end());
        index.reserve(100);
        index[c.highest] = 1;
        EXPECT_EQ(index.find(c.highest)->second, 1ul);
    }
}

}  // namespace
}  // namespace ovra::detail
