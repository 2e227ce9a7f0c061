#include "libs/installer/implementation/stages/maintenance_tmp_mark.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cctype>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/files/no_follow_open.h"
#include "base/files/remove_tree.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/app/platform_dirs.h"
#include "installer/app/run_mark.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using ovra::filesystem::UniqueFd;

// "xxxx-xxxx-xxxx-xxxx", as the self-update names its folders.
bool IsCopyName(const std::string& name) {
    if (name.size() != 19) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool dash = i % 5 == 4;
        if (dash ? name[i] != '-' : !std::isxdigit(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return true;
}

// A folder as the file system knows it, whatever path reaches it.
using FolderId = std::pair<dev_t, ino_t>;

// The effective user of the process whose /proc folder is `process`; none when it has ended.
std::optional<uid_t> UserOfProcess(const fs::path& process) {
    std::ifstream status((process / "status").string());
    for (std::string line; std::getline(status, line);) {
        // "Uid:" real, effective, saved, file system.
        if (line.rfind("Uid:", 0) != 0) continue;
        std::istringstream ids(line.substr(4));
        unsigned long real = 0;
        unsigned long effective = 0;
        if (ids >> real >> effective) return static_cast<uid_t>(effective);
    }
    return std::nullopt;
}

// The folder `path` (absolute) as it stands now, opened element by element with no link
// followed: the kernel names a program by its real path, so a link on the way is one put
// there since the program started.
UniqueFd OpenFolderWithoutLinks(const fs::path& path) {
    UniqueFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const fs::path& element : path.relative_path()) {
        if (!folder) break;
        folder = UniqueFd(
            ::openat(folder.Get(), element.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return folder;
}

// Every folder that holds, at any depth, a program that a process of this user runs: only
// those may keep this user's copies, so another user's program (whose folder may have been
// replaced by a link into a copy) keeps none. Told apart by identity, not by path: a
// temporary folder reached through a link shows under another path than the one the kernel
// gives for its programs.
std::set<FolderId> FoldersOfRunningPrograms() {
    const uid_t self = ::geteuid();
    std::set<std::string> folders;
    boost::system::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string pid = it->path().filename().string();
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
        if (UserOfProcess(it->path()) != self) continue;
        const std::optional<fs::path> exe = ReadExecutableLink(it->path() / "exe");
        if (!exe) continue;
        for (fs::path folder = exe->parent_path(); folder.has_relative_path();
             folder = folder.parent_path()) {
            if (!folders.insert(folder.string()).second) break;  // and those above it
        }
    }
    std::set<FolderId> ids;
    for (const std::string& folder : folders) {
        const UniqueFd open = OpenFolderWithoutLinks(folder);
        struct stat status {};
        if (open && ::fstat(open.Get(), &status) == 0) ids.emplace(status.st_dev, status.st_ino);
    }
    return ids;
}

bool RunsFrom(const std::set<FolderId>& folders, int dir) {
    struct stat status {};
    return ::fstat(dir, &status) != 0 || folders.count({status.st_dev, status.st_ino}) != 0;
}

}  // namespace

bool MarkMaintenanceTmpDir(const fs::path& dir) {
    const UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder || !MarkRunFolderAt(folder.Get())) {
        ZK_LOG_ERROR(L"Unable to mark maintenance tmp dir %1%", PathToWide(dir));
        return false;
    }
    return true;
}

int RemoveEndedMaintenanceCopies(const fs::path& tmp) {
    const UniqueFd folder(::open(tmp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return 0;
    std::vector<std::string> names;
    boost::system::error_code error;
    for (fs::directory_iterator it(tmp, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (IsCopyName(name)) names.push_back(name);
    }
    int removed = 0;
    // Read once, when the first ended copy is found.
    std::optional<std::set<FolderId>> running;
    for (const std::string& name : names) {
        const std::optional<EndedRunFolder> copy = FindEndedRunFolder(folder.Get(), name);
        if (!copy) continue;
        if (!running) running = FoldersOfRunningPrograms();
        if (RunsFrom(*running, copy->dir.Get())) continue;
        ZK_LOG_DEBUG(L"Remove ended maintenance copy %1%", PathToWide(tmp / name));
        if (!ovra::filesystem::RemoveTreeAt(folder.Get(), name, error)) {
            ZK_LOG_WARNING(L"Unable to remove ended maintenance copy %1%", PathToWide(tmp / name));
            continue;
        }
        ++removed;
    }
    return removed;
}

bool HoldMarkOfOwnCopy() {
    const std::optional<fs::path> exe = ReadExecutableLink("/proc/self/exe");
    if (!exe) return false;
    for (fs::path folder = exe->parent_path(); folder.has_relative_path();
         folder = folder.parent_path()) {
        const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dir) continue;
        UniqueFd mark = OpenOwnRunMark(dir.Get());
        if (!mark) continue;
        // A run that is deciding whether the folder has ended holds the lock a moment; it
        // sees this program in the folder and keeps it.
        if (::flock(mark.Get(), LOCK_SH) != 0) return false;
        ZK_LOG_DEBUG(L"Holding the mark of %1%", PathToWide(folder));
        KeepRunMark(std::move(mark));
        return true;
    }
    return false;
}

}  // namespace ovra::zenkard
