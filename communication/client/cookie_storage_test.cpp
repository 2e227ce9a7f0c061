#include "communication/client/cookie_storage.h"

#include <gtest/gtest.h>

namespace ovra::communication {
namespace {

HttpHeaders SetCookies(std::initializer_list<const wchar_t*> values) {
    HttpHeaders headers;
    for (const wchar_t* value : values) headers.Add(L"Set-Cookie", value);
    return headers;
}

std::vector<std::wstring> Names(const CookieStorage& jar, const std::wstring& url) {
    std::vector<std::wstring> names;
    for (const auto& [name, value] : jar.GetValueList(url)) names.push_back(name);
    return names;
}

TEST(CookieStorage, SetScopesToHostAndDirectory) {
    CookieStorage jar;
    jar.Set(L"http://Site.example/X/y/page", L"a", L"1");
    const Cookie* cookie = jar.TryGet(L"http://site.example/x/y/other", L"a");
    ASSERT_TRUE(cookie);
    EXPECT_EQ(cookie->domain, L"site.example");
    EXPECT_EQ(cookie->path, L"/x/y");
    EXPECT_FALSE(cookie->expires);
    EXPECT_EQ(jar.GetValue(L"http://site.example/x/y/z/deeper", L"a"), L"1");
    EXPECT_FALSE(jar.GetValue(L"http://site.example/x/page", L"a"));
    EXPECT_FALSE(jar.GetValue(L"http://other.example/x/y/page", L"a"));

    // Same scope in other letter case replaces.
    jar.Set(L"http://SITE.example/x/Y/page", L"a", L"2");
    EXPECT_EQ(jar.Size(), 1u);
    EXPECT_EQ(jar.GetValue(L"http://site.example/x/y/p", L"a"), L"2");
}

TEST(CookieStorage, DomainAndPathMatching) {
    CookieStorage jar;
    Cookie dotted;
    dotted.domain = L".s.example";
    jar.Set(L"dotted", dotted);
    Cookie exact;
    exact.domain = L"s.example";
    exact.path = L"/a";
    jar.Set(L"exact", exact);
    Cookie trailing;
    trailing.domain = L"s.example";
    trailing.path = L"/a/";
    jar.Set(L"trailing", trailing);

    const struct {
        const wchar_t* url;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"http://x.s.example/", {L"dotted"}},
        {L"http://y.x.s.example/a/b/c", {L"dotted"}},
        {L"http://s.example/", {}},
        {L"http://s.example/a/page", {L"exact"}},
        {L"http://s.example/a/b/page", {L"exact"}},
        {L"http://s.example/ab/page", {}},
        {L"http://evils.example/", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Names(jar, c.url), c.names) << c.url;
}

TEST(CookieStorage, CapitalDomainIsFoundOnlyByExactScope) {
    CookieStorage jar;
    Cookie cookie;
    cookie.value = L"v";
    cookie.domain = L"HOST.example";
    cookie.path = L"/d";
    jar.Set(L"n", cookie);
    const std::wstring url = L"http://host.example/d/page";
    EXPECT_TRUE(jar.TryGet(url, L"n"));
    EXPECT_TRUE(jar.GetList(url).empty());
    EXPECT_FALSE(jar.Clear(url));
    cookie.domain = L"host.example";
    cookie.value = L"w";
    jar.Set(L"n", cookie);
    EXPECT_EQ(jar.Size(), 1u);
    EXPECT_EQ(jar.GetValue(url, L"n"), L"w");
}

TEST(CookieStorage, SetCookieIntakeKeepsCookiesOnTheirSite) {
    CookieStorage jar;
    jar.AppendFrom(
        L"https://x.s.example/app/page",
        SetCookies({L"parent=1; Domain=.s.example", L"foreign=2; Domain=.other.example",
                    L"tld=3; Domain=.example", L"bare=4; Domain=example", L"nopath=5",
                    L"child=6; Domain=.y.x.s.example", L"capital=7; Domain=.S.Example"}));
    const struct {
        const wchar_t* name;
        const wchar_t* domain;
    } expected[] = {
        {L"parent", L".s.example"},  {L"foreign", L"x.s.example"}, {L"tld", L"x.s.example"},
        {L"bare", L"x.s.example"},   {L"nopath", L"x.s.example"},  {L"child", L"x.s.example"},
        {L"capital", L".s.example"},
    };
    for (const auto& e : expected) {
        const Cookie* cookie = jar.TryGet(L"https://x.s.example/app/page", e.name);
        ASSERT_TRUE(cookie) << e.name;
        EXPECT_EQ(cookie->domain, e.domain) << e.name;
    }
    EXPECT_EQ(Names(jar, L"https://z.s.example/"),
              (std::vector<std::wstring>{L"parent", L"capital"}));
    EXPECT_TRUE(Names(jar, L"https://s.example/").empty());
    EXPECT_TRUE(Names(jar, L"https://other.example/").empty());
    // Without a path attribute the cookie covers every path of its host.
    EXPECT_TRUE(jar.GetValue(L"https://x.s.example/elsewhere/deep/p", L"nopath"));
}

// Cookies go to the host the request connects to: text after '?' or '#' never names it, and
// a URL whose host libcurl would read otherwise gets no host's cookies.
TEST(CookieStorage, CookiesFollowTheHostConnectedTo) {
    CookieStorage jar;
    jar.AppendFrom(L"http://localhost:18081/", SetCookies({L"local=1"}));
    jar.AppendFrom(L"http://127.0.0.1:18081/", SetCookies({L"ip=2"}));
    const struct {
        const wchar_t* url;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"http://127.0.0.1:18081?@localhost", {L"ip"}},
        {L"http://127.0.0.1:18081#@localhost/", {L"ip"}},
        {L"http://localhost:18081/?@127.0.0.1", {L"local"}},
        {L"http://x@localhost@127.0.0.1/", {}},
        {L"http://%6cocalhost:18081/", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Names(jar, c.url), c.names) << c.url;
}

// A response whose URL names no host gives no site to scope its cookies to: stored without a
// domain they would go to every host. A host that begins with '.' would read as a domain
// covering every host below it.
TEST(CookieStorage, SetCookieFromUrlWithoutHostIsNotKept) {
    for (const wchar_t* url :
         {L"", L"://127.0.0.1:18081?@localhost", L"http://%6cocalhost/", L"http://[::1]:18081/",
          L"file:///tmp/page", L"http://.example.com/"}) {
        CookieStorage jar;
        jar.AppendFrom(url, SetCookies({L"a=1", L"b=2; Domain=.example.com"}));
        EXPECT_EQ(jar.Size(), 0u) << url;
        EXPECT_TRUE(Names(jar, L"http://localhost/").empty()) << url;
        EXPECT_TRUE(Names(jar, L"http://a.example.com/").empty()) << url;
    }
}

TEST(CookieStorage, SecureCookiesOnlyOverHttps) {
    CookieStorage jar;
    jar.AppendFrom(L"https://h.example/", SetCookies({L"s=1; Secure", L"p=2"}));
    EXPECT_EQ(Names(jar, L"https://h.example/"), (std::vector<std::wstring>{L"s", L"p"}));
    EXPECT_EQ(Names(jar, L"http://h.example/"), std::vector<std::wstring>{L"p"});
    EXPECT_FALSE(jar.TryGet(L"http://h.example/", L"s"));
    EXPECT_FALSE(jar.TryGet(L"h.example/", L"s"));
}

TEST(CookieStorage, ExpiryAndSessionCookies) {
    CookieStorage jar;
    jar.Set(L"http://h/", L"session", L"1");
    jar.AppendFrom(L"http://h/", SetCookies({L"gone=1; Max-Age=0", L"kept=1; Max-Age=3600"}));
    ASSERT_TRUE(jar.TryGet(L"http://h/", L"gone"));  // until RemoveExpired runs
    jar.RemoveExpired();
    EXPECT_FALSE(jar.TryGet(L"http://h/", L"gone"));
    EXPECT_TRUE(jar.TryGet(L"http://h/", L"kept"));
    jar.ClearSessionCookies();
    EXPECT_EQ(Names(jar, L"http://h/"), std::vector<std::wstring>{L"kept"});
    EXPECT_FALSE(jar.Clear(L"http://h/", L"absent"));
    EXPECT_EQ(jar.Size(), 1u);
    jar.Clear();
    EXPECT_EQ(jar.Size(), 0u);
}

TEST(CookieStorage, AppendFromJarReplacesAndAppendsInOrder) {
    CookieStorage target;
    target.Set(L"http://h/", L"a", L"old");
    target.Set(L"http://h/", L"b", L"keep");
    CookieStorage source;
    source.Set(L"http://h/", L"c", L"new");
    source.Set(L"http://h/", L"a", L"fresh");
    Cookie aged;
    aged.domain = L"h";
    aged.maxAge = 100;
    source.Set(L"d", aged);
    target.AppendFrom(source);
    EXPECT_EQ(Names(target, L"http://h/"), (std::vector<std::wstring>{L"a", L"b", L"c", L"d"}));
    EXPECT_EQ(target.GetValue(L"http://h/", L"a"), L"fresh");
    EXPECT_TRUE(target.TryGet(L"http://h/", L"d")->expires);
    EXPECT_EQ(source.Size(), 3u);
    target.AppendFrom(std::move(source));
    EXPECT_EQ(source.Size(), 3u);
}

TEST(CookieStorage, EmptyScopeMatchesOnlyUnscopedCookies) {
    CookieStorage jar;
    jar.Set(L"", L"any", L"1");
    jar.Set(L"http://h/x/y", L"scoped", L"2");
    for (const wchar_t* url : {L"", L"::not a url::"}) {
        EXPECT_EQ(Names(jar, url), std::vector<std::wstring>{L"any"}) << url;
    }
    EXPECT_EQ(Names(jar, L"http://h/x/y"), (std::vector<std::wstring>{L"any", L"scoped"}));
}

TEST(CookieStorage, SizeIsBoundedOldestFirst) {
    CookieStorage jar;
    for (std::size_t i = 0; i < CookieStorage::kMaxCookies + 5; ++i) {
        jar.Set(L"http://h/", L"c" + std::to_wstring(i), L"v");
    }
    EXPECT_EQ(jar.Size(), CookieStorage::kMaxCookies);
    EXPECT_FALSE(jar.TryGet(L"http://h/", L"c4"));
    EXPECT_TRUE(jar.TryGet(L"http://h/", L"c5"));
    EXPECT_TRUE(jar.TryGet(L"http://h/", L"c" + std::to_wstring(CookieStorage::kMaxCookies + 4)));
}

}  // namespace
}  // namespace ovra::communication
