#include "communication/client/byte_range.h"

#include <gtest/gtest.h>

#include "communication/client/range_download.h"

namespace ovra::communication {
namespace {

TEST(ByteRangeTest, RangeHeaderReadsTheBytesForm) {
    const struct {
        const wchar_t* value;
        ByteRange range;
    } cases[] = {
        {L"bytes=100-200", {100, 200}},
        {L"bytes=100-", {100, -1}},
        {L"bytes=-500", {-1, 500}},
        {L"bytes=-", {0, -1}},
        {L"", {0, -1}},
        {L"items=1-2", {0, -1}},
        {L"bytes=", {0, -1}},
        {L"bytes=7", {0, -1}},
        {L"bytes=x-5", {0, 5}},
        {L"bytes=5-x", {5, -1}},
        {L"bytes= 3-4", {3, 4}},
        // Numbers the types cannot hold.
        {L"bytes=9223372036854775808-", {0, -1}},
        {L"bytes=0-99999999999999999999", {0, -1}},
    };
    for (const auto& c : cases) {
        const ByteRange range = ParseRangeHeader(c.value);
        EXPECT_EQ(range.from, c.range.from) << c.value;
        EXPECT_EQ(range.to, c.range.to) << c.value;
    }
}

TEST(ByteRangeTest, RangeHeaderIsWrittenAndRemoved) {
    const struct {
        ByteRange range;
        const wchar_t* value;  // null: no header
    } cases[] = {
        {{0, -1}, nullptr},         {{5, -1}, L"bytes=5-"}, {{5, 9}, L"bytes=5-9"},
        {{-1, 300}, L"bytes=-300"}, {{-1, 0}, L"bytes=0-"}, {{-2, 5}, L"bytes=0-"},
    };
    for (const auto& c : cases) {
        HttpHeaders headers;
        headers.Add(L"Range", L"bytes=1-2");
        headers.Add(L"Range", L"bytes=3-4");
        const std::optional<std::wstring> saved = SetRangeHeader(headers, c.range);
        EXPECT_EQ(saved.value_or(L""), L"bytes=1-2");
        const auto value = headers.TryGet(L"Range");
        EXPECT_EQ(value ? value->to_string() : L"<none>", c.value ? c.value : L"<none>");
        int count = 0;
        headers.ForEachValueOf(StringView(L"Range"), [&](const StringView&) { ++count; });
        EXPECT_EQ(count, c.value ? 1 : 0);
    }
}

TEST(ByteRangeTest, ContentRangeParsesOrGivesUnknowns) {
    const struct {
        const wchar_t* value;
        ContentRange range;
    } cases[] = {
        {L"bytes 100-199/1000", {100, 199, 1000}},
        {L"bytes 0-99/*", {0, 99, -1}},
        {L"bytes */1000", {-1, -1, -1}},
        {L"bytes 5/10-20", {-1, -1, -1}},
        {L"garbage", {-1, -1, -1}},
        {L"bytes", {-1, -1, -1}},
        {L"bytes 7-9", {7, 9, 0}},
        // Numbers the types cannot hold.
        {L"bytes 0-9223372036854775807/9223372036854775808", {-1, -1, -1}},
        {L"bytes 9223372036854775808-9223372036854775809/*", {-1, -1, -1}},
        {L"bytes 0-18446744073709551617/18446744073709551618", {-1, -1, -1}},
        {L"bytes 0-9223372036854775806/9223372036854775807",
         {0, 9223372036854775806, 9223372036854775807}},
    };
    for (const auto& c : cases) {
        const ContentRange range = ParseContentRange(c.value);
        EXPECT_EQ(range.first, c.range.first) << c.value;
        EXPECT_EQ(range.last, c.range.last) << c.value;
        EXPECT_EQ(range.total, c.range.total) << c.value;
    }
}

TEST(ByteRangeTest, DefaultStopRuleRetriesServerAndTransportTrouble) {
    const std::pair<int32_t, bool> cases[] = {
        {17, true},  {16, false}, {26, true},   {29, true},  {33, true},
        {34, true},  {3, false},  {0, false},   {206, true}, {511, false},
        {510, true}, {599, true}, {600, false}, {-1, false}, {9, false},
    };
    for (const auto& [value, retriable] : cases) {
        EXPECT_EQ(IsStatusRetriable(static_cast<HttpStatus>(value)), retriable) << value;
    }
}

}  // namespace
}  // namespace ovra::communication
