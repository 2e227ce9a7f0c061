#include "libs/installer/implementation/stages/maintenance_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstring>
#include <vector>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/trust/folder_writers.h"
#include "installer/trust/own_folder.h"
#include "installer/trust/resolved_path.h"
#include "installer/trust/shared_folders.h"
#include "installer/trust/start_rule.h"
#include "libs/installer/implementation/stages/file_copy.h"
#include "libs/installer/implementation/stages/install_folder_lock.h"
#include "libs/installer/implementation/stages/maintenance_tmp_mark.h"
#include "libs/installer/implementation/stages/owned_tree.h"
#include "libs/installer/implementation/stages/regular_file_open.h"

namespace ovra::zenkard {

namespace fs = boost::filesystem;

namespace {

// System messages are UTF-8 text.
std::wstring Utf8(const std::string& text) {
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

constexpr mode_t kCopiedFileMode = 0755;
// The copy's folder in the temporary folder: it holds the application's private files too,
// and the program that the maintenance run (root's as well) starts.
constexpr mode_t kCopyTmpDirMode = 0700;
// New names tried when a random one is taken.
constexpr int kNameAttempts = 16;

// `entry` below `root`, element by element, without touching the file system.
fs::path RelativeTo(const fs::path& entry, const fs::path& root) {
    return entry.lexically_relative(root);
}

// The source folder's mode (where it leads, for the link given as the application folder)
// without write permission for anyone but the owner, who keeps what filling the copy needs.
mode_t CopiedFolderMode(const fs::path& source) {
    struct stat status {};
    if (::stat(source.c_str(), &status) != 0) return 0755;
    return (status.st_mode & 0755) | 0700;
}

void LeaveOut(const fs::path& path, const std::wstring& why) {
    ZK_LOG_WARNING(L"Leaving out %1%: another user could have changed it, %2%", PathToWide(path),
                   why);
}

// `src` as a refusal names it: a link given as the application folder with where it leads.
std::wstring SourceText(const fs::path& src) {
    boost::system::error_code error;
    if (!fs::is_symlink(fs::symlink_status(src, error))) return PathToWide(src);
    return PathToWide(src) + L", which leads to " + PathToWide(ResolvedPath(src, error)) + L",";
}

// `owner`'s (or root's) entry, as the listing found it: a file that is no longer such a
// regular file when it is opened (exchanged meanwhile) is an error; a file or link removed
// since the listing is left out (a file the application keeps for a moment).
void CopyEntry(const OwnedEntry& entry, const fs::path& target, uid_t owner,
               FolderWriters& writers) {
    boost::system::error_code error;
    switch (entry.kind) {
        case OwnedEntry::Kind::Link:
            fs::copy_symlink(entry.path, target, error);
            if (IsVanished(error) && !fs::is_symlink(fs::symlink_status(entry.path))) {
                ZK_LOG_DEBUG(L"%1% is gone", PathToWide(entry.path));
            } else if (error) {
                throw fs::filesystem_error("copy_symlink", entry.path, target, error);
            }
            break;
        case OwnedEntry::Kind::Folder:
            if (!MakeOwnFolder(target, CopiedFolderMode(entry.path), error)) {
                throw fs::filesystem_error("create_directory", entry.path, target, error);
            }
            break;
        case OwnedEntry::Kind::File: {
            const FileDescriptor source(OpenRegularFile(entry.path, O_RDONLY, {owner, 0}, error));
            if (IsVanished(error)) {
                ZK_LOG_DEBUG(L"%1% is gone", PathToWide(entry.path));
                break;
            }
            // Judged by what was opened: bytes another user may write could be theirs.
            struct stat status {};
            if (source.Valid() && ::fstat(source.Get(), &status) == 0) {
                const std::wstring why = writers.WhyOthersMayWrite(source.Get(), status);
                if (!why.empty()) {
                    LeaveOut(entry.path, why);
                    break;
                }
            }
            // The mode goes to the copied file alone: through a copied link it would change
            // whatever the link points at, outside the copy (the installed tree, system files).
            if (!source.Valid() ||
                !CopyOpenFileBytes(source.Get(), target, false, kCopiedFileMode, error)) {
                throw fs::filesystem_error("copy_file", entry.path, target, error);
            }
            break;
        }
    }
}

// The copy's root `root`, made with the mode of `src`, or a folder of this user's that
// stands there already; folders missing above it are made 0755.
bool MakeCopyRoot(const fs::path& src, const fs::path& root, boost::system::error_code& error) {
    if (!CreateSharedFolders(root.parent_path(), error)) return false;
    if (MakeOwnFolder(root, CopiedFolderMode(src), error)) return true;
    struct stat status {};
    if (error.value() != EEXIST || ::lstat(root.c_str(), &status) != 0) return false;
    if (S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()) {
        error.clear();
        return true;
    }
    return false;
}

}  // namespace

std::optional<fs::path> CopyAppDir(const fs::path& src, const fs::path& dst) {
    // What the folder's owner put there: what other users put in folders given to them is
    // theirs, never the copy's.
    std::vector<OwnedEntry> entries;
    const std::optional<uid_t> owner = ListOwnedTree(src, entries);
    if (!owner) return std::nullopt;
    if (entries.empty()) {
        ZK_LOG_ERROR(L"Empty app dir %1%", PathToWide(src));
        return std::nullopt;
    }
    // Whoever could rename or replace what the folder holds could have put anything there.
    // A link given as the folder is judged by where it leads, as the listing took it: its
    // own mode means nothing, and who may replace it is judged with the folders above it.
    FolderWriters writers(*owner);
    struct stat srcStatus {};
    if (::stat(src.c_str(), &srcStatus) != 0) {
        ZK_LOG_ERROR(L"Unable to list %1%: %2%", PathToWide(src), Utf8(std::strerror(errno)));
        return std::nullopt;
    }
    if (const std::wstring why = writers.WhyAnotherControls(src, srcStatus); !why.empty()) {
        ZK_LOG_ERROR(L"Not copying %1%: another user could have changed what it holds, %2%",
                     SourceText(src), why);
        return std::nullopt;
    }
    const fs::path root = dst / src.filename();
    boost::system::error_code error;
    if (!MakeCopyRoot(src, root, error)) {
        ZK_LOG_ERROR(L"Failed to create dst app dir %1%, error: %2%", PathToWide(root),
                     Utf8(error.message()));
        return std::nullopt;
    }
    try {
        // A folder left out, with everything in it (its entries follow it).
        std::optional<fs::path> leftOut;
        for (const OwnedEntry& entry : entries) {
            if (leftOut && IsIn(entry.path, *leftOut)) continue;
            const fs::path relative = RelativeTo(entry.path, src);
            // The folder's lock stays with the folder: it is no part of the application.
            if (!relative.empty() && *relative.begin() == InstallFolderLock::kFileName) continue;
            struct stat status {};
            if (entry.kind == OwnedEntry::Kind::Folder &&
                ::lstat(entry.path.c_str(), &status) == 0) {
                if (const std::wstring why = writers.WhyAnotherControls(entry.path, status);
                    !why.empty()) {
                    LeaveOut(entry.path, why);
                    leftOut = entry.path;
                    continue;
                }
            }
            const fs::path target = root / relative;
            ZK_LOG_TRACE(L"copy %1% to %2%", PathToWide(entry.path), PathToWide(target));
            CopyEntry(entry, target, *owner, writers);
        }
    } catch (const fs::filesystem_error& e) {
        ZK_LOG_ERROR(L"Copy error %1%", Utf8(e.what()));
        return std::nullopt;
    }
    return root;
}

std::optional<fs::path> SelectMaintenanceTmpDir::Do() {
    const fs::path& tmp = context_.temp_folder.Get();
    // No folder to hold the copy: never the working folder instead.
    if (tmp.empty()) return std::nullopt;
    // The copies earlier runs left there once their maintenance program ended.
    RemoveEndedMaintenanceCopies(tmp);
    fs::path dir;
    boost::system::error_code error;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        dir = tmp / fs::unique_path("%%%%-%%%%-%%%%-%%%%");
        // Listed first, so that a half-made folder goes too.
        context_.launch_cleanup.Add(dir);
        if (MakeOwnFolder(dir, kCopyTmpDirMode, error) || error.value() != EEXIST) break;
        // Someone else's: never this run's to remove.
        context_.launch_cleanup.Remove(dir);
    }
    if (error) {
        ZK_LOG_ERROR(L"Unable to create maintenance tmp dir");
        return std::nullopt;
    }
    if (!MarkMaintenanceTmpDir(dir)) return std::nullopt;
    return dir;
}

std::optional<fs::path> FindMaintenanceInstallPath::Do() const { return context_.install_path; }

std::optional<fs::path> CopyLocalMaintenance::Do(const fs::path& src, const fs::path& dst) {
    // An update of the folder meanwhile would leave a copy of half of each version.
    boost::system::error_code error;
    std::unique_ptr<InstallFolderLock> lock;
    if (fs::is_directory(src, error)) {
        lock = InstallFolderLock::Acquire(src, InstallFolderLock::Mode::Read);
        if (!lock) return std::nullopt;
    }
    // The copy runs what the installed tree holds: the tree is asked what the launcher asks
    // of a program it starts there, or the copy would start, as root too, a program another
    // user exchanged before it was copied.
    // A tree without any is copied as it is: finding none in the copy then fails the run.
    bool met = false;
    if (!StartableMaintenance(src, src / "maintenance", &met) && met) {
        ZK_LOG_ERROR(L"Not copying %1%: it holds no maintenance program that may be started",
                     PathToWide(src));
        return std::nullopt;
    }
    return CopyAppDir(src, dst);
}

std::optional<fs::path> StartableMaintenance(const fs::path& dir, const fs::path& own, bool* met) {
    // The installer's own copy stands at the top of the application folder: a program of
    // that name in a folder the listing meets first is no maintenance program to start.
    if (!own.empty() && OwnerOf(own)) {
        if (met) *met = true;
        if (MayStart(own, dir)) return own;
        return std::nullopt;
    }
    // Only a file of that exact name: other files that mention the word (a log, a folder of
    // the application) are no program to start.
    std::vector<OwnedEntry> entries;
    if (!ListOwnedTree(dir, entries)) return std::nullopt;
    for (const OwnedEntry& entry : entries) {
        if (entry.kind != OwnedEntry::Kind::File || entry.path.filename() != "maintenance") {
            continue;
        }
        if (met) *met = true;
        if (MayStart(entry.path, dir)) return entry.path;
    }
    return std::nullopt;
}

std::optional<ExecutablePaths> GetMaintenanceExe::Do(const fs::path& dir) const {
    // Without the application folder's name, no own copy is known.
    const fs::path own =
        context_.maintenance_install_path.empty()
            ? fs::path()
            : dir / fs::path(context_.maintenance_install_path).filename() / "maintenance";
    const std::optional<fs::path> program = StartableMaintenance(dir, own);
    if (!program) return std::nullopt;
    return ExecutablePaths{*program, *program};
}

}  // namespace ovra::zenkard
