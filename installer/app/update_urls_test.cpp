#include "installer/app/update_urls.h"

#include <gtest/gtest.h>

namespace ovra::zenkard {
namespace {

#define WIDEN_(text) L##text
#define WIDEN(text) WIDEN_(text)

TEST(UpdateUrlsTest, HostsAreTheBuildSettings) {
    EXPECT_EQ(UpdateDomain(), WIDEN(OVRA_UPDATE_DOMAIN));
    EXPECT_EQ(VersionServerHost(), WIDEN(OVRA_UPDATE_VERSION_HOST));
    EXPECT_EQ(UpdateServerHost(), WIDEN(OVRA_UPDATE_SERVER_HOST));
}

TEST(UpdateUrlsTest, EnvironmentPrefixes) {
    const struct {
        int type;
        const wchar_t* prefix;
    } cases[] = {{0, L"dev-"}, {1, L"test-"}, {2, L"test-"}, {3, L"fix-"},
                 {4, L""},     {5, L""},      {-1, L""},     {1000, L""}};
    for (const auto& c : cases) {
        EXPECT_EQ(MakeEnvironmentPrefix(static_cast<ServerType>(c.type)), c.prefix) << c.type;
    }
}

TEST(UpdateUrlsTest, DocumentNamesPerKind) {
    const struct {
        int kind;
        const wchar_t* version;
        const wchar_t* schema;
    } cases[] = {
        {0, L"version", L"client_schema"},
        {1, L"version", L"operator_schema"},
        {2, L"installer_version", L"installer_schema"},
        {3, L"installer_version", L"operator_schema"},
        {-1, L"version", L"operator_schema"},
    };
    for (const auto& c : cases) {
        const auto kind = static_cast<InstallerTarget>(c.kind);
        EXPECT_EQ(GetVersionDocumentName(kind), c.version) << c.kind;
        EXPECT_EQ(GetSchemaDocumentName(kind), c.schema) << c.kind;
    }
}

// Every address per environment and document, written out in full.
TEST(UpdateUrlsTest, AddressesPerEnvironmentAndDocument) {
    const std::wstring versionHost = VersionServerHost() + L"." + UpdateDomain();
    const std::wstring updateHost = UpdateServerHost() + L"." + UpdateDomain();
    const struct {
        ServerType type;
        const wchar_t* prefix;
    } environments[] = {{ServerType::Development, L"dev-"},
                        {ServerType::Test, L"test-"},
                        {ServerType::Test2, L"test-"},
                        {ServerType::Fix, L"fix-"},
                        {ServerType::Production, L""}};
    for (const auto& e : environments) {
        const std::wstring prefix = MakeEnvironmentPrefix(e.type);
        const std::wstring products = L"https://" + std::wstring(e.prefix) + versionHost;
        EXPECT_EQ(MakeVersionUrl(prefix, InstallerTarget::KvetAdmin),
                  products + L"/xq/products/version");
        EXPECT_EQ(MakeVersionUrl(prefix, InstallerTarget::KvetAdminOperator),
                  products + L"/xq/products/version");
        EXPECT_EQ(MakeVersionUrl(prefix, InstallerTarget::KvetAdminInstaller),
                  products + L"/xq/products/installer_version");
        EXPECT_EQ(MakeSchemaUrl(prefix, InstallerTarget::KvetAdmin),
                  products + L"/xq/products/client_schema");
        EXPECT_EQ(MakeSchemaUrl(prefix, InstallerTarget::KvetAdminOperator),
                  products + L"/xq/products/operator_schema");
        EXPECT_EQ(MakeSchemaUrl(prefix, InstallerTarget::KvetAdminInstaller),
                  products + L"/xq/products/installer_schema");
        EXPECT_EQ(MakeUpdateBaseUrl(prefix),
                  L"https://" + std::wstring(e.prefix) + updateHost + L"/xq");
    }
}

TEST(UpdateUrlsTest, DefaultProductionAddresses) {
    if (UpdateDomain() != L"kvetadmin.ru" || VersionServerHost() != L"version" ||
        UpdateServerHost() != L"update") {
        GTEST_SKIP() << "built with other update hosts";
    }
    EXPECT_EQ(MakeSchemaUrl(L"", InstallerTarget::KvetAdmin),
              L"https://version.kvetadmin.ru/xq/products/client_schema");
    EXPECT_EQ(MakeUpdateBaseUrl(L"dev-"), L"https://dev-update.kvetadmin.ru/xq");
}

TEST(UpdateUrlsTest, PrefixIsTakenAsItIs) {
    // The prefix is a built-in text, never escaped: what comes in goes out.
    EXPECT_EQ(MakeUpdateBaseUrl(L"%1%-"),
              L"https://%1%-" + UpdateServerHost() + L"." + UpdateDomain() + L"/xq");
}

}  // namespace
}  // namespace ovra::zenkard
