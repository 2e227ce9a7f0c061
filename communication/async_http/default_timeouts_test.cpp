/*
 * Checks how EffectiveTimeouts combines a request's own limits with the defaults, first with a
 * table of settings and then with both defaults configured. The table expects the built-in 30000
 * and 60000, so neither configuration key may be set when it runs.
 */
#include "communication/async_http/default_timeouts.h"

#include <gtest/gtest.h>

#include "base/config/config.h"
#include "base/config/config_test_support.h"

namespace ovra::communication {
namespace {

TEST(DefaultTimeoutsTest, DefaultsFillOnlyThePhasesWithoutALimit) {
    struct Case {
        int timeout, connect, firstByte, stall;
        TransferTimeouts expected;
    };
    // In the second row the first-byte limit becomes 60000, the stall default, and not the 7000
    // that the request gives for its own stall limit.
    const Case cases[] = {
        {0, 0, 0, 0, {0, 30000, 60000, 60000}},
        {0, 5000, 0, 7000, {0, 5000, 60000, 7000}},
        {0, 0, 9000, 0, {0, 30000, 9000, 60000}},
        // A whole-transfer limit bounds every phase already.
        {120000, 0, 0, 0, {120000, 0, 0, 0}},
        {120000, 2000, 3000, 4000, {120000, 2000, 3000, 4000}},
    };
    for (const Case& c : cases) {
        async_http::Settings settings;
        settings.timeout = c.timeout;
        settings.connectTimeout = c.connect;
        settings.firstByteTimeout = c.firstByte;
        settings.stallTimeout = c.stall;
        const TransferTimeouts limits = EffectiveTimeouts(settings);
        EXPECT_EQ(limits.timeout, c.expected.timeout);
        EXPECT_EQ(limits.connectTimeout, c.expected.connectTimeout);
        EXPECT_EQ(limits.firstByteTimeout, c.expected.firstByteTimeout);
        EXPECT_EQ(limits.stallTimeout, c.expected.stallTimeout);
    }
}

TEST(DefaultTimeoutsTest, DefaultsComeFromTheConfiguration) {
    Config::Instance().Set(L"Ядро.Сервер приложений.HttpClientDefaultConnectTimeout", L"1500");
    Config::Instance().Set(L"Ядро.Сервер приложений.HttpClientDefaultStallTimeout", L"2500");
    const TransferTimeouts limits = EffectiveTimeouts(async_http::Settings());
    // The limits are computed by now, so the store is reset before the checks and the values set
    // here do not stay for later tests.
    testing::ResetStore();
    EXPECT_EQ(limits.connectTimeout, 1500);
    // One configured stall value, 2500, fills both the first-byte and the stall limit.
    EXPECT_EQ(limits.firstByteTimeout, 2500);
    EXPECT_EQ(limits.stallTimeout, 2500);
}

}  // namespace
}  // namespace ovra::communication
