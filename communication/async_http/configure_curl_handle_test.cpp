/*
 * Runs ConfigureCurlHandle against two local servers, one plain and one with TLS, and judges the
 * result by the key, the connect-to list, the log and real transfers. Configure starts a
 * resolution and hands back the lease, then Perform runs it and collects the reply, in which the
 * plain server shows the request it received. Tests that expect a text or an exception call
 * ConfigureCurlHandle directly. The servers are shared by the whole suite, the configuration store
 * is reset after each test, and the key log is named once for the process.
 */
#include "communication/async_http/configure_curl_handle.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/stat.h>

#include <cstdlib>

#include "base/config/config_test_support.h"
#include "communication/async_http/curl_error.h"
#include "communication/async_http/test_http_server.h"

namespace ovra::communication {
namespace {

// The key log is named before the first handle of the process exists, with a name no other
// test program uses.
const std::string kKeyLogPath = "/tmp/ovra_commtest_keylog_" + std::to_string(::getpid());
// A namespace-scope initializer runs before the tests start, and after kKeyLogPath because that is
// defined above it. The first unlink removes a file left by an earlier process with the same id,
// so the TLS test reads only keys from this run.
const bool kKeyLogNamed = [] {
    ::unlink(kKeyLogPath.c_str());
    ::setenv("OVRA_SSLKEYLOGFILE", kKeyLogPath.c_str(), 1);
    // Registered after kKeyLogPath was constructed, so at exit the handler runs before that string
    // is destroyed.
    std::atexit([] { ::unlink(kKeyLogPath.c_str()); });
    return true;
}();

// libcurl may deliver a body in several pieces, hence the append. Returning anything but the full
// byte count would make it abort the transfer with a write error.
size_t Collect(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

struct Outcome {
    CURLcode code = CURLE_OK;
    std::string body;
};

// WRITEDATA points into the local Outcome, so it is good only for this one transfer; each call
// sets it anew. After a failed transfer `body` holds whatever had arrived.
Outcome Perform(CurlHandle& handle) {
    Outcome outcome;
    curl_easy_setopt(handle.easy, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(handle.easy, CURLOPT_WRITEDATA, &outcome.body);
    outcome.code = curl_easy_perform(handle.easy);
    return outcome;
}

// The resolution ends with this function, so the lease has to carry all it needs, including the
// addresses. A text result is recorded as a test failure and gives an empty lease, which a caller
// should check before using it. Exceptions pass through.
CurlHandleLease Configure(const std::wstring& url, const async_http::Settings& settings,
                          DomainResolver* resolver = nullptr, CurlHandleCacheKey* key = nullptr) {
    DomainResolution resolution(5000, nullptr, resolver);
    resolution.Start(url);
    auto result = ConfigureCurlHandle(url, Encoding::UTF8, settings, resolution, key);
    if (std::holds_alternative<std::wstring>(result)) {
        ADD_FAILURE() << "not configured";
        return CurlHandleLease();
    }
    return std::move(std::get<CurlHandleLease>(result));
}

// Copies the entries in list order, so they can be compared as a vector; a null list gives an
// empty one.
std::vector<std::string> ConnectTo(const CurlHandle& handle) {
    std::vector<std::string> entries;
    for (const curl_slist* item = handle.connectTo; item; item = item->next) {
        entries.push_back(item->data);
    }
    return entries;
}

// Starting the servers once per suite spares each test that cost, but it means that tests share
// them and must not depend on what an earlier one requested.
class ConfigureCurlHandleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        http = new test::TestHttpServer(false);
        https = new test::TestHttpServer(true);
    }
    static void TearDownTestSuite() {
        delete http;
        delete https;
    }
    // Runs even when an ASSERT leaves a test early, so a configuration key set in one test cannot
    // reach the next.
    void TearDown() override { testing::ResetStore(); }

    // The port is asked of the running server. `host` is inserted as it stands, so it can carry
    // user information too, as in "user:pw@localhost".
    static std::wstring Url(const test::TestHttpServer& server, const wchar_t* scheme,
                            const wchar_t* host, const wchar_t* path) {
        return std::wstring(scheme) + L"://" + host + L":" + std::to_wstring(server.Port()) + path;
    }

    static test::TestHttpServer* http;
    static test::TestHttpServer* https;
};
test::TestHttpServer* ConfigureCurlHandleTest::http = nullptr;
test::TestHttpServer* ConfigureCurlHandleTest::https = nullptr;

TEST_F(ConfigureCurlHandleTest, PreResolvedAddressesAndServerView) {
    async_http::Settings settings;
    CurlHandleCacheKey key;
    CurlHandleLease lease =
        Configure(Url(*http, L"http", L"localhost", L"/x"), settings, nullptr, &key);
    ASSERT_TRUE(lease);
    EXPECT_EQ(key.host, L"localhost");
    EXPECT_EQ(key.port, static_cast<unsigned long>(http->Port()));
    EXPECT_FALSE(key.proxyAddress);
    ASSERT_FALSE(ConnectTo(*lease).empty());
    // Both port fields are empty: the entry holds for any port, and the connection keeps the port
    // of the URL. Only the first entry is compared, as localhost may resolve to more than one
    // address.
    EXPECT_EQ(ConnectTo(*lease).front(), "localhost::127.0.0.1:");
    const Outcome outcome = Perform(*lease);
    ASSERT_EQ(outcome.code, CURLE_OK);
    // The request still names localhost although the connection went to the resolved address,
    // which the primary IP below confirms.
    EXPECT_NE(outcome.body.find("Host: localhost:"), std::string::npos);
    char* ip = nullptr;
    curl_easy_getinfo(lease->easy, CURLINFO_PRIMARY_IP, &ip);
    EXPECT_STREQ(ip, "127.0.0.1");
}

TEST_F(ConfigureCurlHandleTest, IdnHostReplacedOnceAndEveryAddressConnected) {
    // The stub stands in for DNS, where a name under the reserved "test" domain would not resolve.
    // Two addresses show that every one gets an entry, in the order given.
    DomainResolver resolver([](const std::wstring&, int& error) {
        error = 0;
        return std::vector<std::string>{"127.0.0.1", "127.0.0.2"};
    });
    async_http::Settings settings;
    // The host's text appears again in the query, so replacing each occurrence instead of the host
    // alone would be noticed.
    const std::wstring url = Url(*http, L"http", L"пример.test", L"/p?h=пример.test");
    CurlHandleLease lease = Configure(url, settings, &resolver);
    ASSERT_TRUE(lease);
    EXPECT_EQ(ConnectTo(*lease), (std::vector<std::string>{"xn--e1afmkfd.test::127.0.0.1:",
                                                           "xn--e1afmkfd.test::127.0.0.2:"}));
    const Outcome outcome = Perform(*lease);
    ASSERT_EQ(outcome.code, CURLE_OK);
    EXPECT_NE(outcome.body.find("Host: xn--e1afmkfd.test:"), std::string::npos);
    char* effective = nullptr;
    curl_easy_getinfo(lease->easy, CURLINFO_EFFECTIVE_URL, &effective);
    // D0 BF is the letter "п" in UTF-8: the query kept its Cyrillic text while the host became
    // Punycode.
    EXPECT_NE(std::string(effective).find("h=\xD0\xBF"), std::string::npos);  // query kept
}

TEST_F(ConfigureCurlHandleTest, HttpAuthentication) {
    const struct {
        const wchar_t* user;  // null: none
        const wchar_t* password;
        const char* expected;  // null: no Authorization header
    } cases[] = {
        {L"bob", L"secret", "Authorization: Basic Ym9iOnNlY3JldA=="},
        {L"bob", nullptr, "Authorization: Basic Ym9iOg=="},
        {nullptr, L"secret", nullptr},
    };
    for (const auto& c : cases) {
        async_http::Settings settings;
        ServerAuthOptions auth;
        // Leaving the field unset differs from setting an empty string: without a user name no
        // header is expected, even though the third case has a password. With a name alone, the
        // header carries "bob:".
        if (c.user) auth.username = c.user;
        if (c.password) auth.password = c.password;
        settings.SetServerOptions(auth);
        CurlHandleLease lease = Configure(Url(*http, L"http", L"127.0.0.1", L"/"), settings);
        ASSERT_TRUE(lease);
        const Outcome outcome = Perform(*lease);
        ASSERT_EQ(outcome.code, CURLE_OK);
        if (c.expected) {
            EXPECT_NE(outcome.body.find(c.expected), std::string::npos) << outcome.body;
        } else {
            EXPECT_EQ(outcome.body.find("Authorization"), std::string::npos);
        }
    }
}

// Four cases on the TLS server: default settings, own options against a configuration key that
// turns verification off, that key alone, and own options that turn it off. The first two must
// fail verification and log nothing; the last two must succeed with one warning each.
TEST_F(ConfigureCurlHandleTest, TlsIsVerifiedUnlessExplicitlyOff) {
    const std::wstring url = Url(*https, L"https", L"localhost", L"/");
    testing::LogCapture log;
    {
        async_http::Settings settings;
        CurlHandleLease lease = Configure(url, settings);
        EXPECT_EQ(Perform(*lease).code, CURLE_PEER_FAILED_VERIFICATION);
    }
    // Own server options decide over the configuration key.
    Config::Instance().Set(L"Ядро.Сервер приложений.ИгнорироватьОшибкиSSLПоУмолчанию", L"true");
    {
        async_http::Settings settings;
        settings.SetServerOptions(ServerAuthOptions());
        CurlHandleLease lease = Configure(url, settings);
        EXPECT_EQ(Perform(*lease).code, CURLE_PEER_FAILED_VERIFICATION);
    }
    // This has to stand before the next block, whose transfer runs unverified and writes the first
    // warning.
    EXPECT_TRUE(log.Messages(log::Warning).empty());
    {
        async_http::Settings settings;
        CurlHandleLease lease = Configure(url, settings);
        EXPECT_EQ(Perform(*lease).code, CURLE_OK);
    }
    // With the key gone, success in the last case can come only from its own ignoreSslErrors.
    testing::ResetStore();
    {
        async_http::Settings settings;
        ServerAuthOptions auth;
        auth.ignoreSslErrors = true;
        settings.SetServerOptions(auth);
        CurlHandleLease lease =
            Configure(Url(*https, L"https", L"user:pw@localhost", L"/"), settings);
        EXPECT_EQ(Perform(*lease).code, CURLE_OK);
    }
    const auto warnings = log.Messages(log::Warning);
    // One warning came from the configuration key and one from the own options. The later one is
    // for the URL with "user:pw@", so it also shows that the log masks credentials.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(
        warnings.back().find(L"TLS certificate verification is off for https://***@localhost"),
        std::wstring::npos);

