// Starting the installed application (or a copy of the installer) detached: its command
// line rendered from option records, its environment the installer's own less what a
// policy removes. The program gets an argument vector; no shell is involved.
//
//   auto launcher = app_launcher::CreateDetachedProcessLauncher();
//   if (!launcher->Launch(exe, options, EnvFilter())) ZK_LOG_ERROR(L"Unable to start application");
#pragma once

#include <boost/filesystem/path.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installer/app/option_meta.h"

namespace ovra {
class Process;
}

namespace ovra::zenkard {

namespace app_launcher {

class EnvModifierPolicy {
public:
    virtual ~EnvModifierPolicy() = default;
    // The environment the child gets, from the installer's ("NAME=value" entries).
    virtual std::vector<std::wstring> Modify(const std::vector<std::wstring>& envs) const = 0;
};

class AppLauncherHandler {
public:
    virtual ~AppLauncherHandler() = default;
    virtual bool IsRunning() = 0;
    // Waits without limit; whether the child ended.
    virtual bool Wait() = 0;
    virtual std::optional<int> GetExitCode() = 0;
};

class AppLauncher {
public:
    virtual ~AppLauncher() = default;
    // Empty when the child could not be started. Throws ovra::Exception when the program
    // cannot be executed.
    virtual std::unique_ptr<AppLauncherHandler> Launch(const boost::filesystem::path& executable,
                                                       const std::vector<OptionMeta>& options,
                                                       const EnvModifierPolicy& policy) = 0;
};

// A handler over a child process; one without a process (what the detached launcher gives)
// is never running, waits for nothing and has no exit code. A running child is killed
// (SIGTERM, SIGKILL after 10 s) when the handler is destroyed.
class OvraProcessAppHandler : public AppLauncherHandler {
public:
    explicit OvraProcessAppHandler(std::unique_ptr<ovra::Process> process);
    ~OvraProcessAppHandler() override;
    bool IsRunning() override;
    bool Wait() override;
    std::optional<int> GetExitCode() override;

private:
    std::unique_ptr<ovra::Process> process_;
};

class OvraProcessAppLauncherBase {
public:
    // The installer's environment passed through the policy; logged at TRACE.
    static std::vector<std::wstring> GetEnvs(const EnvModifierPolicy& policy);
};

class OvraDetachedProcessLauncher : public AppLauncher {
public:
    std::unique_ptr<AppLauncherHandler> Launch(const boost::filesystem::path& executable,
                                               const std::vector<OptionMeta>& options,
                                               const EnvModifierPolicy& policy) override;
};

std::unique_ptr<AppLauncher> CreateDetachedProcessLauncher();

// A launcher that starts programs as `launcher` does, with TMPDIR in their environment set
// to `folder` (every other TMPDIR entry removed): an installer program the run starts
// unpacks and works in the temporary folder the run itself uses, never in one it refused.
std::unique_ptr<AppLauncher> WithTempFolder(std::unique_ptr<AppLauncher> launcher,
                                            const boost::filesystem::path& folder);

// The words of the command line: an option without a value gives nothing, a boolean
// "--name" (value "true") or "--no-name" (anything else), any other option "--name" and
// its value text.
std::vector<std::wstring> RenderCommandLine(const std::vector<OptionMeta>& options);

}  // namespace app_launcher

// Removes every entry that contains "APPIMAGE=" or "LD_PRELOAD=" anywhere: the launched
// program must not believe it runs from the installer's AppImage, nor load its preloads.
class EnvFilter : public app_launcher::EnvModifierPolicy {
public:
    std::vector<std::wstring> Modify(const std::vector<std::wstring>& envs) const override;
};

}  // namespace ovra::zenkard
