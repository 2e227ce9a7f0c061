/*
 * Pins down the writer contract of the output targets by checking both the resulting text and the
 * storage calls made to get it. A counting adapter logs each requested size, which shows when a
 * hold skips a call and when its release trims. Further tests cover nested writes, append scopes
 * that keep gathered text when a writer throws, and the fixed buffer that refuses to grow. Typed
 * tests then run the container adapter over standard containers and stack strings, with
 * ContainerText converting each kind from and to plain ASCII.
 */
#include "base/text/allocator.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "base/text/exception.h"
#include "base/text/stack_string.h"

namespace ovra {
namespace {

using detail::AllocatorRef;
using detail::AppendText;
using detail::WriteText;

// A container adapter that records every storage call.
template <class C>
class CountingAdapter : public StlContainerAllocator<C> {
public:
    using StlContainerAllocator<C>::StlContainerAllocator;
    void* ImplRealloc(uint64_t n) const override {
        // Sizes count from the origin: with ">" already in the string, writing five characters
        // records 5, not 6.
        requests.push_back(n);
        return StlContainerAllocator<C>::ImplRealloc(n);
    }
    mutable std::vector<uint64_t> requests;
};

TEST(AllocatorTest, NewTargetStartsEmpty) {
    std::wstring s = L"ab";
    const StlContainerAllocator<std::wstring> out(s);
    EXPECT_EQ(out.start, 0u);
    EXPECT_EQ(out.end, 0u);
    EXPECT_EQ(out.capacity, 0u);
    EXPECT_EQ(out.refCount, 0);
    EXPECT_EQ(out.buffer, nullptr);
    // The origin is taken from the container's size at construction, and start, end and capacity
    // all count from there.
    EXPECT_EQ(out.origin, 2u);
}

TEST(AllocatorTest, AdapterAppendsAfterExistingText) {
    std::wstring s = L"ab";
    StlContainerAllocator<std::wstring> out(s);
    const StringView v = WriteText(out, L"xyz", 3);
    EXPECT_EQ(s, L"abxyz");
    EXPECT_TRUE(v == L"xyz");
    EXPECT_EQ(v.data(), s.data() + 2);
    EXPECT_EQ(out.end, 3u);
    EXPECT_EQ(out.capacity, 3u);

    // A second write overwrites from `start` and discards what lay beyond its end.
    const StringView w = WriteText(out, L"q", 1);
    // Nobody holds the target, so the write requests 1 element and the string is resized to 2 + 1
    // = 3 characters.
    EXPECT_EQ(s, L"abq");
    EXPECT_TRUE(w == L"q");
}

TEST(AllocatorTest, WithoutHoldEveryWriteCallsStorage) {
    std::wstring s;
    CountingAdapter<std::wstring> out(s);
    WriteText(out, L"abc", 3);
    WriteText(out, L"de", 2);
    // The second write would fit into capacity 3, but without a hold it still calls storage, which
    // shrinks the string to 2.
    EXPECT_EQ(out.requests, (std::vector<uint64_t>{3, 2}));
    EXPECT_EQ(s, L"de");
}

TEST(AllocatorTest, HoldSkipsStorageCallsWithinCapacityAndCommitTrims) {
    std::wstring s = L">";
    CountingAdapter<std::wstring> out(s);
    {
        AllocatorRef hold(out);
        EXPECT_EQ(out.refCount, 1);
        WriteText(out, L"hello", 5);
        WriteText(out, L"hi", 2);  // fits: no storage call
        EXPECT_EQ(out.requests, (std::vector<uint64_t>{5}));
        // One old character plus the 5 requested by the first write; the shorter write only moved
        // `end` to 2.
        EXPECT_EQ(s.size(), 6u);  // not trimmed while held
    }
    EXPECT_EQ(out.refCount, 0);
    // Releasing the last hold commits: the storage ends exactly after what was written.
    EXPECT_EQ(out.requests, (std::vector<uint64_t>{5, 2}));
    EXPECT_EQ(out.capacity, 2u);
    EXPECT_EQ(s, L">hi");
}

TEST(AllocatorTest, HeldWriteBeyondCapacityGrowsExactly) {
    std::wstring s;
    CountingAdapter<std::wstring> out(s);
    // Declared after the target, so that on any exit the hold is released while the target still
    // exists.
    AllocatorRef hold(out);
    WriteText(out, L"ab", 2);
    WriteText(out, L"abcdefg", 7);
    // Growth goes to exactly the required end, with no spare room added.
    EXPECT_EQ(out.requests, (std::vector<uint64_t>{2, 7}));
    EXPECT_EQ(out.capacity, 7u);
    hold.Release();
    EXPECT_EQ(out.requests.size(), 2u);  // end == capacity: nothing to trim
    EXPECT_EQ(s, L"abcdefg");
}

TEST(AllocatorTest, ZeroLengthHeldWriteMakesNoStorageCall) {
    std::wstring s;
    CountingAdapter<std::wstring> out(s);
    AllocatorRef hold(out);
    WriteText(out, L"abc", 3);
    // An empty write at 3 needs storage up to 3, which does not exceed the capacity, so the held
    // target is left alone.
    out.start = 3;
    const StringView v = WriteText(out, L"", 0);
    EXPECT_EQ(out.end, 3u);
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(out.requests, (std::vector<uint64_t>{3}));
}

TEST(AllocatorTest, WithoutHoldDirectContainerChangesAreSeen) {
    std::wstring s;
    StlContainerAllocator<std::wstring> out(s);
    WriteText(out, L"abc", 3);
    // The unheld write below fetches the data pointer anew. Under a hold, the buffer pointer from
    // before this move would be used again, so a held container must not be changed directly.
    s.reserve(s.capacity() * 8);  // moves the characters elsewhere
    const StringView v = WriteText(out, L"de", 2);
    EXPECT_EQ(v.data(), s.data());
    EXPECT_EQ(s, L"de");
}

TEST(AllocatorTest, HoldsNestAndCommitOnce) {
    std::wstring s;
    CountingAdapter<std::wstring> out(s);
    AllocatorRef outer(out);
    {
        AllocatorRef inner(out);
        EXPECT_EQ(out.refCount, 2);
        WriteText(out, L"abcd", 4);
        // Leaves `end` at 2 under a capacity of 4, so the final commit has something to trim.
        WriteText(out, L"ab", 2);
    }
    EXPECT_EQ(out.refCount, 1);
    EXPECT_EQ(out.requests.size(), 1u);  // no commit while a hold remains
    // Moving hands the hold over without changing the count; the source keeps a null target.
    AllocatorRef moved(std::move(outer));
    outer.Release();  // moved-from: releases nothing
    EXPECT_EQ(out.refCount, 1);
    moved.Release();
    // The first release cleared the target pointer, so this one returns early and the count does
    // not go below zero.
    moved.Release();
    EXPECT_EQ(out.refCount, 0);
    EXPECT_EQ(out.requests, (std::vector<uint64_t>{4, 2}));
    EXPECT_EQ(s, L"ab");
}

TEST(AllocatorTest, StepwiseWriterAppendsAtEnd) {
    std::wstring s = L"#";
    StlContainerAllocator<std::wstring> out(s);
    AllocatorRef hold(out);
    // AppendText continues at `end`, not at `start`, so a stepwise writer has to begin with the
    // two equal.
    out.start = out.end = 0;
    AppendText(out, L"ab", 2);
    AppendText(out, L"", 0);
    AppendText(out, L"cde", 3);
    EXPECT_TRUE(detail::WrittenText(out) == L"abcde");
    hold.Release();
    EXPECT_EQ(s, L"#abcde");
}

// An owner that sizes the storage before the first write, as the formatting front end does.
TEST(AllocatorTest, PresizedStorageIsTrimmedOrGrownToTheResult) {
    struct Case {
        uint64_t estimate;
        size_t expectedCalls;  // storage calls including the commit
    };
    // With 10 both pieces fit and only the commit trims, one call. With 5 the result is exact, no
    // call. With 2 the storage grows to 3 and then to 5, two calls, and the commit finds nothing
    // to do.
    const Case cases[] = {{10, 1}, {5, 0}, {2, 2}};
    for (const auto& c : cases) {
        std::wstring s;
        CountingAdapter<std::wstring> out(s);
        // Resized after the adapter was built, so the origin stays 0 and these characters count as
        // room to write in, not as old text.
        s.resize(c.estimate);
        out.buffer = s.data();
        out.capacity = c.estimate;
        {
            AllocatorRef hold(out);
            AppendText(out, L"abc", 3);
            AppendText(out, L"de", 2);
        }
        EXPECT_EQ(s, L"abcde") << c.estimate;
        EXPECT_EQ(out.requests.size(), c.expectedCalls) << c.estimate;
    }
}

TEST(AllocatorTest, NestedWriteReturnsTheInnerRangeAndRestoresStart) {
    std::wstring s;
    StlContainerAllocator<std::wstring> out(s);
    AllocatorRef hold(out);
    WriteText(out, L"abc", 3);
    // The inner writer runs with `start` moved to 3. The range is computed before `start` goes
    // back to 0, while `end` stays at 5, so the outer text covers both parts.
    const auto [offset, length] =
        detail::NestedWrite(out, [](const Allocator<wchar_t>& a) { WriteText(a, L"de", 2); });
    EXPECT_EQ(offset, 3u);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(out.start, 0u);
    EXPECT_EQ(out.end, 5u);
    EXPECT_TRUE(detail::WrittenText(out) == L"abcde");

    EXPECT_THROW(detail::NestedWrite(out,
                                     [](const Allocator<wchar_t>& a) {
                                         WriteText(a, L"x", 1);
                                         throw std::runtime_error("inner");
                                     }),
                 std::runtime_error);
    // Only `start` is put back; `end` keeps the 6 that the inner writer set before throwing.
    EXPECT_EQ(out.start, 0u);
}

TEST(AllocatorTest, AppendScopeGathersPiecesIntoTheCallerTarget) {
    std::wstring s = L"[";
    CountingAdapter<std::wstring> out(s);
    {
        detail::AllocatorAppendScope<wchar_t> scope(out);
        EXPECT_EQ(out.refCount, 1);
        scope.Append(L"ab", 2);
        // This piece begins at 2, right after "ab"; its two steps bring `end` to 5, and the scope
        // counts 5 - 2 = 3 more elements.
        scope.Append([](const Allocator<wchar_t>& a) {
            AppendText(a, L"c", 1);  // a stepwise writer: from `start`
            AppendText(a, L"de", 2);
        });
        scope.Append(L"", 0);
        EXPECT_EQ(scope.written(), 5u);
        EXPECT_EQ(out.start, 0u);
    }
    EXPECT_EQ(out.refCount, 0);
    EXPECT_EQ(out.end, 5u);
    EXPECT_EQ(out.capacity, 5u);
    EXPECT_EQ(s, L"[abcde");
}

TEST(AllocatorTest, AppendScopeEndsAfterCallerStart) {
    std::wstring s;
    StlContainerAllocator<std::wstring> out(s);
    AllocatorRef hold(out);
    WriteText(out, L"xy", 2);
    // Inside, `start` is 2, so the scope finishes at 2 + 3 = 5 and leaves "xy" alone. Its own hold
    // raises the count to 2, and dropping it does not commit.
    detail::NestedWrite(out, [](const Allocator<wchar_t>& a) {
        detail::AllocatorAppendScope<wchar_t> scope(a);
        scope.Append(L"12", 2);
        scope.Append(L"3", 1);
    });
    EXPECT_EQ(out.refCount, 1);  // the caller's hold is still there
    EXPECT_TRUE(detail::WrittenText(out) == L"xy123");
    hold.Release();
    EXPECT_EQ(s, L"xy123");
}

TEST(AllocatorTest, AppendScopeCommitsGatheredPiecesWhenAWriterThrows) {
    std::wstring s = L"<";
    StlContainerAllocator<std::wstring> out(s);
    try {
        detail::AllocatorAppendScope<wchar_t> scope(out);
        scope.Append(L"ab", 2);
        // The failing piece grows the storage to 6, but the written count stays at 2 because it is
        // advanced only after a writer returns. The scope's destructor then trims back to 2.
        scope.Append([](const Allocator<wchar_t>& a) {
            WriteText(a, L"zzzz", 4);
            throw std::runtime_error("writer failed");
        });
        FAIL() << "the writer's exception must pass through";
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(out.refCount, 0);
    EXPECT_EQ(out.start, 0u);
    EXPECT_EQ(s, L"<ab");
}

TEST(AllocatorTest, StaticAllocatorAcceptsItsSizeAndRejectsMore) {
    wchar_t buffer[8] = {};
    StaticAllocator<wchar_t> out(buffer, 8);
    const StringView v = WriteText(out, L"12345678", 8);
    EXPECT_TRUE(v == L"12345678");
    EXPECT_EQ(v.data(), buffer);

    WriteText(out, L"abcd", 4);
    const auto before = std::make_tuple(out.start, out.end, out.capacity, out.buffer);
    try {
        // The size check throws inside ImplRealloc, before the buffer, capacity or `end` is
        // assigned, which is why the state below compares equal.
        WriteText(out, L"123456789", 9);
        FAIL() << "expected the overflow exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Превышение размера выделеного для статического алокатора");
    }
    EXPECT_EQ(std::make_tuple(out.start, out.end, out.capacity, out.buffer), before);
    EXPECT_EQ(std::wstring(buffer, 4), L"abcd");  // earlier writes stay
}

TEST(AllocatorTest, StaticAllocatorUnderAppendScopeKeepsEarlierPieces) {
    char buffer[4] = {};
    StaticAllocator<char> out(buffer, 4);
    // The scope lives inside the tested statement, so its destructor runs before the checks. The
    // second piece is refused before anything is copied; `end` returns to 3, equal to the
    // capacity, so unwinding makes no further storage call.
    EXPECT_THROW(
        {
            detail::AllocatorAppendScope<char> scope(out);
            scope.Append("abc", 3);
            scope.Append("de", 2);  // 5 > 4
        },
        Exception);
    EXPECT_EQ(out.refCount, 0);
    EXPECT_EQ(out.end, 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(AllocatorTest, StringBuilderAppendsThroughWriters) {
    std::wstring s = L"x=";
    WStringBuilder builder(s);
    // Each AppendWith opens its own scope at the string's current end, so successive pieces line
    // up, and an empty piece adds nothing.
    builder.AppendWith([](const Allocator<wchar_t>& a) { WriteText(a, L"42", 2); })
        .AppendWith([](const Allocator<wchar_t>& a) { WriteText(a, L"", 0); });
    builder << L';' << L"y=" << std::wstring(L"7") << StringView(L"!!").left(1);
    EXPECT_EQ(builder.str(), L"x=42;y=7!");
    EXPECT_EQ(s.size(), 9u);
}

// Adapters over every kind of container: each appends after the container's old text.
template <class C>
struct ContainerText;

// The primary template is only declared, so a container type without a specialization fails to
// compile.
template <>
struct ContainerText<std::wstring> {
    // Converts one character at a time, which is right only because the test texts are ASCII.
    static std::wstring Make(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }
    static std::string Read(const std::wstring& c) { return {c.begin(), c.end()}; }
};
template <>
struct ContainerText<std::string> {
    static std::string Make(const std::string& ascii) { return ascii; }
    static std::string Read(const std::string& c) { return c; }
};
template <>
struct ContainerText<std::vector<unsigned char>> {
    static std::vector<unsigned char> Make(const std::string& ascii) {
        return {ascii.begin(), ascii.end()};
    }
    static std::string Read(const std::vector<unsigned char>& c) { return {c.begin(), c.end()}; }
};
// Covers both wide and narrow stack strings; the cast in Make adapts each character to the element
// type.
template <class T, std::size_t N>
struct ContainerText<BasicStackString<T, N>> {
    static BasicStackString<T, N> Make(const std::string& ascii) {
        BasicStackString<T, N> s;
        for (char c : ascii) s.push_back(static_cast<T>(c));
        return s;
    }
    static std::string Read(const BasicStackString<T, N>& c) { return {c.begin(), c.end()}; }
};

template <class C>
class ContainerAdapterTest : public ::testing::Test {
protected:
    using T = typename StlContainerAllocator<C>::T;
    // Builds text in the adapter's element type, which is char even for a vector of unsigned char.
    static std::basic_string<T> Text(const char* ascii) {
        return std::basic_string<T>(ascii, ascii + std::char_traits<char>::length(ascii));
    }
};

using Containers =
    ::testing::Types<std::wstring, std::string, std::vector<unsigned char>, StackString<4>,
                     BinaryStackString<4>, StackString<64>, BasicStackString<char, 16>>;
// The size 4 stack strings are too small for the five or more characters these tests write, while
// size 64 has room for them all, so both kinds of storage are exercised.
TYPED_TEST_SUITE(ContainerAdapterTest, Containers);

TYPED_TEST(ContainerAdapterTest, WriteAppendsAfterOldText) {
    using T = typename TestFixture::T;
    TypeParam c = ContainerText<TypeParam>::Make("ab");
    StlContainerAllocator<TypeParam> out(c);
    const auto text = TestFixture::Text("xyz");
    const auto v = WriteText<T>(out, text.data(), text.size());
    EXPECT_EQ(ContainerText<TypeParam>::Read(c), "abxyz");
    EXPECT_EQ(v.size(), 3u);
    // Compared as untyped addresses, since the container's element type may differ from T.
    EXPECT_EQ(static_cast<const void*>(v.data()),
              static_cast<const void*>(reinterpret_cast<const T*>(c.data()) + 2));
}

TYPED_TEST(ContainerAdapterTest, ScopeAppendsPiecesWithNoSlack) {
    TypeParam c = ContainerText<TypeParam>::Make("ab");
    {
        detail::ContainerAppendScope<TypeParam> scope(c);
        const auto first = TestFixture::Text("cdefgh");
        const auto second = TestFixture::Text("ijXYZ");
        scope.Append([&](const auto& a) { WriteText(a, first.data(), first.size()); });
        // Storage grows to 6 + 5 = 11 elements, but lowering `end` keeps just 2 of the 5. The
        // scope counts 8 and its destructor cuts the container to 2 + 8 = 10.
        scope.Append([&](const auto& a) {
            WriteText(a, second.data(), second.size());  // asks for more than it keeps
            a.end = a.start + 2;
        });
        EXPECT_EQ(scope.written(), 8u);
    }
    EXPECT_EQ(ContainerText<TypeParam>::Read(c), "abcdefghij");
    EXPECT_EQ(c.size(), 10u);
}

TYPED_TEST(ContainerAdapterTest, ScopeKeepsGatheredTextWhenAWriterThrows) {
    TypeParam c = ContainerText<TypeParam>::Make("a");
    try {
        detail::ContainerAppendScope<TypeParam> scope(c);
        const auto first = TestFixture::Text("bc");
        const auto second = TestFixture::Text("defghijklmnop");
        scope.Append([&](const auto& a) { WriteText(a, first.data(), first.size()); });
        // By the time of the throw the container has grown to 1 + 2 + 13 = 16 elements; the
        // scope's destructor cuts it back to the 1 + 2 that were completed.
        scope.Append([&](const auto& a) {
            WriteText(a, second.data(), second.size());
            throw std::runtime_error("writer failed");
        });
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ContainerText<TypeParam>::Read(c), "abc");
}

TYPED_TEST(ContainerAdapterTest, CommitAfterShorterWriteShrinksToOriginPlusWritten) {
    using T = typename TestFixture::T;
    TypeParam c = ContainerText<TypeParam>::Make("ab");
    StlContainerAllocator<TypeParam> out(c);
    {
        AllocatorRef hold(out);
        const auto longer = TestFixture::Text("12345");
        WriteText<T>(out, longer.data(), longer.size());
        const auto shorter = TestFixture::Text("xy");
        WriteText<T>(out, shorter.data(), shorter.size());
        // Still 2 + 5 while held; the release then shrinks the container to 2 + 2 = 4.
        EXPECT_EQ(c.size(), 7u);
    }
    EXPECT_EQ(ContainerText<TypeParam>::Read(c), "abxy");
}

TEST(ContainerAdapterKindsTest, NewElementsOfStandardContainersAreZero) {
    std::wstring w = L"a";
    // Requests 2 elements past the origin of 1, giving size 3. The zeros come from the standard
    // resize, so this is not checked for containers that offer uninitialized_resize.
    StlContainerAllocator<std::wstring>(w).ImplRealloc(2);
    EXPECT_EQ(w, std::wstring(L"a\0\0", 3));
    std::vector<unsigned char> bytes = {7};
    const StlContainerAllocator<std::vector<unsigned char>> out(bytes);
    char* p = static_cast<char*>(out.ImplRealloc(3));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{7, 0, 0, 0}));
    EXPECT_EQ(p, reinterpret_cast<char*>(bytes.data()) + 1);
    // Zero elements from the origin drops everything added but keeps the old byte.
    out.ImplRealloc(0);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{7}));
}

TEST(ContainerAdapterKindsTest, StackStringAdapterMovesTextToTheHeap) {
    StackString<4> s(L"ab");
    StlContainerAllocator<StackString<4>> out(s);
    // Needs 2 + 5 = 7 characters, more than the 4 held inline. The view is built after the move,
    // so it points into the heap storage.
    const StringView v = WriteText(out, L"cdefg", 5);
    EXPECT_TRUE(s.IsOnHeap());
    EXPECT_EQ(s.capacity(), 7u);
    EXPECT_TRUE(s == L"abcdefg");
    EXPECT_EQ(v.data(), s.data() + 2);
    EXPECT_TRUE(v == L"cdefg");
}

}  // namespace
}  // namespace ovra