    // The session keys of those connections went to the owner-only key log.
    struct stat info {};
    // The mask keeps only the permission bits, and 0600 is read and write for the owner alone.
    // "CLIENT_" begins the labels of client secrets in the usual key log format.
    ASSERT_EQ(::stat(kKeyLogPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(test::TempFolder::ReadFile(kKeyLogPath).find("CLIENT_"), std::string::npos);
}

TEST_F(ConfigureCurlHandleTest, GostCiphersNeedTheEngine) {
    async_http::Settings settings;
    settings.gostCrypto = true;
    DomainResolution resolution(5000, nullptr);
    const std::wstring url = Url(*http, L"http", L"127.0.0.1", L"/");
    resolution.Start(url);
    auto result = ConfigureCurlHandle(url, Encoding::UTF8, settings, resolution, nullptr);
    // Whether the engine loads depends on the machine, so both results are accepted. rfind with
    // position 0 matches only at the start, which makes it a prefix test. The URL is plain http,
    // so the other branch negotiates no cipher.
    if (auto* failure = std::get_if<std::wstring>(&result)) {
        EXPECT_EQ(failure->rfind(L"GOST cryptography is unavailable", 0), 0u);
    } else {
        EXPECT_EQ(Perform(*std::get<CurlHandleLease>(result)).code, CURLE_OK);
    }
}

TEST_F(ConfigureCurlHandleTest, BadUrlsThrowWithoutCredentials) {
    async_http::Settings settings;
    const struct {
        std::wstring url;
        bool proxy;
        std::wstring message;
    } cases[] = {
        {L"http://bob:pw@h:0/", false, L"Incorrect URL specified (http://***@h:0/)"},
        {L"http://bob:pw@h:0/", true, L"Incorrect URL specified (http://***@h:0/)"},
    };
    for (const auto& c : cases) {
        // Hides the outer settings, so a proxy set for one case reaches neither the next one nor
        // the encoding check below.
        async_http::Settings settings;
        if (c.proxy)
            settings.SetProxy(InternetProxy{L"http://127.0.0.1:1", L"", L"", InternetProxy::Http});
        DomainResolution resolution(5000, nullptr);
        resolution.Start(c.url);
        try {
            ConfigureCurlHandle(c.url, Encoding::UTF8, settings, resolution, nullptr);
            ADD_FAILURE() << "accepted";
        } catch (const IncorrectUrlException& error) {
            EXPECT_EQ(error.ErrorCode(), 1);
            EXPECT_EQ(error.ErrorMessage(), c.message);
        }
    }
    // A TLS minimum outside libcurl's numbering is refused before anything is leased.
    async_http::Settings badVersion;
    // 8 is the first value past the accepted range of 0 to 7. The resolution is never started, as
    // the check comes before any use of it.
    badVersion.tlsMinVersion = 8;
    DomainResolution unused(5000, nullptr);
    EXPECT_THROW(
        ConfigureCurlHandle(L"http://127.0.0.1/", Encoding::UTF8, badVersion, unused, nullptr),
        Exception);

    // A URL that the code page cannot carry.
    const std::wstring url = Url(*http, L"http", L"127.0.0.1", L"/путь");
    DomainResolution resolution(5000, nullptr);
    resolution.Start(url);
    try {
        ConfigureCurlHandle(url, Encoding::ASCII, settings, resolution, nullptr);
        ADD_FAILURE() << "accepted";
    } catch (const IncorrectUrlException& error) {
        EXPECT_NE(error.ErrorMessage().find(L"in encoding (ASCII)"), std::wstring::npos);
    }
}

TEST_F(ConfigureCurlHandleTest, ProxyFillsTheKey) {
    async_http::Settings settings;
    settings.SetProxy(InternetProxy{L"http://127.0.0.1:1", L"", L"", InternetProxy::Socks5});
    CurlHandleCacheKey key;
    // Left unstarted on purpose: with a proxy the URL is parsed by ConfigureCurlHandle itself. No
    // transfer is performed, so nothing has to listen at the proxy's address.
    DomainResolution resolution(5000, nullptr);
    const std::wstring url = L"https://Пример.test/a";
    auto result = ConfigureCurlHandle(url, Encoding::UTF8, settings, resolution, &key);
    ASSERT_TRUE(std::holds_alternative<CurlHandleLease>(result));
    ASSERT_TRUE(key.proxyAddress);
    EXPECT_EQ(*key.proxyAddress, L"http://127.0.0.1:1");
    EXPECT_EQ(key.proxyType, 5);
    // The capital "П" is folded to lower case before encoding, so both spellings give the same
    // key.
    EXPECT_EQ(key.host, L"xn--e1afmkfd.test");
    // The URL writes no port, and the key says 0 rather than the default for https.
    EXPECT_EQ(key.port, 0u);
    EXPECT_EQ(key.scheme, L"https");
}

// A name that does not exist is no fault of the URL, so the reason comes back as text instead of
// an exception. The end of the expected message is the C library's wording for EAI_NONAME.
TEST_F(ConfigureCurlHandleTest, FailedResolutionIsReturnedAsText) {
    DomainResolver resolver([](const std::wstring&, int& error) {
        error = EAI_NONAME;
        return std::vector<std::string>();
    });
    async_http::Settings settings;
    DomainResolution resolution(5000, nullptr, &resolver);
    const std::wstring url = L"http://missing.test/";
    resolution.Start(url);
    auto result = ConfigureCurlHandle(url, Encoding::UTF8, settings, resolution, nullptr);
    ASSERT_TRUE(std::holds_alternative<std::wstring>(result));
    EXPECT_EQ(std::get<std::wstring>(result),
              L"DNS resolve failed for host missing.test: Name or service not known");
}

}  // namespace
}  // namespace ovra::communication
