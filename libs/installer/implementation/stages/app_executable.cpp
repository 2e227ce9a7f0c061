#include "libs/installer/implementation/stages/app_executable.h"

#include <boost/filesystem/operations.hpp>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/trust/start_rule.h"
#include "libs/installer/implementation/stages/owned_tree.h"

namespace ovra::zenkard {

namespace get_app_exe {

std::optional<ExecutablePaths> GetExecutableBrisel(const boost::filesystem::path& root,
                                                   const std::string& name, std::wstring* refusal) {
    namespace fs = boost::filesystem;
    ZK_LOG_TRACE(L"Examine %1%", PathToWide(root));
    const fs::path wanted(name);
    std::optional<fs::path> found;
    // Why no program is found, for the ERROR that ends the run.
    std::wstring why = L"there is no " + PathToWide(wanted) + L" in " + PathToWide(root);
    // Why the trust rules refused the program found, for the page that tells the user.
    std::wstring refused;
    boost::system::error_code error;
    if (fs::is_regular_file(root, error) && root.filename() == wanted) {
        // The program named itself: its own folder is the application folder it is judged by.
        if (MayStart(root, root.parent_path(), &refused)) {
            found = root;
        } else {
            why = PathToWide(root) + L" may not be started";
        }
    } else {
        // What the folder's owner put there, and only a program that no other user could
        // have exchanged: never one in a folder the owner gave to another user.
        std::vector<OwnedEntry> entries;
        std::vector<LeftOutEntry> leftOut;
        if (!ListOwnedTree(root, entries, &leftOut)) return std::nullopt;
        for (const LeftOutEntry& entry : leftOut) {
            if (entry.path.filename() == wanted) {
                why = PathToWide(entry.path) + L" is not started: " + entry.why;
                refused = why;
            }
        }
        for (const OwnedEntry& entry : entries) {
            ZK_LOG_TRACE(L"Examine %1%", PathToWide(entry.path));
            if (entry.kind == OwnedEntry::Kind::Folder || entry.path.filename() != wanted) {
                continue;
            }
            if (MayStart(entry.path, root, &refused)) {
                found = entry.path;
                break;
            }
            why = PathToWide(entry.path) + L" may not be started";
        }
    }
    if (!found) {
        ZK_LOG_ERROR(L"Unable to find exe path: %1%", why);
        if (refusal) *refusal = refused;
        return std::nullopt;
    }
    return ExecutablePaths{*found, *found};
}

}  // namespace get_app_exe

std::optional<ExecutablePaths> GetAppExe::Do(std::wstring* refusal) const {
    return get_app_exe::GetExecutableBrisel(context_.installed_path.value(),
                                            context_.schema_file.executable_name, refusal);
}

}  // namespace ovra::zenkard
