#include "communication/client/internet_proxy.h"

#include <gtest/gtest.h>

#include "base/config/config_test_support.h"
#include "base/text/exception.h"

namespace ovra::communication {
namespace {

// Observers cannot be removed, so one test walks the process-wide setting through its modes
// with the same observers.
struct ProxyChangeRecorder : IProxyChangeObserver {
    explicit ProxyChangeRecorder(std::vector<std::wstring>& calls) : calls(calls) {}
    void OnUseAutoconfig() override { calls.push_back(L"auto"); }
    void OnProxyChanged(const boost::optional<InternetProxy>& proxy) override {
        calls.push_back(proxy ? proxy->address : L"direct");
    }
    std::vector<std::wstring>& calls;
};

struct Thrower : IProxyChangeObserver {
    void OnUseAutoconfig() override {}
    void OnProxyChanged(const boost::optional<InternetProxy>&) override {
        throw Exception(L"observer broke");
    }
};

TEST(InternetProxy, ProcessWideSettingWalksThroughItsModes) {
    EXPECT_FALSE(GetGlobalProxy(L"http://example.com/"));

    std::vector<std::wstring> calls;
    AddProxyChangeObserver(std::make_unique<Thrower>());
    AddProxyChangeObserver(std::make_unique<ProxyChangeRecorder>(calls));

    testing::LogCapture log;
    EXPECT_TRUE(SetGlobalProxy({L"http://proxy:3128", L"u", L"p", InternetProxy::Http}));
    EXPECT_EQ(calls, std::vector<std::wstring>{L"http://proxy:3128"});
    EXPECT_TRUE(log.Contains(L"Ошибка при обработке установки интернет-прокси: observer broke"));

    // Proxy choice per URL: only the two local names, written exactly, are exempt.
    const struct {
        const wchar_t* url;
        bool proxied;
    } urls[] = {
        {L"http://localhost/x", false}, {L"http://localhost:8080", false},
        {L"https://localhost", false},  {L"ftp://127.0.0.1:21/f", false},
        {L"http://LOCALHOST/", true},   {L"http://example.com/", true},
        {L"localhost", true},           {L"http://user@localhost/", true},
        {L"http://[::1]:80/", true},
    };
    for (const auto& u : urls) {
        const auto proxy = GetGlobalProxy(u.url);
        EXPECT_EQ(proxy.has_value(), u.proxied) << u.url;
        if (proxy) {
            EXPECT_EQ(proxy->password, L"p");
        }
    }

    // The same proxy with another type is no change, and the old type stays.
    EXPECT_FALSE(SetGlobalProxy({L"http://proxy:3128", L"u", L"p", InternetProxy::Socks5}));
    EXPECT_EQ(GetGlobalProxy(L"http://a/")->type, InternetProxy::Http);
    EXPECT_EQ(calls.size(), 1u);

    EXPECT_TRUE(SetDirectConnection());
    EXPECT_FALSE(SetDirectConnection());
    EXPECT_FALSE(GetGlobalProxy(L"http://a/"));

    UseAutoconfigForGlobalProxy();
    UseAutoconfigForGlobalProxy();
    EXPECT_FALSE(GetGlobalProxy(L"http://a/"));
    EXPECT_TRUE(SetDirectConnection());
    EXPECT_EQ(calls,
              (std::vector<std::wstring>{L"http://proxy:3128", L"direct", L"auto", L"direct"}));

    // A late observer hears only later changes.
    std::vector<std::wstring> late;
    AddProxyChangeObserver(std::make_unique<ProxyChangeRecorder>(late));
    EXPECT_TRUE(late.empty());
    EXPECT_TRUE(SetGlobalProxy({L"socks5://s:1080", L"", L"", InternetProxy::Socks5}));
    EXPECT_EQ(late, std::vector<std::wstring>{L"socks5://s:1080"});
    EXPECT_TRUE(SetDirectConnection());
}

}  // namespace
}  // namespace ovra::communication
