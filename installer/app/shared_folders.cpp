/*
 * Builds a folder path from the topmost missing folder down, opening each one it makes to all
 * readers; folders found in place keep their modes.
 */
#include "installer/app/shared_folders.h"

#include <boost/filesystem/operations.hpp>
#include <vector>

namespace ovra::zenkard {

namespace fs = boost::filesystem;

bool ShareFolder(const fs::path& dir, boost::system::error_code& error) {
    fs::permissions(
        dir, fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe,
        error);
    return !error;
}

bool CreateSharedFolders(const fs::path& dir, boost::system::error_code& error) {
    error.clear();
    std::vector<fs::path> missing;
    // With only /a present, /a/b/c collects c, then b; the reversed walk below makes b first.
    for (fs::path folder = dir; !folder.empty(); folder = folder.parent_path()) {
        boost::system::error_code ignored;
        if (fs::exists(fs::symlink_status(folder, ignored))) break;
        missing.push_back(folder);
        if (folder == folder.root_path()) break;
    }
    // The umask applies at creation; the mode is set right after, before anything is put
    // inside.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // False without an error means the folder exists by now, which is no failure.
        if (!fs::create_directory(*it, error) && error) return false;
        if (!ShareFolder(*it, error)) return false;
    }
    if (!fs::is_directory(dir, error)) {
        // A plain file gives false with no error set, and the caller needs a reason.
        if (!error) error = make_error_code(boost::system::errc::not_a_directory);
        return false;
    }
    return true;
}

}  // namespace ovra::zenkard
