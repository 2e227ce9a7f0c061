// Opening a file that another user may have put in the way: a file in the application folder
// or in a temporary folder is opened without following a link in its last element and
// without blocking (a FIFO would hold the run in open for good), and is used only when its
// descriptor shows a regular file of an accepted owner.
//
//   boost::system::error_code error;
//   FileDescriptor file(OpenRegularFile(path, O_RDONLY, OwnersTrustedIn(path.parent_path()),
//                                       error));
//   if (!file.Valid()) Log(error.message());
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>
#include <vector>

namespace ovra::zenkard {

// Closes a descriptor when the scope ends.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // The descriptor, no longer closed here.
    int Release();

private:
    int fd_;
};

// The owners whose files this run may open in `folder`: for root, the folder's owner and root
// itself (root only, when the folder cannot be examined); for any other user, anyone, since
// they reach only what the system lets them.
std::vector<uid_t> OwnersTrustedIn(const boost::filesystem::path& folder);

// Opens `path` with `access` (O_RDONLY or O_RDWR), close-on-exec, neither following a link in
// its last element nor blocking. The descriptor, or -1 with `error` set: ELOOP for a link,
// EINVAL for anything but a regular file, EPERM for a file whose owner is not among `owners`
// (empty: any owner), or the system's error.
int OpenRegularFile(const boost::filesystem::path& path, int access,
                    const std::vector<uid_t>& owners, boost::system::error_code& error);

}  // namespace ovra::zenkard
