/*
 * Builds the default folder from a prefix chosen by the user's rights, with the application name
 * as its last element. Only the branch for an ordinary user asks for the platform folders, so root
 * needs no home folder.
 */
#include "libs/installer/implementation/stages/default_install_path.h"

#include <boost/filesystem/path.hpp>
#include <optional>

#include "base/text/exception.h"
#include "installer/app/path_text.h"
#include "installer/app/platform_dirs.h"

namespace ovra::zenkard {

std::string GetDefaultInstallPath(const std::wstring& appName) {
    boost::filesystem::path prefix;
    if (IsRunningAsRoot()) {
        prefix = "/opt/Korvel Company Ltd";
    } else {
        const std::optional<boost::filesystem::path> programFolder =
            GetProgramFolder(*CreatePlatformDirs());
        if (!programFolder) throw Exception(L"No home folder for the default install path");
        prefix = *programFolder;
    }
    return (prefix / WideToPath(appName)).string();
}

}  // namespace ovra::zenkard
