// Running a program as the desktop user while the installer runs as root: through
// "sudo --non-interactive -u <user>", so that what it opens lands in the user's session and
// sudo never asks for a password.
//
//   RunnerAsUserLinux runner("gio", {L"open", address});
//   runner.Run();   // returns at once; the program is neither waited for nor read
#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ovra::zenkard {

class Runner {
public:
    virtual ~Runner() = default;
    virtual bool Run() = 0;
};

class RunnerAsUserLinux final : public Runner {
public:
    RunnerAsUserLinux(const boost::filesystem::path& program,
                      const std::vector<std::wstring>& args);

    // Starts "sudo" "--non-interactive" "-u" <desktop user> <program> <arguments...> and
    // drops it at once. False when no desktop user other than root is known (logged at
    // WARNING; nothing is run, least of all as root), when sudo cannot be started, or when
    // it has already ended by a signal; true otherwise.
    bool Run() override;

private:
    boost::filesystem::path program_;
    std::vector<std::wstring> args_;
};

// The user at the desktop: the login record's name, else the environment variable "USER";
// each only when it names an existing user other than root. Empty when neither does.
std::optional<std::wstring> FindDesktopUser();

}  // namespace ovra::zenkard
