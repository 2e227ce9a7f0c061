#include "base/config/config.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/optional/optional.hpp>
#include <thread>

#include "base/config/config_impl.h"
#include "base/config/config_test_support.h"
#include "base/config/password_filter.h"
#include "base/datetime/date_time.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

using testing::LogCapture;

class ConfigStoreTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ResetStore(); }
    void TearDown() override { testing::ResetStore(); }
};

TEST_F(ConfigStoreTest, SetAndRead) {
    Config& config = Config::Instance();
    LogCapture capture;
    EXPECT_TRUE(config.IsEmpty());
    EXPECT_EQ(config.Get(L"a.b"), L"");
    EXPECT_EQ(config.Get(std::wstring(L"a.b"), L"fallback"), L"fallback");
    EXPECT_TRUE(capture.Records().empty());

    EXPECT_TRUE(config.Set(L"a.b", L"value"));
    EXPECT_EQ(config.Get(L"a.b"), L"value");
    EXPECT_EQ(config.Get(StringView(L"a.b")), L"value");
    EXPECT_TRUE(config.IsSet(L"a.b"));
    EXPECT_FALSE(config.IsSet(L"a"));
    EXPECT_FALSE(config.IsEmpty());

    std::vector<std::tuple<std::wstring, std::wstring, CloudConfigType>> seen;
    config.Visit([&](const std::wstring& n, const std::wstring& v, CloudConfigType t) {
        seen.emplace_back(n, v, t);
    });
    EXPECT_EQ(seen, (decltype(seen){{L"a.b", L"value", CloudUntyped}}));
}

TEST_F(ConfigStoreTest, AFrozenStoreRefusesChanges) {
    Config& config = Config::Instance();
    config.Set(L"a", L"1");
    config.Freeze();
    EXPECT_TRUE(config.IsFreeze());
    EXPECT_FALSE(config.Set(L"a", L"2"));
    ParameterSet set{{L"b", {L"3", CloudText}}};
    EXPECT_FALSE(FillConfig(set, true));
    EXPECT_EQ(config.Get(L"a"), L"1");
    EXPECT_FALSE(config.IsSet(L"b"));
}

TEST_F(ConfigStoreTest, ConcurrentChangesAreNotLost) {
    constexpr int kThreads = 8;
    constexpr int kEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                Config::Instance().Set(L"t" + std::to_wstring(t) + L"." + std::to_wstring(i), L"x");
        });
    }
    for (auto& thread : threads) thread.join();
    int count = 0;
    Config::Instance().Visit(
        [&](const std::wstring&, const std::wstring&, CloudConfigType) { ++count; });
    EXPECT_EQ(count, kThreads * kEach);
}

TEST_F(ConfigStoreTest, ReadsRunAlongsideChanges) {
    Config& config = Config::Instance();
    config.Set(L"n", L"0");
    const Value<int> holder = config.GetValue<int>(L"n", -1);
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) {
                const int seen = *holder;
                const long read = config.Get<long>(L"n", -1L);
                if (seen < 0 || seen > 50 || read < 0 || read > 50) ++bad;
                if (Config::MakeSafetyValue(L"k", L"s", CloudPassword) != L"***") ++bad;
            }
        });
    }
    for (int i = 1; i <= 50; ++i) config.Set(L"n", std::to_wstring(i));
    done = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(*holder, 50);
}

