/*
 * Drives the stack string through its wide and narrow forms and pins down contents, exact capacity
 * and whether the text sits inline or on the heap. Most tests apply one family of operations,
 * compare the resulting text, then call a shared soundness check, so a broken terminator or
 * storage state shows up next to the step that caused it. Insert, erase, replace and copy run from
 * tables of small cases, where a null expected text marks a position that must be refused.
 * Capacities are compared with exact numbers, so a change of growth policy in the class makes
 * these tests fail.
 */
#include "base/text/stack_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "base/text/exception.h"
#include "base/text/sanitizers.h"

namespace ovra {
namespace {

// Taken from the wide string but also passed to narrow ones below, so the tests count on the value
// being the same for both character types.
constexpr uint64_t kStackNpos = StackString<8>::npos;

// Checks the invariants every stack string keeps: terminator at `length`, length within
// capacity, and the text inline exactly when no heap buffer is held.
template <class T, std::size_t N>
void ExpectSound(const BasicStackString<T, N>& s) {
    // Reads one element past the text, so a full buffer must hold capacity() + 1 elements;
    // capacity does not count the terminator.
    EXPECT_EQ(s.c_str()[s.length()], T()) << "terminator";
    EXPECT_LE(s.length(), s.capacity());
    // The inline buffer is part of the object, so inline text has its address between &s and &s +
    // 1, while a heap buffer lies outside that range.
    const bool inline_text = static_cast<const void*>(s.data()) >= static_cast<const void*>(&s) &&
                             static_cast<const void*>(s.data()) < static_cast<const void*>(&s + 1);
    EXPECT_EQ(inline_text, !s.IsOnHeap());
}

// Runs `fn`, which must throw the stack string's range error.
void ExpectOutOfRange(const std::function<void()>& fn) {
    // ADD_FAILURE does not throw, so a call that returns normally is reported and the test goes
    // on. An exception of an unrelated type is not caught here and fails the whole test.
    try {
        fn();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // Exception is a general type, so the message is compared to tell the range error from
        // other failures.
        EXPECT_EQ(e.ErrorMessage(), L"StackString: out of range");
    }
}

TEST(StackStringTest, Construction) {
    const StackString<8> empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.capacity(), 8u);
    EXPECT_TRUE(empty == L"");
    ExpectSound(empty);

    const StackString<8> filled(3, L'z');
    EXPECT_TRUE(filled == L"zzz");
    // The count limits how much of the source is taken: 4 of the 6 characters give "abcd".
    const StackString<8> counted(L"abcdef", 4);
    EXPECT_TRUE(counted == L"abcd");
    const BinaryStackString<4> heap("longer than four");
    EXPECT_TRUE(heap == "longer than four");
    EXPECT_TRUE(heap.IsOnHeap());
    // The text has 16 characters against 4 inline, and the heap buffer is sized to exactly those
    // 16.
    EXPECT_EQ(heap.capacity(), 16u);
    ExpectSound(heap);

