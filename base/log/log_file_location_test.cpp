/*
 * Checks the stream names, the reduction of the prefix and the log folder. The prefix is
 * process-wide, so each check sees the value set last, and the expectations depend on the order of
 * the calls. The output strings start with old text to show that the traits replace their content
 * and do not append to it.
 */
#include "base/log/log_file_location.h"

#include <gtest/gtest.h>

#include "base/log/test_log_folder.h"

namespace ovra::logging {
namespace {

using LogFileLocationTest = log::testing::LogFolderTest;

std::wstring EventsName() {
    std::wstring out = L"left over";
    RpcEvents::Name(out);
    return out;
}

std::wstring ErrorsName() {
    std::wstring out = L"left over";
    RpcErrors::Name(out);
    return out;
}

TEST_F(LogFileLocationTest, StreamNamesFollowThePrefix) {
    EXPECT_EQ(EventsName(), L"events");
    EXPECT_EQ(ErrorsName(), L"errors");
    SetLogFilePrefix(L"10-15-00_Setup");
    EXPECT_EQ(LogFilePrefix(), L"10-15-00_Setup");
    EXPECT_EQ(EventsName(), L"10-15-00_Setup-events");
    EXPECT_EQ(ErrorsName(), L"10-15-00_Setup-errors");
    // An empty prefix drops the dash as well, giving "events" and not "-events".
    SetLogFilePrefix(L"");
    EXPECT_EQ(EventsName(), L"events");

    std::wstring ext = L"left over";
    RpcEvents::Ext(ext);
    EXPECT_EQ(ext, L"log");
    RpcErrors::Ext(ext);
    EXPECT_EQ(ext, L"log");
}

TEST_F(LogFileLocationTest, APrefixNeverLeavesTheLogFolder) {
    struct Case {
        const wchar_t* given;
        const wchar_t* kept;
    };
    // "a/.." needs both steps, the cut after the last slash and then the removal of "..", while
    // "dir/" has nothing left after the cut. "a..b" stays, since dots matter only when they are
    // the whole name.
    const Case cases[] = {
        {L"../../etc/cron.d/job", L"job"},
        {L"/abs/path/p", L"p"},
        {L"a/..", L""},
        {L"..", L""},
        {L".", L""},
        {L"dir/", L""},
        {L"a..b", L"a..b"},
        {L"12-00-00_Setup", L"12-00-00_Setup"},
    };
    for (const auto& c : cases) {
        SetLogFilePrefix(c.given);
        EXPECT_EQ(LogFilePrefix(), c.kept) << c.given;
    }
}

TEST_F(LogFileLocationTest, TheLogFolderIsUnderTheDataFolder) {
    Config::Instance().Set(kDataFolderKey, L"/home/u/.app");
    EXPECT_EQ(LogDirectory(), L"/home/u/.app/logs");
    // A trailing slash in the setting must not double the separator before "logs".
    Config::Instance().Set(kDataFolderKey, L"/home/u/.app/");
    EXPECT_EQ(LogDirectory(), L"/home/u/.app/logs");
    std::wstring out = L"left over";
    RpcEvents::Path(out);
    EXPECT_EQ(out, L"/home/u/.app/logs");
    RpcErrors::Path(out);
    EXPECT_EQ(out, L"/home/u/.app/logs");
}

}  // namespace
}  // namespace ovra::logging
