/*
 * Chooses launchers that start programs detached and starts a program through one. Having no
 * launcher is passed along as a null pointer, which RunApp turns into an error line and false.
 */
#include "libs/installer/implementation/stages/app_run.h"

#include "installer/app/log_lines.h"

namespace ovra::zenkard {

std::unique_ptr<app_launcher::AppLauncher> SelectAppLauncher::Do() const {
    return app_launcher::CreateDetachedProcessLauncher();
}

std::unique_ptr<app_launcher::AppLauncher> SelectSelfUpdateAppLauncher::Do(
    const boost::filesystem::path& tmp) const {
    // Checked before a launcher is built, so an empty folder never becomes a TMPDIR value.
    if (tmp.empty()) return nullptr;
    return app_launcher::WithTempFolder(app_launcher::CreateDetachedProcessLauncher(), tmp);
}

bool RunApp::Do(const std::unique_ptr<app_launcher::AppLauncher>& launcher,
                const boost::filesystem::path& exe, const std::vector<OptionMeta>& args) const {
    if (!launcher) {
        ZK_LOG_ERROR(L"App launcher not set");
        return false;
    }
    const EnvFilter filter;
    // The handler goes at once: a detached program is not watched.
    if (!launcher->Launch(exe, args, filter)) {
        ZK_LOG_ERROR(L"Unable to start application");
        return false;
    }
    return true;
}

}  // namespace ovra::zenkard
