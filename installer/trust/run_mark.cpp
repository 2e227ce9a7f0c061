#include "installer/trust/run_mark.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cctype>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "base/files/remove_tree.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/app/platform_dirs.h"

namespace ovra::zenkard {

namespace fs = boost::filesystem;

namespace {

// A file or folder as the file system knows it, whatever path reaches it.
using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> IdOf(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return std::nullopt;
    return FileId(status.st_dev, status.st_ino);
}

// The marks this process holds, never destroyed: their locks last until the process ends.
struct HeldMarks {
    std::mutex guard;
    std::vector<ovra::filesystem::UniqueFd> marks;
};

HeldMarks& Held() {
    static HeldMarks* held = new HeldMarks;
    return *held;
}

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
ovra::filesystem::UniqueFd OpenFolderWithoutLinks(const fs::path& path) {
    ovra::filesystem::UniqueFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const fs::path& element : path.relative_path()) {
        if (!folder) break;
        folder = ovra::filesystem::UniqueFd(
            ::openat(folder.Get(), element.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return folder;
}

// `folder` and every folder above it.
void AddWithAncestors(fs::path folder, std::set<std::string>& folders) {
    for (; folder.has_relative_path(); folder = folder.parent_path()) {
        if (!folders.insert(folder.string()).second) break;  // and those above it
    }
}

// Every folder that holds, at any depth, a program that a process of this user runs or the
// folder it works in: only those may keep this user's run folders, so another user's
// program (whose folder may have been replaced by a link into a run folder) keeps none.
// Told apart by identity, not by path: a temporary folder reached through a link shows
// under another path than the one the kernel gives.
std::set<FileId> FoldersInUse() {
    const uid_t self = ::geteuid();
    std::set<std::string> folders;
    boost::system::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string pid = it->path().filename().string();
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
        if (UserOfProcess(it->path()) != self) continue;
        if (const std::optional<fs::path> exe = ReadExecutableLink(it->path() / "exe")) {
            AddWithAncestors(exe->parent_path(), folders);
        }
        if (const std::optional<fs::path> cwd = ReadExecutableLink(it->path() / "cwd")) {
            AddWithAncestors(*cwd, folders);
        }
    }
    std::set<FileId> ids;
    for (const std::string& folder : folders) {
        const ovra::filesystem::UniqueFd open = OpenFolderWithoutLinks(folder);
        if (!open) continue;
        if (const std::optional<FileId> id = IdOf(open.Get())) ids.insert(*id);
    }
    return ids;
}

}  // namespace

void KeepRunMark(ovra::filesystem::UniqueFd mark) {
    HeldMarks& held = Held();
    const std::lock_guard<std::mutex> lock(held.guard);
    held.marks.push_back(std::move(mark));
}

bool MarkRunFolderAt(int dir) {
    // Made under a name of its own and locked before it takes the mark's name, so that no
    // other run ever sees it unlocked.
    const std::string made = std::string(kRunMarkName) + ".new";
    // Only its owner may open it: whoever can open it can hold its lock, and so keep the
    // folder for ever.
    ovra::filesystem::UniqueFd mark(
        ::openat(dir, made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    const bool done = mark && ::fchmod(mark.Get(), 0600) == 0 &&
                      ::flock(mark.Get(), LOCK_SH) == 0 &&
                      ::renameat(dir, made.c_str(), dir, kRunMarkName) == 0;
    if (!done) {
        if (mark) ::unlinkat(dir, made.c_str(), 0);
        return false;
    }
    KeepRunMark(std::move(mark));
    return true;
}

ovra::filesystem::UniqueFd OpenOwnRunMark(int dir) {
    ovra::filesystem::UniqueFd mark(
        ::openat(dir, kRunMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!mark || ::fstat(mark.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid()) {
        return ovra::filesystem::UniqueFd();
    }
    return mark;
}

std::optional<EndedRunFolder> FindEndedRunFolder(int parent, const std::string& name) {
    struct stat status {};
    if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    EndedRunFolder folder;
    folder.dir = ovra::filesystem::UniqueFd(
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.dir || ::fstat(folder.dir.Get(), &status) != 0 || status.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    folder.mark = OpenOwnRunMark(folder.dir.Get());
    if (!folder.mark || ::flock(folder.mark.Get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
    return folder;
}

bool HoldsRunMarkAt(int dir) {
    const ovra::filesystem::UniqueFd mark = OpenOwnRunMark(dir);
    const std::optional<FileId> id = mark ? IdOf(mark.Get()) : std::nullopt;
    if (!id) return false;
    HeldMarks& held = Held();
    const std::lock_guard<std::mutex> lock(held.guard);
    for (const ovra::filesystem::UniqueFd& kept : held.marks) {
        if (IdOf(kept.Get()) == id) return true;
    }
    return false;
}

int RemoveEndedRunFolders(const fs::path& parent,
                          const std::function<bool(const std::string&)>& named) {
    const ovra::filesystem::UniqueFd folder(
        ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return 0;
    std::vector<std::string> names;
    boost::system::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (named(name)) names.push_back(name);
    }
    int removed = 0;
    // Read once, when the first ended folder is found.
    std::optional<std::set<FileId>> inUse;
    for (const std::string& name : names) {
        const std::optional<EndedRunFolder> ended = FindEndedRunFolder(folder.Get(), name);
        if (!ended) continue;
        if (!inUse) inUse = FoldersInUse();
        const std::optional<FileId> id = IdOf(ended->dir.Get());
        if (!id || inUse->count(*id) != 0) continue;
        ZK_LOG_DEBUG(L"Remove the folder of an ended run %1%", PathToWide(parent / name));
        if (!ovra::filesystem::RemoveTreeAt(folder.Get(), name, error)) {
            ZK_LOG_WARNING(L"Unable to remove the folder of an ended run %1%",
                           PathToWide(parent / name));
            continue;
        }
        ++removed;
    }
    return removed;
}

}  // namespace ovra::zenkard
