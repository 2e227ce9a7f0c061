// The desktop platform's folders: the user's home, the running executable and the folder
// it lies in.
//
//   std::unique_ptr<IPlatformDirs> dirs = CreatePlatformDirsLinux();
//   std::optional<boost::filesystem::path> exe = dirs->GetCurrentExecutable(false);
//
// An empty optional means there is no answer; no query throws for a missing answer.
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
    // A folder chosen by the user in a dialog; empty when cancelled.
    virtual std::optional<boost::filesystem::path> SelectFolder(const std::wstring& startFolder,
                                                                const std::wstring& title) = 0;
    // The running program; with `preferAppImage` the AppImage file it was started from.
    virtual std::optional<boost::filesystem::path> GetCurrentExecutable(
        bool preferAppImage) const = 0;
    // The folder that holds the running program (the AppImage file preferred).
    virtual std::optional<boost::filesystem::path> GetInstalledAppPath(bool unused) const = 0;
    // A platform folder that Linux does not have: always empty here.
    virtual std::optional<boost::filesystem::path> GetSystemAppsDir() = 0;
};

class PlatformDirsLinux : public IPlatformDirs {
public:
    // Not offered yet: always empty.
    std::optional<boost::filesystem::path> GetDownloadsDir() override;
    // The home of the login name's password entry (under sudo: the user who logged in),
    // else the environment variable "HOME"; empty when neither exists.
    std::optional<boost::filesystem::path> GetHomeDir() const override;
    // Not offered yet: always empty.
    std::optional<boost::filesystem::path> SelectFolder(const std::wstring& startFolder,
                                                        const std::wstring& title) override;
    // "APPIMAGE" when preferred and not empty, else the target of "/proc/self/exe"; logs
    // ERROR "Unable to get realpath for executable" when that cannot be read.
    std::optional<boost::filesystem::path> GetCurrentExecutable(bool preferAppImage) const override;
    // Logs ERROR "Failed to get executable path" when there is no executable.
    std::optional<boost::filesystem::path> GetInstalledAppPath(bool unused) const override;
    std::optional<boost::filesystem::path> GetSystemAppsDir() override;
};

std::unique_ptr<IPlatformDirs> CreatePlatformDirsLinux();
// The platform's directories object: on Linux a PlatformDirsLinux.
std::unique_ptr<IPlatformDirs> CreatePlatformDirs();

// The installer's program folder: the user's home joined with ".KvetAdmin"; empty when
// there is no home folder. Neither created nor tested for existence.
std::optional<boost::filesystem::path> GetProgramFolder(const IPlatformDirs& dirs);

}  // namespace ovra::zenkard
