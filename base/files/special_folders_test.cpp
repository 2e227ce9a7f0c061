#include "base/files/special_folders.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "base/config/config.h"
#include "base/files/shared_library.h"
#include "base/files/test_temp_folder.h"
#include "base/files/test_working_folder.h"
#include "base/process/process.h"

namespace ovra::filesystem {
namespace {

namespace fs = boost::filesystem;

const wchar_t kDataKey[] = L"Ядро.Сервер приложений.КаталогДанных";
const wchar_t kStartKey[] = L"КаталогЗапуска";

// Sets an environment variable for the life of the object, then restores it.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvVar() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class ApplicationDataPathTest : public ::testing::Test {
protected:
    void TearDown() override {
        Config::Instance().Set(kDataKey, L"");
        Config::Instance().Set(kStartKey, L"");
    }
};

TEST_F(ApplicationDataPathTest, TheConfiguredFolderWinsAndIsExpanded) {
    EnvVar home("HOME", "/home/ovra-user");
    EnvVar data("OVRA_DATADIR", "/from/environment");
    Config::Instance().Set(kStartKey, L"/from/start");
    Config::Instance().Set(kDataKey, L"$HOME/.KvetAdmin");
    EXPECT_EQ(ApplicationDataPath(), fs::path("/home/ovra-user/.KvetAdmin"));

    Config::Instance().Set(kDataKey, L"");
    EXPECT_EQ(ApplicationDataPath(), fs::path("/from/environment"));
    {
        EnvVar empty("OVRA_DATADIR", "");
        // The start folder is taken as it is, unexpanded.
        Config::Instance().Set(kStartKey, L"/$HOME/start");
        EXPECT_EQ(ApplicationDataPath(), fs::path("/$HOME/start"));
    }
}

// A relative folder, from any of the three settings, is below the working folder: where a
// user who typed it looks for the files.
TEST_F(ApplicationDataPathTest, ARelativeFolderIsBelowTheWorkingFolder) {
    const fs::path working = fs::current_path();
    const struct {
        const wchar_t* dataKey;
        const char* environment;
        const wchar_t* startKey;
        const char* expected;  // below the working folder
    } cases[] = {
        {L"relative/data/", "/from/environment", L"/from/start", "relative/data/"},
        {L"$OVRA_TEST_REL/x", nullptr, L"", "rel/x"},
        {L"", "data", L"/from/start", "data"},
        {L"", "./d", L"", "./d"},
        {L"", "", L"start", "start"},
    };
    EnvVar rel("OVRA_TEST_REL", "rel");
    for (const auto& c : cases) {
        EnvVar data("OVRA_DATADIR", c.environment);
        Config::Instance().Set(kDataKey, c.dataKey);
        Config::Instance().Set(kStartKey, c.startKey);
        EXPECT_EQ(ApplicationDataPath(), working / c.expected) << c.expected;
        EXPECT_EQ(ApplicationPersistentDataPath(), working / c.expected / "persistent");
    }
}

// A relative folder is made absolute when its setting is first met and stays so after a
// chdir, whichever setting names it; a setting changed later is taken from the folder of then.
TEST_F(ApplicationDataPathTest, ARelativeFolderStaysWhereItWasTakenAfterAChdir) {
    ovra::test::WorkingFolderScope back;
    test::TempFolder first;
    test::TempFolder second;
    const struct {
        const wchar_t* dataKey;
        const char* environment;
        const wchar_t* startKey;
        const char* relative;
    } cases[] = {
        {L"kept-data", "/from/environment", L"", "kept-data"},
        {L"$OVRA_TEST_REL/x", nullptr, L"", "rel/x"},
        {L"", "kept-env", L"/from/start", "kept-env"},
        {L"", nullptr, L"kept-start", "kept-start"},
    };
    EnvVar rel("OVRA_TEST_REL", "rel");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        fs::current_path(first.path());
        const fs::path taken = fs::current_path() / c.relative;
        EnvVar data("OVRA_DATADIR", c.environment);
        Config::Instance().Set(kDataKey, c.dataKey);
        Config::Instance().Set(kStartKey, c.startKey);
        EXPECT_EQ(ApplicationDataPath(), taken);
        fs::current_path(second.path());
        EXPECT_EQ(ApplicationDataPath(), taken);
        EXPECT_EQ(ApplicationPersistentDataPath(), taken / "persistent");
    }
    Config::Instance().Set(kDataKey, L"changed");
    EXPECT_EQ(ApplicationDataPath(), fs::current_path() / "changed");
}

