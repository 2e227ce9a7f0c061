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

// Whether no user but the owners and root can write to `program` (described by `status`) or
// to a folder from `from` up to `to` (or to the system's root, when `to` is none of them);
// after ERROR naming what others could change, and why, when one can.
bool NoOtherWriter(const fs::path& program, const struct stat& status, const fs::path& from,
                   const fs::path& to) {
    std::wstring why = WhyOthersMayWrite(status);
    fs::path changeable = program;
    for (fs::path at = from; why.empty() && !at.empty(); at = at.parent_path()) {
        struct stat folder {};
        if (::lstat(at.c_str(), &folder) != 0) {
            why = L"it cannot be examined";
        } else if (!S_ISLNK(folder.st_mode)) {
            // A link's own mode means nothing; the path it leads along is checked below.
            why = WhyOthersMayWrite(folder);
        }
        changeable = at;
        if (at == to || at == at.root_path()) break;
    }
    if (why.empty()) return true;
    ZK_LOG_ERROR(L"Not starting %1%: another user could exchange it, %2%: %3%", PathToWide(program),
                 PathToWide(changeable), why);
    return false;
}

}  // namespace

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
    // The program is started by this path after this check: no other user may be able to
    // exchange it, or a folder on the way, meanwhile.
    if (!NoOtherWriter(program, target, program.parent_path(), folder)) return false;
    boost::system::error_code error;
    const fs::path resolved = fs::canonical(program, error);
    if (error) return false;
    if (resolved != program) {
        // A link: the path it leads along must hold as well, up to the application folder
        // (when it leads back into it) or to the system's root.
        const fs::path top = fs::canonical(folder, error);
        if (error || !NoOtherWriter(resolved, target, resolved.parent_path(), top)) return false;
    }
    return true;
}

}  // namespace ovra::zenkard
