#include "installer/app/run_mark.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <utility>
#include <vector>

namespace ovra::zenkard {

using ovra::filesystem::UniqueFd;

void KeepRunMark(UniqueFd mark) {
    static std::mutex guard;
    static std::vector<UniqueFd>* held = new std::vector<UniqueFd>;  // never destroyed
    const std::lock_guard<std::mutex> lock(guard);
    held->push_back(std::move(mark));
}

bool MarkRunFolderAt(int dir) {
    // Made under a name of its own and locked before it takes the mark's name, so that no
    // other run ever sees it unlocked.
    const std::string made = std::string(kRunMarkName) + ".new";
    // Only its owner may open it: whoever can open it can hold its lock, and so keep the
    // folder for ever.
    UniqueFd mark(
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

UniqueFd OpenOwnRunMark(int dir) {
    UniqueFd mark(::openat(dir, kRunMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!mark || ::fstat(mark.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid()) {
        return UniqueFd();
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
    folder.dir =
        UniqueFd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.dir || ::fstat(folder.dir.Get(), &status) != 0 || status.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    folder.mark = OpenOwnRunMark(folder.dir.Get());
    if (!folder.mark || ::flock(folder.mark.Get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
    return folder;
}

}  // namespace ovra::zenkard