TEST_F(ApplicationDataPathTest, WithNothingConfiguredItIsTheLibrarysFolder) {
    EnvVar data("OVRA_DATADIR", nullptr);
    const fs::path library =
        SharedLibrary(kBaseLibraryName, SharedLibrary::AttachLoaded).Location();
    EXPECT_EQ(ExtractCurrentDirectory(), library.parent_path().wstring());
    EXPECT_EQ(ApplicationDataPath(), library.parent_path());
    EXPECT_EQ(ApplicationPersistentDataPath(), library.parent_path() / "persistent");
}

// Run by the test below in a copy of this program: writes the folder ExtractCurrentDirectory
// gives into the file that OVRA_LIBRARY_FOLDER_PROBE names.
TEST(LibraryFolderProbe, DISABLED_WritesTheLibrarysFolder) {
    const char* out = std::getenv("OVRA_LIBRARY_FOLDER_PROBE");
    ASSERT_NE(out, nullptr);
    std::ofstream(out) << fs::path(ExtractCurrentDirectory()).string();
}

TEST(ExtractCurrentDirectoryTest, ACopyOfTheLibraryByTheNameProgramsRecordIsFound) {
    // The program with the base library beside it as a copy of a program and its libraries
    // holds them: the library under the name the program records, no link for linking.
    test::TempFolder folder;
    const fs::path program = folder.MakeDir("bin") / "probe";
    const fs::path lib = folder.MakeDir("lib");
    fs::copy_file("/proc/self/exe", program);
    fs::copy_file(
        fs::canonical(SharedLibrary(kBaseLibraryName, SharedLibrary::AttachLoaded).Location()),
        lib / kBaseLibraryName);
    const fs::path out = folder / "folder.txt";
    EnvVar probe("OVRA_LIBRARY_FOLDER_PROBE", out.c_str());
    // Only the copy's run path may find its library.
    EnvVar libraryPath("LD_LIBRARY_PATH", nullptr);
    Process child =
        Process::Run(program.wstring(),
                     {L"--gtest_also_run_disabled_tests", L"--gtest_filter=LibraryFolderProbe.*"},
                     0, L"", false);
    // A start of the test program, on a busy machine.
    if (!child.Wait(boost::posix_time::minutes(1))) {
        child.SendKillSignal();
        child.Wait(boost::posix_time::pos_infin);
        FAIL() << "the copy did not end";
    }
    ASSERT_EQ(child.GetExitCode(), 0);
    const std::string found = folder.Read("folder.txt");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(fs::canonical(found), fs::canonical(lib));
}

class TemporaryPathDeathTest : public ::testing::Test {
protected:
    // The temporary folder is worked out once per process: each case runs in a fresh one.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TemporaryPathDeathTest, AnExistingTmpdirIsKeptExactlyAndOnce) {
    EXPECT_EXIT(
        {
            ::setenv("TMPDIR", "/tmp", 1);
            const std::wstring& first = TemporaryPath();
            ::setenv("TMPDIR", "/var", 1);
            const std::wstring& second = TemporaryPath();
            std::exit(first == L"/tmp" && &first == &second ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(TemporaryPathDeathTest, WithoutTmpdirItIsTmp) {
    EXPECT_EXIT(
        {
            ::unsetenv("TMPDIR");
            std::exit(TemporaryPath() == L"/tmp/" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ovra::filesystem
