/*
 * Checks when ranges may be used, how both header forms are parsed, how the size behaves near the
 * 64-bit limit, and which bytes reach the copied stream. The header tests are tables run with a
 * fresh Ranges per row, comparing the result, the list and the size, so state left behind by a
 * refused value is checked too. The permission test also needs call frames, which it builds on a
 * separate thread.
 */
#include "rpc/ranges.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <thread>

#include "base/http/context.h"
#include "base/http/session.h"
#include "base/text/destringify.h"
#include "rpc/rpc_errors.h"

namespace ovra::rpc {
namespace {

using List = std::vector<Ranges::Range>;

TEST(RangesTest, IsAllowFollowsMethodResultKindAndCurrentMethod) {
    // A null field leaves its key unset, while an empty string sets it to an empty value; the rows
    // rely on the difference.
    struct Case {
        const wchar_t* marker;  // key 66
        const wchar_t* method;  // key 7
        const wchar_t* kind;    // key 15
        const wchar_t* allow;   // "AllowRange"
        bool nested;            // current method differs from the task method
        bool expected;
    };
    // The rows change one condition at a time: the marker missing, the method in lower case,
    // absent or PUT, POST with and without raw_file_result, and last a nested call without and
    // with AllowRange.
    const Case cases[] = {
        {nullptr, L"GET", nullptr, L"1", false, false},
        {L"", L"GET", nullptr, nullptr, false, true},
        {L"", L"get", nullptr, nullptr, false, false},
        {L"", nullptr, nullptr, nullptr, false, false},
        {L"", L"PUT", L"raw_file_result", L"", false, false},
        {L"", L"POST", nullptr, nullptr, false, false},
        {L"", L"POST", L"json", nullptr, false, false},
        {L"", L"POST", L"x;raw_file_result;y", nullptr, false, true},
        {L"", L"GET", nullptr, nullptr, true, false},
        {L"", L"GET", nullptr, L"", true, true},
    };
    for (const Case& c : cases) {
        BaseContext context;
        if (c.marker) context.Set(66, c.marker);
        if (c.method) context.Set(7, c.method);
        if (c.kind) context.Set(15, c.kind);
        if (c.allow) context.Set(L"AllowRange", c.allow);
        // Starts as the wrong answer, so a row cannot pass unless the thread really stores a
        // result.
        bool allowed = !c.expected;
        // A fresh thread has a session of its own, with no frames left by other tests.
        std::thread([&] {
            BaseContext call;
            FramePusher task(call, L"Task.Run", 0);
            // The optional keeps the second frame in place until the lambda ends, so IsAllow sees
            // a current method other than the task's; it is popped before the task frame.
            std::optional<FramePusher> inner;
            if (c.nested) inner.emplace(call, L"mod", L"Obj.Other", 0);
            allowed = Ranges::IsAllow(context);
        }).join();
        EXPECT_EQ(allowed, c.expected) << (c.method ? c.method : L"-") << " " << c.nested;
    }
}

TEST(RangesTest, RangeHeader) {
    struct Case {
        const wchar_t* value;
        bool taken;
        List ranges;
        unsigned long size;
    };
    // All rows use a resource of 1000 bytes. The refused "0-1," still holds (0, 1) and a size of
    // 2, because elements before the bad one stay. Repeated ranges count twice: 0-9,0-9 gives 20.
    const Case cases[] = {
        {L"bytes=0-499", true, {{0, 499}}, 500},
        {L"bytes=500-", true, {{500, 999}}, 500},
        {L"bytes=-200", true, {{800, 999}}, 200},
        {L"bytes=0-0,-1", true, {{0, 0}, {999, 999}}, 2},
        {L"bytes=900-2000", true, {{900, 999}}, 100},
        {L"bytes=1000-1100,0-9", true, {{0, 9}}, 10},
        {L"bytes=0-1, 5-6", true, {{0, 1}, {5, 6}}, 4},
        {L"bytes=1-2-3", true, {{2, 3}}, 2},
        {L"bytes=0-9,0-9", true, {{0, 9}, {0, 9}}, 20},
        {L"bytes=-1000", false, {}, 0},
        {L"bytes=5-3", false, {}, 0},
        {L"bytes=0-1,", false, {{0, 1}}, 2},
        {L"Bytes=0-1", false, {}, 0},
        {L"bytes=-", false, {}, 0},
        {L"bytes=a", false, {}, 0},
        {L"", false, {}, 0},
    };
    for (const Case& c : cases) {
        Ranges ranges;
        EXPECT_EQ(ranges.Calc(c.value, 1000), c.taken) << c.value;
        EXPECT_EQ(ranges.List(), c.ranges) << c.value;
        EXPECT_EQ(ranges.Size(), c.size) << c.value;
    }
    Ranges empty;
    // A zero size is refused before the text is looked at; there is no last byte to cut to.
    EXPECT_FALSE(empty.Calc(L"bytes=0-1", 0));
}

TEST(RangesTest, NothingSelectedIsNotSatisfiable) {
    Ranges ranges;
    try {
        ranges.Calc(L"bytes=1000-", 1000);
        // Reached only if Calc returns instead of throwing.
        ADD_FAILURE();
    } catch (const RequestedRangeNotSatisfiable& e) {
        EXPECT_EQ(e.Size(), 1000ul);
    }
    Ranges huge;
    // Twenty nines exceed the largest 64-bit number, 18446744073709551615. The number is read
    // before the end is cut to the resource, so the small size does not help.
    EXPECT_THROW(huge.Calc(L"bytes=0-99999999999999999999", 1000), DeStringifyError);
}

TEST(RangesTest, ContentRangeHeader) {
    struct Case {
        const wchar_t* value;
        bool taken;
        List ranges;
        unsigned long size;
    };
    // The size is the complete length rather than the range's: 10-19/100 gives 100, not 10. A
    // range over the whole resource leaves the list empty.
    const Case cases[] = {
        {L"bytes 0-99/100", true, {}, 100},
        {L"bytes 10-19/100", true, {{10, 19}}, 100},
        {L"bytes 90-99/100", true, {{90, 99}}, 100},
        {L"bytes */100", false, {}, 0},
        {L"bytes 0-9/*", false, {}, 0},
        {L"bytes=0-9/100", false, {}, 0},
    };
    for (const Case& c : cases) {
        Ranges ranges;
        EXPECT_EQ(ranges.Calc(std::wstring(c.value)), c.taken) << c.value;
        EXPECT_EQ(ranges.List(), c.ranges) << c.value;
        EXPECT_EQ(ranges.Size(), c.size) << c.value;
    }
    // A range that does not lie within the complete length cannot be placed in the
    // resource, neither as the whole of it nor cut to fit.
    const wchar_t* outside[] = {L"bytes 90-199/100", L"bytes 10-200/100", L"bytes 50-149/100",
                                L"bytes 0-100/100",  L"bytes 9-5/100",    L"bytes 50-60/40",
                                L"bytes 0-0/0"};
    for (const wchar_t* value : outside) {
        Ranges ranges;
        EXPECT_THROW(ranges.Calc(std::wstring(value)), ParseError) << value;
    }
}

TEST(RangesTest, RangeSetsThatSelectNothingOrOverflowAreRefused) {
    // "-0" asks for the last zero bytes: no byte at all.
    for (const wchar_t* value : {L"bytes=-0", L"bytes=-0,-0", L"bytes=1000-,-0"}) {
        Ranges ranges;
        EXPECT_THROW(ranges.Calc(value, 1000), RequestedRangeNotSatisfiable) << value;
    }
    Ranges some;
    EXPECT_TRUE(some.Calc(L"bytes=-0,0-9", 1000));
    EXPECT_EQ(some.List(), List({{0, 9}}));
    EXPECT_EQ(some.Size(), 10ul);

    // Lengths that add up past 64 bits would wrap the size to a small number.
    const unsigned long half = 1ul << 63;
    Ranges wrapped;
    // Each 0- selects 2^63 bytes, and two of them add up to 2^64, which wraps to 0. The first is
    // kept and the second refused, so the size stays at one half.
    EXPECT_FALSE(wrapped.Calc(L"bytes=0-,0-", half));
    EXPECT_EQ(wrapped.Size(), half);
    Ranges full;
    // The open range ends at size - 1, so its length is exactly the largest number and just fits.
    // The next call on the same object asks for one byte more and is refused.
    EXPECT_TRUE(full.Calc(L"bytes=0-", ~0ul));
    EXPECT_EQ(full.Size(), ~0ul);
    EXPECT_FALSE(full.Calc(L"bytes=-1", ~0ul));
}

TEST(RangesTest, AddRangeNeverWrapsTheSize) {
    Ranges ranges;
    ranges.AddRange(5, 4);
    // Counted without a guard, this pair would add 2 - 10 + 1, which wraps to 2^64 - 7. The list
    // still holds all three pairs.
    ranges.AddRange(10, 2);
    ranges.AddRange(0, 9);
    EXPECT_EQ(ranges.Size(), 10ul);
    EXPECT_EQ(ranges.List().size(), 3u);
}

TEST(RangesTest, RangeStreamHoldsTheSelectedBytes) {
    std::string data(200000, 'x');
    // The letters repeat every 26 bytes and 65536 is not a multiple of 26, so a copy resuming at a
    // wrong block would show in the text.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    std::istringstream input(data);
    Ranges ranges;
    ranges.AddRange(1, 3);
    // Lies before the previous range, so the copy has to seek backwards and keep list order rather
    // than sort.
    ranges.AddRange(0, 0);
    // 70001 bytes take two reads, 65536 and then 4465.
    ranges.AddRange(100, 70100);
    const auto stream = ranges.CreateRangeStream(input);
    std::ostringstream copied;
    copied << stream->rdbuf();
    EXPECT_EQ(copied.str(), data.substr(1, 3) + data.substr(0, 1) + data.substr(100, 70001));

    std::istringstream shortInput("abc");
    Ranges beyond;
    // The range runs far past the three bytes of input; the copy stops at the end and keeps the
    // two it got.
    beyond.AddRange(1, 100);
    std::ostringstream partial;
    partial << beyond.CreateRangeStream(shortInput)->rdbuf();
    EXPECT_EQ(partial.str(), "bc");
    // With no ranges the input is not touched, so its state after the short read does not matter.
    EXPECT_EQ(Ranges().CreateRangeStream(shortInput)->rdbuf()->in_avail(), 0);
}

}  // namespace
}  // namespace ovra::rpc
