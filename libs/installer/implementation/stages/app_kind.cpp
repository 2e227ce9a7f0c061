#include "libs/installer/implementation/stages/app_kind.h"

#include <signal.h>

#include <boost/filesystem/operations.hpp>

#include "base/process/process.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/trust/resolved_path.h"

namespace ovra::zenkard {

std::optional<InstallerTarget> GetKind(const boost::filesystem::path& exe,
                                       const boost::posix_time::time_duration& limit) {
    const std::wstring program = PathToWide(AbsolutePath(exe));
    ZK_LOG_TRACE(L"Get app kind for path %1%", program);
    // The answer is the exit code alone: the child's streams go to /dev/null, so output it
    // writes can never block it. The path is absolute, so no search path is consulted, and
    // the query leads a process group of its own, so that a program that does not answer
    // is ended together with everything it started.
    ovra::Process child = ovra::Process::Run(program, {L"--target"}, 0, L"", true);
    if (!child.Wait(limit)) {
        ZK_LOG_ERROR(L"Application did not answer its kind in time: %1%", program);
        // Not yet reaped, the child still holds its group's id: the group is the query's.
        ::kill(-child.Pid(), SIGKILL);
        child.Wait(boost::posix_time::time_duration(boost::date_time::pos_infin));
        return std::nullopt;
    }
    if (child.GetExitStatus()) {
        ZK_LOG_TRACE(L"Get app kind error");
        return std::nullopt;
    }
    const int code = child.GetExitCode();
    if (code < 0 || code >= 2) return std::nullopt;
    return static_cast<InstallerTarget>(code);
}

bool IsInstalledTargetSuitable(InstallerTarget have, InstallerTarget need) {
    ZK_LOG_DEBUG(L"Check target suitable have: %1%, need %2%", static_cast<int>(have),
                 static_cast<int>(need));
    return have == InstallerTarget::KvetAdminOperator || have == need;
}

CheckAppKindSuitable::Result CheckAppKindSuitable::Do() const {
    const std::optional<InstallerTarget> kind =
        GetKind(context_.executable_paths.value().run_path, limit_);
    if (kind) {
        if (IsInstalledTargetSuitable(*kind, context_.target)) return Result::SUITABLE;
        ZK_LOG_WARNING(L"Target is not suitable");
        return Result::NOT_SUITABLE;
    }
    ZK_LOG_ERROR(L"Unable to get app kind");
    if (context_.target == InstallerTarget::KvetAdminOperator) {
        ZK_LOG_ERROR(L"Need full, return failed");
        return Result::FAILED;
    }
    return Result::NOT_SUITABLE;
}

}  // namespace ovra::zenkard
