// Creating and opening inside folders that someone else may write into as well (a user's
// home while the program runs as root): each element is made and opened relative to the
// descriptor of the folder above it, and a link standing at its place is refused, never
// followed, so nothing is ever created where a planted link points.
//
//   void Save(const std::string& bytes) {
//       using namespace ovra::filesystem;
//       UniqueFd logs = OpenFolder("/home/u");                    // never created
//       logs = OpenOrCreateFolderAt(logs.Get(), ".app");          // made when missing
//       UniqueFd file = OpenFileForAppendAt(logs.Get(), "events.log");
//       if (!ReplaceFileAt(logs.Get(), "settings.ini", bytes)) std::perror("settings.ini");
//   }
//
// A failure gives an empty descriptor and leaves errno set: ELOOP when a link stands at the
// element, ENOTDIR when something other than a folder stands where a folder belongs,
// ENOENT when the base folder is missing. Nothing here throws.
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <optional>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra::filesystem {

// Owns one open file descriptor, closed when the holder goes; -1 holds none.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int Get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Gives the descriptor up to the caller.
    int Release() noexcept;

private:
    int fd_ = -1;
};

// The folder `folder` as the system resolves it, links included; never created.
UniqueFd OpenFolder(const boost::filesystem::path& folder);

// The folder `name` (one path element) inside the open folder `parent`, created (0777 less
// the umask) when missing. Refused when a link or anything but a folder stands there.
UniqueFd OpenOrCreateFolderAt(int parent, const std::string& name);

// The file `name` (one path element) inside the open folder `parent`, opened for appending
// and created (0666 less the umask) when missing. Refused when a link stands there or when
// it is not a regular file.
UniqueFd OpenFileForAppendAt(int parent, const std::string& name);

// Replaces the file `name` (one path element) inside the open folder `parent` with `bytes`:
// they go to a new file beside it ("<name>.<random>.tmp", created exclusively) that is then
// renamed over the name, so readers see the old or the new file, never a part. A regular
// file standing there keeps its mode and, where allowed, its owner (the new file is readable
// by its owner only until then); anything else standing there, a link included, is replaced
// itself and nothing is written where it points. Where no regular file stood, the new file
// gets `newOwner`, where allowed, when one is given (root writing into a user's folder).
// False, with errno set and the old file unchanged, when it cannot be done.
struct FileOwner {
    uid_t uid;
    gid_t gid;
};
bool ReplaceFileAt(int parent, const std::string& name, const std::string& bytes,
                   std::optional<FileOwner> newOwner = std::nullopt);

}  // namespace ovra::filesystem
