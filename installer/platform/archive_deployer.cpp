#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/files/no_follow_open.h"
#include "base/files/remove_tree.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/trust/run_mark.h"
#include "installer/trust/shared_folders.h"
#include "installer/platform/deployers.h"
#include "installer/platform/safe_extraction.h"

namespace ovra::zenkard::deployers {
namespace {

std::wstring Utf8(const std::string& text) {
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

bool IsSpecialFile(unsigned fileType) {
    return fileType == AE_IFCHR || fileType == AE_IFBLK || fileType == AE_IFIFO ||
           fileType == AE_IFSOCK;
}

// The name of a folder beside `target` that a run unpacks into, less its random end.
std::string UnpackPrefix(const boost::filesystem::path& target) {
    return "." + target.filename().string() + ".unpack-";
}

// ".<target>.unpack-XXXXXX", whatever the target: runs into the temporary folder each take
// a fresh target name.
bool IsUnpackFolderName(const std::string& name) {
    constexpr std::string_view kInfix = ".unpack-";
    // mkdtemp's six characters end the name.
    return name.size() > 1 + kInfix.size() + 6 && name[0] == '.' &&
           name.compare(name.size() - 6 - kInfix.size(), kInfix.size(), kInfix) == 0;
}

// A folder this run made, with its descriptor: what is done inside goes through it, so a
// folder put at its name meanwhile is never written to.
struct MadeFolder {
    boost::filesystem::path path;
    UniqueFd fd;

    // Whether the folder's name still leads to it, checked right before a use by name.
    bool StillAtItsName() const {
        struct stat named {};
        struct stat held {};
        return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd.get(), &held) == 0 &&
               named.st_dev == held.st_dev && named.st_ino == held.st_ino;
    }
};

// A new, empty folder beside `target` (its parent created when missing), named after it,
// with mode 0755 and the mark of a run that is still going on.
MadeFolder MakeUnpackFolder(const boost::filesystem::path& target) {
    boost::filesystem::path parent = target.parent_path();
    if (parent.empty()) parent = ".";
    boost::system::error_code error;
    if (!CreateSharedFolders(parent, error)) {
        throw boost::filesystem::filesystem_error("Unable to create folder", parent, error);
    }
    std::string pattern = (parent / (UnpackPrefix(target) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        ThrowErrno("Unable to create a folder beside " + target.string());
    MadeFolder made{pattern, UniqueFd(::open(pattern.c_str(),
                                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))};
    struct stat status {};
    if (made.fd.get() < 0 || ::fstat(made.fd.get(), &status) != 0)
        ThrowErrno("Unable to open " + pattern);
    if (status.st_uid != ::geteuid()) {
        errno = EPERM;
        ThrowErrno("Unable to open " + pattern);
    }
    // It becomes the installed folder, which other users run the application from.
    if (::fchmod(made.fd.get(), 0755) != 0)
        ThrowErrno("Unable to set the permissions of " + pattern);
    // A run killed from here on leaves the folder to a later run to remove.
    if (!MarkRunFolderAt(made.fd.get())) ThrowErrno("Unable to mark " + pattern);
    return made;
}

// Gives the unpacked folder the target's name when nothing stands there. The target is a
// fresh name in a folder other users may write to: whatever stands there is not this run's
// and is never renamed, changed or removed; the unpacked folder, made by this run alone,
// then stays the installation under its own name.
boost::filesystem::path MoveIntoPlace(const boost::filesystem::path& unpacked,
                                      const boost::filesystem::path& target) {
    if (::renameat2(AT_FDCWD, unpacked.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return target;
    // EINVAL: a file system that cannot rename without replacing.
    if (errno != EEXIST && errno != EINVAL) ThrowErrno("Unable to rename " + unpacked.string());
    ZK_LOG_WARNING(L"%1% is taken, the installation stays in %2%", PathToWide(target),
                   PathToWide(unpacked));
    return unpacked;
}

// Removes what lies at `name` in `folder` (not a folder), so that a new entry can take it.
void RemoveExisting(int folder, const std::string& name, const std::string& entryName) {
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
        ThrowErrno("Unable to replace " + entryName);
    }
}

void MakeFolderEntry(int parent, const std::string& name, const std::string& entryName) {
    struct stat status {};
    if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(status.st_mode)) return;
        RemoveExisting(parent, name, entryName);
    }
    if (::mkdirat(parent, name.c_str(), 0755) != 0)
        ThrowErrno("Unable to create folder " + entryName);
    // The umask must not take other users' access to the application away.
    if (::fchmodat(parent, name.c_str(), 0755, 0) != 0)
        ThrowErrno("Unable to set the permissions of " + entryName);
}

void MakeHardLink(int root, int parent, const std::string& name, const ArchiveEntryInfo& entry) {
    std::vector<std::string> source = EntryComponents(entry.hardlinkTarget);
    if (source.empty())
        throw ExtractionRefused("Refused hard link without a target: " + entry.path);
    const std::string sourceName = source.back();
    source.pop_back();
    const UniqueFd sourceFolder = OpenFolderBelow(root, source);
    // Without AT_SYMLINK_FOLLOW a link to a symbolic link links the link itself.
    if (::linkat(sourceFolder.get(), sourceName.c_str(), parent, name.c_str(), 0) != 0) {
        ThrowErrno("Unable to link " + entry.path + " to " + entry.hardlinkTarget);
    }
}

// Write for group and others is dropped, as tar gives a user under umask 022: a package made
// under umask 002, or by a tool that writes 0777, must not leave the application open to
// changes by other users (nor be refused when it is started). Set-user-id, set-group-id and
// sticky bits are dropped too. The other bits are kept.
constexpr mode_t kUnpackedFileBits = 0755;

std::fstream CreateFile(int parent, const std::string& name, const ArchiveEntryInfo& entry) {
    const UniqueFd fd(
        ::openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) ThrowErrno("Unable to create " + entry.path);
    // The stream opens the very file just created, through the descriptor's own name,
    // while it is still writable by its owner; the entry's mode follows.
    std::fstream stream("/proc/self/fd/" + std::to_string(fd.get()),
                        std::ios::out | std::ios::binary | std::ios::trunc);
    if (!stream.is_open()) ThrowErrno("Unable to open " + entry.path + " for writing");
    if (::fchmod(fd.get(), static_cast<mode_t>(entry.permissions) & kUnpackedFileBits) != 0) {
        ThrowErrno("Unable to set the permissions of " + entry.path);
    }
    return stream;
}

}  // namespace

namespace {

// One entry written below the open folder `root`.
std::optional<std::fstream> ProcessingFileAt(const ArchiveEntryInfo& entry, int root) {
    ZK_LOG_TRACE(L"Unpack file %1%", Utf8(entry.path));
    std::vector<std::string> components = EntryComponents(entry.path);
    if (components.empty()) return std::nullopt;
    if (IsSpecialFile(entry.fileType)) {
        ZK_LOG_WARNING(L"Skipping special file %1%", Utf8(entry.path));
        return std::nullopt;
    }
    const std::string name = components.back();
    components.pop_back();
    const UniqueFd parent = OpenFolderBelow(root, components);

    const bool isFolder =
        entry.fileType == AE_IFDIR || (entry.fileType == 0 && entry.path.back() == '/');
    if (isFolder) {
        MakeFolderEntry(parent.get(), name, entry.path);
        return std::nullopt;
    }
    struct stat status {};
    if (::fstatat(parent.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(status.st_mode)) return std::nullopt;
        RemoveExisting(parent.get(), name, entry.path);
    }
    if (entry.kind == ArchiveEntryInfo::Symlink) {
        if (::symlinkat(entry.linkTarget.c_str(), parent.get(), name.c_str()) != 0) {
            ThrowErrno("Unable to create link " + entry.path);
        }
        return std::nullopt;
    }
    if (!entry.hardlinkTarget.empty()) {
        MakeHardLink(root, parent.get(), name, entry);
        return std::nullopt;
    }
    return CreateFile(parent.get(), name, entry);
}

}  // namespace

std::optional<std::fstream> ProcessingFile(const ArchiveEntryInfo& entry,
                                           const boost::filesystem::path& target) {
    return ProcessingFileAt(entry, OpenFolder(target).get());
}

ArchiveDeployer::ArchiveDeployer(std::unique_ptr<IArchiveOpener> opener,
                                 boost::filesystem::path package, UnpackedFolder unpacked)
    : opener_(std::move(opener)), package_(std::move(package)), unpacked_(unpacked) {}

bool ArchiveDeployer::Remove(bool /*perUser*/) {
    ZK_LOG_WARNING(L"Removing for archive deployer is not applicable");
    return true;
}

std::optional<boost::filesystem::path> ArchiveDeployer::Install(
    const boost::filesystem::path& target, bool /*perUser*/) {
    packageRefused_ = false;
    std::unique_ptr<IArchiveReadProcessor> archive =
        opener_ ? opener_->OpenArchive(package_) : nullptr;
    if (!archive) {
        packageRefused_ = opener_ != nullptr;
        ZK_LOG_ERROR(L"Unable to open archive file for unpack: %1%", PathToWide(package_));
        return std::nullopt;
    }
    // The unpack folders that killed runs of this user left beside the target.
    boost::filesystem::path parent = target.parent_path();
    RemoveEndedRunFolders(parent.empty() ? "." : parent, IsUnpackFolderName);
    MadeFolder unpacked;
    try {
        unpacked = MakeUnpackFolder(target);
        const ArchiveWalk walk = archive->ExtractFiles([&](const ArchiveEntryInfo& entry) {
            return ProcessingFileAt(entry, unpacked.fd.get());
        });
        if (walk == ArchiveWalk::Complete) {
            CheckLinksStayInside("/proc/self/fd/" + std::to_string(unpacked.fd.get()));
            // Unmarked, it is the installation wherever it stays: no later run removes it.
            // A run's own folder keeps its mark until the run lets it go.
            if (unpacked_ == UnpackedFolder::Installation &&
                ::unlinkat(unpacked.fd.get(), kRunMarkName, 0) != 0)
                ThrowErrno("Unable to unmark " + unpacked.path.string());
            if (!unpacked.StillAtItsName())
                throw std::runtime_error(unpacked.path.string() + " was replaced meanwhile");
            return MoveIntoPlace(unpacked.path, target);
        }
        packageRefused_ = walk == ArchiveWalk::Damaged;
        if (packageRefused_) {
            ZK_LOG_ERROR(L"Unpack archive file failed: package file %1% is damaged",
                         PathToWide(package_));
        } else {
            ZK_LOG_ERROR(L"Unpack archive file failed");
        }
    } catch (const ExtractionRefused& e) {
        // An entry that would write outside the folder: the package is at fault.
        packageRefused_ = true;
        ZK_LOG_ERROR(L"Unpack archive file failed: %1% (package file %2%)", Utf8(e.what()),
                     PathToWide(package_));
    } catch (const std::exception& e) {
        ZK_LOG_ERROR(L"Unpack archive file failed: %1%", Utf8(e.what()));
    }
    if (unpacked.fd.get() >= 0 && unpacked.StillAtItsName()) {
        boost::system::error_code ignored;
        ovra::filesystem::RemoveTree(unpacked.path, ignored);
    }
    return std::nullopt;
}

std::unique_ptr<Deployer> CreateArchiveDeployer(std::unique_ptr<IArchiveOpener> opener,
                                                const boost::filesystem::path& package,
                                                UnpackedFolder unpacked) {
    return std::make_unique<ArchiveDeployer>(std::move(opener), package, unpacked);
}

}  // namespace ovra::zenkard::deployers
