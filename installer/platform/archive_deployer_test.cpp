#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem.hpp>
#include <fstream>
#include <sstream>

#include "base/process/process.h"
#include "installer/app/log_capture.h"
#include "installer/app/test_files.h"
#include "installer/platform/archive_test_support.h"
#include "installer/platform/deployers.h"
#include "installer/trust/run_folder.h"
#include "installer/trust/run_mark.h"

namespace ovra::zenkard::deployers {
namespace {

namespace fs = boost::filesystem;
using testing::LogCapture;
using testing::MakeArchive;
using testing::MakeArchives;
using testing::TempFolder;

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file.string(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int ModeOf(const fs::path& file) {
    struct stat status {};
    return ::lstat(file.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

std::optional<fs::path> Deploy(const fs::path& package, const fs::path& target) {
    auto deployer = CreateArchiveDeployer(std::make_unique<LibArchiveOpener>(), package);
    EXPECT_TRUE(deployer->Remove(false));
    return deployer->Install(target, false);
}

// Only the target and whatever the test put there may remain in the folder.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ArchiveDeployerTest, UnpacksFoldersFilesAndLinks) {
    for (const char* format : {"TAR", "ZIP"}) {
        SCOPED_TRACE(format);
        TempFolder folder;
        const fs::path package = folder.Path() / "package";
        MakeArchive(package, std::string(format) +
                                 "([('app/', 'd', '', 0o755), ('app/bin/run', 'f', 'run', 0o755),"
                                 " ('app/lib/x.so', 'l', 'x.so.1', 0o777),"
                                 " ('app/lib/x.so.1', 'f', 'lib', 0o6644)])");
        const fs::path target = folder.Path() / "install";
        ASSERT_EQ(Deploy(package, target), target);
        EXPECT_EQ(ReadFile(target / "app/bin/run"), "run");
        EXPECT_EQ(ModeOf(target / "app/bin/run"), 0755);
        EXPECT_EQ(fs::read_symlink(target / "app/lib/x.so"), "x.so.1");
        EXPECT_EQ(ReadFile(target / "app/lib/x.so"), "lib");
        // Set-user-id, set-group-id and sticky bits never reach the disk.
        EXPECT_EQ(ModeOf(target / "app/lib/x.so.1"), 0644);
        EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"install", "package"}));
    }
}

// Under a root umask of 027 other users still run the application: every folder made,
// the install folder and its parents too, is 0755.
TEST(ArchiveDeployerTest, FoldersAreOpenToAllWhateverTheUmask) {
    TempFolder folder;
    const fs::path package = folder.Path() / "package";
    MakeArchive(package, "TAR([('app/', 'd', '', 0o755), ('app/bin/run', 'f', 'run', 0o755)])");
    const fs::path target = folder.Path() / "new" / "install";
    const mode_t saved = ::umask(027);
    const std::optional<fs::path> deployed = Deploy(package, target);
    ::umask(saved);
    ASSERT_EQ(deployed, target);
    for (const fs::path& made : {folder.Path() / "new", target, target / "app", target / "app/bin"})
        EXPECT_EQ(ModeOf(made), 0755) << made;
}

// Packages made under umask 002, or by tools that write 0777, must not leave the unpacked
// application writable by its group or by others, whatever the run's own umask: the
// installer would not start such a copy, and only the installer could mend it. The other
// bits are kept, as tar gives them under umask 022.
TEST(ArchiveDeployerTest, NothingUnpackedIsWritableByGroupOrOthers) {
    struct Case {
        int packed;
        int file;  // the unpacked file's mode
    };
    const Case cases[] = {
        {0777, 0755}, {0775, 0755}, {0757, 0755},  {0770, 0750},  {0666, 0644},
        {0664, 0644}, {0620, 0600}, {0755, 0755},  {0700, 0700},  {0555, 0555},
        {0444, 0444}, {0000, 0000}, {04777, 0755}, {02775, 0755},
    };
    const auto octal = [](int mode) {
        std::ostringstream text;
        text << std::oct << mode;
        return text.str();
    };
    for (const char* format : {"TAR", "ZIP"}) {
        SCOPED_TRACE(format);
        TempFolder folder;
        const fs::path package = folder.Path() / "package";
        std::string entries;
        for (const Case& c : cases) {
            const std::string mode = "0o" + octal(c.packed);
            const std::string name = "m" + octal(c.packed);
            // A folder entry of the mode, a file of the mode in it and in a folder that has
            // no entry of its own.
            entries += "('" + name + "/', 'd', '', " + mode + "), ('" + name + "/f', 'f', '" +
                       name + "', " + mode + "), ('implicit/" + name + "/f', 'f', '" + name +
                       "', " + mode + "), ";
        }
        MakeArchive(package, std::string(format) + "([" + entries + "])");
        const fs::path target = folder.Path() / "install";
        // Modes are set, not left to the umask.
        const mode_t saved = ::umask(0);
        const std::optional<fs::path> deployed = Deploy(package, target);
        ::umask(saved);
        ASSERT_EQ(deployed, target);
        EXPECT_EQ(ModeOf(target), 0755);
        EXPECT_EQ(ModeOf(target / "implicit"), 0755);
        for (const Case& c : cases) {
            const std::string name = "m" + octal(c.packed);
            SCOPED_TRACE(name);
            EXPECT_EQ(ModeOf(target / name), 0755);
            EXPECT_EQ(ModeOf(target / "implicit" / name), 0755);
            EXPECT_EQ(ModeOf(target / name / "f"), c.file);
            EXPECT_EQ(ModeOf(target / "implicit" / name / "f"), c.file);
            if (c.file & 0400) {
                EXPECT_EQ(ReadFile(target / name / "f"), name);
            }
        }
    }
}

TEST(ArchiveDeployerTest, KeepsInsideLinksAndSkipsSpecialFiles) {
    TempFolder folder;
    const fs::path package = folder.Path() / "package.tar.gz";
    MakeArchive(package,
                "TAR([('a/f', 'f', 'data', 0o644), ('a/hard', 'h', 'a/f', 0o644),"
                " ('a/up', 'l', '../a/f', 0o777), ('a/dev', 'c', '', 0o666),"
                " ('a/fifo', 'p', '', 0o644), ('a/f', 'f', 'newer', 0o600)])");
    const fs::path target = folder.Path() / "install";
    LogCapture log;
    ASSERT_EQ(Deploy(package, target), target);
    EXPECT_EQ(ReadFile(target / "a/hard"), "data");
    EXPECT_EQ(ReadFile(target / "a/up"), "newer");
    EXPECT_EQ(ModeOf(target / "a/f"), 0600);
    EXPECT_FALSE(fs::exists(fs::symlink_status(target / "a/dev")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(target / "a/fifo")));
    EXPECT_TRUE(log.Has("Skipping special file a/dev"));
}

// Each hostile package fails the deployment with a clear message, writes nothing outside
// the target and leaves the installed version as it was.
TEST(ArchiveDeployerTest, RefusesEntriesThatLeaveTheFolder) {
    TempFolder folder;
    const fs::path outside = folder.Path() / "outside";
    fs::create_directories(outside);
    const std::string out = outside.string();
    struct Case {
        std::string code;
        std::string message;
    };
    const Case cases[] = {
        {"TAR([('../escape', 'f', 'x', 0o644)])", "with \"..\" in its name: ../escape"},
        {"TAR([('app/../../escape', 'f', 'x', 0o644)])", "with \"..\" in its name"},
        {"TAR([('" + out + "/escape', 'f', 'x', 0o644)])", "with an absolute name: /"},
        {"ZIP([('../escape', 'f', 'x', 0o644)])", "with \"..\" in its name"},
        {"TAR([('link', 'l', '" + out + "', 0o777), ('link/escape', 'f', 'x', 0o644)])",
         "below link, which is a link or no folder"},
        {"TAR([('link', 'l', '../outside', 0o777), ('link/escape', 'f', 'x', 0o644)])",
         "below link, which is a link or no folder"},
        {"TAR([('app/link', 'l', '../../outside', 0o777)])",
         "Refused archive link app/link -> ../../outside"},
        {"TAR([('abs', 'l', '/etc/passwd', 0o777)])", "Refused archive link abs -> /etc/passwd"},
        // Each link stays inside on its own; followed one through the other, they leave.
        {"TAR([('y', 'l', 'd1/d2/x/..', 0o777), ('d1/d2/x', 'l', '../..', 0o777)])",
         "Refused archive link y -> d1/d2/x/.."},
        {"TAR([('hard', 'h', '../outside/secret', 0o644)])", "with \"..\" in its name"},
    };
    std::vector<std::pair<fs::path, std::string>> archives;
    for (const Case& c : cases) {
        archives.emplace_back(folder.Path() / ("package" + std::to_string(archives.size())),
                              c.code);
    }
    MakeArchives(archives);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.code);
        const fs::path package = archives[i].first;
        const fs::path target = folder.Path() / "install";
        fs::create_directories(target);
        std::ofstream((target / "old").string()) << "old version";
        LogCapture log;
        EXPECT_EQ(Deploy(package, target), std::nullopt);
        EXPECT_TRUE(log.Has("Unpack archive file failed: Refused archive ")) << log.Lines().size();
        EXPECT_TRUE(log.Has(c.message));
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_FALSE(fs::exists(folder.Path() / "escape"));
        EXPECT_EQ(ReadFile(target / "old"), "old version");
        const std::vector<std::string> names = Names(folder.Path());
        EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                [](const std::string& name) { return name.front() == '.'; }),
                  0);
        fs::remove_all(target);
    }
}

