/*
 * Narrows a stage's search for an executable to results that stay within one folder. The stage
 * searches first, then both paths it returns are resolved and compared with the tree. A path that
 * cannot be resolved counts as outside, so doubt yields an empty result.
 */
#include "installer/controllers/installed_executable.h"

#include <algorithm>
#include <boost/filesystem/operations.hpp>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/trust/resolved_path.h"

namespace ovra::zenkard {

namespace fs = boost::filesystem;

bool LiesInside(const fs::path& file, const fs::path& folder) {
    boost::system::error_code error;
    const fs::path realFile = ResolvedPath(file, error);
    if (error) return false;
    const fs::path realFolder = ResolvedPath(folder, error);
    if (error) return false;
    // Compared element by element: "/opt/app2/x" does not lie inside "/opt/app".
    const auto folderLength = std::distance(realFolder.begin(), realFolder.end());
    // Keeps std::equal from reading past the end of a shorter file path, and rules out the folder
    // itself: "/opt/app" has three elements, so a file inside needs at least four.
    if (std::distance(realFile.begin(), realFile.end()) <= folderLength) return false;
    return std::equal(realFolder.begin(), realFolder.end(), realFile.begin());
}

std::optional<ExecutablePaths> FindExecutableInTree(const GetAppExe& stage,
                                                    const std::optional<fs::path>& tree,
                                                    std::wstring* refusal) {
    if (!tree) return std::nullopt;
    std::optional<ExecutablePaths> found;
    // Only filesystem errors become an empty result; other exceptions reach the caller.
    try {
        found = stage.Do(refusal);
    } catch (const fs::filesystem_error& e) {
        // A tree that the package database still names but that is gone or unreadable
        // holds no executable.
        ZK_LOG_ERROR(L"Unable to search %1%: %2%", PathToWide(*tree),
                     DecodeToWString(BinaryStringView(e.what()), Encoding::UTF8));
        return std::nullopt;
    }
    if (!found) return std::nullopt;
    // One path outside rejects the whole result; `refusal` stays as the stage left it, so only the
    // log tells why.
    for (const fs::path& path : {found->exe_path, found->run_path}) {
        if (!LiesInside(path, *tree)) {
            ZK_LOG_ERROR(L"Executable %1% lies outside %2%, not starting it", PathToWide(path),
                         PathToWide(*tree));
            return std::nullopt;
        }
    }
    return found;
}

}  // namespace ovra::zenkard
