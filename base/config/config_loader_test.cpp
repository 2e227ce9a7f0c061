#include "base/config/config_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/config/config_test_support.h"
#include "base/config/ini_parser.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;

class ConfigLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ResetStore(); }
    void TearDown() override { testing::ResetStore(); }

    static IniParser Ini(const std::string& text) {
        std::istringstream stream(text);
        return IniParser(stream, boost::none);
    }

    Config& config = Config::Instance();
};

TEST_F(ConfigLoaderTest, FillConfigNamesParametersAfterSectionsAndKeys) {
    IniParser ini = Ini("top=1\n[db]\nk=v\n[Базовая конфигурация]\nb=2\n");
    EXPECT_TRUE(FillConfig(ini, L"/srv/app", L""));
    EXPECT_EQ(config.Get(L"db.k"), L"v");
    EXPECT_EQ(config.Get(L"Базовая конфигурация.b"), L"2");
    EXPECT_EQ(config.Get(L"b"), L"2");
    EXPECT_FALSE(config.IsSet(L"top"));
    EXPECT_EQ(config.Get(L"Модули"), L"/srv/app/modules");
    EXPECT_EQ(config.Get(L"Базовая конфигурация.Модули"), L"/srv/app/modules");
    std::map<std::wstring, CloudConfigType> types;
    config.Visit(
        [&](const std::wstring& n, const std::wstring&, CloudConfigType t) { types[n] = t; });
    EXPECT_EQ(types[L"db.k"], CloudUntyped);
    EXPECT_EQ(types[L"Модули"], CloudUntyped);
}

TEST_F(ConfigLoaderTest, TheModulesFolder) {
    struct Case {
        const char* value;
        const wchar_t* folder;
        std::wstring modules;
    };
    const std::wstring working = fs::current_path().wstring();
    const Case cases[] = {
        {"mods", L"/srv/app", L"/srv/app/mods"},
        {"lib:core", L"/srv/app", L"lib:core"},
        {"/opt/m", L"/srv/app", L"/opt/m"},
        {"mods", L"conf", working + L"/mods"},
    };
    for (const Case& c : cases) {
        testing::ResetStore();
        IniParser ini = Ini(std::string("[s]\nМодули=") + c.value + "\n");
        FillConfig(ini, c.folder, L"");
        EXPECT_EQ(config.Get(L"s.Модули"), c.modules) << c.value;
        ParameterSet params;
        ReadConfigToParams(ini, c.folder, params);
        EXPECT_EQ(std::get<0>(params.at(L"s.Модули")), c.modules) << c.value;
    }
    ParameterSet params;
    IniParser none = Ini("[s]\nk=v\n");
    ReadConfigToParams(none, L"/srv/app", params);
    EXPECT_EQ(params.at(L"Модули"), std::make_tuple(std::wstring(L"/srv/app/modules"), CloudText));
    EXPECT_EQ(std::get<1>(params.at(L"s.k")), CloudUntyped);
}

TEST_F(ConfigLoaderTest, PerKeyErrorsAreCollected) {
    // The key b.c of section a is read through the path a.b.c, which resolves to the
    // section a.b and fails there.
    IniParser ini = Ini("[a]\nb.c=1\nz=2\n[a.b]\nx=3\n");
    try {
        FillConfig(ini, L"/srv", L"");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Во время заполнения конфигурации произошли ошибки");
    }
    EXPECT_EQ(config.Get(L"a.z"), L"2");
    EXPECT_EQ(config.Get(L"a.b.x"), L"3");
    EXPECT_FALSE(config.IsSet(L"a.b.c"));
}

TEST_F(ConfigLoaderTest, ValidationFailsBeforeAnythingChanges) {
    config.Set(L"kept", L"1");
    ParameterSet set{{L"users", {L"{\"u\":1}", CloudPasswordMap}}};
    EXPECT_THROW(FillConfig(set, true), Exception);
    EXPECT_FALSE(config.IsSet(L"users"));
    EXPECT_EQ(config.Get(L"kept"), L"1");
    config.Freeze();
    IniParser ini = Ini("[s]\nk=v\n");
    EXPECT_FALSE(FillConfig(ini, L"/srv", L""));
    EXPECT_FALSE(config.IsSet(L"s.k"));
}

