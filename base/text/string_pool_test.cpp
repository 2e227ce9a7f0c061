/*
 * Checks interning through what a caller can observe: identity of references, the addresses of
 * stored texts and the pool's statistics. The element count is the main probe, since an owned text
 * leaves the map with its last reference while an arena text stays. Inner scopes drop references
 * at a chosen moment so that the count can be read afterwards. Further tests cover the arena's
 * size limits, moving of pools and use from several threads.
 */
#include "base/text/string_pool.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace ovra::sp {
namespace {

TEST(StringPoolTest, EqualTextsShareOneCountedElement) {
    StringPool pool;
    StringPoolReference a = pool.GetReference(L"Москва");
    StringPoolReference b = pool.GetReference(StringView(L"Москва"));
    EXPECT_EQ(a, b);
    // The same address, not merely equal characters: the second request stored nothing new.
    EXPECT_EQ(a.Get().data(), b.Get().data());
    EXPECT_EQ(a.Get().to_string(), L"Москва");
    EXPECT_EQ(pool.GetStatistics().elements, 1u);
    a.Reset();
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(pool.GetStatistics().elements, 1u);  // b still holds it
    b.Reset();
    EXPECT_EQ(pool.GetStatistics().elements, 0u);
}

TEST(StringPoolTest, EmptyTextGivesNullReference) {
    StringPool pool;
    const StringPoolReference empty = pool.GetReference(std::wstring());
    EXPECT_TRUE(empty.IsNull());
    EXPECT_TRUE(empty.Get().empty());
    EXPECT_EQ(empty, StringPoolReference());
    EXPECT_EQ(pool.GetStatistics().elements, 0u);
    // The null reference differs from a reference to a real text, even one from the same pool.
    EXPECT_NE(empty, pool.GetReference(L"x"));
}

TEST(StringPoolTest, CopiesAndMovesCount) {
    StringPool pool;
    {
        StringPoolReference a = pool.GetReference(L"text");
        StringPoolReference copy = a;
        StringPoolReference assigned = pool.GetReference(L"other");
        // The only reference to "other" is overwritten, so its count reaches zero and one element
        // remains.
        assigned = copy;  // drops "other"
        EXPECT_EQ(pool.GetStatistics().elements, 1u);
        // Going through a const reference selects copy assignment with source and target the same
        // object.
        const StringPoolReference& same = assigned;
        assigned = same;  // assignment to itself
        EXPECT_EQ(assigned.Get().to_string(), L"text");
        StringPoolReference moved = std::move(copy);
        EXPECT_TRUE(copy.IsNull());
        StringPoolReference swapped = pool.GetReference(L"third");
        // Move assignment swaps, so "third" is not dropped here but passes to the moved-from
        // reference.
        swapped = std::move(moved);  // exchange
        EXPECT_EQ(swapped.Get().to_string(), L"text");
        EXPECT_EQ(moved.Get().to_string(), L"third");
    }
    // Zero shows that the copies, the self-assignment, the move and the swap left no count behind.
    EXPECT_EQ(pool.GetStatistics().elements, 0u);
}

TEST(StringPoolTest, OrderingByText) {
    StringPool pool;
    const StringPoolReference ab = pool.GetReference(L"ab");
    const StringPoolReference abc = pool.GetReference(L"abc");
    const StringPoolReference b = pool.GetReference(L"b");
    // With an equal beginning the shorter text comes first; against "b" below, the first character
    // decides and length plays no part.
    EXPECT_TRUE(ab < abc);
    EXPECT_FALSE(abc < ab);
    EXPECT_TRUE(abc < b);
    EXPECT_TRUE(StringPoolReference() < ab);  // null counts as the empty text
    // Compared as unsigned, this character would be a huge value and sort after "ab" instead of
    // before it.
    const wchar_t negative[] = {static_cast<wchar_t>(-5), 0};
    EXPECT_TRUE(pool.GetReference(negative) < ab);  // characters compare as signed values
}

TEST(StringPoolTest, FastStrategyKeepsShortTextsInTheArena) {
    StringPool pool;
    pool.SetUseFastAllocationStrategyEnabled(true);
    EXPECT_TRUE(pool.GetUseFastAllocationStrategyEnabled());
    {
        // 16383 is the longest text the arena accepts; one character more and the text is owned,
        // as on the next line.
        const StringPoolReference arena = pool.GetReference(std::wstring(16383, L'a'));
        const StringPoolReference owned = pool.GetReference(std::wstring(16384, L'b'));
        EXPECT_EQ(pool.GetStatistics().elements, 2u);
    }
    // The owned copy went with its reference; the arena text stays.
    EXPECT_EQ(pool.GetStatistics().elements, 1u);
    // Finds the arena element although no reference has held it since the scope closed, so the
    // count stays at 1.
    const StringPoolReference again = pool.GetReference(std::wstring(16383, L'a'));
    EXPECT_EQ(pool.GetStatistics().elements, 1u);
    EXPECT_EQ(again.Get().size(), 16383u);
    EXPECT_EQ(again.Get().data()[16383], L'\0');  // stored with a terminator

    // The strategy only affects texts interned afterwards.
    pool.SetUseFastAllocationStrategyEnabled(false);
    { const StringPoolReference owned = pool.GetReference(L"late"); }
    // "late" was stored as an owned copy and vanished with its reference; what remains is the
    // arena text.
    EXPECT_EQ(pool.GetStatistics().elements, 1u);
}

TEST(StringPoolTest, ArenaBlocksFillInOrder) {
    StringPool pool;
    pool.SetUseFastAllocationStrategyEnabled(true);
    std::vector<StringPoolReference> refs;
    // 0x8000 places per block; a text of n takes n + 1 and fits while fill + n + 1 < 0x8000.
    refs.push_back(pool.GetReference(std::wstring(16383, L'a')));  // fill 16384
    refs.push_back(pool.GetReference(std::wstring(16382, L'b')));  // fill 32767
    EXPECT_EQ(pool.GetStatistics().arenaBlocks, 0u);
    refs.push_back(pool.GetReference(L"c"));  // 32767 + 2 is too much: a further block
    EXPECT_EQ(pool.GetStatistics().arenaBlocks, 1u);
    // "c" took 2 of the further block's places, so "d" fits behind it; the first block is tried
    // again but has no free place.
    refs.push_back(pool.GetReference(L"d"));  // still room in the further block
    EXPECT_EQ(pool.GetStatistics().arenaBlocks, 1u);
    std::set<std::wstring> texts;
    for (const auto& r : refs) texts.insert(r.Get().to_string());
    // Four different texts read back, so no later copy overwrote an earlier one in a shared block.
    EXPECT_EQ(texts.size(), 4u);
}

TEST(StringPoolTest, MoveAssignmentTakesTheTexts) {
    StringPool source;
    source.SetUseFastAllocationStrategyEnabled(true);
    { const StringPoolReference arena = source.GetReference(L"arena"); }
    StringPool target;
    { const StringPoolReference old = target.GetReference(L"old"); }
    // The strategy flag and the arena move along with the texts. No reference to either pool is
    // alive at this point.
    target = std::move(source);
    EXPECT_EQ(target.GetStatistics().elements, 1u);
    EXPECT_TRUE(target.GetUseFastAllocationStrategyEnabled());
    const StringPoolReference again = target.GetReference(L"arena");
    EXPECT_EQ(target.GetStatistics().elements, 1u);
    // The reference `again` is still alive here. That works because its element is in the arena:
    // releasing it returns before touching the emptied pool, and its map entry now lives in
    // `source`, which is destroyed later.
    source = std::move(target);  // a moved-from pool is usable once a pool is moved into it
    EXPECT_EQ(source.GetStatistics().elements, 1u);
}

TEST(StringPoolTest, ConcurrentReferences) {
    StringPool pool;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool] {
            for (int i = 0; i < 1000; ++i) {
                // Only ten distinct texts for four threads, so they keep meeting on the same
                // elements while counts rise and fall to zero.
                StringPoolReference a = pool.GetReference(std::to_wstring(i % 10));
                StringPoolReference b = a;
            }
        });
    }
    for (auto& t : threads) t.join();
    // A lost increment or decrement would show here as a leftover element or as an earlier
    // failure.
    EXPECT_EQ(pool.GetStatistics().elements, 0u);
}

}  // namespace
}  // namespace ovra::sp