TEST_F(ConfigStoreTest, UndeclaredReadsAreReportedWhileFrozen) {
    // A store of its own, so that the allowed set does not outlive the test.
    Config local;
    {
        auto map = std::make_shared<ParameterMap>();
        for (const wchar_t* name : {L"A.B", L"A.B.C", L"A.C", L"X", L"clusters.db",
                                    L"__овра__актуальность_конфигурации", L"Ядро.База данных.Тег1"})
            SetParameterInMap(*map, name, L"v", CloudText, true);
        ReportConfigUpdate(UpdateConfigParams(*local.GetImpl(), map, false));
    }
    local.SetAllowedParameters({L"A.B"});
    LogCapture capture;
    for (const wchar_t* name : {L"A.B", L"A.C", L"X"}) EXPECT_EQ(local.Get(name), L"v");
    EXPECT_TRUE(capture.Records().empty()) << "nothing is reported while not frozen";

    local.Freeze();
    struct Case {
        const wchar_t* name;
        bool reported;
    };
    const Case cases[] = {{L"A.B", false},         {L"A.B.C", false},
                          {L"A.C", true},          {L"X", true},
                          {L"clusters.db", false}, {L"__овра__актуальность_конфигурации", false},
                          {L"__ovra__x", false},   {L"Ядро.База данных.Тег1", false}};
    for (const Case& c : cases) {
        capture.Clear();
        local.Get<std::wstring>(c.name, L"");
        const auto errors = capture.Messages(log::Error);
        if (c.reported) {
            EXPECT_EQ(
                errors,
                std::vector<std::wstring>{
                    L"Обнаружена попытка обращения к параметру конфигурации \"" +
                    std::wstring(c.name) + L"\", не описанному в метаданных загруженных модулей"})
                << c.name;
        } else {
            EXPECT_TRUE(errors.empty()) << c.name;
        }
    }
    capture.Clear();
    EXPECT_TRUE(local.IsSet(L"X"));
    EXPECT_FALSE(local.IsEmpty());
    EXPECT_TRUE(capture.Records().empty());
    local.AddToAllowedParameters(L"X");
    EXPECT_EQ(local.Get(L"X"), L"v");
    EXPECT_TRUE(capture.Records().empty());
}

TEST(CloudConfigTypeTest, KindsAndTheirBits) {
    EXPECT_EQ(ToCloudConfigType(10), CloudText);
    EXPECT_EQ(ToCloudConfigType(-1), CloudText);
    EXPECT_EQ(ToCloudConfigType(666), CloudUntyped);
    EXPECT_EQ(ToCloudConfigType(101), CloudIntArray);
    const std::pair<int, uint64_t> bits[] = {{0, 1},      {1, 2},      {2, 4},      {3, 8},
                                             {4, 0},      {5, 16},     {6, 32},     {7, 64},
                                             {8, 128},    {9, 256},    {99, 512},   {100, 1024},
                                             {101, 2048}, {102, 4096}, {103, 8192}, {666, 0}};
    for (const auto& [type, bit] : bits)
        EXPECT_EQ(CloudConfigType2Bit(static_cast<CloudConfigType>(type)), bit) << type;
}

TEST_F(ConfigStoreTest, DefaultHidingRules) {
    EXPECT_EQ(Config::MakeSafetyValue(L"x", L"secret", CloudPassword), L"***");
    EXPECT_EQ(Config::MakeSafetyValue(L"x", L"{\"u1\": \"p1\",\"u2\":\"p2\"}", CloudPasswordMap),
              L"{\"u1\": \"***\",\"u2\":\"***\"}");
    EXPECT_EQ(Config::MakeSafetyValue(L"x", L"secret", CloudText), L"secret");
    EXPECT_EQ(Config::MakeSafetyValue(L"x", L"secret", CloudUntyped), L"secret");
    EXPECT_EQ(Config::Instance().PasswordFilters()->size(), 2u);
}

TEST_F(ConfigStoreTest, ConfiguredHidingRules) {
    Config& config = Config::Instance();
    config.Set(L"Управление облаком.Параметризация.СкрытиеПаролей",
               L"[{\"filter\":\"^.*$\",\"name\":\"db\\\\..*\",\"types\":[5,50],\"and_op\":true},"
               L"{\"filter\":\"k=(\\\\w+)\",\"name\":\"url\"},5]");
    ASSERT_EQ(config.PasswordFilters()->size(), 2u);
    struct Case {
        const wchar_t* name;
        CloudConfigType type;
        const wchar_t* value;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {L"db.pass", CloudText5, L"s", L"***"},
        {L"db.pass", CloudText, L"s", L"s"},     // 50 is no kind: it adds no bit
        {L"db.pass", CloudUntyped, L"s", L"s"},  // and_op: the kind must match too
        {L"other", CloudText, L"s", L"s"},
        {L"url", CloudUntyped, L"a?k=abc&k=d", L"a?***&***"},  // one group: all replaced
        {L"x", CloudPassword, L"s", L"s"},                     // the defaults are replaced
    };
    for (const Case& c : cases)
        EXPECT_EQ(Config::MakeSafetyValue(c.name, c.value, c.type), c.shown) << c.name;
}

