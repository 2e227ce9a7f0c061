#include "installer/trust/start_rule.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <iterator>
#include <string>
#include <utility>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/trust/account_entry.h"
#include "installer/trust/folder_writers.h"
#include "installer/trust/resolved_path.h"

namespace ovra::zenkard {

namespace fs = boost::filesystem;

namespace {

// What is at fault, and why, as a clause.
std::wstring Fault(const fs::path& at, const std::wstring& why) {
    return PathToWide(at) + L": " + why;
}

// The system's text for `error`.
std::wstring Reason(const boost::system::error_code& error) {
    const std::string text = error.message();
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

// Why `path` itself is not a folder (when `folder` says so) that belongs to a user `writers`
// trust; empty when it is.
std::wstring WhyNotOwnedByTrusted(const fs::path& path, const FolderWriters& writers, bool folder) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return L"it cannot be examined";
    if (std::wstring why = writers.WhyNotTrustedOwner(status.st_uid); !why.empty()) return why;
    if (folder && S_ISLNK(status.st_mode)) return L"it is a link";
    if (folder && !S_ISDIR(status.st_mode)) return L"it is no folder";
    return {};
}

// Who may change what: the application folder's owner is trusted for that folder and what
// it holds alone. Above it only root and this run's user are: whoever may make the
// application folder must never be trusted for the folders that let them make it.
struct StartWriters {
    FolderWriters inside;
    FolderWriters above{::geteuid()};
    uid_t owner;
    fs::path folder;  // the application folder, as the path being walked reaches it

