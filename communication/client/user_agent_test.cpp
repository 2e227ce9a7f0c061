#include "communication/client/user_agent.h"

#include <gtest/gtest.h>

#include "base/config/config_test_support.h"

namespace ovra::communication {
namespace {

const std::wstring kSuffix = L" (x86_64 Linux)";

// The default user agent is one per process and can only be fixed once, so one test follows
// it from the configuration to the fixed state.
TEST(UserAgent, FollowsConfigurationUntilFixed) {
    testing::ResetStore();
    Config& config = Config::Instance();
    EXPECT_EQ(GetDefaultUserAgent(), L"OVRA++Platform/" + kSuffix);

    std::vector<std::wstring> seen;
    OnDefaultUserAgentChanged([] { throw std::runtime_error("observer broke"); });
    OnDefaultUserAgentChanged([&] { seen.push_back(GetDefaultUserAgent()); });

    const struct {
        const wchar_t* key;
        const wchar_t* value;
        std::wstring expected;
    } steps[] = {
        {L"ВерсияПродукта.НомерВерсии", L"22.1", L"OVRA++Platform/22.1-" + kSuffix},
        {L"ВерсияПродукта.НомерСборки", L"22.1", L"OVRA++Platform/22.1" + kSuffix},
        {L"ВерсияПродукта.ДатаСборки", L"2026-01-02", L"OVRA++Platform/22.1-2026-01-02" + kSuffix},
        {L"ВерсияПродукта.НомерСборки", L"777", L"OVRA++Platform/22.1-777-2026-01-02" + kSuffix},
        {L"Ядро.Сервер приложений.UserAgent", L"Custom/1", L"Custom/1"},
    };
    for (const auto& step : steps) {
        config.Set(step.key, step.value);
        EXPECT_EQ(GetDefaultUserAgent(), step.expected) << step.key;
    }
    EXPECT_EQ(seen.size(), std::size(steps));

    // With an explicit text the product keys are not followed.
    config.Set(L"ВерсияПродукта.НомерВерсии", L"23.0");
    EXPECT_EQ(GetDefaultUserAgent(), L"Custom/1");
    // A change that yields the same text tells nobody.
    config.Set(L"ВерсияПродукта.НомерСборки", L"1");
    EXPECT_EQ(seen.size(), std::size(steps));

    SetDefaultUserAgent(L"Fixed/2");
    EXPECT_EQ(GetDefaultUserAgent(), L"Fixed/2");
    SetDefaultUserAgent(L"Fixed/2");
    EXPECT_EQ(seen.size(), std::size(steps) + 1);
    config.Set(L"Ядро.Сервер приложений.UserAgent", L"Other/3");
    EXPECT_EQ(GetDefaultUserAgent(), L"Fixed/2");
    testing::ResetStore();
}

TEST(UserAgent, PlatformPrefix) {
    const struct {
        const wchar_t* text;
        bool platform;
    } cases[] = {
        {L"", false},         {L"OVRA+", false},           {L"OVRA++", true},
        {L"OVRA++X/1", true}, {L"ovra++Platform/", false}, {L"Mozilla/5.0", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPlatformUserAgent(c.text), c.platform) << c.text;
}

}  // namespace
}  // namespace ovra::communication