    const StackString<8> copy(filled);
    EXPECT_TRUE(copy == L"zzz");
    EXPECT_NE(copy.data(), filled.data());
    // One below npos, so npos can never be a valid length and stays free to mean "up to the end".
    EXPECT_EQ(StackString<8>::max_size(), kStackNpos - 1);
}

TEST(StackStringTest, AccessAndIteration) {
    BinaryStackString<8> s("abc");
    EXPECT_EQ(s.front(), 'a');
    EXPECT_EQ(s.back(), 'c');
    EXPECT_EQ(s.at(2), 'c');
    EXPECT_EQ(s.end() - s.begin(), 3);
    EXPECT_EQ(std::string(s.rbegin(), s.rend()), "cba");
    EXPECT_EQ(s.cend(), s.data() + 3);
    // Index 3 equals the length. The terminator is stored there, but at() refuses it just like
    // positions further on.
    ExpectOutOfRange([&] { s.at(3); });
    const auto& cs = s;
    // The const overload has its own range check, reached through the const reference.
    ExpectOutOfRange([&] { cs.at(3); });
    s.pop_back();
    EXPECT_TRUE(s == "ab");
    ExpectSound(s);
}

TEST(StackStringTest, GrowthPastInlineBufferIsExact) {
    StackString<16> s;
    // Fills the inline buffer to its last character; 16 of 16 must still fit without the heap.
    for (int i = 0; i < 16; ++i) s.push_back(L'a');
    EXPECT_FALSE(s.IsOnHeap());
    EXPECT_EQ(s.capacity(), 16u);
    // The 17th character is the first that does not fit, and it gives a capacity of 17 rather than
    // a rounded or doubled one.
    s.push_back(L'b');
    EXPECT_TRUE(s.IsOnHeap());
    EXPECT_EQ(s.capacity(), 17u);
    ExpectSound(s);
    // No geometric reserve: every further character reallocates to the exact length.
    for (int i = 0; i < 5; ++i) {
        // Taken before the append so that the address can be compared afterwards: once the text is
        // full, pointers and iterators held across += go stale.
        const wchar_t* before = s.data();
        s += L'c';
        EXPECT_EQ(s.capacity(), s.length());
        EXPECT_NE(s.data(), before);
    }
    EXPECT_EQ(s.length(), 22u);
    EXPECT_TRUE(s == L"aaaaaaaaaaaaaaaabccccc");
    // Growth never brings the text back inline.
    s.clear();
    EXPECT_TRUE(s.IsOnHeap());
    EXPECT_EQ(s.capacity(), 22u);
    ExpectSound(s);
}

TEST(StackStringTest, AssignReplacesText) {
    StackString<4> s(L"ab");
    s.assign(L"xyz");
    EXPECT_TRUE(s == L"xyz");
    // Six characters exceed the inline 4, so this assign moves the text to a heap buffer of
    // exactly 6.
    s.assign(6, L'q');
    EXPECT_TRUE(s == L"qqqqqq");
    EXPECT_EQ(s.capacity(), 6u);
    s.assign(L"longer text", 11);
    EXPECT_TRUE(s == L"longer text");
    s.assign(L"", 0);
    EXPECT_TRUE(s.empty());
    ExpectSound(s);
    // From its own text.
    s.assign(L"abcdef");
    // Source and destination overlap: characters 2 to 4 of "abcdef" move to the front. The old
    // text must stay readable until they are copied, or "cde" would be lost.
    s.assign(s.data() + 2, 3);
    EXPECT_TRUE(s == L"cde");
    ExpectSound(s);
}

TEST(StackStringTest, FailedGrowthLeavesTheTextUnchanged) {
#if defined(OVRA_ADDRESS_SANITIZER) || defined(OVRA_THREAD_SANITIZER)
    // GTEST_SKIP returns from the test, so the allocations below are not attempted in these
    // builds.
    GTEST_SKIP() << "the sanitizers' allocators abort on impossible allocations";
#endif
    // With a wchar_t of 2 or 4 bytes this asks for 2^61 or 2^62 bytes. That still fits 64 bits, so
    // the request fails for its size and not because the byte count wrapped.
    const uint64_t impossible = uint64_t{1} << 60;
    StackString<8> s(L"abc");
    // Holds 4 characters while the assign below claims 2^60, so the allocation has to fail before
    // the source is read.
    const std::wstring source(4, L'x');
    EXPECT_THROW(s.assign(source.data(), impossible), std::bad_alloc);
    // Comparing with std::wstring covers the full length; the C-string form would stop at the
    // first NUL and could miss a changed length.
    EXPECT_TRUE(s == std::wstring(L"abc"));
    EXPECT_THROW(s.assign(impossible, L'x'), std::bad_alloc);
    EXPECT_THROW(s.insert(uint64_t{1}, impossible, L'x'), std::bad_alloc);
    EXPECT_THROW(s.reserve(impossible), std::bad_alloc);
    EXPECT_TRUE(s == std::wstring(L"abc"));
    EXPECT_EQ(s.length(), 3u);
    ExpectSound(s);
}

// A length past max_size() would wrap the count of elements to allocate.
TEST(StackStringTest, LengthsPastMaxSizeFailBeforeAnyChange) {
    using Grow = std::function<void(BinaryStackString<8>&)>;
    // Some counts are too long by themselves, others only once added to the 3 characters of "abc".
    // Appending npos - 2 asks for npos + 1, and inserting npos - 1, which equals max_size(), asks
    // for npos + 2. The check must therefore look at the resulting length, not at the count alone.
    const Grow cases[] = {
        [](BinaryStackString<8>& s) { s.resize(kStackNpos); },
        [](BinaryStackString<8>& s) { s.uninitialized_resize(kStackNpos); },
        [](BinaryStackString<8>& s) { s.reserve(kStackNpos); },
        [](BinaryStackString<8>& s) { s.assign(kStackNpos, 'x'); },
        [](BinaryStackString<8>& s) { s.append(kStackNpos, 'x'); },
        [](BinaryStackString<8>& s) { s.append(kStackNpos - 2, 'x'); },
        [](BinaryStackString<8>& s) { s.insert(uint64_t{1}, kStackNpos - 1, 'x'); },
        [](BinaryStackString<8>& s) { s.InsertUninitialized(0, kStackNpos); },
        [](BinaryStackString<8>& s) { s.replace(0, 1, kStackNpos, 'x'); },
    };
    for (const auto& grow : cases) {
        // A fresh string for each case, so damage done by one operation cannot hide or cause a
        // failure in the next.
        BinaryStackString<8> s("abc");
        EXPECT_THROW(grow(s), std::bad_alloc);
        EXPECT_TRUE(s == std::string("abc"));
        ExpectSound(s);
    }
}

TEST(StackStringTest, ResizeReserveReallocate) {
    StackString<4> s(L"ab");
    // Four characters exactly fill the inline capacity, so the resize must not allocate.
    s.resize(4, L'x');
    EXPECT_TRUE(s == L"abxx");
    EXPECT_FALSE(s.IsOnHeap());
    s.resize(1);
    EXPECT_TRUE(s == L"a");
    // Without a fill character the new positions become NUL. Position 1 held 'b' before the shrink
    // to 1, so a zero there proves that it was overwritten.
    s.resize(3);
    EXPECT_EQ(s.length(), 3u);
    EXPECT_EQ(s[1], L'\0');
    // The three added characters have no defined value, so the checks look at the length, the
    // capacity and the kept first character but never read them.
    s.uninitialized_resize(6);
    EXPECT_EQ(s.length(), 6u);
    EXPECT_EQ(s.capacity(), 6u);
    EXPECT_EQ(s[0], L'a');
    ExpectSound(s);

    StackString<4> r(L"abc");
    r.reserve(3);
    EXPECT_FALSE(r.IsOnHeap());
    // Grows to exactly the requested 10; the reserve(3) before it fits the inline 4 and changes
    // nothing.
    r.reserve(10);
    EXPECT_EQ(r.capacity(), 10u);
    EXPECT_TRUE(r == L"abc");
    // reserve() never gives memory back: a request below the current capacity leaves it at 10.
    r.reserve(5);
    EXPECT_EQ(r.capacity(), 10u);
    // Unlike reserve(), Reallocate() also shrinks. It stays on the heap even though 3 characters
    // would fit the inline 4.
    r.Reallocate(3);
    EXPECT_EQ(r.capacity(), 3u);
    EXPECT_TRUE(r.IsOnHeap());
    EXPECT_TRUE(r == L"abc");
    ExpectSound(r);
}

TEST(StackStringTest, Insert) {
    struct Case {
        const char* text;
        uint64_t pos;
        const char* inserted;
        const char* expected;  // null: out of range
    };
    // A position may equal the length but not pass it: in "abc" 3 appends and 4 throws, and in an
    // empty text 0 works and 1 throws.
    const Case cases[] = {
        {"abc", 0, "X", "Xabc"},
        {"abc", 1, "XY", "aXYbc"},
        {"abc", 3, "X", "abcX"},  // at the length: appends
        {"abc", 4, "X", nullptr},
        {"", 0, "XY", "XY"},
        {"", 1, "X", nullptr},
        {"abc", 2, "", "abc"},
        {"abcdef", 3, "XYZ", "abcXYZdef"},  // outgrows the inline buffer in the middle
        {"abcdefgh", 0, "XYZ", "XYZabcdefgh"},
        {"abcdefgh", 8, "XYZ", "abcdefghXYZ"},
    };
    for (const auto& c : cases) {
        BinaryStackString<8> s(c.text);
        if (!c.expected) {
            // The text, fill and uninitialized forms must all refuse the same position, and do so
            // before they move any character.
            ExpectOutOfRange([&] { s.insert(c.pos, c.inserted); });
            ExpectOutOfRange([&] { s.insert(c.pos, uint64_t{2}, 'z'); });
            ExpectOutOfRange([&] { s.InsertUninitialized(c.pos, 1); });
            EXPECT_TRUE(s == c.text) << "unchanged after the error";
            continue;
        }
        s.insert(c.pos, c.inserted);
        EXPECT_TRUE(s == c.expected) << c.text << " @" << c.pos << ": " << s.c_str();
        // Capacity stays at the inline 8 while the result fits, otherwise it equals the new
        // length: "abcdef" plus "XYZ" gives 9.
        EXPECT_EQ(s.capacity(), std::max<uint64_t>(8, s.length())) << c.expected;
        ExpectSound(s);

        // Repeats the case with an explicit length on a new string, so both overloads must agree.
        BinaryStackString<8> t(c.text);
        t.insert(c.pos, c.inserted, std::char_traits<char>::length(c.inserted));
        EXPECT_TRUE(t == c.expected);
    }
}

TEST(StackStringTest, InsertCountsIteratorsAndOwnText) {
    StackString<8> s(L"ad");
    s.insert(uint64_t{1}, uint64_t{2}, L'-');
    EXPECT_TRUE(s == L"a--d");
    // The iterator form returns the position of the inserted character, index 1, which is valid
    // after the call.
    wchar_t* it = s.insert(s.begin() + 1, L'b');
    EXPECT_EQ(it, s.data() + 1);
    EXPECT_TRUE(s == L"ab--d");
    // 5 + 5 characters exceed the inline 8. The iterator passed in belongs to the old storage, so
    // the result must be worked out from its offset, 5.
    it = s.insert(s.end(), 5, L'!');  // outgrows: the iterator points into the new buffer
    EXPECT_TRUE(s.IsOnHeap());
    EXPECT_EQ(it, s.data() + 5);
    EXPECT_TRUE(s == L"ab--d!!!!!");
    ExpectSound(s);

    StackString<8> own(L"abc");
    // The 6-character result still fits inline, so source and gap share one buffer. Opening the
    // gap moves "bc" from index 1 to 4, while 'a' stays at 0, so the source has to be read in two
    // pieces or saved first.
    own.insert(uint64_t{1}, own.c_str());
    EXPECT_TRUE(own == L"aabcbc");
    // 6 + 6 characters need a new buffer, and the old text must stay readable until it has been
    // copied twice: once as the text and once as the insertion.
    own.insert(uint64_t{0}, own.c_str());  // outgrows while reading its own text
    EXPECT_TRUE(own == L"aabcbcaabcbc");
    ExpectSound(own);

    StackString<8> gap(L"ad");
    // The tail 'd' and the terminator are already in place when the call returns. The caller must
    // write the 2 characters of the gap before reading the text.
    wchar_t* p = gap.InsertUninitialized(1, 2);
    p[0] = L'b';
    p[1] = L'c';
    EXPECT_TRUE(gap == L"abcd");
    ExpectSound(gap);
}

TEST(StackStringTest, Erase) {
    struct Case {
        const char* text;
        uint64_t pos;
        uint64_t n;
        const char* expected;
    };
    // The count is cut to what remains, so position 1 with 100 removes just "bc". A position equal
    // to the length is accepted and removes nothing.
    const Case cases[] = {
        {"abc", 1, 100, "a"},       {"abc", 0, 1, "bc"},  {"abc", 1, 1, "ac"}, {"abc", 3, 1, "abc"},
        {"abc", 0, kStackNpos, ""}, {"abc", 2, 0, "abc"}, {"", 0, 5, ""},
    };
    for (const auto& c : cases) {
        BinaryStackString<8> s(c.text);
        s.erase(c.pos, c.n);
        EXPECT_TRUE(s == c.expected) << c.text << " " << c.pos << "," << c.n;
        ExpectSound(s);
    }
    BinaryStackString<8> s("abc");
    ExpectOutOfRange([&] { s.erase(4, 1); });
    EXPECT_TRUE(s == "abc");

    // Returns the place of the removed character, where the following one, 'c', now stands.
    char* it = s.erase(s.begin() + 1);
    EXPECT_EQ(it, s.data() + 1);
    EXPECT_TRUE(s == "ac");
    // Erasing the full range returns data(), which is also the end of the now empty text.
    it = s.erase(s.begin(), s.end());
    EXPECT_EQ(it, s.data());
    EXPECT_TRUE(s.empty());
    ExpectSound(s);
}

TEST(StackStringTest, Replace) {
    struct Case {
        const char* text;
        uint64_t pos;
        uint64_t n;
        const char* by;
        const char* expected;  // null: out of range
    };
    // The position must lie below the length, so an empty text refuses even 0, where insert would
    // accept it. The count is cut to the rest: "abc" at 2 with 10 replaces just 'c'. A count of 0
    // inserts without removing, and 8 - 2 + 5 = 11 characters force the heap.
    const Case cases[] = {
        {"", 0, 1, "x", nullptr},
        {"abc", 2, 10, "xy", "abxy"},
        {"abc", 3, 1, "x", nullptr},  // a replace at the very end throws
        {"abc", 0, 1, "XYZ", "XYZbc"},
        {"abc", 1, 1, "", "ac"},
        {"abc", 0, 3, "z", "z"},
        {"abc", 1, 0, "XY", "aXYbc"},
        {"abcdefgh", 2, 2, "12345", "ab12345efgh"},  // grows past the inline buffer
    };
    for (const auto& c : cases) {
        BinaryStackString<8> s(c.text);
        if (!c.expected) {
            ExpectOutOfRange([&] { s.replace(c.pos, c.n, c.by); });
            ExpectOutOfRange([&] { s.replace(c.pos, c.n, uint64_t{2}, 'z'); });
            ExpectOutOfRange([&] { s.ReplaceUninitialized(c.pos, c.n, 1); });
            EXPECT_TRUE(s == c.text);
            continue;
        }
        s.replace(c.pos, c.n, c.by);
        EXPECT_TRUE(s == c.expected) << c.text << " " << c.pos << "," << c.n << ": " << s.c_str();
        ExpectSound(s);
    }
}

TEST(StackStringTest, ReplaceFormsAndOwnText) {
    StackString<8> s(L"abcdef");
    // Removes 2 characters, "bc", and writes 3 dashes, so the tail "def" has to move right by one.
    s.replace(uint64_t{1}, 2, 3, L'-');
    EXPECT_TRUE(s == L"a---def");
    // The range is half open: indexes 1 to 3, the three dashes, give way to "BC" and the tail
    // moves left.
    s.replace(s.begin() + 1, s.begin() + 4, L"BC", 2);
    EXPECT_TRUE(s == L"aBCdef");
    s.replace(s.begin(), s.begin() + 1, L"");
    EXPECT_TRUE(s == L"BCdef");
    s.replace(s.end() - 1, s.end(), 2, L'F');
    EXPECT_TRUE(s == L"BCdeFF");

    StackString<8> own(L"abc");
    // The source "bc" lies in the tail that shifts when one character becomes two, so it must not
    // be read from its old place after the shift.
    own.replace(0, 1, own.data() + 1, 2);
    EXPECT_TRUE(own == L"bcbc");
    // "b" + "bcbc" + "bc" makes 7 characters and stays inline, with the source covering both the
    // removed character and the text around it.
    own.replace(1, 1, own.c_str());
    EXPECT_TRUE(own == L"bbcbcbc");
    // 7 - 1 + 7 = 13 characters exceed the inline 8, so the old storage must outlive the copying.
    own.replace(0, 1, own.c_str());  // outgrows while reading its own text
    EXPECT_TRUE(own == L"bbcbcbcbcbcbc");
    ExpectSound(own);

    StackString<8> un(L"abc");
    // One character makes way for three, 3 - 1 + 3 = 5 in total. The returned pointer marks the
    // gap, which the caller has to fill.
    wchar_t* p = un.ReplaceUninitialized(1, 1, 3);
    EXPECT_EQ(p, un.data() + 1);
    p[0] = p[1] = p[2] = L'x';
    EXPECT_TRUE(un == L"axxxc");
}

TEST(StackStringTest, Copy) {
    struct Case {
        uint64_t n;
        uint64_t pos;
        const char* expected;
    };
    // The count comes before the position, as in std::basic_string::copy. It is cut to the rest of
    // the text, and a position equal to the length copies nothing.
    const Case cases[] = {
        {kStackNpos, 1, "bc"}, {1, 1, "b"}, {kStackNpos, 0, "abc"},
        {kStackNpos, 3, ""},   {0, 0, ""},  {5, 2, "c"},
    };
    for (const auto& c : cases) {
        const BinaryStackString<8> s("abc");
        // Seven marks are more than the 3 characters a case can copy, so the element after the
        // copied part still holds '#' unless copy() wrote there.
        char out[8] = "#######";
        const uint64_t copied = s.copy(out, c.n, c.pos);
        EXPECT_EQ(std::string(out, copied), c.expected) << c.n << "," << c.pos;
        EXPECT_EQ(out[copied], '#') << "no terminator is written";
    }
    const BinaryStackString<8> s("abc");
    char out[4];
    ExpectOutOfRange([&] { s.copy(out, 1, 4); });
}

TEST(StackStringTest, MoveTakesTheHeapBuffer) {
    StackString<4> source(L"heap-backed text");
    // Kept so that the address can be followed through two moves; an unchanged address proves that
    // the buffer was handed over and not copied.
    const wchar_t* heap = source.data();
    StackString<4> target(std::move(source));
    EXPECT_EQ(target.data(), heap);
    EXPECT_TRUE(target == L"heap-backed text");
    EXPECT_TRUE(source.empty());
    // The emptied source reports 0 and not its inline 4, though its text is inline again. The
    // append below must therefore start from a capacity of 0.
    EXPECT_EQ(source.capacity(), 0u);
    EXPECT_FALSE(source.IsOnHeap());
    EXPECT_TRUE(source == L"");
    EXPECT_EQ(source.c_str()[0], L'\0');
    ExpectSound(source);
    source.append(L"works again");
    EXPECT_TRUE(source == L"works again");
    ExpectSound(source);

    // Move assignment frees the target's own heap buffer and takes the source's.
    StackString<4> other(L"another long text");
    other = std::move(target);
    EXPECT_EQ(other.data(), heap);
    EXPECT_TRUE(other == L"heap-backed text");
    ExpectSound(other);

    // An inline source is copied and keeps its text.
    StackString<8> small(L"abc");
    // The inline buffer belongs to the object and cannot change owner, so the characters go to
    // separate storage.
    StackString<8> copy(std::move(small));
    EXPECT_TRUE(copy == L"abc");
    EXPECT_NE(copy.data(), small.data());
    ExpectSound(copy);
}

TEST(StackStringTest, Swap) {
    struct Case {
        const char* a;
        const char* b;
    };
    // Covers heap with inline in both directions, inline with inline, and heap with heap, since
    // the storage has to be exchanged differently in these cases.
    const Case cases[] = {
        {"a heap-backed text", ""},
        {"", "a heap-backed text"},
        {"abc", "xy"},
        {"first heap-backed", "second heap-backed text"},
        {"abc", "a heap-backed text"},
    };
    for (const auto& c : cases) {
        BinaryStackString<8> a(c.a);
        BinaryStackString<8> b(c.b);
        a.swap(b);
        EXPECT_TRUE(a == c.b) << c.a << " <-> " << c.b;
        EXPECT_TRUE(b == c.a) << c.a << " <-> " << c.b;
        ExpectSound(a);
        ExpectSound(b);
        // Appending after the swap writes through the exchanged pointer, length and capacity, so a
        // capacity left with the wrong string would show here.
        a.append("+");
        b.append("+");
        EXPECT_EQ(std::string(a.c_str()), std::string(c.b) + "+");
        EXPECT_EQ(std::string(b.c_str()), std::string(c.a) + "+");
    }
    // Texts longer than the swap's own inline capacity of 1024 stay intact.
    const std::wstring long_text(1500, L'x');
    StackString<2047> big(long_text.c_str());
    StackString<2047> small(L"s");
    EXPECT_FALSE(big.IsOnHeap());
    big.swap(small);
    EXPECT_TRUE(big == L"s");
    EXPECT_TRUE(small == long_text);
    ExpectSound(big);
    ExpectSound(small);
    // Swapping a string with itself must not empty it or release its text.
    small.swap(small);
    EXPECT_TRUE(small == long_text);
}

TEST(StackStringTest, ShrinkToFit) {
    StackString<8> s(L"a fairly long text");
    s.clear();
    s.shrink_to_fit();
    EXPECT_FALSE(s.IsOnHeap());
    // The text returns inline, but the capacity becomes 1 and not the inline 8; ImplShrinkToFit,
    // tested below, restores 8.
    EXPECT_EQ(s.capacity(), 1u);
    EXPECT_TRUE(s == L"");
    ExpectSound(s);

    StackString<8> t(L"a fairly long text");
    // With one argument erase() removes everything from the position on. The 12 characters left
    // exceed the inline 8, so shrinking reallocates to exactly 12.
    t.erase(12);
    t.shrink_to_fit();
    EXPECT_TRUE(t.IsOnHeap());
    EXPECT_EQ(t.capacity(), 12u);
    EXPECT_TRUE(t == L"a fairly lon");
    ExpectSound(t);

    StackString<8> inline_text(L"abc");
    inline_text.shrink_to_fit();
    EXPECT_EQ(inline_text.capacity(), 8u);
}

TEST(StackStringTest, ImplShrinkToFit) {
    StackString<8> s(L"a fairly long text");
    // Shrinking the length leaves the heap buffer in place; it is the next call that brings the 3
    // characters back inline.
    s.resize(3);
    s.ImplShrinkToFit();
    EXPECT_FALSE(s.IsOnHeap());
    EXPECT_EQ(s.capacity(), 8u);
    EXPECT_TRUE(s == L"a f");
    ExpectSound(s);

    StackString<8> t(L"a fairly long text");
    // Ten characters do not fit the inline 8, so the text moves to a smaller heap buffer instead.
    t.resize(10);
    t.ImplShrinkToFit();
    EXPECT_TRUE(t.IsOnHeap());
    EXPECT_EQ(t.capacity(), 10u);
    EXPECT_TRUE(t == L"a fairly l");
    ExpectSound(t);
}

TEST(StackStringTest, Comparison) {
    BinaryStackString<8> s("ab");
    // Puts a NUL inside the text, giving 4 characters of which a C string sees 2.
    s.push_back('\0');
    s.push_back('c');
    EXPECT_EQ(s.length(), 4u);
    EXPECT_TRUE(s == "ab");  // the C-string form stops at the embedded NUL
    EXPECT_FALSE(s == std::string("ab"));
    // The length 4 is passed because std::string would otherwise stop at the NUL and hold just
    // "ab".
    EXPECT_TRUE(s == std::string("ab\0c", 4));
    EXPECT_FALSE(s == "abc");

    const StackString<8> a(L"xyz");
    // A different inline size makes this a different type, so comparison has to work across
    // capacities.
    const StackString<64> b(L"xyz");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == StackString<8>(L"xy"));
    EXPECT_TRUE(a == std::wstring(L"xyz"));
}

}  // namespace
}  // namespace ovra

// A literal 0 is a position, never an iterator.
TEST(StackStringOverloads, LiteralZeroIsAPosition) {
    ovra::StackString<16> s(L"abc");
    // The literal 0 also converts to a null character pointer, so without a suitable overload this
    // call could be ambiguous or pick the iterator range form.
    s.erase(0, 1);
    EXPECT_TRUE(s == L"bc");
    s.insert(0, 2, L'x');
    EXPECT_TRUE(s == L"xxbc");
    s.replace(0, 0, L"y");
    EXPECT_TRUE(s == L"yxxbc");
    // As a position this removes the whole text; the iterator form would remove a single
    // character.
    s.erase(0);
    EXPECT_TRUE(s.empty());
}