    StartWriters(uid_t appOwner, fs::path appFolder)
        : inside(appOwner), owner(appOwner), folder(std::move(appFolder)) {}
};

// Why a user but those `writers` trust at `at` could rename or replace what the folder at
// `at` holds, as a clause; empty when none can.
std::wstring WhyAnotherControlsFolder(const fs::path& at, StartWriters& writers) {
    const bool inside = IsIn(at, writers.folder);
    FolderWriters& trusted = inside ? writers.inside : writers.above;
    struct stat folder {};
    if (::lstat(at.c_str(), &folder) != 0) return L"it cannot be examined";
    if (S_ISLNK(folder.st_mode)) {
        // A link's own mode means nothing; the path it leads along is checked as well. Its
        // owner may replace it only in a sticky folder: elsewhere whoever may write the
        // folder can, and that folder is checked next.
        folder.st_mode &= ~(S_IWGRP | S_IWOTH);
        struct stat parent {};
        if (::lstat(at.parent_path().c_str(), &parent) != 0)
            return L"its folder cannot be examined";
        if ((parent.st_mode & S_ISVTX) == 0) folder.st_uid = inside ? writers.owner : ::geteuid();
    }
    return trusted.WhyAnotherControls(at, folder);
}

// Why another user could write to `program` (described by `status`) or control a folder from
// its own up to the system's root, `writers` judging each; empty when none can.
std::wstring AnotherWriter(const fs::path& program, const struct stat& status,
                           StartWriters& writers) {
    std::wstring why = writers.inside.WhyOthersMayWrite(program, status);
    fs::path changeable = program;
    for (fs::path at = program.parent_path(); why.empty() && !at.empty(); at = at.parent_path()) {
        why = WhyAnotherControlsFolder(at, writers);
        changeable = at;
        if (at == at.root_path()) break;
    }
    if (why.empty()) return {};
    return L"another user could exchange it, " + Fault(changeable, why);
}

// `given` as an absolute path; the working folder is read only for a relative one (a run
// whose working folder was removed still starts what it names absolutely). Empty, with
// `why` set, when the working folder cannot be read.
fs::path Absolute(const fs::path& given, std::wstring& why) {
    if (given.is_absolute()) return given;
    boost::system::error_code error;
    const fs::path here = fs::current_path(error);
    if (error) {
        boost::system::error_code unread;
        const fs::path gone = fs::read_symlink("/proc/self/cwd", unread);
        why = L"the working folder " + PathToWide(gone) + L" cannot be read: " + Reason(error);
        return {};
    }
    return fs::absolute(given, here);
}

// The application folder as the root rule names it: "F", or "F, which leads to T," when it
// is a link, whose owner is that of where it leads.
std::wstring FolderText(const fs::path& folder) {
    boost::system::error_code error;
    if (!fs::is_symlink(fs::symlink_status(folder, error))) return PathToWide(folder);
    const fs::path resolved = ResolvedPath(folder, error);
    return PathToWide(folder) + L", which leads to " + PathToWide(resolved) + L",";
}

// Why `given` may not be started from `givenFolder` (MayStart); empty when it may.
std::wstring WhyNotStart(const fs::path& given, const fs::path& givenFolder) {
    // The folders above are checked up to the system's root, the working folder's as well;
    // both paths as written once ("app/" and "app/./bin" name "app" and "app/bin").
    std::wstring unread;
    const fs::path program = NormalPath(Absolute(given, unread));
    const fs::path folder =
        program.empty() ? fs::path() : NormalPath(Absolute(givenFolder, unread));
    if (!unread.empty()) return unread;
    // The owner of the folder the application folder is, or leads to when a link: the link
    // itself is judged below with the folders above it.
    struct stat folderStatus {};
    if (::stat(folder.c_str(), &folderStatus) != 0) {
        return Fault(folder, L"the application folder cannot be examined");
    }
    const uid_t owner = folderStatus.st_uid;
    // Root starts only what a tree of its own holds: another account's application folder
    // is theirs to exchange, whatever lies above it.
    if (::geteuid() == 0 && owner != 0) {
        return L"a root run starts only programs that only root may change: " + FolderText(folder) +
               L" belongs to " + AccountText(owner);
    }
    StartWriters writers(owner, folder);
    struct stat target {};
    if (::stat(program.c_str(), &target) != 0) return Fault(program, L"it cannot be examined");
    if (!S_ISREG(target.st_mode)) return Fault(program, L"it is no regular file");
    if (std::wstring why = writers.inside.WhyNotTrustedOwner(target.st_uid); !why.empty()) {
        return Fault(program, why);
    }
    if (std::wstring why = WhyNotOwnedByTrusted(program, writers.inside, false); !why.empty()) {
        return Fault(program, L"as a link " + why);
    }
    // Every folder above it, compared element by element.
    const auto depth = std::distance(folder.begin(), folder.end());
    if (std::distance(program.begin(), program.end()) <= depth || !IsIn(program, folder)) {
        return Fault(program, L"it is not inside " + PathToWide(folder));
    }
    for (fs::path at = program.parent_path(); std::distance(at.begin(), at.end()) > depth;
         at = at.parent_path()) {
        if (std::wstring why = WhyNotOwnedByTrusted(at, writers.inside, true); !why.empty()) {
            return Fault(at, why);
        }
    }
    // The program is started by this path after this check: no other user may be able to
    // exchange it, or a folder on the way from the system's root, meanwhile. Whoever controls
    // a folder above the application folder can rename that away and put their own there.
    if (std::wstring why = AnotherWriter(program, target, writers); !why.empty()) return why;
    boost::system::error_code error;
    const fs::path resolved = ResolvedPath(program, error);
    if (error) return Fault(program, L"its path cannot be resolved: " + Reason(error));
    // A link: the path it leads along must hold as well; the owner is trusted only inside
    // where the application folder itself leads.
    if (resolved == program) return {};
    writers.folder = ResolvedPath(folder, error);
    if (error) return Fault(folder, L"its path cannot be resolved: " + Reason(error));
    return AnotherWriter(resolved, target, writers);
}

}  // namespace

bool MayStart(const fs::path& program, const fs::path& folder, std::wstring* why) {
    std::wstring refused = WhyNotStart(program, folder);
    if (refused.empty()) return true;
    ZK_LOG_ERROR(L"Not starting %1%: %2%", PathToWide(NormalPath(program)), refused);
    if (why) *why = std::move(refused);
    return false;
}

}  // namespace ovra::zenkard
