#include "installer/app/option_meta.h"

#include <gtest/gtest.h>

#include "installer/app/log_capture.h"

namespace ovra::zenkard {
namespace {

using testing::LogCapture;

std::vector<std::wstring> Names(const std::vector<OptionMeta>& list) {
    std::vector<std::wstring> names;
    for (const OptionMeta& meta : list) names.push_back(meta.name);
    return names;
}

const OptionMeta& Find(const std::vector<OptionMeta>& list, const std::wstring& name) {
    for (const OptionMeta& meta : list) {
        if (meta.name == name) return meta;
    }
    throw std::runtime_error("no such option");
}

TEST(OptionMetaTest, InstallerOptionsInVisitingOrderAllNullByDefault) {
    const std::vector<OptionMeta> list = ToOptionMetaList(InstallerProgramOptionsData());
    const std::vector<std::wstring> expected = {L"version",
                                                L"suicide",
                                                L"debug",
                                                L"config",
                                                L"target",
                                                L"log_file",
                                                L"install_path",
                                                L"archive_file",
                                                L"installer_archive_file",
                                                L"unprivileged",
                                                L"cur_version",
                                                L"mode",
                                                L"installer_mode_version",
                                                L"app_version",
                                                L"guid",
                                                L"connect",
                                                L"role",
                                                L"sid",
                                                L"server_type",
                                                L"sess_id",
                                                L"just_run",
                                                L"service"};
    EXPECT_EQ(Names(list), expected);
    for (const OptionMeta& meta : list) {
        EXPECT_EQ(meta.value, L"null") << meta.name;
        EXPECT_FALSE(meta.hasValue) << meta.name;
    }
}

TEST(OptionMetaTest, SharedBlockAndApplicationOrders) {
    EXPECT_EQ(Names(ToOptionMetaList(CommonProgramOptionsData())),
              (std::vector<std::wstring>{L"guid", L"connect", L"role", L"sid", L"server_type",
                                         L"sess_id", L"just_run", L"service"}));
    const std::vector<OptionMeta> app = ToOptionMetaList(AppProgramOptionsData());
    ASSERT_EQ(app.size(), 42u);
    EXPECT_EQ(app[0].name, L"debug");
    EXPECT_EQ(app[1].name, L"test-server");
    EXPECT_EQ(app[8].name, L"proxy");
    EXPECT_EQ(app[31].name, L"target");
    EXPECT_EQ(app[33].name, L"two_step_timeout");
    EXPECT_EQ(app[41].name, L"service");
    // The same name, a different type: an enumeration for the installer, a switch here.
    EXPECT_EQ(app[31].kind, OptionMeta::Bool);
    EXPECT_EQ(Find(ToOptionMetaList(InstallerProgramOptionsData()), L"target").kind,
              OptionMeta::Number);
}

TEST(OptionMetaTest, RendersEachValueType) {
    InstallerProgramOptionsData options;
    options.debug.value = false;
    options.install_path.value = L"";
    options.mode.value = InstallerMode::FULL_INSTALL;
    options.target.value = static_cast<InstallerTarget>(17);
    options.sess_id.value = -42;
    options.connect.value = 4000000000u;
    const std::vector<OptionMeta> list = ToOptionMetaList(options);

    const struct {
        const wchar_t* name;
        const wchar_t* typeName;
        const wchar_t* value;
        int32_t kind;
        bool hasValue;
    } cases[] = {
        {L"debug", L"bool", L"false", OptionMeta::Bool, true},
        {L"install_path",
         L"std::__cxx11::basic_string<wchar_t, std::char_traits<wchar_t>, std::allocator<wchar_t> "
         L">",
         L"", OptionMeta::WideString, true},
        {L"mode", L"ovra::zenkard::InstallerMode", L"1", OptionMeta::Number, true},
        {L"target", L"ovra::zenkard::InstallerTarget", L"17", OptionMeta::Number, true},
        {L"sess_id", L"int", L"-42", OptionMeta::Number, true},
        {L"connect", L"unsigned int", L"4000000000", OptionMeta::Number, true},
        {L"role", L"ovra::zenkard::XQConnectionSide", L"null", OptionMeta::Number, false},
        {L"server_type", L"ovra::zenkard::ServerType", L"null", OptionMeta::Number, false},
        {L"installer_mode_version", L"ovra::zenkard::InstallerModeVersion", L"null",
         OptionMeta::Number, false},
    };
    for (const auto& c : cases) {
        const OptionMeta& meta = Find(list, c.name);
        EXPECT_EQ(meta.typeName, c.typeName) << c.name;
        EXPECT_EQ(meta.value, c.value) << c.name;
        EXPECT_EQ(meta.kind, c.kind) << c.name;
        EXPECT_EQ(meta.hasValue, c.hasValue) << c.name;
    }
}

TEST(OptionMetaTest, SecretsAreHidden) {
    InstallerProgramOptionsData installer;
    EXPECT_TRUE(Find(ToOptionMetaList(installer), L"sid").hidden);
    AppProgramOptionsData app;
    const std::vector<OptionMeta> list = ToOptionMetaList(app);
    for (const wchar_t* name : {L"proxy", L"login_pass", L"sid"}) {
        EXPECT_TRUE(Find(list, name).hidden) << name;
    }
    EXPECT_FALSE(Find(list, L"xq_address").hidden);
    EXPECT_EQ(Find(list, L"bitrate").typeName, L"unsigned long");
}

TEST(OptionsLoggerTest, LogsEveryOptionAndHidesSecrets) {
    AppProgramOptionsData app;
    app.proxy.value = L"http://user:secret@proxy";
    app.login_pass.value = L"secret";
    app.sid.value = L"secret";
    app.xq_address.value = L"host";
    LogCapture capture;
    OptionsLogger::Log(ToOptionMetaList(app));
    const auto lines = capture.LinesWith("<OptionsLogger::Log>");
    ASSERT_EQ(lines.size(), 43u);
    EXPECT_NE(lines[0].find("<OptionsLogger::Log> Program options: "), std::string::npos);
    EXPECT_TRUE(capture.Has("> \"proxy\": HIDDEN"));
    EXPECT_TRUE(capture.Has("> \"login_pass\": HIDDEN"));
    EXPECT_TRUE(capture.Has("> \"sid\": HIDDEN"));
    EXPECT_TRUE(capture.Has("> \"xq_address\": host"));
    EXPECT_TRUE(capture.Has("> \"debug\": null"));
    EXPECT_FALSE(capture.Has("secret"));
}

TEST(OptionsLoggerTest, EmptyListLogsTheHeadingOnly) {
    LogCapture capture;
    OptionsLogger::Log({});
    EXPECT_EQ(capture.LinesWith("<OptionsLogger::Log>").size(), 1u);
}

TEST(OptionMergeTest, GivenFieldsWinOthersStay) {
    InstallerProgramOptionsData base;
    base.mode.value = InstallerMode::FULL_INSTALL;
    base.install_path.value = L"/opt";
    InstallerProgramOptionsData overrides;
    overrides.mode.value = InstallerMode::PORTABLE;
    overrides.unprivileged.value = false;
    MergeOptions(base, overrides);
    EXPECT_EQ(base.mode.value, InstallerMode::PORTABLE);
    EXPECT_EQ(base.install_path.value, L"/opt");
    EXPECT_EQ(base.unprivileged.value, false);
    EXPECT_FALSE(base.target.value);
    EXPECT_EQ(base.mode.name, L"mode");
}

TEST(InstallerModeTest, Names) {
    EXPECT_EQ(ToString(InstallerMode::PORTABLE), L"PORTABLE");
    EXPECT_EQ(ToString(InstallerMode::ASK_UPDATE), L"ASK_UPDATE");
    EXPECT_EQ(ToString(static_cast<InstallerMode>(9)), L"<unknown mode 9>");
    EXPECT_EQ(ToString(static_cast<InstallerMode>(-1)), L"<unknown mode 4294967295>");
}

}  // namespace
}  // namespace ovra::zenkard
