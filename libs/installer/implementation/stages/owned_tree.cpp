#include "libs/installer/implementation/stages/owned_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/trust/account_entry.h"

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

}  // namespace

bool IsVanished(int error) { return error == ENOENT || error == ESTALE; }

bool IsVanished(const boost::system::error_code& error) {
    return (error.category() == boost::system::system_category() ||
            error.category() == boost::system::generic_category()) &&
           IsVanished(error.value());
}

std::optional<uid_t> OwnerOf(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return status.st_uid;
}

std::optional<uid_t> ListOwnedTree(const fs::path& root, std::vector<OwnedEntry>& entries,
                                   std::vector<LeftOutEntry>* leftOut) {
    // A link given as the folder stands for the folder it leads to, whose owner's the tree
    // is: the link itself, as every folder above, is the start rule's to judge.
    struct stat rootStatus {};
    if (::stat(root.c_str(), &rootStatus) != 0) return ListError(root, errno);
    const uid_t owner = rootStatus.st_uid;
    boost::system::error_code error;
    // One listing a folder, the deepest last: a folder's contents come right after it.
    std::vector<fs::directory_iterator> open;
    open.emplace_back(root, error);
    if (error) return ListError(root, error);
    while (!open.empty()) {
        fs::directory_iterator& listing = open.back();
        if (listing == fs::directory_iterator()) {
            open.pop_back();
            continue;
        }
        const fs::path path = listing->path();
        listing.increment(error);
        if (IsVanished(error)) {
            // The folder was removed while it was read: what it still named is taken as
            // anything else the listing named.
            ZK_LOG_DEBUG(L"%1% is gone", PathToWide(path.parent_path()));
            open.pop_back();
        } else if (error) {
            return ListError(path.parent_path(), error);
        }
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            // The application and other users make and remove files as they run.
            if (IsVanished(errno)) {
                ZK_LOG_DEBUG(L"%1% is gone", PathToWide(path));
                continue;
            }
            return ListError(path, errno);
        }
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
            // What another user put there is theirs, not the application's: not entered.
            const std::wstring why = !kind ? L"it is no folder, file or link"
                                           : L"it belongs to " + AccountText(status.st_uid) +
                                                 L", not to the folder's owner " +
                                                 AccountText(owner) +
                                                 (owner == 0 ? L"" : L" or root");
            ZK_LOG_WARNING(L"Leaving out %1%: %2%", PathToWide(path), why);
            if (leftOut) leftOut->push_back(LeftOutEntry{path, why});
            continue;
        }
        if (*kind == OwnedEntry::Kind::Folder) {
            fs::directory_iterator inside(path, error);
            if (IsVanished(error) || error == boost::system::errc::not_a_directory) {
                // Removed, or replaced by a file, since it was examined.
                ZK_LOG_DEBUG(L"%1% is gone", PathToWide(path));
                continue;
            }
            if (error) return ListError(path, error);
            entries.push_back(OwnedEntry{path, *kind});
            open.push_back(std::move(inside));
            continue;
        }
        entries.push_back(OwnedEntry{path, *kind});
    }
    return owner;
}

}  // namespace ovra::zenkard
