/*
 * Checks both text forms of a cookie, in both directions, against tables of texts and expected
 * results. ParseSetCookie is the shared way into the Set-Cookie parser, while the Cookie-header
 * tests go through the map type. Expiry cases compare ticks with fixed dates, and the one that
 * depends on the clock is bracketed by two readings of it. The last test runs parse, write and
 * parse again, so the parser and the writer are held to each other as well as to the tables.
 */
#include "base/http/cookie.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/optional/optional_io.hpp>

#include "base/datetime/date_time_delta.h"

namespace ovra {
namespace {

TEST(CookieTest, CookieHeaderText) {
    CookieMap cookies;
    EXPECT_EQ(ToWString(cookies), L"");
    // Inserted out of order, so the sorted text below can only come from the map's ordering.
    cookies[L"b"].value = L"2";
    cookies[L"a"].value = L"1";
    EXPECT_EQ(ToWString(cookies), L"a=1; b=2");  // sorted by name
}

TEST(CookieTest, ParsingCookieHeaders) {
    // Only the first "=" splits a segment, so " a = b=c " gives the name "a" and the value "b=c",
    // while "flag" has none and gets an empty value. "a" and "A" stay separate entries.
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
        // Reduced to names and values, because a Cookie header carries no attributes to compare.
        std::map<std::wstring, std::wstring> values;
        for (const auto& [name, cookie] : cookies) values[name] = cookie.value;
        EXPECT_EQ(values, c.expected) << c.text;
    }
}

// The result owns its strings, so a caller may pass the text of a temporary.
NamedCookie ParseSetCookie(const wchar_t* text) {
    return DeStringify<NamedCookie>::FromString(StringView(text));
}

TEST(CookieTest, SetCookieAttributes) {
    const auto [name, cookie] = ParseSetCookie(L"sid=abc; Path=/api; Secure; HttpOnly");
    EXPECT_EQ(name, L"sid");
    EXPECT_EQ(cookie.value, L"abc");
    EXPECT_EQ(cookie.path, L"/api");
    EXPECT_TRUE(cookie.secure);
    EXPECT_TRUE(cookie.httpOnly);
    EXPECT_TRUE(cookie.IsResponseCookie());
    EXPECT_FALSE(cookie.expires);

    // SameSite is taken here only in lower case, so "Lax" leaves it empty. A number with trailing
    // characters is dropped whole: "12x" does not become 12. Of two max-ages the later one counts,
    // and a domain keeps its letter case.
    const struct {
        const wchar_t* text;
        const wchar_t* sameSite;
        boost::optional<int64_t> maxAge;
        const wchar_t* domain;
    } cases[] = {
        {L"a=1; SameSite=Lax", L"", boost::none, L""},
        {L"a=1; samesite=lax", L"lax", boost::none, L""},
        {L"a=1; SameSite=strict; Domain=Ex.org", L"strict", boost::none, L"Ex.org"},
        {L"a=1; max-age=12x", L"", boost::none, L""},
        {L"a=1; Max-Age=60; max-age=-5", L"", int64_t{-5}, L""},
    };
    for (const auto& c : cases) {
        const Cookie cookie = ParseSetCookie(c.text).second;
        EXPECT_EQ(cookie.sameSite, c.sameSite) << c.text;
        EXPECT_EQ(cookie.maxAge, c.maxAge) << c.text;
        EXPECT_EQ(cookie.domain, c.domain) << c.text;
    }
    const NamedCookie pair = ParseSetCookie(L"a=b=c");
    EXPECT_EQ(pair.second.value, L"b=c");
    EXPECT_EQ(ParseSetCookie(L"").first, L"");
}

TEST(CookieTest, SetCookieExpiry) {
    const DateTime expected(2015, 10, 21, 7, 28, 0);
    // A two-digit 15 means 2015, and dashes or spaces may separate the date. Without the final "
    // GMT" no expiry is set. One unreadable date gives a present value that is not a date, the
    // other gives none, so presence and value are checked separately.
    const struct {
        const wchar_t* text;
        boost::optional<DateTime> expires;
    } cases[] = {
        {L"a=1; expires=Wed, 21-Oct-2015 07:28:00 GMT", expected},
        {L"a=1; expires=Wed, 21-Oct-15 07:28:00 GMT", expected},
        {L"a=1; expires=Wed, 21 Oct 2015 07:28:00 GMT", expected},
        {L"a=1; expires=Wed, 21-Oct-2015 07:28:00", boost::none},
        {L"a=1; expires=garbage-text GMT", DateTime::NotADateTime()},
        {L"a=1; expires=garbage text GMT", boost::none},
        {L"a=1; max-age=0", DateTime(1400, 1, 1, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        const Cookie cookie = ParseSetCookie(c.text).second;
        ASSERT_EQ(cookie.expires.has_value(), c.expires.has_value()) << c.text;
        if (c.expires) {
            EXPECT_EQ(cookie.expires->Ticks(), c.expires->Ticks()) << c.text;
        }
    }

    // The parser reads the clock somewhere between these two readings, so the expiry must lie from
    // 60 seconds after the first to 60 seconds after the second. Max-age stands before expires in
    // the text and still wins.
    const DateTime before = DateTime::Now();
    const Cookie overridden =
        ParseSetCookie(L"a=1; max-age=60; expires=Wed, 21-Oct-2015 07:28:00 GMT").second;
    ASSERT_TRUE(overridden.expires);
    EXPECT_GE(overridden.expires->Ticks(), (before + DateTimeDelta(steps::Seconds(60))).Ticks());
    EXPECT_LE(overridden.expires->Ticks(),
              (DateTime::Now() + DateTimeDelta(steps::Seconds(60))).Ticks());
}

TEST(CookieTest, SetCookieText) {
    EXPECT_EQ(ToWString(NamedCookie(
                  L"n", Cookie(L"v", boost::none, L"", L"", false, false, L"", boost::none))),
              L"n=v; path=/");
    const Cookie full(L"v", DateTime(1994, 11, 6, 8, 49, 37), L"ex.org", L"/p", true, true, L"Lax",
                      -3);
    EXPECT_EQ(ToWString(NamedCookie(L"id", full)),
              L"id=v; expires=Sun, 06-Nov-1994 08:49:37 GMT; domain=ex.org; path=/p; secure; "
              L"httponly; samesite=Lax; max-age=-3");
    // Day, hour, minute and second are padded to two digits. The " GMT" ending is not part of this
    // text; the cookie writer adds it.
    EXPECT_EQ(MakeExpirationString(DateTime(999 + 1001, 1, 2, 3, 4, 5).to_boost_ptime()),
              L"Sun, 02-Jan-2000 03:04:05");

    // sameSite is not compared, as the parser does not take the written "Lax". Nor is expires,
    // because max-age=-3 replaces the 1994 date on reading.
    const NamedCookie back = ParseSetCookie(ToWString(NamedCookie(L"id", full)).c_str());
    EXPECT_EQ(back.second.domain, L"ex.org");
    EXPECT_EQ(back.second.path, L"/p");
    EXPECT_EQ(back.second.maxAge, boost::optional<int64_t>(-3));
}

// Whatever the Set-Cookie parser takes in can be written back, and the written text reads
// back to the same cookie.
TEST(CookieTest, EveryParsedCookieIsWrittenBack) {
    // The dates are the first and last days boost can represent, and the last max-age is the
    // lowest 64-bit number. The max-ages are zero or less because their expiry is fixed; a
    // positive one would move with the clock between the two reads.
    const wchar_t* cases[] = {
        L"",
        L"a",
        L"=",
        L"a=b; Expires=- GMT",
        L"a=b; expires=garbage-text GMT",
        (L"a=b; expires=Wed, 21-Oct-2015 07:28:00 GMT; Domain=x.example; Path=/p; Secure; "
         L"HttpOnly; SameSite=lax"),
        L"a=b; expires=Mon, 01-Jan-1400 00:00:00 GMT",
        L"a=b; expires=Fri, 31-Dec-9999 23:59:59 GMT",
        L"a=b; max-age=0",
        L"a=b; max-age=-9223372036854775808",
    };
    for (const wchar_t* text : cases) {
        SCOPED_TRACE(std::wstring(text));
        const NamedCookie read = ParseSetCookie(text);
        std::wstring written;
        ASSERT_NO_THROW(written = ToWString(read));
        const NamedCookie again = ParseSetCookie(written.c_str());
        EXPECT_EQ(again.first, read.first);
        EXPECT_EQ(again.second.value, read.second.value);
        ASSERT_EQ(again.second.expires.has_value(), read.second.expires.has_value()) << written;
        if (read.second.expires) {
            EXPECT_EQ(again.second.expires->Ticks(), read.second.expires->Ticks()) << written;
        }
        // Comparing the texts also covers the attributes not compared one by one above.
        EXPECT_EQ(ToWString(again), written);
    }
    // Special times a caller may set are written too.
    for (const DateTime special : {DateTime::PosInfinity(), DateTime::NegInfinity()}) {
        Cookie cookie;
        cookie.expires = special;
        EXPECT_NO_THROW(ToWString(NamedCookie(L"s", cookie)));
    }
}

}  // namespace
}  // namespace ovra
