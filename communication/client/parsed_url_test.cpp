#include "communication/client/parsed_url.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "base/text/encoding.h"
#include "base/text/string_functions.h"

namespace ovra::communication {
namespace {

struct UrlCase {
    const wchar_t* url;
    const wchar_t* scheme;
    const wchar_t* userInfo;  // null: none
    const wchar_t* host;
    unsigned long port;  // kNoPort: none
    const wchar_t* path;
    const wchar_t* query;
};

TEST(ParseUrl, SplitsGoodUrls) {
    const UrlCase cases[] = {
        {L"HTTPS://user:pw@Server:8443/a/b?x=1#f", L"https", L"user:pw", L"server", 8443, L"/a/b",
         L"x=1#f"},
        {L"http://example.com", L"http", nullptr, L"example.com", kNoPort, L"/", L""},
        {L"http://example.com/page#top", L"http", nullptr, L"example.com", kNoPort, L"/page#top",
         L""},
        {L"file:///etc/hosts", L"file", nullptr, L"", kNoPort, L"/etc/hosts", L""},
        {L"http://h/a@b", L"http", nullptr, L"h", kNoPort, L"/a@b", L""},
        {L"http://h?q=a@b", L"http", nullptr, L"h", kNoPort, L"/", L"q=a@b"},
        {L"http://127.0.0.1:18081?@localhost", L"http", nullptr, L"127.0.0.1", 18081, L"/",
         L"@localhost"},
        {L"http://h#@evil/", L"http", nullptr, L"h", kNoPort, L"/", L""},
        {L"http://h:80?q", L"http", nullptr, L"h", 80, L"/", L"q"},
        {L"http://h:65535/", L"http", nullptr, L"h", 65535, L"/", L""},
        // A '?' after the '#' is the fragment's, as libcurl reads it.
        {L"http://h/a#b?c", L"http", nullptr, L"h", kNoPort, L"/a#b?c", L""},
        // An empty port is the scheme's.
        {L"http://h:/a", L"http", nullptr, L"h", kNoPort, L"/a", L""},
        {L"http://h:?q", L"http", nullptr, L"h", kNoPort, L"/", L"q"},
        // IDN hosts stay as written, lower-cased.
        {L"https://Пример.РФ/путь", L"https", nullptr, L"пример.рф", kNoPort, L"/путь", L""},
        {L"http://xn--e1afmkfd.xn--p1ai:8080/", L"http", nullptr, L"xn--e1afmkfd.xn--p1ai", 8080,
         L"/", L""},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(std::wstring(c.url));
        const auto url = ParseUrl(std::wstring(c.url));
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->userInfo.has_value(), c.userInfo != nullptr);
        if (c.userInfo) {
            EXPECT_EQ(*url->userInfo, c.userInfo);
        }
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port.value_or(kNoPort), c.port);
        EXPECT_EQ(url->path, c.path);
        EXPECT_EQ(url->query, c.query);
    }
}

TEST(ParseUrl, RefusesBadUrls) {
    const wchar_t* cases[] = {
        L"http://",
        L"example.com/a",
        L"FILE:///etc/hosts",
        L"http:///path",
        L"http://h:80x/",
        L"http://[::1]:80/",
        L"http://h:0/",
        L"http://h:65536/",
        L"http://h:-1/",
        L"http://h:+/",
        L"http://h/a b",
        L"http://h/a\tb",
        L"http://h/a\nHost: x",
        L"http://h\r/",
        L"http://h/\x7f",
        L"http://h:99999999999999999999999/",
    };
    for (const wchar_t* url : cases) {
        EXPECT_FALSE(ParseUrl(std::wstring(url))) << url;
    }
}

// The host libcurl's URL parser finds, lower-cased; empty when it refuses the URL.
std::optional<std::wstring> CurlHost(const std::wstring& url) {
    const std::string bytes =
        EncodeString<Encoding::UTF8>(url.data(), url.size(), ExceptionThrowPolicy());
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (curl_url_set(handle.get(), CURLUPART_URL, bytes.c_str(), CURLU_NON_SUPPORT_SCHEME)) {
        return std::nullopt;
    }
    char* host = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0)) return std::nullopt;
    std::wstring wide =
        DecodeString<Encoding::UTF8>(host, std::strlen(host), ExceptionThrowPolicy());
    curl_free(host);
    return ToLowerCopy(wide);
}

