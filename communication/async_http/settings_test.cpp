/*
 * Checks the settings' defaults, the fallback to shared server options, the private header set,
 * and what copies share, using plain values without a transfer.
 */
#include "communication/async_http/settings.h"

#include <gtest/gtest.h>

namespace ovra::communication::async_http {
namespace {

TEST(Settings, DefaultsAreEmpty) {
    const Settings settings;
    EXPECT_FALSE(settings.proxy);
    EXPECT_FALSE(settings.serverOptions);
    EXPECT_EQ(settings.timeout + settings.firstByteTimeout + settings.stallTimeout +
                  settings.connectTimeout,
              0);
    EXPECT_EQ(settings.speedLimit, 0);
    EXPECT_EQ(settings.tlsMinVersion, 0);
    EXPECT_EQ(settings.tlsMaxVersion, 0);
    EXPECT_EQ(settings.connectionSettings.Value(), 0u);
    EXPECT_EQ(settings.responseMinChunkSize + settings.responseMaxChunkSize, 0u);
    EXPECT_FALSE(settings.privateHeaders.Contains(L"Authorization"));
    EXPECT_FALSE(settings.RedirectPolicy());
    EXPECT_FALSE(settings.gostCrypto);
}

TEST(Settings, DefaultServerOptionsAreShared) {
    Settings a, b;
    // Addresses are compared, not contents: both objects must return the very same default
    // instance, which makes the returned reference independent of either one's lifetime.
    EXPECT_EQ(&a.ServerOptionsOrDefault(), &b.ServerOptionsOrDefault());
    EXPECT_FALSE(a.ServerOptionsOrDefault().ignoreSslErrors);
    ServerAuthOptions own;
    own.ignoreSslErrors = true;
    a.SetServerOptions(own);
    EXPECT_TRUE(a.ServerOptionsOrDefault().ignoreSslErrors);
    a.ResetServerOptions();
    EXPECT_EQ(&a.ServerOptionsOrDefault(), &b.ServerOptionsOrDefault());
}

TEST(Settings, PrivateHeaders) {
    Settings settings;
    settings.AddPrivateHeader(std::wstring(L"X-One"));
    // The list holds a name twice in different case and an empty one. X-One, added before, must be
    // gone afterwards, as the call replaces the set instead of extending it.
    settings.SetPrivateHeaders(std::vector<std::wstring>{L"X-Two", L"x-two", L""});
    EXPECT_FALSE(settings.privateHeaders.Contains(L"X-One"));
    EXPECT_TRUE(settings.privateHeaders.Contains(L"X-TWO"));
    settings.AddPrivateHeader(StringView(L"X-Three"));
    EXPECT_TRUE(settings.privateHeaders.Contains(L"x-three"));
}

TEST(Settings, RedirectPolicyIsSharedByCopies) {
    Settings settings;
    settings.SetDisableAutoRedirect();
    ASSERT_TRUE(settings.RedirectPolicy());
    EXPECT_EQ(settings.RedirectPolicy()->Check(L"http://a/", L"http://b/"), RedirectDecision::Stop);
    // The copy takes the shared pointer, not a clone of the policy, so both compare equal.
    // Clearing the policy in `settings` below drops just that object's reference; the copy still
    // keeps the policy alive.
    const Settings copy = settings;
    EXPECT_EQ(copy.RedirectPolicy(), settings.RedirectPolicy());
    settings.SetRedirectPolicy(nullptr);
    EXPECT_FALSE(settings.RedirectPolicy());
    EXPECT_TRUE(copy.RedirectPolicy());
}

TEST(Settings, ConnectionFlags) {
    Settings settings;
    settings.connectionSettings |= HttpConnectionSetting::ForbidReuse;
    EXPECT_TRUE(settings.connectionSettings.Has(HttpConnectionSetting::ForbidReuse));
    EXPECT_FALSE(settings.connectionSettings.Has(HttpConnectionSetting::FreshConnect));
    // The flags start at 0 and ForbidReuse has the value 2, so 0 | 2 gives 2; with FreshConnect
    // (1) also set it would be 3.
    EXPECT_EQ(settings.connectionSettings.Value(), 2u);
}

}  // namespace
}  // namespace ovra::communication::async_http
