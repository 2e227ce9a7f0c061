/*
 * Walks up from a chosen install path to its nearest existing part and maps the first failed check
 * to a preference issue. The walk stores that part in existing_, which the folder and write checks
 * then read, so they give a meaningful answer only after it has succeeded.
 */
#include "libs/installer/implementation/stages/install_path_check.h"

#include <boost/filesystem/operations.hpp>
#include <utility>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/app/platform_dirs.h"

namespace ovra::zenkard {

namespace fs = boost::filesystem;

InstallPathPreferenceCheck::InstallPathPreferenceCheck(fs::path path) : path_(std::move(path)) {
    ZK_LOG_TRACE(L"Check install path %1%", PathToWide(path_));
}

bool InstallPathPreferenceCheck::CheckPathExists() {
    // With only /opt present, /opt/a/b is tried as /opt/a/b, /opt/a, then /opt, which is kept. A
    // relative a/b ends after a, without trying the working folder. Since status follows links, a
    // dangling link counts as absent and its parent is tried.
    for (fs::path part = path_; !part.empty(); part = part.parent_path()) {
        if (fs::status(part).type() != fs::file_not_found) {
            existing_ = part;
            return true;
        }
    }
    ZK_LOG_ERROR(L"All parts of path do not exist! (non-existent disk drive maybe)");
    return false;
}

bool InstallPathPreferenceCheck::CheckPathIsDir() const {
    if (fs::is_directory(fs::status(existing_))) return true;
    ZK_LOG_ERROR(L"Path does not point to a directory!");
    return false;
}

bool InstallPathPreferenceCheck::CheckWritePermissions() const {
    if (HasWritePermission(existing_)) return true;
    ZK_LOG_ERROR(L"No write permission to the path!");
    return false;
}

std::optional<PreferenceIssues> CheckPreferences::Do(const Preferences& preferences) const {
    InstallPathPreferenceCheck check(preferences.install_path);
    if (!check.CheckPathExists()) return PreferenceIssues{PreferenceIssues::PATH_NOT_AVAILABLE};
    if (!check.CheckPathIsDir()) return PreferenceIssues{PreferenceIssues::PATH_NOT_AVAILABLE};
    if (!check.CheckWritePermissions()) {
        return PreferenceIssues{PreferenceIssues::NO_WRITE_PERMISSION};
    }
    ZK_LOG_INFO(L"Install path is ok");
    return std::nullopt;
}

}  // namespace ovra::zenkard