// A cut-off tar.gz or a ZIP entry whose data does not match its CRC-32 fails the
// deployment and leaves the installed version as it was.
TEST(ArchiveDeployerTest, DamagedPackageLeavesTheOldInstallation) {
    TempFolder folder;
    const fs::path truncated = folder.Path() / "truncated.tar.gz";
    const fs::path badCrc = folder.Path() / "bad-crc.zip";
    MakeArchives(
        {{truncated,
          "import os\nTAR([('app/run', 'f', 'new', 0o755), ('big', 'f', os.urandom(3000000), "
          "0o644)])\n"
          "data = open(out, 'rb').read()\nopen(out, 'wb').write(data[:len(data) // 2])"},
         {badCrc,
          "with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as z: z.writestr('app/run', "
          "'new version')\n"
          "data = open(out, 'rb').read().replace(b'new version', b'new versioN')\n"
          "open(out, 'wb').write(data)"}});
    for (const fs::path& package : {truncated, badCrc}) {
        SCOPED_TRACE(package.filename().string());
        const fs::path target = folder.Path() / "install";
        fs::create_directories(target / "app");
        std::ofstream((target / "app/run").string()) << "old";
        LogCapture log;
        EXPECT_EQ(Deploy(package, target), std::nullopt);
        EXPECT_TRUE(log.Has("Unpack archive file failed"));
        EXPECT_EQ(ReadFile(target / "app/run"), "old");
        EXPECT_EQ(Names(folder.Path()),
                  (std::vector<std::string>{"bad-crc.zip", "install", "truncated.tar.gz"}));
    }
}

