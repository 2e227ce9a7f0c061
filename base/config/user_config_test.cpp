#include "base/config/user_config.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/config/os_user_name.h"
#include "base/process/process_test_support.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(UserConfigTest, ReadsAndWritesTheSettingsFile) {
    testing::TempDir dir;
    const fs::path file = dir / "user-config.ini";
    WriteBytes(file, "[Окно]\nШирина=640\n");
    {
        UserConfig settings(file.wstring());
        EXPECT_EQ(settings.Parser().ValueInt(L"Окно.Ширина"), 640);
        ASSERT_TRUE(settings.Parser().SetValue(L"Окно.Высота", 480));
        settings.Parser().WriteChanges();
    }
    UserConfig again(file.wstring());
    EXPECT_EQ(again.Parser().ValueInt(L"Окно.Высота"), 480);
}

TEST(UserConfigTest, ABrokenFileIsKeptAsideBeforeStartingEmpty) {
    testing::TempDir dir;
    const fs::path file = dir / "user-config.ini";
    const std::string broken = "[Окно\nпароль=секрет\n";
    WriteBytes(file, broken);
    WriteBytes(dir / "user-config.ini.broken", "older copy");
    {
        UserConfig settings(file.wstring());
        EXPECT_FALSE(settings.Parser().CheckKey(L"пароль"));
        ASSERT_TRUE(settings.Parser().SetValue(L"a.b", L"c"));
        settings.Parser().WriteChanges();
    }
    EXPECT_EQ(ReadBytes(dir / "user-config.ini.broken"), "older copy");
    EXPECT_EQ(ReadBytes(dir / "user-config.ini.broken.1"), broken);
    EXPECT_EQ(UserConfig(file.wstring()).Parser().ValueString(L"a.b"), L"c");
}

TEST(UserConfigTest, ABrokenFileThatCannotBeMovedIsNotDestroyed) {
    testing::TempDir dir;
    // A relative name of 249 bytes: the lock's file name still fits, while every kept-aside
    // name is longer than the file system allows, so the broken file cannot be moved.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.Path());
    const fs::path file = std::string(245, 'u') + ".ini";
    WriteBytes(file, "no equals sign\n");
    try {
        UserConfig settings(file.wstring());
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage().rfind(L"Символ '=' не найден в строке 1", 0), 0u)
            << "the reader's error stands";
    }
    EXPECT_EQ(ReadBytes(file), "no equals sign\n");
    fs::current_path(previous);
}

TEST(UserConfigTest, ASecondHolderWaitsForTheFirst) {
    testing::TempDir dir;
    const std::wstring file = (dir / "user-config.ini").wstring();
    auto first = std::make_unique<UserConfig>(file);
    std::atomic<bool> secondHasIt{false};
    std::thread second([&] {
        UserConfig settings(file);
        secondHasIt = true;
    });
    // The second holder cannot get past its constructor while the first lives.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(secondHasIt.load());
    first.reset();
    second.join();
    EXPECT_TRUE(secondHasIt.load());
}

TEST(OsUserNameTest, IsThePasswordEntryName) {
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    const std::optional<std::wstring> name = GetOSUserName();
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(*name, fs::path(entry->pw_name).wstring());
}

}  // namespace
}  // namespace ovra
