#include "installer/app/platform_dirs.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/trust/account_entry.h"
#include "installer/trust/folder_writers.h"

namespace ovra::zenkard {

namespace {

const char kProbeName[] = "test_permissions.test";

// Invalid UTF-8 becomes ".".
boost::filesystem::path PathFromUtf8(const std::string& text) {
    return WideToPath(DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8));
}

std::string ToUtf8Word(const std::wstring& text) {
    return QuoteForShell(EncodeToString(StringView(text), Encoding::UTF8));
}

// Writability of a path that is not a folder, without creating or emptying anything: the
// file's own permission, or, for a missing file, the permission to create it in its folder.
// The effective ids count, as they would for an open.
bool CanWriteWithoutTouching(const boost::filesystem::path& path, bool exists) {
    if (exists) return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    boost::filesystem::path parent = path.parent_path();
    if (parent.empty()) parent = ".";
    return faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Whether a home folder stands at `path`. A missing home is not made: the program folder
// goes only into a home that exists, and nothing above it is ever created.
bool IsFolder(const char* path) {
    struct stat info {};
    return *path && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Why the folder `path` is not the run's own home: empty when it is a folder of the run's
// effective user to which no other user may add anything (its mode and ACL; the sticky bit
// notwithstanding: in HOME=/tmp anyone may have put ".rpmmacros" or ".KvetAdmin" first, and
// the programs a root run starts read them as root).
std::wstring WhyNotOwnHome(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) return L"it is no folder";
    if (info.st_uid != geteuid()) {
        return L"it belongs to " + AccountText(info.st_uid) + L", not to this run's user " +
               AccountText(geteuid());
    }
    return FolderWriters(geteuid()).WhyOthersMayAddTo(path, info);
}

// The home the account database gives the effective user, when that folder exists.
std::optional<boost::filesystem::path> AccountHome() {
    const std::optional<AccountEntry> account = LookUpAccount(geteuid());
    if (!account || !IsFolder(account->home.c_str())) return std::nullopt;
    return boost::filesystem::path(account->home);
}

std::wstring Utf8Text(const std::string& text) {
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

}  // namespace

std::optional<boost::filesystem::path> PlatformDirsLinux::GetDownloadsDir() {
    const std::optional<boost::filesystem::path> home = GetHomeDir();
    if (!home) return std::nullopt;
    ::setenv("XDG_HOME_CONFIG", (*home / ".config").c_str(), 1);

    FILE* pipe = ::popen("xdg-user-dir DOWNLOAD", "r");
    if (!pipe) return std::nullopt;
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe)) output += buffer;
    ::pclose(pipe);

    std::erase(output, '\n');
    return boost::filesystem::path(output);
}

std::optional<boost::filesystem::path> PlatformDirsLinux::GetHomeDir() const {
    // The login name's account, when it is the run's own user, decides: its home is the
    // one the desktop uses.
    bool loginIsAnother = false;
    if (const char* login = getlogin()) {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwnam_r(login, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
            if (found->pw_uid != geteuid()) {
                loginIsAnother = true;
            } else if (found->pw_dir && IsFolder(found->pw_dir)) {
                return boost::filesystem::path(found->pw_dir);
            }
        }
    }
    // A run as another user than the one logged in (root under sudo), and any run as root,
    // keeps to its own home: what it made in another user's would be its own there, folders
    // and logs that user's later runs could not write. A HOME left to it from that user
    // ("sudo -E", "su -m", with or without a login name) is not its own, nor one that others
    // may add files to. An empty HOME names no folder: taken as a path it would put the
    // program folder into whatever the current folder is.
    const bool ownOnly = loginIsAnother || geteuid() == 0;
    const char* home = std::getenv("HOME");
    if (home && IsFolder(home)) {
        if (WhyNotOwnHome(home).empty()) return boost::filesystem::path(home);
        // A user's HOME that others may add to (HOME=/tmp of a cron job or a unit) gives way
        // to her account's home when no one else may add to that: another user's files in a
        // shared folder are not hers. Else it stays, as for an account with no other home.
        if (!ownOnly) {
            const std::optional<boost::filesystem::path> account = AccountHome();
            if (account && WhyNotOwnHome(account->c_str()).empty()) return account;
            return boost::filesystem::path(home);
        }
    }
    // No HOME (a service, "env -i"), or none of its own: the account's.
    return AccountHome();
}

std::wstring WhyNoHomeDir() {
    std::wstring why;
    const char* home = std::getenv("HOME");
    if (home == nullptr) {
        why = L"HOME is not set";
    } else if (*home == '\0') {
        why = L"HOME is empty";
    } else {
        const std::wstring name = L"HOME " + Utf8Text(home);
        const std::wstring notOwn = WhyNotOwnHome(home);
        why = !IsFolder(home) ? name + L" is no folder" : name + L" is not used: " + notOwn;
    }
    const std::optional<AccountEntry> account = LookUpAccount(geteuid());
    const std::wstring user = L"user " + std::to_wstring(geteuid());
    if (!account) return why + L", and the account database has no entry for " + user;
    if (account->home.empty()) return why + L", and the account database names no home for " + user;
    return why + L", and the home " + Utf8Text(account->home) + L" the account database gives " +
           user + L" is no folder";
}

