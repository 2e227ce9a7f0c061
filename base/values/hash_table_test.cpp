/*
 * Exercises the table's visible rules: sharing between copies, first-value insertion against
 * replacement, misses, ordering, deletion and equality, plus the key's assignment form. Each test
 * builds its own tables, so they can run in any order. Where a test must read without detaching,
 * std::as_const selects the const overload, since a non-const table picks the mutable one.
 */
#include "base/values/hash_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace ovra {
namespace {

std::vector<std::wstring> Names(const HashTable& table) {
    std::vector<std::wstring> names;
    for (const auto& entry : table) names.push_back(entry.first);
    return names;
}

TEST(HashTableTest, CopyIsSharedUntilChanged) {
    HashTable a(HashKey(L"x") = 1L);
    HashTable b = a;
    // Equal addresses prove that both handles see the same map node; the mutable Begin would
    // detach and separate them.
    EXPECT_EQ(&*std::as_const(a).Begin(), &*std::as_const(b).Begin());
    b.Emplace(L"y", 2L);
    EXPECT_EQ(a.Size(), 1u);
    EXPECT_EQ(a.TryFind(L"y"), a.End());
    EXPECT_EQ(b.Size(), 2u);
    // Changing a value through a mutable lookup detaches as well.
    HashTable c = b;
    c[L"x"] = L"changed";
    EXPECT_EQ(b[L"x"], AnyValue(1L));
    EXPECT_EQ(std::as_const(c)[L"x"], AnyValue(L"changed"));
}

TEST(HashTableTest, InsertionKeepsFirstValuePutReplaces) {
    HashTable t;
    const auto first = t.Emplace(L"a", 1L);
    const auto second = t.Append(L"a", AnyValue(2L));
    // No copy is made between the two calls, so the storage stays the same and the iterators can
    // be compared.
    EXPECT_EQ(first, second);
    EXPECT_EQ(t[L"a"], AnyValue(1L));
    // Assignment operators group from the right, so the key builds the entry (a, 3) first and +=
    // then receives it.
    t += HashKey(L"a") = 3L;
    EXPECT_EQ(t[L"a"], AnyValue(1L));
    t.Put(L"a", AnyValue(4L));
    EXPECT_EQ(t[L"a"], AnyValue(4L));
    t.Put(L"b", AnyValue(5L));
    EXPECT_EQ(t.Size(), 2u);

    const HashTable constructed(HashKey(L"a") = 1L, HashKey(L"a") = 2L);
    EXPECT_EQ(constructed.Size(), 1u);
    EXPECT_EQ(constructed[L"a"], AnyValue(1L));
}

TEST(HashTableTest, MissingNames) {
    HashTable t;
    try {
        // Unlike std::map, a miss here inserts nothing; the size check at the end of the test
        // confirms it for all the lookups.
        t[L"ключ"];
        FAIL();
    } catch (const HashKeyNotFoundException& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Ключ ключ не найден в ассоциативном массиве!");
        EXPECT_EQ(e.ErrorCode(), -1);
    }
    EXPECT_THROW(std::as_const(t)[L"k"], HashKeyNotFoundException);
    EXPECT_THROW(t.Find(StringView(L"k")), HashKeyNotFoundException);
    EXPECT_THROW(std::as_const(t).Find(std::wstring(L"k")), HashKeyNotFoundException);
    try {
        t.GetItem(L"k");
        // The derived handler must come first, as the Exception handler would also accept a
        // HashKeyNotFoundException.
        FAIL();
    } catch (const HashKeyNotFoundException&) {
        FAIL() << "GetItem throws the base class";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), L"GetItem: key 'k' does not exist");
    }
    EXPECT_EQ(t.TryGetItem(L"k"), nullptr);
    EXPECT_EQ(std::as_const(t).TryGetItem(L"k"), nullptr);
    EXPECT_EQ(t.TryFind(L"k"), t.End());
    EXPECT_EQ(t.Delete(L"k"), t.End());
    EXPECT_EQ(t.Size(), 0u);
}

TEST(HashTableTest, NamesInOrdinalOrder) {
    HashTable t;
    for (const wchar_t* name : {L"b", L"ab", L"a", L"B", L"", L"c"}) t.Emplace(name, nullptr);
    // B is 66 and a is 97, so uppercase sorts first; the empty name precedes everything, and a
    // precedes ab as its prefix.
    EXPECT_EQ(Names(t), (std::vector<std::wstring>{L"", L"B", L"a", L"ab", L"b", L"c"}));
}

TEST(HashTableTest, DeleteReturnsFollowingEntry) {
    HashTable t(HashKey(L"a") = 1L, HashKey(L"b") = 2L, HashKey(L"c") = 3L);
    const auto next = t.Delete(L"b");
    ASSERT_NE(next, t.End());
    EXPECT_EQ(next->first, L"c");
    // The mutable Find gives an iterator into this table's own storage, as this form of Delete
    // requires; c is last, so the result is End().
    const auto after = t.Delete(t.Find(L"c"));
    EXPECT_EQ(after, t.End());
    EXPECT_EQ(Names(t), std::vector<std::wstring>{L"a"});
}

TEST(HashTableTest, Equality) {
    HashTable forward;
    forward.Emplace(L"a", 1L);
    forward.Emplace(L"b", L"x");
    HashTable backward;
    backward.Emplace(L"b", L"x");
    // Both the insertion order and the number type differ from the other table, yet 1.0 equals 1L.
    backward.Emplace(L"a", 1.0);
    EXPECT_TRUE(forward == backward);
    backward.Put(L"a", AnyValue(2L));
    EXPECT_TRUE(forward != backward);
    HashTable extra = forward;
    extra.Emplace(L"c", nullptr);
    // Sizes 2 and 3 differ, so no entry is compared.
    EXPECT_FALSE(forward == extra);
    HashTable moved_from = forward;
    HashTable target = std::move(moved_from);
    // The move leaves a null storage pointer, and the comparison creates empty storage through
    // Held.
    EXPECT_TRUE(moved_from == HashTable());  // NOLINT: acts as an empty table
    EXPECT_EQ(moved_from.Size(), 0u);
}

TEST(HashTableTest, HashKey) {
    HashKey key(L"k");
    // Assigning a value calls the const operator that returns an entry, so the key still reads k
    // afterwards; assigning another key replaces the name.
    const HashTable::Entry entry = (key = AnyValue(5L));
    EXPECT_EQ(entry.first, L"k");
    EXPECT_EQ(entry.second, AnyValue(5L));
    EXPECT_EQ(static_cast<std::wstring>(key), L"k");
    HashKey other(L"o");
    other = key;
    EXPECT_EQ(other.ToString(), L"k");
    HashKey moved = std::move(key);
    EXPECT_EQ(key.ToString(), L"");  // NOLINT: a moved-from key reads as the empty name
    EXPECT_EQ(moved.ToString(), L"k");
}

}  // namespace
}  // namespace ovra
