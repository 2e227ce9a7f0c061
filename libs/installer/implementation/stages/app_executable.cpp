#include "libs/installer/implementation/stages/app_executable.h"

#include <boost/filesystem/operations.hpp>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"

namespace ovra::zenkard {

namespace get_app_exe {

std::optional<ExecutablePaths> GetExecutableBrisel(const boost::filesystem::path& root,
                                                   const std::string& name) {
    namespace fs = boost::filesystem;
    ZK_LOG_TRACE(L"Examine %1%", PathToWide(root));
    const fs::path wanted(name);
    std::optional<fs::path> found;
    if (fs::is_regular_file(root) && root.filename() == wanted) {
        found = root;
    } else {
        for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
            ZK_LOG_TRACE(L"Examine %1%", PathToWide(it->path()));
            if (it->path().filename() == wanted && fs::is_regular_file(it->path())) {
                found = it->path();
                break;
            }
        }
    }
    if (!found) {
        ZK_LOG_ERROR(L"Unable to find exe path");
        return std::nullopt;
    }
    return ExecutablePaths{*found, *found};
}

}  // namespace get_app_exe

std::optional<ExecutablePaths> GetAppExe::Do() const {
    return get_app_exe::GetExecutableBrisel(context_.installed_path.value(),
                                            context_.schema_file.executable_name);
}

}  // namespace ovra::zenkard
