/*
 * Holds a folder through two descriptors, its own and its parent's, and removes it or strips its
 * mark through them. Take checks the owner and the mark once. Remove compares the name with the
 * held folder again before it deletes by name, while Release works inside the held folder wherever
 * that has been moved.
 */
#include "installer/trust/run_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/files/remove_tree.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/trust/run_mark.h"

namespace ovra::zenkard {

namespace fs = boost::filesystem;

namespace {

std::wstring SystemText(const std::string& text) {
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

}  // namespace

RunFolder::RunFolder(ovra::filesystem::UniqueFd parent, std::string name,
                     ovra::filesystem::UniqueFd dir, fs::path path)
    : parent_(std::move(parent)),
      name_(std::move(name)),
      dir_(std::move(dir)),
      path_(std::move(path)) {}

std::shared_ptr<RunFolder> RunFolder::Take(const fs::path& path) {
    const fs::path name = path.filename();
    // A path ending in a separator, "." or ".." gives no entry name in the parent, which openat
    // and the removal by name need.
    if (name.empty() || name == "." || name == "..") return nullptr;
    fs::path parentPath = path.parent_path();
    // A bare name such as "run" has an empty parent path, and open refuses an empty path with
    // ENOENT.
    if (parentPath.empty()) parentPath = ".";
    ovra::filesystem::UniqueFd parent(
        ::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return nullptr;
    ovra::filesystem::UniqueFd dir(
        ::openat(parent.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!dir || ::fstat(dir.Get(), &status) != 0 || status.st_uid != ::geteuid() ||
        !HoldsRunMarkAt(dir.Get())) {
        return nullptr;
    }
    return std::make_shared<RunFolder>(std::move(parent), name.string(), std::move(dir), path);
}

bool RunFolder::StillAtItsName() const {
    struct stat named {};
    struct stat held {};
    // Device and inode together identify a folder; a name that cannot be examined counts as no
    // longer leading to it.
    return ::fstatat(parent_.Get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(dir_.Get(), &held) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

bool RunFolder::Remove() {
    // True here does not mean the folder is gone: renamed away, it lives on under its new name.
    if (!StillAtItsName()) return true;
    ZK_LOG_DEBUG(L"Remove the run's folder %1%", PathToWide(path_));
    boost::system::error_code error;
    if (ovra::filesystem::RemoveTreeAt(parent_.Get(), name_, error)) return true;
    ZK_LOG_WARNING(L"Unable to remove the run's folder %1%: %2%", PathToWide(path_),
                   SystemText(error.message()));
    return false;
}

bool RunFolder::Release() {
    // A mark already gone is no failure, so a second Release succeeds too.
    return ::unlinkat(dir_.Get(), kRunMarkName, 0) == 0 || errno == ENOENT;
}

bool ReleaseRunFolder(const fs::path& path) {
    const std::shared_ptr<RunFolder> folder = RunFolder::Take(path);
    if (!folder || folder->Release()) return true;
    ZK_LOG_ERROR(L"Unable to unmark %1%: %2%", PathToWide(path), SystemText(std::strerror(errno)));
    return false;
}

}  // namespace ovra::zenkard
