#include "base/files/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/files/no_follow_open.h"

namespace ovra::filesystem {

namespace {

// Emptying a folder whose entries keep coming back is given up after this many listings.
constexpr int kListingsPerFolder = 8;

void Note(boost::system::error_code& first, int error) {
    if (!first) first.assign(error, boost::system::generic_category());
}

// The names in the open folder, "." and ".." left out; false with errno when it cannot be
// read.
bool ListNames(int folder, std::vector<std::string>& names) {
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        const int error = errno;
        ::close(copy);
        errno = error;
        return false;
    }
    ::rewinddir(listing);
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(listing);
    errno = error;
    return error == 0;
}

void RemoveEntry(int parent, const std::string& name, boost::system::error_code& first);

// Removes everything inside the open folder; entries that come back while it is emptied are
// taken again, a bounded number of times.
void EmptyFolder(int folder, boost::system::error_code& first) {
    for (int listing = 0; listing < kListingsPerFolder; ++listing) {
        std::vector<std::string> names;
        if (!ListNames(folder, names)) {
            Note(first, errno);
            return;
        }
        if (names.empty()) return;
        boost::system::error_code failure;
        for (const std::string& name : names) RemoveEntry(folder, name, failure);
        if (failure) {
            Note(first, failure.value());
            return;
        }
    }
}

void RemoveEntry(int parent, const std::string& name, boost::system::error_code& first) {
    // What stands at the name may change between any two calls: every step acts on what is
    // there at that moment, and a folder is emptied only through a descriptor opened without
    // following a link.
    for (int attempt = 0; attempt < kListingsPerFolder; ++attempt) {
        if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) return;
        const int unlinkError = errno;
        if (unlinkError != EISDIR && unlinkError != EPERM) {
            Note(first, unlinkError);
            return;
        }
        const UniqueFd folder(::openat(parent, name.c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
        if (!folder) {
            if (errno == ENOENT) return;
            // No folder stands there now: a refused unlink stays refused, a folder swapped
            // for something else is unlinked in the next round.
            if ((errno == ELOOP || errno == ENOTDIR) && unlinkError == EISDIR) continue;
            Note(first, unlinkError == EPERM ? EPERM : errno);
            return;
        }
        boost::system::error_code inside;
        EmptyFolder(folder.Get(), inside);
        if (inside) {
            Note(first, inside.value());
            return;
        }
        if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return;
        // Something else than the emptied folder stands there now, or the folder refilled.
        if (errno != ENOTDIR && errno != ENOTEMPTY && errno != EEXIST) {
            Note(first, errno);
            return;
        }
    }
    Note(first, ENOTEMPTY);
}

}  // namespace

bool RemoveTreeAt(int parent, const std::string& name, boost::system::error_code& error) {
    error.clear();
    RemoveEntry(parent, name, error);
    return !error;
}

bool RemoveTree(const boost::filesystem::path& path, boost::system::error_code& error) {
    error.clear();
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();  // "a/b/" names b
    if (text.empty()) return true;
    const boost::filesystem::path trimmed(text);
    const std::string name = trimmed.filename().string();
    if (name == "." || name == ".." || name == "/") {
        error.assign(EINVAL, boost::system::generic_category());
        return false;
    }
    const UniqueFd parent = OpenFolder(trimmed.parent_path());
    if (!parent) {
        if (errno == ENOENT || errno == ENOTDIR) return true;
        error.assign(errno, boost::system::generic_category());
        return false;
    }
    return RemoveTreeAt(parent.Get(), name, error);
}

}  // namespace ovra::filesystem
