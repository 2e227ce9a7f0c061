// One update at a time per application folder: a run that changes the folder (writes a new
// maintenance copy, deploys, renames the copy into place, removes what the copy it replaced
// used) holds the folder's lock for writing; a run that copies the folder (the self-update's
// temporary maintenance copy) holds it for reading. The lock is the kernel's lock on the
// folder itself, so that it leaves no file behind and ends with the process that held it,
// killed or not.
//
//   std::unique_ptr<InstallFolderLock> lock =
//       InstallFolderLock::Acquire(dir, InstallFolderLock::Mode::Write);
//   if (!lock) return Fail();   // another run kept the folder longer than the time limit
#pragma once

#include <boost/filesystem/path.hpp>
#include <chrono>
#include <memory>

namespace ovra::zenkard {

class InstallFolderLock {
public:
    enum class Mode { Read, Write };

    ~InstallFolderLock();
    InstallFolderLock(const InstallFolderLock&) = delete;
    InstallFolderLock& operator=(const InstallFolderLock&) = delete;

    // Waits up to TimeLimit() for the lock on the existing folder `dir`; logs INFO while it
    // waits. Empty after ERROR when the folder cannot be opened or another run held the lock
    // all that time.
    static std::unique_ptr<InstallFolderLock> Acquire(const boost::filesystem::path& dir,
                                                      Mode mode);

    // How long Acquire waits: by default longer than one update run may take (its rpm runs
    // end within their own time limit). Tests shorten it.
    static std::chrono::milliseconds TimeLimit();
    static void SetTimeLimit(std::chrono::milliseconds limit);

private:
    explicit InstallFolderLock(int fd) : fd_(fd) {}

    int fd_;
};

}  // namespace ovra::zenkard
