/*
 * Checks the parser against a table of queries, comparing whole maps so that an extra or missing
 * entry fails as surely as a wrong value.
 */
#include "base/config/http_get_query.h"

#include <gtest/gtest.h>

namespace ovra {
namespace {

TEST(HttpGetQueryTest, SplitsPiecesAndPairs) {
    using Map = std::map<std::wstring, std::wstring>;
    const struct {
        const wchar_t* query;
        Map expected;
    } cases[] = {
        {L"a=1&b=&c", {{L"a", L"1"}, {L"b", L""}, {L"c", L""}}},
        {L"a=1&a=2", {{L"a", L"2"}}},
        {L"x=y=z", {{L"x", L"y=z"}}},
        {L"a=1&", {{L"a", L"1"}}},
        {L"a=1&&b=2", {{L"a", L"1"}, {L"", L""}, {L"b", L"2"}}},
        {L"n=a%20b+c", {{L"n", L"a%20b+c"}}},
        {L"", {}},
    };
    for (const auto& c : cases) {
        // Made anew for each case, since the parser adds to the map and would carry entries over.
        Map out;
        ParseHttpGetQuery(std::wstring(c.query), out);
        EXPECT_EQ(out, c.expected) << c.query;
    }
}

}  // namespace
}  // namespace ovra
