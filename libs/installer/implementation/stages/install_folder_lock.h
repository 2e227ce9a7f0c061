// One update at a time per application folder: a run that changes the folder (writes a new
// maintenance copy, deploys, renames the copy into place, removes what the copy it replaced
// used) holds the folder's lock for writing; a run that copies the folder (the self-update's
// temporary maintenance copy) holds it for reading. The lock is the kernel's lock on a file
// of the folder's owner inside it, readable and writable by that owner alone, so that no
// other user can hold it; it ends with the process that held it, killed or not.
//
//   std::unique_ptr<InstallFolderLock> lock =
//       InstallFolderLock::Acquire(dir, InstallFolderLock::Mode::Write, cancel.Token());
//   if (!lock) return Fail();   // another run kept the folder too long, or the run ended
#pragma once

#include <boost/filesystem/path.hpp>
#include <chrono>
#include <memory>
#include <stop_token>

namespace ovra::zenkard {

class InstallFolderLock {
public:
    enum class Mode { Read, Write };

    // The lock file's name inside the application folder; it stays there between runs.
    static constexpr char kFileName[] = ".update.lock";

    ~InstallFolderLock();
    InstallFolderLock(const InstallFolderLock&) = delete;
    InstallFolderLock& operator=(const InstallFolderLock&) = delete;

    // Waits up to TimeLimit() for the lock on the existing folder `dir`, or until `stop` is
    // requested; logs INFO while it waits. The lock file is made (mode 0600, owned by the
    // folder's owner) when missing. Empty after ERROR when the folder or its lock file cannot
    // be opened (it is not the owner's regular file, or this run may not open it) or another
    // run held the lock all that time; empty after INFO when `stop` ended the wait. The
    // folder's owner first removes whatever stands at the lock file's name and is not its
    // lock file (after WARNING). A run of a user who neither owns the folder nor is root gets
    // none, after ERROR: a lock file of its own would keep the owner's runs out.
    static std::unique_ptr<InstallFolderLock> Acquire(const boost::filesystem::path& dir,
                                                      Mode mode, std::stop_token stop = {});

    // How long Acquire waits: by default longer than one update run may take (its rpm runs
    // end within their own time limit). Tests shorten it.
    static std::chrono::milliseconds TimeLimit();
    static void SetTimeLimit(std::chrono::milliseconds limit);

private:
    explicit InstallFolderLock(int fd) : fd_(fd) {}

    int fd_;
};

}  // namespace ovra::zenkard
