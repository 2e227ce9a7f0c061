#include "base/config/configure_reloader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "base/config/config.h"
#include "base/log/logger.h"
#include "base/log/test_sinks.h"

namespace ovra {
namespace {

class CountingReloader : public ConfigureReloader {
public:
    void Reload(const std::set<std::wstring>& changed) override { calls.push_back(changed); }
    std::vector<std::set<std::wstring>> calls;
};

TEST(ConfigTest, GetReadsTheTextOrGivesTheDefault) {
    Config& config = Config::Instance();
    EXPECT_EQ(config.Get(L"reloader_test.absent", L"fallback"), L"fallback");
    config.Set(L"reloader_test.present", L"");
    EXPECT_EQ(config.Get(L"reloader_test.present", L"fallback"), L"");
}

TEST(ConfigureReloaderTest, ReloadsOnChangesOfTheFollowedKeysOnly) {
    Config& config = Config::Instance();
    CountingReloader reloader;
    EXPECT_FALSE(reloader.IsSubscribed());
    reloader.Subscribe({L"reloader_test.a", L"reloader_test.b"});
    EXPECT_TRUE(reloader.IsSubscribed());

    config.Set(L"reloader_test.a", L"1");
    config.Set(L"reloader_test.other", L"1");
    config.Set(L"reloader_test.a", L"1");  // unchanged: no call
    config.Set(L"reloader_test.b", L"2");
    ASSERT_EQ(reloader.calls.size(), 2u);
    EXPECT_EQ(reloader.calls[0], std::set<std::wstring>{L"reloader_test.a"});
    EXPECT_EQ(reloader.calls[1], std::set<std::wstring>{L"reloader_test.b"});

    reloader.Update({L"reloader_test.c"});
    config.Set(L"reloader_test.c", L"3");
    EXPECT_EQ(reloader.calls.size(), 3u);

    reloader.Unsubscribe();
    config.Set(L"reloader_test.a", L"changed");
    EXPECT_EQ(reloader.calls.size(), 3u);
}

TEST(ConfigureReloaderTest, ADestroyedReloaderIsNoLongerCalled) {
    {
        CountingReloader reloader;
        reloader.Subscribe({L"reloader_test.gone"});
    }
    EXPECT_NO_THROW(Config::Instance().Set(L"reloader_test.gone", L"x"));
}

TEST(ConfigCallbacksTest, RunInNameOrderAndAFailingOneIsLogged) {
    auto journal = std::make_shared<log::testing::Journal>();
    auto scope = log::Logger::Instance().SetThreadPipelineScoped(
        log::Pipeline(log::testing::MakeRecorder(journal)), log::ThreadPipelineFilter());
    Config& config = Config::Instance();
    std::vector<std::wstring> order;
    config.AddCallBack(L"b-all", {}, [&](const std::set<std::wstring>& changed) {
        order.push_back(L"b:" + *changed.begin());
    });
    config.AddCallBack(L"a-failing", {L"callbacks_test.key"},
                       [&](const std::set<std::wstring>&) -> void {
                           order.push_back(L"a");
                           throw std::runtime_error("no");
                       });
    config.AddCallBack(L"c-empty", {}, Config::ChangeCallback());
    config.Set(L"callbacks_test.key", L"v");
    config.DelCallBack(L"a-failing");
    config.DelCallBack(L"b-all");
    config.Set(L"callbacks_test.key", L"w");

    EXPECT_EQ(order, (std::vector<std::wstring>{L"a", L"b:callbacks_test.key"}));
    ASSERT_EQ(journal->Count(), 1u);
    EXPECT_EQ(journal->Snapshot()[0].message,
              L"Произошла ошибка во время применения параметров конфигурации");
}

}  // namespace
}  // namespace ovra