// A failed deployment says whether the package was at fault, naming its file, or the
// writing of it: no archive, a damaged one or one with a hostile entry is refused; a
// folder that cannot be made is not the package's fault.
TEST(ArchiveDeployerTest, AFailureSaysWhetherThePackageWasRefused) {
    TempFolder folder;
    const fs::path good = folder.Path() / "good.tar.gz";
    const fs::path truncated = folder.Path() / "truncated.tar.gz";
    const fs::path hostile = folder.Path() / "hostile.tar.gz";
    MakeArchives({{good, "TAR([('app/run', 'f', 'new', 0o755)])"},
                  {truncated,
                   "import os\nTAR([('big', 'f', os.urandom(3000000), 0o644)])\n"
                   "data = open(out, 'rb').read()\nopen(out, 'wb').write(data[:len(data) // 2])"},
                  {hostile, "TAR([('../escape', 'f', 'x', 0o644)])"}});
    const fs::path text = folder.Path() / "text.tar.gz";
    std::ofstream(text.string()) << "<html>not found</html>";
    const fs::path blocker = folder.Path() / "a-file";
    std::ofstream(blocker.string()) << "no folder";
    const struct {
        const char* name;
        fs::path package;
        fs::path target;
        bool refused;
    } cases[] = {
        {"no archive", text, folder.Path() / "install", true},
        {"truncated", truncated, folder.Path() / "install", true},
        {"hostile entry", hostile, folder.Path() / "install", true},
        {"target below a file", good, blocker / "install", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto deployer = CreateArchiveDeployer(std::make_unique<LibArchiveOpener>(), c.package);
        LogCapture log;
        EXPECT_EQ(deployer->Install(c.target, false), std::nullopt);
        EXPECT_EQ(deployer->PackageRefused(), c.refused);
        const auto errors = log.LinesWith("ERROR");
        ASSERT_FALSE(errors.empty());
        if (c.refused) {
            EXPECT_TRUE(log.Has(c.package.string())) << errors.back();
        }
    }
    auto deployer = CreateArchiveDeployer(std::make_unique<LibArchiveOpener>(), good);
    EXPECT_EQ(deployer->Install(folder.Path() / "install", false), folder.Path() / "install");
    EXPECT_FALSE(deployer->PackageRefused());
}

// The target is a fresh name in a folder others may write to: whatever another user put
// there first is left as it was (links are not followed), and the package lands in the
// folder the deployment made for itself beside it.
TEST(ArchiveDeployerTest, WhatStandsAtTheTargetIsNeverTouched) {
    TempFolder folder;
    const fs::path package = folder.Path() / "package.zip";
    MakeArchive(package, "ZIP([('app/run', 'f', 'new', 0o755)])");
    const fs::path outside = folder.Path() / "outside";
    fs::create_directories(outside / "app");
    std::ofstream((outside / "app/run").string()) << "theirs";
    const struct {
        const char* what;
        void (*plant)(const fs::path& target, const fs::path& outside);
    } cases[] = {
        {"a folder with files",
         [](const fs::path& target, const fs::path&) {
             fs::create_directories(target / "app");
             std::ofstream((target / "app/run").string()) << "theirs";
         }},
        {"an empty folder",
         [](const fs::path& target, const fs::path&) { fs::create_directories(target); }},
        {"a link to a folder",
         [](const fs::path& target, const fs::path& outside) {
             fs::create_directory_symlink(outside, target);
         }},
        {"a file", [](const fs::path& target,
                      const fs::path&) { std::ofstream(target.string()) << "theirs"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path own = folder.Path() / c.what;
        fs::create_directories(own);
        const fs::path target = own / "install";
        c.plant(target, outside);
        const fs::file_type before = fs::symlink_status(target).type();
        const bool plantedFolder = before == fs::directory_file;
        const std::vector<std::string> planted =
            plantedFolder ? Names(target) : std::vector<std::string>{};
        LogCapture log;
        const std::optional<fs::path> deployed = Deploy(package, target);
        ASSERT_TRUE(deployed);
        EXPECT_NE(*deployed, target);
        EXPECT_EQ(deployed->parent_path(), own);
        EXPECT_EQ(ReadFile(*deployed / "app/run"), "new");
        EXPECT_TRUE(log.Has("install is taken, the installation stays in "));
        EXPECT_EQ(fs::symlink_status(target).type(), before);
        if (plantedFolder) {
            EXPECT_EQ(Names(target), planted);
        }
        EXPECT_EQ(ReadFile(outside / "app/run"), "theirs");
        EXPECT_EQ(Names(own).size(), 2u);
    }
}

// A run killed while it unpacked leaves its folder beside its target, and every run into the
// temporary folder takes a fresh target name. The next run of the same user, into another
// target, removes such folders once nothing holds their mark. A folder whose run still goes
// on (its mark held), one without a mark, another user's, one a program runs from and one a
// process works in stay; the last two go once their processes have ended.
TEST(ArchiveDeployerTest, ALaterRunRemovesTheUnpackFoldersOfKilledRuns) {
    TempFolder folder;
    const fs::path package = folder.Path() / "package.tar.gz";
    MakeArchive(package, "TAR([('app/run', 'f', 'new', 0o755)])");
    const fs::path target = folder.Path() / "0a1b-2c3d-4e5f-0001";
    ASSERT_EQ(Deploy(package, target), target);
    EXPECT_FALSE(fs::exists(fs::symlink_status(target / ".maintenance-run.lock")));
    const auto left = [&folder](const std::string& name, bool marked) {
        const fs::path dir = folder.Path() / name;
        fs::create_directories(dir / "app");
        std::ofstream((dir / "app/run").string()) << "half";
        if (marked) {
            std::ofstream((dir / ".maintenance-run.lock").string());
            fs::permissions(dir / ".maintenance-run.lock", fs::owner_read | fs::owner_write);
        }
        return dir;
    };
    const std::vector<fs::path> killed = {left(".0a1b-2c3d-4e5f-6789.unpack-a1B2c3", true),
                                          left(".install.unpack-b2C3d4", true)};
    const fs::path going = left(".0a1b-2c3d-4e5f-0002.unpack-d4E5f6", true);
    const fs::path unmarked = left(".0a1b-2c3d-4e5f-0003.unpack-g7H8i9", false);
    const fs::path runsFrom = left(".0a1b-2c3d-4e5f-0004.unpack-j1K2l3", true);
    const fs::path worksIn = left(".0a1b-2c3d-4e5f-0005.unpack-p1Q2r3", true);
    std::vector<fs::path> kept = {going, unmarked, runsFrom, worksIn};
    if (::geteuid() == 0) {
        const fs::path theirs = left(".0a1b-2c3d-4e5f-0006.unpack-m4N5o6", true);
        for (const fs::path& entry : {theirs, theirs / ".maintenance-run.lock"}) {
            ASSERT_EQ(::lchown(entry.c_str(), 4255, 4255), 0);
        }
        kept.push_back(theirs);
    }
    const int holder = ::open((going / ".maintenance-run.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_SH), 0);
    // A copy started by hand from a killed run's folder, and a process working in another.
    fs::copy_file("/bin/sleep", runsFrom / "app/sleep");
    ovra::Process program =
        ovra::Process::Run((runsFrom / "app/sleep").wstring(), {L"600"}, 0, L"", false);
    ovra::Process worker =
        ovra::Process::Run(L"/bin/sleep", {L"600"}, 0, (worksIn / "app").wstring(), false);

    const fs::path second = folder.Path() / "9f8e-7d6c-5b4a-3210";
    ASSERT_EQ(Deploy(package, second), second);
    for (const fs::path& dir : killed) EXPECT_FALSE(fs::exists(fs::symlink_status(dir))) << dir;
    for (const fs::path& dir : kept) EXPECT_EQ(ReadFile(dir / "app/run"), "half") << dir;
    EXPECT_EQ(ReadFile(second / "app/run"), "new");

    for (ovra::Process* process : {&program, &worker}) {
        process->Kill();
        process->Wait(boost::posix_time::pos_infin);
    }
    ::close(holder);
    ASSERT_EQ(Deploy(package, folder.Path() / "5a5a-5a5a-5a5a-5a5a"),
              folder.Path() / "5a5a-5a5a-5a5a-5a5a");
    for (const fs::path& dir : {going, runsFrom, worksIn}) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir))) << dir;
    }
    EXPECT_EQ(ReadFile(unmarked / "app/run"), "half");
}

// A run's own temporary copy keeps the run's mark once complete, held by the run, so that
// no other run takes it for a killed run's; released, it stays unmarked. An installation
// is unmarked at once.
TEST(ArchiveDeployerTest, ARunsOwnFolderStaysMarkedUntilItIsReleased) {
    TempFolder folder;
    const fs::path package = folder.Path() / "package.tar.gz";
    MakeArchive(package, "TAR([('app/run', 'f', 'new', 0o755)])");
    const fs::path copy = folder.Path() / "0a1b-2c3d-4e5f-0007";
    auto deployer = CreateArchiveDeployer(std::make_unique<LibArchiveOpener>(), package,
                                          UnpackedFolder::RunFolder);
    ASSERT_EQ(deployer->Install(copy, true), copy);
    EXPECT_EQ(ReadFile(copy / "app/run"), "new");
    const ovra::filesystem::UniqueFd parent(
        ::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const ovra::filesystem::UniqueFd dir(
        ::open(copy.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    ASSERT_TRUE(parent && dir);
    EXPECT_TRUE(HoldsRunMarkAt(dir.Get()));
    EXPECT_FALSE(FindEndedRunFolder(parent.Get(), copy.filename().string()));

    EXPECT_TRUE(ReleaseRunFolder(copy));
    EXPECT_FALSE(fs::exists(fs::symlink_status(copy / ".maintenance-run.lock")));
    EXPECT_EQ(ReadFile(copy / "app/run"), "new");
    EXPECT_EQ(Names(folder.Path()),
              (std::vector<std::string>{"0a1b-2c3d-4e5f-0007", "package.tar.gz"}));
}

TEST(ArchiveDeployerTest, UnopenablePackageFails) {
    TempFolder folder;
    LogCapture log;
    EXPECT_EQ(Deploy(folder.Path() / "missing.tar.gz", folder.Path() / "install"), std::nullopt);
    EXPECT_TRUE(log.Has("Unable to open archive file for unpack"));
    EXPECT_FALSE(fs::exists(folder.Path() / "install"));
}

TEST(ArchiveDeployerTest, ExistingFolderKeepsItsPlaceAgainstAFileEntry) {
    TempFolder folder;
    std::ofstream((folder.Path() / "keep").string()) << "kept";
    fs::create_directories(folder.Path() / "target/dir");
    ArchiveEntryInfo file;
    file.path = "dir";
    file.fileType = 0100000;
    file.permissions = 0644;
    EXPECT_FALSE(ProcessingFile(file, folder.Path() / "target").has_value());
    EXPECT_TRUE(fs::is_directory(folder.Path() / "target/dir"));
    // An existing file is replaced, not written through.
    fs::create_symlink(folder.Path() / "keep", folder.Path() / "target/f");
    file.path = "f";
    std::optional<std::fstream> stream = ProcessingFile(file, folder.Path() / "target");
    ASSERT_TRUE(stream && stream->is_open());
    *stream << "new";
    stream->close();
    EXPECT_EQ(ReadFile(folder.Path() / "keep"), "kept");
    EXPECT_EQ(ReadFile(folder.Path() / "target/f"), "new");
}

TEST(NullDeployerTest, ReturnsItsOwnPath) {
    auto deployer = CreateNullDeployer("/opt/own");
    EXPECT_TRUE(deployer->Remove(true));
    EXPECT_EQ(deployer->Install("/elsewhere", true), fs::path("/opt/own"));
    EXPECT_EQ(MakeNullUniquePtr<Deployer>(), nullptr);
}

}  // namespace
}  // namespace ovra::zenkard::deployers