TEST_F(ConfigLoaderTest, ResetReplacesTheConfiguration) {
    config.Set(L"old", L"1");
    config.Freeze();
    IniParser ini = Ini("[s]\nk=v\n");
    ParameterSet params;
    EXPECT_TRUE(ResetConfig(ini, L"/srv", params));
    EXPECT_FALSE(config.IsFreeze());
    EXPECT_FALSE(config.IsSet(L"old"));
    EXPECT_EQ(config.Get(L"s.k"), L"v");
    EXPECT_TRUE(config.IsSet(L"__овра__время_получения_конфигурации"));
    EXPECT_TRUE(config.IsSet(L"__овра__рассинхронизация"));

    ParameterSet again;
    EXPECT_FALSE(ResetConfig(ini, L"/srv", again));

    // Service parameters alone are no change.
    for (const wchar_t* name :
         {L"__овра__время_получения_конфигурации", L"__овра__рассинхронизация",
          L"__овра__актуальность_конфигурации", L"__овра__последний_изменивший"}) {
        ParameterSet params2;
        ParameterSet extra{{name, {L"7", CloudText}}};
        EXPECT_FALSE(ResetConfig(ini, L"/srv", params2, extra)) << name;
        EXPECT_EQ(std::get<0>(extra.at(name)), L"") << "the extra texts are moved out";
    }
    ParameterSet params3;
    ParameterSet extra{{L"other", {L"1", CloudText}}};
    EXPECT_TRUE(ResetConfig(ini, L"/srv", params3, extra));
    EXPECT_EQ(config.Get(L"other"), L"1");
}

TEST_F(ConfigLoaderTest, ReloadMergesWithoutChecks) {
    config.Set(L"a", L"1");
    config.Freeze();
    ReloadConfig({{L"a", {L"2", CloudUntyped}}, {L"db", {L"x=1", CloudUntyped}}}, false);
    EXPECT_EQ(config.Get(L"a"), L"1");
    EXPECT_EQ(config.Get(L"db"), L"x=1");
    EXPECT_FALSE(config.IsSet(L"db.x")) << "no expansion";
    ReloadConfig({{L"a", {L"2", CloudUntyped}}}, true);
    EXPECT_EQ(config.Get(L"a"), L"2");
    EXPECT_TRUE(config.IsFreeze());
}

TEST_F(ConfigLoaderTest, EndpointParametersAreAllowed) {
    testing::SetLogLevel(L"минимальный");
    LogCapture capture;
    AddAllowedEndPointParams();
    EXPECT_TRUE(capture.Records().empty());
    config.Set(L"__OVRA_SERVICE_ENDPOINTS__", L"{\"auth\":{},\"storage\":1}");
    capture.Clear();
    AddAllowedEndPointParams();
    EXPECT_EQ(capture.Messages(),
              std::vector<std::wstring>{L"Added allowed cloud endpoint config parameters"});
    config.Freeze();
    capture.Clear();
    for (const wchar_t* endpoint : {L"auth", L"storage"}) {
        for (const wchar_t* suffix : {L"", L".Адрес", L".Аутентификация", L".Логин", L".Пароль"})
            config.Get(std::wstring(endpoint) + suffix);
    }
    EXPECT_TRUE(capture.Messages(log::Error).empty());
}

TEST_F(ConfigLoaderTest, TheServiceDescriptionFile) {
    char pattern[] = "/tmp/ovra_srv_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const std::wstring modules = (dir / "modules").wstring();
    config.Set(L"Модули", modules);
    EXPECT_EQ(GetPathForFakeServiceByConfig(), modules);
    std::ofstream(dir / "service.o3srv") << "x";
    EXPECT_EQ(GetPathForFakeServiceByConfig(), (dir / "service.o3srv").wstring());
    fs::remove_all(dir);

    testing::ResetStore();
    EXPECT_EQ(GetPathForFakeServiceByConfig(), L"modules");
}

}  // namespace
}  // namespace ovra
