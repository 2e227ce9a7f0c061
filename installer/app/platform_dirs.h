// The desktop platform's folders: the user's home and download folders, a folder chosen in
// the desktop's dialog, the running executable and the folder it lies in; and whether the
// installer runs as root and may write into a folder.
//
//   std::unique_ptr<IPlatformDirs> dirs = CreatePlatformDirsLinux();
//   std::optional<boost::filesystem::path> exe = dirs->GetCurrentExecutable(false);
//
// An empty optional means there is no answer; no query throws for a missing answer. The
// queries keep no state and may run on any thread, but GetDownloadsDir changes the process
// environment and SelectFolder blocks until the dialog closes.
#pragma once

#include <boost/filesystem/path.hpp>
#include <memory>
#include <optional>
#include <string>

namespace ovra::zenkard {

class IPlatformDirs {
public:
    virtual ~IPlatformDirs() = default;

    // The user's download folder.
    virtual std::optional<boost::filesystem::path> GetDownloadsDir() = 0;
    // The login user's home folder.
    virtual std::optional<boost::filesystem::path> GetHomeDir() const = 0;
    // A folder chosen by the user in a dialog that starts in `startFolder` (may be empty)
    // under `title` (may be empty); empty when cancelled or failed.
    virtual std::optional<boost::filesystem::path> SelectFolder(const std::wstring& startFolder,
                                                                const std::wstring& title) = 0;
    // The running program; with `preferAppImage` the AppImage file it was started from.
    virtual std::optional<boost::filesystem::path> GetCurrentExecutable(
        bool preferAppImage) const = 0;
    // The folder that holds the running program (the AppImage file preferred).
    virtual std::optional<boost::filesystem::path> GetInstalledAppPath(bool unused) const = 0;
    // The system-wide applications folder of platforms that have one; Linux has none.
    virtual std::optional<boost::filesystem::path> GetSystemAppsDir() = 0;
};

class PlatformDirsLinux : public IPlatformDirs {
public:
    // The folder printed by "xdg-user-dir DOWNLOAD" (every newline removed; an empty path
    // when it prints nothing), after setting "XDG_HOME_CONFIG" to the home's ".config".
    // Empty when there is no home folder.
    std::optional<boost::filesystem::path> GetDownloadsDir() override;
    // The home of the login name's password entry when that account is the effective user
    // and the folder exists; else the environment variable "HOME" when that folder exists
    // (when the login name is another account's, as under sudo, or the run is root's, only
    // when the folder is the effective user's and no other user may add anything to it, by
    // its mode and ACL as FolderWriters judges, the sticky bit notwithstanding: "sudo -E"
    // and "su -m" keep the user's HOME, containers and units set HOME=/tmp); else the
    // effective user's own account home when it exists (HOME unset or empty, as under
    // "env -i" or a system service, names none). Empty when none names an existing folder.
    // A run as root thus writes nothing into the home of another user, and the programs it
    // starts read nothing another user put there.
    std::optional<boost::filesystem::path> GetHomeDir() const override;
    // The folder chosen in "zenity --file-selection --directory" (title and start folder
    // passed as single shell words), without trailing "/" or newlines; empty when zenity
    // ends with a non-zero status (cancelled, failed, missing). Picking "/" gives an
    // empty path.
    std::optional<boost::filesystem::path> SelectFolder(const std::wstring& startFolder,
                                                        const std::wstring& title) override;
    // "APPIMAGE" when preferred and not empty, else ReadExecutableLink("/proc/self/exe");
    // logs ERROR "Unable to get realpath for executable" when that cannot be read.
    std::optional<boost::filesystem::path> GetCurrentExecutable(bool preferAppImage) const override;
    // Logs ERROR "Failed to get executable path" when there is no executable.
    std::optional<boost::filesystem::path> GetInstalledAppPath(bool unused) const override;
    // Always empty.
    std::optional<boost::filesystem::path> GetSystemAppsDir() override;
};

std::unique_ptr<IPlatformDirs> CreatePlatformDirsLinux();
// The platform's directories object: on Linux a PlatformDirsLinux.
std::unique_ptr<IPlatformDirs> CreatePlatformDirs();

// Why PlatformDirsLinux::GetHomeDir has no answer, as a clause naming what is missing: "HOME
// is not set, and the account database has no entry for user 0".
std::wstring WhyNoHomeDir();

// The installer's program folder: the user's home joined with ".KvetAdmin"; empty when
// there is no existing home folder. The program folder itself is neither created nor
// tested for existence.
std::optional<boost::filesystem::path> GetProgramFolder(const IPlatformDirs& dirs);

// The program file that a process's "exe" link (/proc/<pid>/exe) names, its whole text
// whatever its length; the kernel's " (deleted)" mark is dropped when the file was removed
// or replaced since the process started, so that the path names what lies there now.
// Empty when the link cannot be read.
std::optional<boost::filesystem::path> ReadExecutableLink(const boost::filesystem::path& link);

// Sets the environment variable "HOME" to dirs.GetHomeDir() (when there is one) for a run as
// root, and for a user's run whose HOME is not hers alone (HOME=/tmp), so that every program
// the run starts keeps to the run's own home as the run does, never to one a user left it
// ("sudo -E", "su -m") or one where another user's ".rpmmacros" may lie: rpm's database lies
// in "~/.rpmdb" on Debian. A user's HOME of her own stays as it is. Changes the process
// environment: for the start of the run, before any thread.
void GiveTheRunsHomeToItsPrograms(const IPlatformDirs& dirs);

// Whether the effective user is root.
bool IsRunningAsRoot();

// Whether a file can be written in the folder `path`: a probe "test_permissions.test" is
// created there (never over an existing file or link of that name) and removed again.
// When a file of that name is already there, the folder's write permission decides. For a
// path that is not a folder: whether that file could be opened for writing (or, when it is
// missing, created), tested without touching it. Throws boost::filesystem::filesystem_error
// when the path's status cannot be read (other than for absence) or the probe cannot be
// removed.
bool HasWritePermission(const boost::filesystem::path& path);

// The text as one word for the shell: between single quotes, each single quote inside as
// '\'' ; NUL characters, which no shell word can carry, are dropped.
std::string QuoteForShell(const std::string& text);

}  // namespace ovra::zenkard
