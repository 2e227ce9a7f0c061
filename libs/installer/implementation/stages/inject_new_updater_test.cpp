#include "libs/installer/implementation/stages/inject_new_updater.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "base/files/test_temp_folder.h"
#include "base/process/process.h"
#include "base/process/quick_exit.h"
#include "installer/app/log_capture.h"
#include "installer/app/platform_dirs.h"
#include "installer/app/test_programs.h"
#include "installer/platform/rpm_test_support.h"
#include "libs/installer/implementation/stages/install_folder_lock.h"
#include "libs/installer/implementation/stages/maintenance_copy.h"
#include "libs/pipeline/pipeline/co_invoker.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;

// The copy is this test program: started with a filter that selects no test, it only has
// to load and end. Its exit code, or -1 when it did not end within a minute.
int StartCopy(const fs::path& copy) {
    ovra::Process child = ovra::Process::Run(
        copy.wstring(), {L"--gtest_filter=NoSuchSuite.NoSuchTest"}, 0, L"", false);
    if (!child.Wait(boost::posix_time::minutes(1))) {
        child.SendKillSignal();
        child.Wait(boost::posix_time::pos_infin);
        return -1;
    }
    return child.GetExitStatus() ? -1 : child.GetExitCode();
}

std::vector<std::string> LibrariesIn(const fs::path& dir) {
    std::vector<std::string> names;
    if (!fs::is_directory(dir)) return names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("libovra-", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Every path below `dir`, relative to it, sorted; the lock file at its top left out.
std::vector<std::string> TreeListing(const fs::path& dir) {
    std::vector<std::string> names;
    for (fs::recursive_directory_iterator it(dir), end; it != end; ++it) {
        // The folder's lock file stays between runs by design.
        if (it->path() == dir / InstallFolderLock::kFileName) continue;
        names.push_back(it->path().lexically_relative(dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Files this process writes may not grow beyond `bytes` while it lives: writes past it fail
// with EFBIG (the signal the kernel would send is ignored meanwhile).
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previousHandler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous_{};
    sighandler_t previousHandler_ = SIG_DFL;
};

class InjectNewUpdaterTest : public ::testing::Test {
protected:
    // Only the copy's own run path may find its libraries.
    testing::ScopedEnv libraryPath_{"LD_LIBRARY_PATH", std::nullopt};
    ovra::test::TempFolder folder_;
};

TEST_F(InjectNewUpdaterTest, TheCopyStartsFromTheApplicationFolder) {
    // A plain copy of the program finds no libraries beside it: what the injection mends.
    const fs::path plain = folder_.MakeDir("plain") / "maintenance";
    fs::copy_file("/proc/self/exe", plain);
    ASSERT_NE(StartCopy(plain), 0);

    for (const std::optional<std::string>& appImage :
         {std::optional<std::string>(), std::optional<std::string>("/tmp/x.AppImage")}) {
        testing::ScopedEnv env("APPIMAGE", appImage);
        const std::string name = appImage ? "appimage" : "plain-run";
        const fs::path app = folder_.Write(name + "/app/KvetAdmin", "app").parent_path();
        fs::path copy;
        ASSERT_TRUE(impl::InjectNewUpdaterImpl().Do(app, copy));
        EXPECT_EQ(copy, app / "maintenance");
        EXPECT_TRUE(LibrariesIn(app).empty());
        EXPECT_FALSE(LibrariesIn(app / "mlib-a").empty());
        // Each library a file under the name the program records: its SONAME.
        for (const std::string& library : LibrariesIn(app / "mlib-a")) {
            const fs::path file = app / "mlib-a" / library;
            EXPECT_EQ(fs::symlink_status(file).type(), fs::regular_file) << library;
            const std::string dynamic = testing::CommandOutput(L"readelf", {L"-d", file.wstring()});
            EXPECT_NE(dynamic.find("Library soname: [" + library + "]"), std::string::npos)
                << dynamic;
        }
        EXPECT_EQ(StartCopy(copy), 0) << appImage.value_or("no AppImage");
        // The run path applies to the libraries too, and names the copy's library folder.
        const std::string dynamic = testing::CommandOutput(L"readelf", {L"-d", copy.wstring()});
        EXPECT_NE(dynamic.find("(RPATH)"), std::string::npos) << dynamic;
        // Not one literal: this program is what is copied, and its own bytes must hold a run
        // path text only in its dynamic section.
        const volatile char slot = 'a';
        const std::string runPath = std::string("[$ORIGIN/mlib-") + slot + "]";
        EXPECT_NE(dynamic.find(runPath), std::string::npos) << dynamic;
        EXPECT_EQ(dynamic.find("RUNPATH"), std::string::npos) << dynamic;
    }
}

// Run by the test below in a maintenance copy of this program: replaces its own program file
// with another, as another user could where the folder lets them, then injects the copy
// into the folder that OVRA_INJECT_PROBE_TARGET names.
TEST(InjectNewUpdaterProbe, DISABLED_InjectsAfterItsFileWasReplaced) {
    const char* target = std::getenv("OVRA_INJECT_PROBE_TARGET");
    ASSERT_NE(target, nullptr);
    const std::optional<fs::path> self = ReadExecutableLink("/proc/self/exe");
    ASSERT_TRUE(self);
    const fs::path planted = self->parent_path() / "planted";
    {
        std::ofstream out(planted.string(), std::ios::binary);
        out << "#!/bin/sh\necho planted\n";
    }
    fs::permissions(planted, fs::perms(0755));
    fs::rename(planted, *self);
    fs::path copy;
    EXPECT_TRUE(impl::InjectNewUpdaterImpl().Do(target, copy));
}

// What the injection copies is the program that runs, never the file that now stands at its
// path: a root run from a copy whose folder another user could write would otherwise install
// that user's program for root to start later.
TEST_F(InjectNewUpdaterTest, TheRunningProgramIsCopiedNotWhatNowStandsAtItsPath) {
    testing::ScopedEnv env("APPIMAGE", std::nullopt);
    const fs::path first = folder_.MakeDir("first/KvetAdmin");
    fs::path copy;
    ASSERT_TRUE(impl::InjectNewUpdaterImpl().Do(first, copy));
    const std::string program = folder_.Read("first/KvetAdmin/maintenance");
    const fs::path second = folder_.MakeDir("second/KvetAdmin");
    testing::ScopedEnv target("OVRA_INJECT_PROBE_TARGET", second.string());
    ovra::Process probe = ovra::Process::Run(
        copy.wstring(),
        {L"--gtest_filter=InjectNewUpdaterProbe.*", L"--gtest_also_run_disabled_tests"}, 0, L"",
        false);
    ASSERT_TRUE(probe.Wait(boost::posix_time::minutes(2)));
    EXPECT_EQ(probe.GetExitCode(), 0);
    // Compared as a whole: a program's bytes make no readable message.
    EXPECT_TRUE(folder_.Read("first/KvetAdmin/maintenance") != program);
    // Both copies load their libraries from the same folder name: the same bytes.
    EXPECT_TRUE(folder_.Read("second/KvetAdmin/maintenance") == program);
    EXPECT_EQ(StartCopy(second / "maintenance"), 0);
}

// Libraries of the same name elsewhere in the application folder (the application's own,
// those an older injection left beside its copy, a stale library folder) are never what the
// copy loads, and stay as they are.
TEST_F(InjectNewUpdaterTest, TheCopyLoadsOnlyItsOwnLibraries) {
    testing::ScopedEnv env("APPIMAGE", std::nullopt);
    const fs::path app = folder_.MakeDir("app");
    folder_.Write("app/maintenance", "an older installer");
    fs::path copy;
    ASSERT_TRUE(impl::InjectNewUpdaterImpl().Do(app, copy));
    const std::vector<std::string> libraries = LibrariesIn(app / "mlib-a");
    ASSERT_FALSE(libraries.empty());
    EXPECT_EQ(fs::file_size(copy), fs::file_size("/proc/self/exe"));

    // Stale libraries of the same names beside the copy and in both library folders.
    folder_.MakeDir("app/mlib-b");
    for (const std::string& library : libraries) {
        for (const char* at : {"app/", "app/mlib-a/", "app/mlib-b/"}) {
            folder_.Write(at + library, "stale");
        }
    }
    for (const char* expected : {"mlib-b", "mlib-a", "mlib-b"}) {
        SCOPED_TRACE(expected);
        ASSERT_TRUE(impl::InjectNewUpdaterImpl().Do(app, copy));
        EXPECT_EQ(StartCopy(copy), 0);
        EXPECT_EQ(LibrariesIn(app / expected), libraries);
        // The folder of the replaced copy goes with it.
        EXPECT_FALSE(fs::exists(app / (expected == std::string("mlib-a") ? "mlib-b" : "mlib-a")));
    }
    for (const std::string& library : libraries) {
        EXPECT_EQ(folder_.Read("app/" + library), "stale") << library;
    }
}

// A copy that cannot be written whole (here: a file size limit, as a full disk) leaves the
// copy in place and its libraries as they were, and nothing of its own.
TEST_F(InjectNewUpdaterTest, AFailedInjectionLeavesTheCopyInPlace) {
    testing::ScopedEnv env("APPIMAGE", std::nullopt);
    const fs::path app = folder_.MakeDir("app");
    fs::path copy;
    ASSERT_TRUE(impl::InjectNewUpdaterImpl().Do(app, copy));
    const std::string before = folder_.Read("app/maintenance");
    const auto listing = [&app] { return TreeListing(app); };
    const std::vector<std::string> files = listing();
    {
        ScopedFileSizeLimit limit(64 * 1024);
        testing::LogCapture log;
        EXPECT_FALSE(impl::InjectNewUpdaterImpl().Do(app, copy));
        EXPECT_TRUE(log.Has("Unable to copy"));
    }
    EXPECT_EQ(folder_.Read("app/maintenance"), before);
    EXPECT_EQ(listing(), files);
    EXPECT_EQ(StartCopy(copy), 0);
}

// An update prepares its copy before the deployment: until the rename nothing in place
// changes, a prepared copy dropped leaves nothing behind, and what a run killed before the
// rename left is removed by the next one.
TEST_F(InjectNewUpdaterTest, APreparedCopyChangesNothingUntilItIsRenamedIntoPlace) {
    testing::ScopedEnv env("APPIMAGE", std::nullopt);
    const fs::path app = folder_.MakeDir("app");
    fs::path copy;
    ASSERT_TRUE(impl::InjectNewUpdaterImpl().Do(app, copy));
    const auto listing = [&app] { return TreeListing(app); };
    const std::string before = folder_.Read("app/maintenance");
    const std::vector<std::string> files = listing();
    // A copy a killed run wrote and never renamed.
    folder_.Write("app/.maintenance-0123abcd.new", "half a copy");

    std::unique_ptr<impl::PreparedMaintenanceCopy> prepared = impl::PrepareMaintenanceCopy(app);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->Dir(), app);
    EXPECT_FALSE(fs::exists(app / ".maintenance-0123abcd.new"));
    EXPECT_EQ(folder_.Read("app/maintenance"), before);
    EXPECT_EQ(StartCopy(copy), 0);
    prepared.reset();
    EXPECT_EQ(listing(), files);

    prepared = impl::PrepareMaintenanceCopy(app);
    ASSERT_TRUE(prepared);
    fs::path committed;
    ASSERT_TRUE(prepared->Commit(committed));
    EXPECT_EQ(committed, app / "maintenance");
    prepared.reset();
    EXPECT_EQ(StartCopy(committed), 0);
    EXPECT_FALSE(LibrariesIn(app / "mlib-b").empty());
    EXPECT_FALSE(fs::exists(app / "mlib-a"));
    EXPECT_EQ(listing().size(), files.size());
}

// Two runs on one folder: the second waits for the first; one that cannot have the folder
// within the time limit changes nothing, and the first's prepared copy stays to be renamed.
TEST_F(InjectNewUpdaterTest, ASecondPreparationWaitsForTheFirstAndTouchesNothingOfIt) {
    testing::ScopedEnv env("APPIMAGE", std::nullopt);
    const fs::path app = folder_.MakeDir("app");
    fs::path copy;
    ASSERT_TRUE(impl::InjectNewUpdaterImpl().Do(app, copy));
    std::unique_ptr<impl::PreparedMaintenanceCopy> first = impl::PrepareMaintenanceCopy(app);
    ASSERT_TRUE(first);
    const auto listing = [&app] { return TreeListing(app); };
    const std::vector<std::string> prepared = listing();

    InstallFolderLock::SetTimeLimit(std::chrono::milliseconds(300));
    {
        testing::LogCapture log;
        EXPECT_FALSE(impl::PrepareMaintenanceCopy(app));
        EXPECT_FALSE(impl::InjectNewUpdaterImpl().Do(app, copy));
        EXPECT_EQ(log.LinesWith("did not end within").size(), 2u);
    }
    EXPECT_EQ(listing(), prepared);
    InstallFolderLock::SetTimeLimit(std::chrono::minutes(40));

    testing::LogCapture log;
    auto second =
        std::async(std::launch::async, [&app] { return impl::PrepareMaintenanceCopy(app); });
    while (!log.Has("is running, waiting for its end")) {
        ASSERT_EQ(second.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    }
    EXPECT_EQ(listing(), prepared);
    fs::path committed;
    ASSERT_TRUE(first->Commit(committed));
    first.reset();
    std::unique_ptr<impl::PreparedMaintenanceCopy> next = second.get();
    ASSERT_TRUE(next);
    ASSERT_TRUE(next->Commit(committed));
    next.reset();
    EXPECT_EQ(StartCopy(committed), 0);
    EXPECT_EQ(LibrariesIn(app / "mlib-a").empty(), false);
    EXPECT_FALSE(fs::exists(app / "mlib-b"));
}

// After the deployment only the rename is left. When even that fails (the name taken by a
// folder, the written copy gone), the copy in place and its library folder stay as they were
// beside the new version, and nothing prepared is left.
TEST_F(InjectNewUpdaterTest, AFailedRenameLeavesTheCopyInPlaceAndNothingPrepared) {
    testing::ScopedEnv env("APPIMAGE", std::nullopt);
    const auto listing = [](const fs::path& dir) { return TreeListing(dir); };
    struct Case {
        const char* name;
        // An earlier copy with its library folder is in place; otherwise the name is taken
        // by a folder (rename(2) moves no file over a folder).
        bool copyInPlace;
    };
    for (const Case& c :
         {Case{"copy in place, written copy gone", true}, Case{"name taken by a folder", false}}) {
        SCOPED_TRACE(c.name);
        const fs::path app = folder_.MakeDir(c.name);
        fs::path copy = app / "maintenance";
        if (c.copyInPlace) {
            ASSERT_TRUE(impl::InjectNewUpdaterImpl().Do(app, copy));
        } else {
            folder_.Write(std::string(c.name) + "/maintenance/notes", "kept");
        }
        const std::string before = c.copyInPlace ? folder_.ReadFile(copy) : "";
        const std::vector<std::string> files = listing(app);
        std::unique_ptr<impl::PreparedMaintenanceCopy> prepared = impl::PrepareMaintenanceCopy(app);
        ASSERT_TRUE(prepared);
        ASSERT_GT(listing(app).size(), files.size()) << "nothing prepared";
        if (c.copyInPlace) {
            // Gone and replaced by a folder, which rename(2) moves over no file either.
            const auto written = std::find_if(fs::directory_iterator(app), fs::directory_iterator(),
                                              [](const fs::directory_entry& entry) {
                                                  return entry.path().filename().string().rfind(
                                                             ".maintenance-", 0) == 0;
                                              });
            ASSERT_TRUE(written != fs::directory_iterator());
            const fs::path path = written->path();
            fs::remove(path);
            fs::create_directory(path);
        }

        testing::LogCapture log;
        fs::path committed;
        EXPECT_FALSE(prepared->Commit(committed));
        EXPECT_TRUE(log.Has("Unable to rename"));
        prepared.reset();
        EXPECT_EQ(listing(app), files);
        if (c.copyInPlace) {
            EXPECT_EQ(folder_.ReadFile(copy), before);
            EXPECT_EQ(StartCopy(copy), 0);
        } else {
            EXPECT_EQ(folder_.ReadFile(copy / "notes"), "kept");
        }
    }
}

TEST_F(InjectNewUpdaterTest, RunsAsAStage) {
    struct Case {
        const char* name;
        std::string dir;
        bool result;
        std::string log;
    };
    folder_.MakeDir("app");
    const Case cases[] = {
        {"existing folder", "app", true, "Copy "},
        {"missing folder", "missing", false, "Unable to open the application folder"},
    };
    for (const Case& c : cases) {
        testing::PipelineTestContext test;
        PipelineContext context;
        CoInvoker<> invoker(test.context, L"Inject ");
        InjectNewUpdater stage(test.context, context);
        bool done = false;
        bool result = !c.result;
        fs::path copy;
        testing::LogCapture log;
        invoker.Start(
            [&] {
                result = stage.Do(folder_ / c.dir, copy);
                done = true;
            },
            [](std::exception&) {});
        test.RunUntil([&] { return done; });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(copy, folder_ / c.dir / "maintenance") << c.name;
        EXPECT_TRUE(log.Has(c.log)) << c.name;
    }
}

// The size of the copy being written into `dir` under its temporary name; 0 when none is.
std::uintmax_t WrittenCopyBytes(const fs::path& dir) {
    boost::system::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(".maintenance-", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".new") == 0) {
            const std::uintmax_t size = fs::file_size(it->path(), error);
            return error ? 0 : size;
        }
    }
    return 0;
}

// Run by the test below in a large maintenance copy of this program: prepares a copy for the
// folder that OVRA_END_PROBE_TARGET names and, once that copy is being written, ends the run
// as the program ends it: the run's cancel (where OVRA_END_PROBE_CANCELS is "1"), the stage
// unwound, a quick exit. Exit code 0 when it saw the copy under way.
TEST(PreparedCopyEndProbe, DISABLED_EndsTheRunWhileTheCopyIsWritten) {
    const char* target = std::getenv("OVRA_END_PROBE_TARGET");
    const char* cancels = std::getenv("OVRA_END_PROBE_CANCELS");
    ASSERT_TRUE(target && cancels);
    testing::PipelineTestContext test;
    PipelineContext context;
    auto invoker = std::make_unique<CoInvoker<>>(test.context, L"Prepare ");
    PrepareNewUpdater stage(test.context, context);
    invoker->Start([&] { stage.Do(target); }, [](std::exception&) {});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (WrittenCopyBytes(target) < (1u << 20) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int code = WrittenCopyBytes(target) >= (1u << 20) ? 0 : 3;
    if (std::string(cancels) == "1") test.context.cancel.Request();
    invoker.reset();
    QuickExit(code);
}

// A run that ends while the new maintenance copy of a large installer is being written (the
// user's cancel, or the stage's end for another reason) leaves no part of that copy: the
// program ends only once the copy has stopped and removed what it wrote.
TEST_F(InjectNewUpdaterTest, ARunEndedWhileTheCopyIsWrittenLeavesNoPartOfIt) {
    testing::ScopedEnv env("APPIMAGE", std::nullopt);
    const fs::path app = folder_.MakeDir("app");
    fs::path copy;
    ASSERT_TRUE(impl::InjectNewUpdaterImpl().Do(app, copy));
    // A large installer: the program with a gibibyte after it that the loader never reads
    // (a hole, which takes no space).
    fs::resize_file(copy, fs::file_size(copy) + (std::uintmax_t(1) << 30));
    struct Case {
        const char* what;
        bool cancels;
    };
    const Case cases[] = {
        {"a cancel", true},
        {"the stage's end alone", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = folder_.MakeDir(c.cancels ? "cancelled" : "ended");
        testing::ScopedEnv targetEnv("OVRA_END_PROBE_TARGET", target.string());
        testing::ScopedEnv cancelsEnv("OVRA_END_PROBE_CANCELS", c.cancels ? "1" : "0");
        ovra::Process probe = ovra::Process::Run(
            copy.wstring(),
            {L"--gtest_filter=PreparedCopyEndProbe.*", L"--gtest_also_run_disabled_tests"}, 0, L"",
            false);
        if (!probe.Wait(boost::posix_time::minutes(3))) {
            probe.SendKillSignal();
            probe.Wait(boost::posix_time::pos_infin);
            ADD_FAILURE() << "the probe did not end";
            continue;
        }
        EXPECT_EQ(probe.GetExitCode(), 0) << "the copy was not seen under way";
        EXPECT_EQ(TreeListing(target), std::vector<std::string>{});
    }
}

// Under a root umask of 027 another user still runs the maintenance copy: the application
// folder an update makes before rpm runs and the copy's library folder are 0755.
TEST_F(InjectNewUpdaterTest, FoldersMadeForTheCopyAreOpenToAllWhateverTheUmask) {
    testing::ScopedEnv env("APPIMAGE", std::nullopt);
    const fs::path app = folder_ / "opt" / "app";
    testing::PipelineTestContext test;
    PipelineContext context;
    CoInvoker<> invoker(test.context, L"Prepare ");
    PrepareNewUpdater stage(test.context, context);
    std::shared_ptr<impl::PreparedMaintenanceCopy> prepared;
    bool done = false;
    const mode_t saved = ::umask(027);
    invoker.Start(
        [&] {
            prepared = stage.Do(app);
            done = true;
        },
        [](std::exception&) {});
    test.RunUntil([&] { return done; });
    ::umask(saved);
    ASSERT_TRUE(prepared);
    fs::path copy;
    ASSERT_TRUE(prepared->Commit(copy));
    for (const fs::path& made : {folder_ / "opt", app, app / "mlib-a"}) {
        EXPECT_EQ(fs::status(made).permissions(), fs::perms(0755)) << made;
    }
}

// The self-update's way to the maintenance program: the application folder is copied to a
// fresh temporary folder and the copy there is started.
TEST_F(InjectNewUpdaterTest, TheMaintenanceCopyStartsFromATemporaryCopyOfTheApplication) {
    testing::ScopedEnv env("APPIMAGE", std::nullopt);
    testing::ScopedEnv tmp("TMPDIR", folder_.MakeDir("tmp").string());
    const fs::path app = folder_.MakeDir("install/KvetAdmin");
    fs::path injected;
    ASSERT_TRUE(impl::InjectNewUpdaterImpl().Do(app, injected));

    testing::PipelineTestContext test;
    PipelineContext context;
    context.install_path = app;
    const std::optional<fs::path> tmpDir = SelectMaintenanceTmpDir(test.context, context).Do();
    ASSERT_TRUE(tmpDir.has_value());
    const std::optional<fs::path> installPath =
        FindMaintenanceInstallPath(test.context, context).Do();
    ASSERT_TRUE(CopyLocalMaintenance(test.context, context).Do(*installPath, *tmpDir));
    const std::optional<ExecutablePaths> exe = GetMaintenanceExe(test.context, context).Do(*tmpDir);
    ASSERT_TRUE(exe.has_value());
    EXPECT_EQ(exe->run_path, *tmpDir / "KvetAdmin/maintenance");
    EXPECT_EQ(StartCopy(exe->run_path), 0);
}

}  // namespace
}  // namespace ovra::zenkard
