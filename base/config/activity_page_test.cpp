/*
 * Checks how version texts are joined from configuration values, what the default page shows, and
 * how a later registration replaces it. The last test covers the core version comparison and its
 * log message. The tests share the process-wide Config and page factory, so each must leave both
 * as it found them.
 */
#include "base/config/activity_page.h"

#include <gtest/gtest.h>

#include "base/config/config_test_support.h"
#include "base/config/core_version.h"
#include "base/config/library_version.h"
#include "base/log/log_record.h"

namespace ovra {
namespace {

using cloud_stat::BLActivityPage;

// Config is a singleton, so the store is reset on both sides of a test: values neither arrive from
// an earlier test nor reach a later one.
class ActivityPageTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ResetStore(); }
    void TearDown() override { testing::ResetStore(); }
};

TEST_F(ActivityPageTest, VersionJoinsTheSetParts) {
    Config& config = Config::Instance();
    BLActivityPage& page = *cloud_stat::CurrentBLActivityPage();
    // Build and date are set first to show that they produce no text on their own.
    config.Set(L"ВерсияЯдра.НомерСборки", L"15");
    config.Set(L"ВерсияЯдра.ДатаСборки", L"2024-01-02");
    EXPECT_EQ(page.Version(L"ВерсияЯдра"), L"");  // no version number
    config.Set(L"ВерсияЯдра.НомерВерсии", L"22.7200");
    EXPECT_EQ(page.Version(L"ВерсияЯдра"), L"22.7200-15 от 2024-01-02");
    config.Set(L"ВерсияПродукта.НомерВерсии", L"3.1");
    EXPECT_EQ(page.Version(L"ВерсияПродукта"), L"3.1");
    // This name has a number in the store, so the empty result comes from the check of the name
    // and not from a missing value.
    config.Set(L"Другое.НомерВерсии", L"1");
    EXPECT_EQ(page.Version(L"Другое"), L"");
}

TEST_F(ActivityPageTest, TheLibraryPageListsTheKnownVersions) {
    Config& config = Config::Instance();
    BLActivityPage& page = *cloud_stat::CurrentBLActivityPage();
    EXPECT_EQ(page.GetHeaderText(), L"");
    EXPECT_EQ(page.GetParamsText(), L"");
    // The tag in the value shows that versions are escaped. The same page object is used
    // throughout, because its text is read from Config at every call.
    config.Set(L"ВерсияПродукта.НомерВерсии", L"3.1<b>");
    EXPECT_EQ(page.GetParamsText(), L"\u2022 Версия продукта: 3.1&lt;b&gt;<br>");
    config.Set(L"ВерсияЯдра.НомерВерсии", L"22.7200");
    EXPECT_EQ(page.GetParamsText(),
              L"\u2022 Версия продукта: 3.1&lt;b&gt;<br>\u2022 Версия ядра: 22.7200<br>");
}

class CustomPage : public BLActivityPage {
public:
    std::wstring GetHeaderText() override { return L"custom"; }
    std::wstring GetParamsText() override { return std::wstring(); }
};

TEST_F(ActivityPageTest, APageRegisteredLaterIsShownInstead) {
    {
        // The item's lifetime is its registration: leaving the block destroys it and the library's
        // page is current again. The page is looked up anew after that, since one obtained inside
        // the block belongs to the item.
        Factory::TemplateItem<BLActivityPage, CustomPage> item(
            cloud_stat::GetBLActivityPageFactory());
        EXPECT_EQ(cloud_stat::CurrentBLActivityPage()->GetHeaderText(), L"custom");
    }
    EXPECT_EQ(cloud_stat::CurrentBLActivityPage()->GetHeaderText(), L"");
}

TEST_F(ActivityPageTest, CoreVersionCheck) {
    testing::LogCapture capture;
    EXPECT_EQ(version::GetCoreVersion(), L"22.7200");
    // The version a program is compiled against, whose first two numbers are the core's.
    EXPECT_STREQ(OVRA_VERSION_TEXT, "22.7200.0");
    EXPECT_TRUE(version::CheckDllVer(nullptr, "22.7200"));
    // Checked before the mismatch, so that the single error found later can only come from the
    // second comparison.
    EXPECT_TRUE(capture.Records().empty());
    EXPECT_FALSE(version::CheckDllVer(nullptr, "22.7100"));
    EXPECT_EQ(capture.Messages(log::Error),
              std::vector<std::wstring>{L"Не совпадают номера версий файлов \"ovra-roz300\" и "
                                        L"\"ovra-roz300\": \"22.7100\" != \"22.7200\""});
}

}  // namespace
}  // namespace ovra
