#include "libs/installer/implementation/stages/maintenance_tmp_mark.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cctype>
#include <fstream>
#include <mutex>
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

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using ovra::filesystem::UniqueFd;

// The marks this process holds, open until it ends.
void Keep(UniqueFd mark) {
    static std::mutex guard;
    static std::vector<UniqueFd>* held = new std::vector<UniqueFd>;  // never destroyed
    const std::lock_guard<std::mutex> lock(guard);
    held->push_back(std::move(mark));
}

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

// The mark in the open folder `dir` when it is a regular file of this user's.
UniqueFd OpenOwnMark(int dir) {
    UniqueFd mark(
        ::openat(dir, kMaintenanceMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!mark || ::fstat(mark.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid()) {
        return UniqueFd();
    }
    return mark;
}

struct EndedCopy {
    UniqueFd dir;
    // Holds the lock, so that no run can take it meanwhile.
    UniqueFd mark;
};

// The folder `name` in `tmp` when it is a folder of this user's holding a mark that no run
// holds.
std::optional<EndedCopy> FindEndedCopy(int tmp, const std::string& name) {
    struct stat status {};
    if (::fstatat(tmp, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    EndedCopy copy;
    copy.dir =
        UniqueFd(::openat(tmp, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!copy.dir || ::fstat(copy.dir.Get(), &status) != 0 || status.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    copy.mark = OpenOwnMark(copy.dir.Get());
    if (!copy.mark || ::flock(copy.mark.Get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
    return copy;
}

}  // namespace

bool MarkMaintenanceTmpDir(const fs::path& dir) {
    // Made under a name of its own and locked before it takes the mark's name, so that no
    // other run ever sees it unlocked.
    const fs::path made = dir / (std::string(kMaintenanceMarkName) + ".new");
    // Only its owner may open it: whoever can open it can hold its lock, and so keep the
    // folder for ever.
    UniqueFd mark(::open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    const bool done = mark && ::fchmod(mark.Get(), 0600) == 0 &&
                      ::flock(mark.Get(), LOCK_SH) == 0 &&
                      ::rename(made.c_str(), (dir / kMaintenanceMarkName).c_str()) == 0;
    if (!done) {
        ZK_LOG_ERROR(L"Unable to mark maintenance tmp dir %1%", PathToWide(dir));
        ::unlink(made.c_str());
        return false;
    }
    Keep(std::move(mark));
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
        const std::optional<EndedCopy> copy = FindEndedCopy(folder.Get(), name);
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
        UniqueFd mark = OpenOwnMark(dir.Get());
        if (!mark) continue;
        // A run that is deciding whether the folder has ended holds the lock a moment; it
        // sees this program in the folder and keeps it.
        if (::flock(mark.Get(), LOCK_SH) != 0) return false;
        ZK_LOG_DEBUG(L"Holding the mark of %1%", PathToWide(folder));
        Keep(std::move(mark));
        return true;
    }
    return false;
}

}  // namespace ovra::zenkard
