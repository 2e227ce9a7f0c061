/*
 * Helpers for unpacking an archive below one folder. EntryComponents turns an entry's name into
 * components, which OpenFolderBelow walks from an open root descriptor, making missing folders and
 * following no link on the way. CheckLinksStayInside then judges the links by the tree on disk, so
 * it has to run once the entries are in place. Content that breaks the rules throws
 * ExtractionRefused, while a failed system call in the folder functions throws std::system_error.
 */
#include "installer/platform/safe_extraction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <climits>
#include <deque>
#include <system_error>

namespace ovra::zenkard {
namespace {

// As the kernel's own limit on links followed in one lookup.
constexpr int kMaxLinksFollowed = 40;

// Empty and "." parts vanish, so "a//./b/" gives a and b, but ".." is kept for the callers to
// judge.
std::deque<std::string> SplitPath(const std::string& text) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

std::string JoinComponents(const std::vector<std::string>& components) {
    std::string text;
    for (const std::string& component : components) {
        if (!text.empty()) text += '/';
        text += component;
    }
    return text;
}

// Follows `target`, seen from the folder `position` below `root`, through the tree.
bool ResolvesInside(const boost::filesystem::path& root, std::vector<std::string> position,
                    const std::string& target) {
    if (!target.empty() && target.front() == '/') return false;
    std::deque<std::string> pending = SplitPath(target);
    int linksFollowed = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == "..") {
            // An empty position is the root itself. From a/b, "../../x" ends at x, while
            // "../../../x" is refused at its third "..".
            if (position.empty()) return false;
            position.pop_back();
            continue;
        }
        position.push_back(part);
        const boost::filesystem::path here = root / JoinComponents(position);
        struct stat status {};
        // A name that lstat cannot find counts as an ordinary component, so a dangling link passes
        // as long as its path stays below the root.
        if (::lstat(here.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) continue;
        // Links that lead back to themselves would never empty pending; the 41st link followed
        // ends the walk.
        if (++linksFollowed > kMaxLinksFollowed) return false;
        std::string next(PATH_MAX, '\0');
        const ssize_t length = ::readlink(here.c_str(), next.data(), next.size());
        if (length < 0) return false;
        // readlink adds no terminating null, so the buffer is cut to the length it reports.
        next.resize(static_cast<std::size_t>(length));
        if (!next.empty() && next.front() == '/') return false;
        // A link's text is relative to the folder holding the link, so the link's own name goes
        // and its parts are put before those still pending. With l -> ../c, the path a/l/d becomes
        // position a with "..", c, d to go, and ends at c/d.
        position.pop_back();
        const std::deque<std::string> more = SplitPath(next);
        pending.insert(pending.begin(), more.begin(), more.end());
    }
    return true;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this test, a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> EntryComponents(const std::string& name) {
    if (!name.empty() && name.front() == '/') {
        throw ExtractionRefused("Refused archive entry with an absolute name: " + name);
    }
    std::vector<std::string> components;
    for (std::string& part : SplitPath(name)) {
        if (part == "..") {
            throw ExtractionRefused("Refused archive entry with \"..\" in its name: " + name);
        }
        components.push_back(std::move(part));
    }
    return components;
}

UniqueFd OpenFolder(const boost::filesystem::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        throw std::system_error(errno, std::generic_category(),
                                "Unable to open " + folder.string());
    }
    return fd;
}

UniqueFd OpenFolderBelow(int root, const std::vector<std::string>& components) {
    // Works on a duplicate, so the caller's root stays open; with no components, that duplicate is
    // the result.
    UniqueFd current(::dup(root));
    if (current.get() < 0) throw std::system_error(errno, std::generic_category(), "dup");
    std::string walked;
    for (const std::string& component : components) {
        walked += (walked.empty() ? "" : "/") + component;
        constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(current.get(), component.c_str(), kFlags);
        bool made = false;
        if (fd < 0 && errno == ENOENT) {
            made = ::mkdirat(current.get(), component.c_str(), 0755) == 0;
            // EEXIST means that something took the name after the first openat; the second one
            // opens it under the same flags, and its permissions are left alone.
            if (!made && errno != EEXIST) {
                throw std::system_error(errno, std::generic_category(),
                                        "Unable to create folder " + walked);
            }
            fd = ::openat(current.get(), component.c_str(), kFlags);
        }
        // The umask must not take other users' access to the application away.
        if (fd >= 0 && made && ::fchmod(fd, 0755) != 0) {
            // close may change errno, so the fchmod error is saved first.
            const int failure = errno;
            ::close(fd);
            throw std::system_error(failure, std::generic_category(),
                                    "Unable to set the permissions of " + walked);
        }
        if (fd < 0) {
            // With O_NOFOLLOW and O_DIRECTORY, a link or a plain file in the folder's place fails
            // with one of these two codes.
            if (errno == ELOOP || errno == ENOTDIR) {
                throw ExtractionRefused("Refused archive entry below " + walked +
                                        ", which is a link or no folder");
            }
            throw std::system_error(errno, std::generic_category(), "Unable to open " + walked);
        }
        // The move assignment closes the parent folder, so one descriptor is held between steps.
        current = UniqueFd(fd);
    }
    return current;
}

void CheckLinksStayInside(const boost::filesystem::path& root) {
    for (boost::filesystem::recursive_directory_iterator it(root), end; it != end; ++it) {
        // symlink_status looks at the link itself, and the iterator does not descend into linked
        // folders by default.
        if (!boost::filesystem::is_symlink(it->symlink_status())) continue;
        const boost::filesystem::path relative = it->path().lexically_relative(root);
        std::vector<std::string> position;
        // For a link at a/b/l the position is a, b; for one directly in the root it stays empty,
        // so a leading ".." is refused at once.
        for (const boost::filesystem::path& part : relative.parent_path()) {
            position.push_back(part.string());
        }
        const std::string target = boost::filesystem::read_symlink(it->path()).string();
        if (!ResolvesInside(root, position, target)) {
            throw ExtractionRefused("Refused archive link " + relative.string() + " -> " + target +
                                    ": it points outside the installation folder");
        }
    }
}

}  // namespace ovra::zenkard
