#include "installer/app/platform_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "installer/app/log_lines.h"

namespace ovra::zenkard {

std::optional<boost::filesystem::path> PlatformDirsLinux::GetDownloadsDir() { return std::nullopt; }

std::optional<boost::filesystem::path> PlatformDirsLinux::GetHomeDir() const {
    // The login name decides, not the effective user: under sudo the installer still
    // works in the folders of the user at the desktop.
    if (const char* login = getlogin()) {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwnam_r(login, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir && *found->pw_dir) {
            return boost::filesystem::path(found->pw_dir);
        }
    }
    // An empty HOME names no folder: taken as a path it would put the program folder into
    // whatever the current folder is.
    const char* home = std::getenv("HOME");
    if (home && *home) return boost::filesystem::path(home);
    return std::nullopt;
}

std::optional<boost::filesystem::path> PlatformDirsLinux::SelectFolder(const std::wstring&,
                                                                       const std::wstring&) {
    return std::nullopt;
}

std::optional<boost::filesystem::path> PlatformDirsLinux::GetCurrentExecutable(
    bool preferAppImage) const {
    if (preferAppImage) {
        const char* appImage = std::getenv("APPIMAGE");
        if (appImage && *appImage) return boost::filesystem::path(appImage);
    }
    char buffer[1024];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
    if (length < 0) {
        ZK_LOG_ERROR(L"Unable to get realpath for executable");
        return std::nullopt;
    }
    return boost::filesystem::path(std::string(buffer, static_cast<std::size_t>(length)));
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

}  // namespace ovra::zenkard