std::optional<boost::filesystem::path> PlatformDirsLinux::SelectFolder(
    const std::wstring& startFolder, const std::wstring& title) {
    std::string command = "zenity --file-selection --directory";
    if (!title.empty()) command += " --title " + ToUtf8Word(title);
    if (!startFolder.empty()) command += " --filename " + ToUtf8Word(startFolder);

    std::string output;
    int status = 0;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4095];
        output.assign(buffer, std::fread(buffer, 1, sizeof(buffer), pipe));
        // A dialog killed by a signal chose nothing, whatever it printed.
        const int result = ::pclose(pipe);
        status = result != -1 && WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    }
    while (!output.empty() && (output.back() == '/' || output.back() == '\n')) output.pop_back();
    if (status != 0) return std::nullopt;
    return PathFromUtf8(output);
}

std::optional<boost::filesystem::path> PlatformDirsLinux::GetCurrentExecutable(
    bool preferAppImage) const {
    if (preferAppImage) {
        const char* appImage = std::getenv("APPIMAGE");
        if (appImage && *appImage) return boost::filesystem::path(appImage);
    }
    std::optional<boost::filesystem::path> exe = ReadExecutableLink("/proc/self/exe");
    if (!exe) ZK_LOG_ERROR(L"Unable to get realpath for executable");
    return exe;
}

std::optional<boost::filesystem::path> ReadExecutableLink(const boost::filesystem::path& link) {
    std::string text(PATH_MAX, '\0');
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), text.data(), text.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            break;
        }
        // Cut at the buffer's end: the whole text may be longer.
        text.resize(text.size() * 2);
    }
    // The kernel marks a program file that was removed or renamed over since it started;
    // the path then names the file that took its place (a new maintenance copy). A file
    // whose own name ends in the mark still has links.
    constexpr std::string_view kDeleted = " (deleted)";
    struct stat status {};
    if (text.size() > kDeleted.size() &&
        text.compare(text.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0 &&
        ::stat(link.c_str(), &status) == 0 && status.st_nlink == 0) {
        text.resize(text.size() - kDeleted.size());
    }
    return boost::filesystem::path(text);
}

std::optional<boost::filesystem::path> PlatformDirsLinux::GetInstalledAppPath(bool) const {
    std::optional<boost::filesystem::path> exe = GetCurrentExecutable(true);
    if (!exe) {
        ZK_LOG_ERROR(L"Failed to get executable path");
        return std::nullopt;
    }
    return exe->parent_path();
}

std::optional<boost::filesystem::path> PlatformDirsLinux::GetSystemAppsDir() {
    return std::nullopt;
}

std::unique_ptr<IPlatformDirs> CreatePlatformDirsLinux() {
    return std::make_unique<PlatformDirsLinux>();
}

std::unique_ptr<IPlatformDirs> CreatePlatformDirs() { return CreatePlatformDirsLinux(); }

std::optional<boost::filesystem::path> GetProgramFolder(const IPlatformDirs& dirs) {
    std::optional<boost::filesystem::path> home = dirs.GetHomeDir();
    if (!home) return std::nullopt;
    return *home / ".KvetAdmin";
}

void GiveTheRunsHomeToItsPrograms(const IPlatformDirs& dirs) {
    const char* given = std::getenv("HOME");
    // A user's own HOME stays what her programs get, even where her desktop's home differs.
    if (geteuid() != 0 && given && IsFolder(given) && WhyNotOwnHome(given).empty()) return;
    const std::optional<boost::filesystem::path> home = dirs.GetHomeDir();
    if (!home) return;
    if (given == nullptr || home->native() != given) ::setenv("HOME", home->c_str(), 1);
}

bool IsRunningAsRoot() { return geteuid() == 0; }

bool HasWritePermission(const boost::filesystem::path& path) {
    const boost::filesystem::file_status status = boost::filesystem::status(path);
    if (!boost::filesystem::is_directory(status)) {
        return CanWriteWithoutTouching(path, boost::filesystem::exists(status));
    }
    const boost::filesystem::path probe = path / kProbeName;
    // Created only when no file or link of that name is there, so that a planted file is
    // never emptied nor a link followed; and only a probe made here is removed.
    const int fd =
        ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
        return false;
    }
    ::close(fd);
    boost::system::error_code error;
    if (boost::filesystem::exists(boost::filesystem::symlink_status(probe, error))) {
        boost::filesystem::remove(probe);
    }
    return true;
}

std::string QuoteForShell(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\0') continue;
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

}  // namespace ovra::zenkard