// Cookies, credentials and address checks follow the parsed host while libcurl connects to
// the host it parses itself: the two must agree, or the URL must be refused.
TEST(ParseUrl, HostAgreesWithLibcurlOrUrlIsRefused) {
    const struct {
        const wchar_t* url;
        const wchar_t* host;  // null: refused
    } cases[] = {
        {L"http://127.0.0.1:18081?@localhost", L"127.0.0.1"},
        {L"http://127.0.0.1#@localhost/", L"127.0.0.1"},
        {L"http://127.0.0.1/?@localhost", L"127.0.0.1"},
        {L"http://x@localhost@127.0.0.1/", nullptr},
        {L"http://a:b@c:d@e/", nullptr},
        {L"http://h:80@evil/", L"evil"},
        {L"http://h\\@evil/", L"evil"},
        {L"http://bob:p@ss@h/", nullptr},
        {L"http://h\\evil/", nullptr},
        {L"http://%6cocalhost/", nullptr},
        {L"http://0x7f.1/", nullptr},
        {L"http://1.2.3/", nullptr},
        {L"http://h;x/", nullptr},
        {L"http://user@/x", nullptr},
        {L"http://@h/", L"h"},
        {L"http://h:80:80/", nullptr},
        {L"http://h./", L"h."},
        {L"http://H?x@Y", L"h"},
        {L"http://u:p@H:8080#x@y", L"h"},
        {L"http://a\uFEFFb/", nullptr},
        {L"https://Пример.РФ/", L"пример.рф"},
        {L"ftp://u@files/x", L"files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.url));
        const auto url = ParseUrl(std::wstring(c.url));
        EXPECT_EQ(url.has_value(), c.host != nullptr);
        if (url && c.host) {
            EXPECT_EQ(url->host, c.host);
        }
        if (url) {
            EXPECT_EQ(CurlHost(c.url), url->host);
        }
    }
}

TEST(ParseUrl, SevenOutputFormReportsMissingPortAsLargest) {
    std::wstring scheme, userInfo, host, path, query;
    unsigned long port = 0;
    ASSERT_TRUE(ParseUrl(L"http://a.b", scheme, userInfo, host, port, path, query));
    EXPECT_EQ(port, 18446744073709551615UL);
    EXPECT_EQ(path, L"/");

    std::wstring shortScheme, shortHost;
    ASSERT_TRUE(ParseUrl(L"Ftp://Files:21/x", shortScheme, shortHost, port));
    EXPECT_EQ(shortScheme, L"ftp");
    EXPECT_EQ(shortHost, L"files");
    EXPECT_EQ(port, 21UL);
}

TEST(ParseUrl, UsernameAndPassword) {
    const struct {
        const wchar_t* url;
        const wchar_t* user;  // null: none
        const wchar_t* password;
    } cases[] = {
        {L"http://h/", nullptr, nullptr},
        {L"http://bob@h/", L"bob", nullptr},
        {L"http://bob:@h/", L"bob", L""},
        {L"http://bob:s:e@h/", L"bob", L"s:e"},
    };
    for (const auto& c : cases) {
        const auto url = ParseUrl(std::wstring(c.url));
        ASSERT_TRUE(url) << c.url;
        const auto user = url->Username();
        const auto password = url->Password();
        EXPECT_EQ(user.has_value(), c.user != nullptr) << c.url;
        if (c.user) {
            EXPECT_EQ(user->to_string(), c.user);
        }
        EXPECT_EQ(password.has_value(), c.password != nullptr) << c.url;
        if (c.password) {
            EXPECT_EQ(password->to_string(), c.password);
        }
    }
}

TEST(ParseUrl, AnswersEachUrlWhetherAskedBeforeOrNot) {
    // Repeats, and neighbours of the same length that differ in one part or are refused.
    const UrlCase cases[] = {
        {L"http://a.test:81/p?q", L"http", nullptr, L"a.test", 81, L"/p", L"q"},
        {L"http://a.test:81/p?q", L"http", nullptr, L"a.test", 81, L"/p", L"q"},
        {L"http://a.test:82/p?q", L"http", nullptr, L"a.test", 82, L"/p", L"q"},
        {L"http://u@a.test/p?qq", L"http", L"u", L"a.test", kNoPort, L"/p", L"qq"},
        {L"http://a.test:0/p?qq", nullptr, nullptr, nullptr, kNoPort, nullptr, nullptr},
        {L"http://a.test:0/p?qq", nullptr, nullptr, nullptr, kNoPort, nullptr, nullptr},
        {L"http://a.test:81/p?q", L"http", nullptr, L"a.test", 81, L"/p", L"q"},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(std::wstring(c.url));
        const auto url = ParseUrl(std::wstring(c.url));
        ASSERT_EQ(url.has_value(), c.scheme != nullptr);
        if (!url) continue;
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->userInfo.value_or(L"-"), c.userInfo ? c.userInfo : L"-");
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port.value_or(kNoPort), c.port);
        EXPECT_EQ(url->path, c.path);
        EXPECT_EQ(url->query, c.query);
    }
}

TEST(HideUrlUserInfo, MasksCredentialsOnly) {
    const struct {
        const wchar_t* url;
        const wchar_t* shown;
    } cases[] = {
        {L"https://bob:secret@h:8443/p?q", L"https://***@h:8443/p?q"},
        {L"http://bob@h/", L"http://***@h/"},
        {L"http://bob:p@ss@h/x@y", L"http://***@h/x@y"},
        {L"http://h/path@not-user", L"http://h/path@not-user"},
        {L"http://user:pw@h", L"http://***@h"},
        {L"not a url", L"not a url"},
        // Texts a URL parser refuses still reach error texts.
        {L"http:/user:SECRET1@h/", L"http:/***@h/"},
        {L"http:user:SECRET1@h/x", L"http:***@h/x"},
        {L"user:SECRET1@h", L"user:***@h"},
        {L"http:\\\\u:SECRET1@h\\x", L"http:\\\\***@h\\x"},
        {L"mailto:bob@h", L"mailto:***@h"},
    };
    for (const auto& c : cases) EXPECT_EQ(HideUrlUserInfo(c.url), c.shown) << c.url;
}

TEST(LibcurlHost, AnswersEachUrlWhetherAskedBeforeOrNot) {
    const struct {
        const char* url;
        std::optional<std::wstring> host;
    } cases[] = {
        {"http://Example.COM/a", L"example.com"}, {"http://Example.COM/a", L"example.com"},
        {"http://other.test:81/", L"other.test"}, {"http://exa mple/", std::nullopt},
        {"http://exa mple/", std::nullopt},       {"http://[::1]:80/", L"[::1]"},
        {"http://Example.COM/a", L"example.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(LibcurlHost(c.url), c.host);
    }
}

}  // namespace
}  // namespace ovra::communication
