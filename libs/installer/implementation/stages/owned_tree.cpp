#include "libs/installer/implementation/stages/owned_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <iterator>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"

namespace ovra::zenkard {

namespace fs = boost::filesystem;

namespace {

// System messages are UTF-8 text.
std::wstring Utf8(const std::string& text) {
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

std::nullopt_t ListError(const fs::path& at, const boost::system::error_code& error) {
    ZK_LOG_ERROR(L"Unable to list %1%: %2%", PathToWide(at), Utf8(error.message()));
    return std::nullopt;
}

std::nullopt_t ListError(const fs::path& at, int code) {
    return ListError(at, boost::system::error_code(code, boost::system::system_category()));
}

// Whether `uid` is `a`, `b` or root.
bool Trusted(uid_t uid, uid_t a, uid_t b) { return uid == a || uid == b || uid == 0; }

// Whether `path` itself belongs to `a`, `b` or root, and is a folder when `folder` says so.
bool OwnedByEither(const fs::path& path, uid_t a, uid_t b, bool folder) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && Trusted(status.st_uid, a, b) &&
           (!folder || S_ISDIR(status.st_mode));
}

}  // namespace

std::optional<uid_t> OwnerOf(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return status.st_uid;
}

std::optional<uid_t> ListOwnedTree(const fs::path& root, std::vector<OwnedEntry>& entries) {
    struct stat rootStatus {};
    if (::lstat(root.c_str(), &rootStatus) != 0) return ListError(root, errno);
    const uid_t owner = rootStatus.st_uid;
    boost::system::error_code error;
    fs::recursive_directory_iterator it(root, error);
    if (error) return ListError(root, error);
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) return ListError(root, error);
        const fs::path& path = it->path();
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) return ListError(path, errno);
        std::optional<OwnedEntry::Kind> kind;
        if (S_ISDIR(status.st_mode)) {
            kind = OwnedEntry::Kind::Folder;
        } else if (S_ISREG(status.st_mode)) {
            kind = OwnedEntry::Kind::File;
        } else if (S_ISLNK(status.st_mode)) {
            kind = OwnedEntry::Kind::Link;
        }
        // Root's entries are trusted as the owner's: root may change the folder anyway.
        if (!kind || (status.st_uid != owner && status.st_uid != 0)) {
            // What another user put there is theirs, not the application's.
            if (S_ISDIR(status.st_mode)) it.disable_recursion_pending();
            ZK_LOG_WARNING(L"Leaving out %1%: no folder, file or link of the folder's owner",
                           PathToWide(path));
            continue;
        }
        entries.push_back(OwnedEntry{path, *kind});
    }
    // The increment that reached the end may have failed.
    if (error) return ListError(root, error);
    return owner;
}

bool MayStart(const fs::path& program, const fs::path& folder) {
    const std::optional<uid_t> folderOwner = OwnerOf(folder);
    if (!folderOwner) return false;
    const uid_t user = ::geteuid();
    struct stat target {};
    if (::stat(program.c_str(), &target) != 0 || !S_ISREG(target.st_mode) ||
        !Trusted(target.st_uid, *folderOwner, user) ||
        !OwnedByEither(program, *folderOwner, user, false)) {
        return false;
    }
    // Every folder above it, compared element by element: "/opt/app2" is not below "/opt/app".
    const auto depth = std::distance(folder.begin(), folder.end());
    if (std::distance(program.begin(), program.end()) <= depth ||
        !std::equal(folder.begin(), folder.end(), program.begin())) {
        return false;
    }
    for (fs::path at = program.parent_path(); std::distance(at.begin(), at.end()) > depth;
         at = at.parent_path()) {
        if (!OwnedByEither(at, *folderOwner, user, true)) return false;
    }
    return true;
}

}  // namespace ovra::zenkard