TEST_F(ConfigStoreTest, ABrokenRuleKeepsTheDefaults) {
    LogCapture capture;
    const std::wstring rules =
        L"[{\"filter\":\"a\"},{\"filter\":\"b\"},{\"filter\":\"(\",\"types\":3}]";
    Config::Instance().Set(L"Управление облаком.Параметризация.СкрытиеПаролей", rules);
    const auto errors = capture.Messages(log::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(L"Ошибка разбора фильтра паролей из параметра \"Управление "
                              L"облаком.Параметризация.СкрытиеПаролей\" c индексом 2 и значением "
                              L"\"{\"filter\":\"(\",\"types\":3}\": ",
                              0),
              0u)
        << errors[0];
    EXPECT_EQ(Config::MakeSafetyValue(L"x", L"secret", CloudPassword), L"***");
    EXPECT_EQ(Config::Instance().PasswordFilters()->size(), 2u);
}

class HashingProvider : public BasicConfigurationProvider {
public:
    std::wstring GetPasswordHash(const StringView& value, const StringView&) override {
        return L"#" + std::to_wstring(value.size()) + L"#";
    }
};

TEST_F(ConfigStoreTest, TheProviderHashesHiddenValues) {
    EXPECT_NE(dynamic_cast<BasicConfigurationProvider*>(&GetConfigurationProvider()), nullptr);
    {
        Factory::TemplateItem<BasicConfigurationProvider, HashingProvider> item(
            GetConfigurationLoaderFactory());
        EXPECT_EQ(Config::MakeSafetyValue(L"x", L"secret", CloudPassword), L"#6#");
    }
    EXPECT_EQ(Config::MakeSafetyValue(L"x", L"secret", CloudPassword), L"***");
}

TEST_F(ConfigStoreTest, TheListingHidesSecrets) {
    testing::SetLogLevel(L"минимальный");
    LogCapture capture;
    LogConfigParams();
    const std::wstring top =
        L"------------------------------Configuration------------------------------";
    const std::wstring bottom(73, L'-');
    ASSERT_EQ(top.size(), 73u);
    EXPECT_EQ(capture.Messages(),
              (std::vector<std::wstring>{top, L"Ядро.Логирование.Уровень = минимальный", bottom}));

    ParameterSet set{{L"db.Пароль", {L"s3cret", CloudUntyped}},
                     {L"key", {L"k3y", CloudPassword}},
                     {L"users", {L"{\"admin\":\"pw\"}", CloudPasswordMap}},
                     {L"clusters.db", {L"[{\"master\":\"m\",\"password\":\"pw\"}]", CloudCluster}}};
    FillConfig(set, true);
    capture.Clear();
    LogConfigParams();
    EXPECT_EQ(
        capture.Messages(),
        (std::vector<std::wstring>{top, L"clusters.db = [{\"master\":\"m\",\"password\":\"***\"}]",
                                   L"db.Пароль = ***", L"key = ***", L"users = {\"admin\":\"***\"}",
                                   L"Ядро.Логирование.Уровень = минимальный", bottom}));
}

class CountingProvider : public BasicConfigurationProvider {
public:
    std::wstring GetPasswordHash(const StringView&, const StringView&) override {
        ++calls;
        return std::wstring();
    }
    int calls = 0;
};

TEST_F(ConfigStoreTest, AListingBelowTheLogLevelHidesNothingAndWritesNothing) {
    Config::Instance().Set(L"db.Пароль", L"s3cret");
    testing::SetLogLevel(L"выключен");
    Factory::TemplateItem<BasicConfigurationProvider, CountingProvider> item(
        GetConfigurationLoaderFactory());
    LogCapture capture;
    LogConfigParams();
    EXPECT_EQ(item.Implementation().calls, 0);
    EXPECT_EQ(capture.Messages(), std::vector<std::wstring>());
}

TEST_F(ConfigStoreTest, TimesOfTheStore) {
    Config& config = Config::Instance();
    EXPECT_GE(config.TimeOfAlive().TotalMicroseconds(), 0);
    config.InitTimeOfStart();
    EXPECT_LE(config.TimeOfStart(), UtcNow());
    config.Set(L"a", L"1");
    EXPECT_EQ(config.LastLoad(), DateTime(1900, 1, 1, 0, 0, 0));
    config.Set(L"__овра__актуальность_конфигурации", L"2024-05-06 07:08:09");
    EXPECT_EQ(config.LastLoad(), DateTime(2024, 5, 6, 7, 8, 9));
}

}  // namespace
}  // namespace ovra
