/*
 * Checks the array's value semantics: copies share storage until one handle is written to, and a
 * write through one handle must not show in another. It also covers failing index access,
 * insertion and deletion by position, clearing, comparison by content and construction from many
 * arguments. The tests build their own arrays, so they share no state and can run in any order.
 */
#include "base/values/mixed_array.h"

#include <gtest/gtest.h>

namespace ovra {
namespace {

std::wstring IndexMessage(unsigned long index, unsigned long size) {
    return L"Индекс массива находится за пределами допустимых значений: " + std::to_wstring(index) +
           L". Максимум: " + std::to_wstring(size);
}

TEST(MixedArrayTest, CopyIsSharedUntilChanged) {
    MixedArray a(1L, L"two");
    MixedArray b = a;
    // Equal addresses prove that the storage is shared, which equal values would not. Reading
    // through as_const keeps the check from going through a writable handle, which could detach.
    EXPECT_EQ(&std::as_const(a).GetItem(0), &std::as_const(b).GetItem(0));
    b.EmplaceBack(3.0);
    EXPECT_EQ(a.Size(), 2u);
    EXPECT_EQ(b.Size(), 3u);
    MixedArray c = a;
    c[0] = false;
    EXPECT_EQ(a[0], AnyValue(1L));
    *c.begin() = 8L;  // mutable iterators detach as well
    MixedArray d = c;
    *d.rbegin() = L"last";
    EXPECT_EQ(c[1], AnyValue(L"two"));
}

TEST(MixedArrayTest, IndexErrors) {
    // The rows are an empty array, the first index past the end and an index far past it. The
    // second number in the message is the size, so {3, 3} yields 3 twice.
    const struct {
        unsigned long size;
        unsigned long index;
    } cases[] = {{0, 0}, {3, 3}, {3, 100}};
    for (const auto& c : cases) {
        MixedArray array;
        for (unsigned long i = 0; i < c.size; ++i) array.EmplaceBack(static_cast<long>(i));
        try {
            array[c.index];
            ADD_FAILURE() << c.index;
        } catch (const MixedArrayIndexOutOfRangeException& e) {
            EXPECT_EQ(e.ErrorMessage(), IndexMessage(c.index, c.size));
            EXPECT_EQ(e.ErrorCode(), -1);
        }
        EXPECT_THROW(std::as_const(array)[c.index], MixedArrayIndexOutOfRangeException);
        // The handler for the index exception has to stand before the one for Exception. In the
        // other order the general handler would take the derived type too, and the difference
        // between GetItem and operator[] would go unnoticed.
        try {
            std::as_const(array).GetItem(c.index);
            ADD_FAILURE() << c.index;
        } catch (const MixedArrayIndexOutOfRangeException&) {
            ADD_FAILURE() << "GetItem throws the base class";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorMessage(), L"GetItem: out of range");
        }
    }
    MixedArray three(1L, 2L, 3L);
    EXPECT_EQ(three[2], AnyValue(3L));
}

TEST(MixedArrayTest, InsertAndDelete) {
    MixedArray array;
    // An index equal to the size appends, as with 0 on the empty array and 1 after "a". The third
    // insert, at 1 of 2, pushes "b" to index 2.
    array.Insert(0, AnyValue(L"a"));
    array.Insert(1, AnyValue(L"b"));
    array.Insert(1, AnyValue(L"x"));
    EXPECT_EQ(array, MixedArray(L"a", L"x", L"b"));
    array.Delete(0);
    EXPECT_EQ(array, MixedArray(L"x", L"b"));
}

TEST(MixedArrayTest, ClearLeavesOtherHandles) {
    MixedArray a(1L, 2L);
    MixedArray b = a;
    b.Clear();
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_EQ(b, MixedArray());
    EXPECT_EQ(a.Size(), 2u);
    // A null is an element like others and counts towards the size. The cleared handle stays
    // usable.
    b.EmplaceBack(nullptr);
    EXPECT_EQ(b.Size(), 1u);
}

TEST(MixedArrayTest, Equality) {
    EXPECT_EQ(MixedArray(), MixedArray());
    // Numbers compare by value across types, so 1L equals 1.0, and nested arrays compare by
    // content.
    EXPECT_EQ(MixedArray(1L, MixedArray(L"x")), MixedArray(1.0, MixedArray(L"x")));
    EXPECT_NE(MixedArray(1L, 2L), MixedArray(2L, 1L));
    EXPECT_NE(MixedArray(1L, 2L), MixedArray(1L, 2L, 3L));
    EXPECT_NE(MixedArray(HashTable(HashKey(L"a") = 1L)), MixedArray(HashTable()));
}

TEST(MixedArrayTest, TwentyElementConstructorKeepsOrder) {
    const MixedArray a(0L, 1L, 2L, 3L, 4L, 5L, 6L, 7L, 8L, 9L, 10L, 11L, 12L, 13L, 14L, 15L, 16L,
                       17L, 18L, 19L);
    ASSERT_EQ(a.Size(), 20u);
    for (unsigned long i = 0; i < 20; ++i) EXPECT_EQ(a[i].AsInt(), static_cast<long>(i));
}

}  // namespace
}  // namespace ovra
