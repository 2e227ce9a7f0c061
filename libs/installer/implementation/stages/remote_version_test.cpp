/*
 * Runs GetRemoteVersion in a coroutine against a local HTTP server and looks at the addresses that
 * SetupUrls forms. One server and one client serve the whole table of cases, while the context,
 * the invoker and the stage are made anew for each. The coroutine body leaves its result in locals
 * of the loop, and the test drives the context until the flag is set before it compares.
 */
#include "libs/installer/implementation/stages/remote_version.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "communication/async_http/test_http_server.h"
#include "libs/installer/implementation/stages/http_test_limits.h"
#include "libs/installer/implementation/stages/ovra_http_client.h"
#include "libs/installer/implementation/stages/update_urls_stage.h"
#include "libs/pipeline/pipeline/co_invoker.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

TEST(GetRemoteVersionTest, ReadsTheVersionOrFailsWithoutOne) {
    ovra::test::TestHttpServer server;
    OvraHttpClient client;
    struct Case {
        std::string path;
        std::optional<ApplicationVersion> expected;
        HttpTimeouts limits = testing::kRoomyLimits;
    };
    // Absent parts count as 0, so 22.7248 becomes 22.7248.0.0, and a line break at the end (%0A)
    // does no harm. An empty body, an HTML tag and a 404 all give an empty result.
    const Case cases[] = {
        {"/text?body=22.7248", ApplicationVersion{22, 7248, 0, 0}},
        {"/text?body=1.2.3.4%0A", ApplicationVersion{1, 2, 3, 4}},
        {"/text?body=", std::nullopt},
        {"/text?body=%3Chtml%3E", std::nullopt},
        {"/status?code=404", std::nullopt},
        {"/stall", std::nullopt, testing::kShortLimits},   // the stall limit ends it
        {"/silent", std::nullopt, testing::kShortLimits},  // so does the overall limit
    };
    for (const Case& c : cases) {
        testing::PipelineTestContext test;
        CoInvoker<> invoker(test.context, L"Version ");
        GetRemoteVersion stage(test.context, client, c.limits);
        bool done = false;
        std::optional<ApplicationVersion> version{ApplicationVersion{9, 9, 9, 9}};
        invoker.Start(
            [&] {
                version = stage.Do("http://127.0.0.1:" + std::to_string(server.Port()) + c.path);
                done = true;
            },
            [](std::exception&) {});
        test.RunUntil([&] { return done; });
        EXPECT_EQ(version, c.expected) << c.path;
    }
}

TEST(SetupUrlsTest, FormsThreeAddressesForTheEnvironment) {
    const UpdateUrls test = SetupUrls(ServerType::Test).Do(InstallerTarget::KvetAdminInstaller);
    EXPECT_NE(test.version_url.find("/xq/products/installer_version"), std::string::npos);
    EXPECT_NE(test.schema_url.find("/xq/products/installer_schema"), std::string::npos);
    EXPECT_NE(test.version_url.find("://test-"), std::string::npos);
    const UpdateUrls production = SetupUrls(ServerType::Production).Do(InstallerTarget::KvetAdmin);
    // The search that succeeds for the test address must fail here, so the host prefix tells the
    // environments apart.
    EXPECT_EQ(production.version_url.find("://test-"), std::string::npos);
    EXPECT_NE(production.schema_url.find("/xq/products/client_schema"), std::string::npos);
    EXPECT_EQ(production.download_url.back() == '/', false);
}

}  // namespace
}  // namespace ovra::zenkard
