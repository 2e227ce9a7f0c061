/*
 * Starts programs as detached processes and decides which command line and environment they get. A
 * launch first passes the current process's environment through the caller's policy, then turns
 * the options into words, and hands both to the process library with an absolute path. A launcher
 * can be wrapped so that its programs also get a chosen TMPDIR; the wrapper only replaces the
 * policy and leaves the start to the launcher inside. A null handler means the start failed.
 */
#include "installer/platform/app_launcher.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem/operations.hpp>

#include "base/process/process.h"
#include "base/process/run_params.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/platform/list_text.h"
#include "installer/trust/resolved_path.h"

namespace ovra::zenkard {

// The AppImage runtime sets APPIMAGE to its own image's path, and LD_PRELOAD makes the loader pull
// libraries into a program; a child would inherit both. Other entries keep their order.
std::vector<std::wstring> EnvFilter::Modify(const std::vector<std::wstring>& envs) const {
    std::vector<std::wstring> kept;
    kept.reserve(envs.size());
    for (const std::wstring& entry : envs) {
        if (entry.find(L"APPIMAGE=") != std::wstring::npos) continue;
        if (entry.find(L"LD_PRELOAD=") != std::wstring::npos) continue;
        kept.push_back(entry);
    }
    return kept;
}

namespace app_launcher {

// Options without a value are skipped and the rest keep their order. An option "mode" with value
// "3" gives two words, "--mode" and "3"; a Bool gives one, "--x" for "true" and "--no-x" for any
// other value.
std::vector<std::wstring> RenderCommandLine(const std::vector<OptionMeta>& options) {
    std::vector<std::wstring> words;
    for (const OptionMeta& option : options) {
        if (!option.hasValue) continue;
        if (option.kind == OptionMeta::Bool) {
            words.push_back((option.value == L"true" ? L"--" : L"--no-") + option.name);
        } else {
            words.push_back(L"--" + option.name);
            words.push_back(option.value);
        }
    }
    return words;
}

std::vector<std::wstring> OvraProcessAppLauncherBase::GetEnvs(const EnvModifierPolicy& policy) {
    std::vector<std::wstring> envs = policy.Modify(ovra::Process::GetEnvVars());
    ZK_LOG_TRACE(L"Run envs:\n%1%\n", ListText(envs));
    return envs;
}

std::unique_ptr<AppLauncherHandler> OvraDetachedProcessLauncher::Launch(
    const boost::filesystem::path& executable, const std::vector<OptionMeta>& options,
    const EnvModifierPolicy& policy) {
    const std::vector<std::wstring> envs = OvraProcessAppLauncherBase::GetEnvs(policy);
    const std::vector<std::wstring> words = RenderCommandLine(options);
    ZK_LOG_DEBUG(L"Run application %1% with args %2%", PathToWide(executable), ListText(words));
    // The file itself, never a program of that name found in the search path.
    ovra::RunParams params(PathToWide(AbsolutePath(executable)), words);
    params.SetEnvironment(envs).SetIPC(0).SetBreakawayFromJob(true);
    if (!ovra::Process::StartDetached(params)) return nullptr;
    // The handler gets no process, so it cannot wait for or kill the started program; non-null
    // tells only that the start succeeded.
    return std::make_unique<OvraProcessAppHandler>(nullptr);
}

std::unique_ptr<AppLauncher> CreateDetachedProcessLauncher() {
    return std::make_unique<OvraDetachedProcessLauncher>();
}

namespace {

const wchar_t kTempVariable[] = L"TMPDIR=";

// The environment `policy` gives, with TMPDIR set to `folder`.
class TempFolderPolicy : public EnvModifierPolicy {
public:
    TempFolderPolicy(const EnvModifierPolicy& policy, const boost::filesystem::path& folder)
        : policy_(policy), folder_(folder) {}

    std::vector<std::wstring> Modify(const std::vector<std::wstring>& envs) const override {
        std::vector<std::wstring> kept = policy_.Modify(envs);
        // Runs after the wrapped policy, so a TMPDIR which that policy kept or added is dropped
        // too and exactly one entry remains.
        std::erase_if(kept,
                      [](const std::wstring& entry) { return entry.starts_with(kTempVariable); });
        kept.push_back(kTempVariable + PathToWide(folder_));
        return kept;
    }

private:
    // Both members are references: the policy must not outlive the Launch call that creates it.
    const EnvModifierPolicy& policy_;
    const boost::filesystem::path& folder_;
};

class TempFolderLauncher : public AppLauncher {
public:
    TempFolderLauncher(std::unique_ptr<AppLauncher> launcher, boost::filesystem::path folder)
        : launcher_(std::move(launcher)), folder_(std::move(folder)) {}

    std::unique_ptr<AppLauncherHandler> Launch(const boost::filesystem::path& executable,
                                               const std::vector<OptionMeta>& options,
                                               const EnvModifierPolicy& policy) override {
        return launcher_->Launch(executable, options, TempFolderPolicy(policy, folder_));
    }

private:
    std::unique_ptr<AppLauncher> launcher_;
    boost::filesystem::path folder_;
};

}  // namespace

// Takes over the launcher, which must not be null, and copies the folder path; the folder itself
// is not created here.
std::unique_ptr<AppLauncher> WithTempFolder(std::unique_ptr<AppLauncher> launcher,
                                            const boost::filesystem::path& folder) {
    return std::make_unique<TempFolderLauncher>(std::move(launcher), folder);
}

OvraProcessAppHandler::OvraProcessAppHandler(std::unique_ptr<ovra::Process> process)
    : process_(std::move(process)) {}

// Destroying the handler kills a program it owns that still runs.
OvraProcessAppHandler::~OvraProcessAppHandler() {
    if (process_ && process_->IsRunning()) process_->Kill();
}

// Without a process this is false even while a detached program runs.
bool OvraProcessAppHandler::IsRunning() { return process_ && process_->IsRunning(); }

bool OvraProcessAppHandler::Wait() {
    return process_ && process_->Wait(boost::posix_time::pos_infin);
}

// Empty both while the process runs and when there is none.
std::optional<int> OvraProcessAppHandler::GetExitCode() {
    if (!process_ || process_->IsRunning()) return std::nullopt;
    return process_->GetExitCode();
}

}  // namespace app_launcher
}  // namespace ovra::zenkard
