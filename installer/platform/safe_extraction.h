// Writing archive entries below one folder and nowhere else: entry names are checked (no
// absolute names, no ".."), folders are walked one component at a time without following
// any link (a link left by an earlier entry included), files are created with
// O_NOFOLLOW | O_EXCL, and the links an archive leaves must resolve inside the folder.
//
//   UniqueFd folder = OpenFolderBelow(root.get(), {"app", "bin"});   // creates what is missing
#pragma once

#include <boost/filesystem/path.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace ovra::zenkard {

// An entry that would be written outside the folder or through a link.
class ExtractionRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An owned file descriptor, closed with the object.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd();
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// The components of an archive path name, "" and "." dropped. Throws ExtractionRefused for
// an absolute name and for a name with a ".." component.
std::vector<std::string> EntryComponents(const std::string& name);

// Opens a folder (O_DIRECTORY, O_NOFOLLOW). Throws std::system_error when it cannot.
UniqueFd OpenFolder(const boost::filesystem::path& folder);

// Opens the folder `components` below the open folder `root`, creating missing folders
// with mode 0755. Throws ExtractionRefused when a component is a link or no folder, and
// std::system_error for other failures.
UniqueFd OpenFolderBelow(int root, const std::vector<std::string>& components);

// Checks every symbolic link below `root`: followed through the tree (links within links
// included), it must neither climb above `root` nor be absolute. Throws ExtractionRefused
// naming the first link that escapes.
void CheckLinksStayInside(const boost::filesystem::path& root);

}  // namespace ovra::zenkard
