/*
 * Looks up the running program's own path and returns it for both members of ExecutablePaths; a
 * failed lookup is logged and gives an empty result.
 */
#include "libs/installer/implementation/stages/current_executable.h"

#include "installer/app/log_lines.h"
#include "installer/app/platform_dirs.h"

namespace ovra::zenkard {

std::optional<ExecutablePaths> GetCurrentExecutable::Do() const {
    const std::optional<boost::filesystem::path> exe =
        PlatformDirsLinux().GetCurrentExecutable(true);
    if (!exe) {
        ZK_LOG_ERROR(L"Failed to get maintenance path!");
        return std::nullopt;
    }
    return ExecutablePaths{*exe, *exe};
}

}  // namespace ovra::zenkard
