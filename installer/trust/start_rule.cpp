#include "installer/trust/start_rule.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <iterator>
#include <optional>
#include <string>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/trust/folder_writers.h"

namespace ovra::zenkard {

namespace fs = boost::filesystem;

namespace {

// The owner of `path` itself (a link is not followed); empty when it cannot be examined.
std::optional<uid_t> OwnerOf(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return status.st_uid;
}

// Whether `uid` is `a`, `b` or root.
bool Trusted(uid_t uid, uid_t a, uid_t b) { return uid == a || uid == b || uid == 0; }

// Whether `path` itself belongs to `a`, `b` or root, and is a folder when `folder` says so.
bool OwnedByEither(const fs::path& path, uid_t a, uid_t b, bool folder) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && Trusted(status.st_uid, a, b) &&
           (!folder || S_ISDIR(status.st_mode));
}

// Why a user but `owner`, this run's user and root could rename or replace what the folder
// at `at` holds, as a clause; empty when none can.
std::wstring WhyAnotherControlsFolder(const fs::path& at, uid_t owner) {
    struct stat folder {};
    if (::lstat(at.c_str(), &folder) != 0) return L"it cannot be examined";
    // A link's own mode means nothing; the path it leads along is checked as well. Its owner
    // counts: in a sticky folder the owner may replace it.
    if (S_ISLNK(folder.st_mode)) folder.st_mode &= ~(S_IWGRP | S_IWOTH);
    return WhyAnotherControls(folder, owner);
}

// Whether no user but `owner`, this run's user and root can write to `program` (described
// by `status`) or control a folder from `from` up to the system's root; after ERROR naming
// what another could change, and why, when one can.
bool NoOtherWriter(const fs::path& program, const struct stat& status, const fs::path& from,
                   uid_t owner) {
    std::wstring why = WhyOthersMayWrite(status);
    fs::path changeable = program;
    for (fs::path at = from; why.empty() && !at.empty(); at = at.parent_path()) {
        why = WhyAnotherControlsFolder(at, owner);
        changeable = at;
        if (at == at.root_path()) break;
    }
    if (why.empty()) return true;
    ZK_LOG_ERROR(L"Not starting %1%: another user could exchange it, %2%: %3%", PathToWide(program),
                 PathToWide(changeable), why);
    return false;
}

}  // namespace

bool MayStart(const fs::path& given, const fs::path& givenFolder) {
    // The folders above are checked up to the system's root, the working folder's as well.
    boost::system::error_code error;
    const fs::path here = fs::current_path(error);
    if (error) return false;
    const fs::path program = fs::absolute(given, here);
    const fs::path folder = fs::absolute(givenFolder, here);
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
    // The program is started by this path after this check: no other user may be able to
    // exchange it, or a folder on the way from the system's root, meanwhile. Whoever controls
    // a folder above the application folder can rename that away and put their own there.
    if (!NoOtherWriter(program, target, program.parent_path(), *folderOwner)) return false;
    const fs::path resolved = fs::canonical(program, error);
    if (error) return false;
    // A link: the path it leads along must hold as well.
    return resolved == program ||
           NoOtherWriter(resolved, target, resolved.parent_path(), *folderOwner);
}

}  // namespace ovra::zenkard
