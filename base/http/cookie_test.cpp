#include "base/http/cookie.h"

#include <gtest/gtest.h>

namespace ovra {
namespace {

TEST(CookieTest, CookieHeaderText) {
    CookieMap cookies;
    EXPECT_EQ(ToWString(cookies), L"");
    cookies[L"b"].value = L"2";
    cookies[L"a"].value = L"1";
    EXPECT_EQ(ToWString(cookies), L"a=1; b=2");  // sorted by name
}

TEST(CookieTest, ParsingCookieHeaders) {
    const struct {
        std::wstring text;
        std::map<std::wstring, std::wstring> expected;
    } cases[] = {
        {L"", {}},
        {L"sid=abc; lang=ru", {{L"sid", L"abc"}, {L"lang", L"ru"}}},
        {L"x=1;;y=2", {{L"", L""}, {L"x", L"1"}, {L"y", L"2"}}},
        {L"x=1;", {{L"x", L"1"}}},
        {L" a = b=c ; flag", {{L"a", L"b=c"}, {L"flag", L""}}},
        {L"a=1; a=2; A=3", {{L"a", L"2"}, {L"A", L"3"}}},
    };
    for (const auto& c : cases) {
        const CookieMap cookies = DeStringify<CookieMap>::FromString(StringView(c.text));
        std::map<std::wstring, std::wstring> values;
        for (const auto& [name, cookie] : cookies) values[name] = cookie.value;
        EXPECT_EQ(values, c.expected) << c.text;
    }
}

}  // namespace
}  // namespace ovra
