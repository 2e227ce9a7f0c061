/*
 * Walks up from the wanted folder to the nearest entry that exists, creates what is missing from
 * the top down, and checks at the end that the path leads to a folder. ShareFolder works apart
 * from that, on the mode of one folder that already stands.
 */
#include "installer/trust/shared_folders.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <vector>

#include "base/files/no_follow_open.h"
#include "installer/trust/own_folder.h"

namespace ovra::zenkard {

namespace fs = boost::filesystem;

namespace {

constexpr mode_t kSharedMode = 0755;

}  // namespace

bool ShareFolder(const fs::path& dir, boost::system::error_code& error) {
    // The folder itself, never what a link in its place points at.
    const ovra::filesystem::UniqueFd folder(
        ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder || ::fchmod(folder.Get(), kSharedMode) != 0) {
        error.assign(errno, boost::system::system_category());
        return false;
    }
    error.clear();
    return true;
}

bool CreateSharedFolders(const fs::path& dir, boost::system::error_code& error) {
    error.clear();
    // Deepest first: for "/srv/a/b" with only "/srv" there, it holds "/srv/a/b", then "/srv/a",
    // hence the reverse loop below.
    std::vector<fs::path> missing;
    for (fs::path folder = dir; !folder.empty(); folder = folder.parent_path()) {
        boost::system::error_code ignored;
        // The link itself is examined, so even a dangling one ends the walk.
        if (fs::exists(fs::symlink_status(folder, ignored))) break;
        missing.push_back(folder);
        if (folder == folder.root_path()) break;
    }
    // A folder another run made meanwhile serves as well and keeps its mode.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!MakeOwnFolder(*it, kSharedMode, error) && error.value() != EEXIST) return false;
    }
    if (!fs::is_directory(dir, error)) {
        // A plain file at the path yields false without an error, so one is set here.
        if (!error) error = make_error_code(boost::system::errc::not_a_directory);
        return false;
    }
    return true;
}

}  // namespace ovra::zenkard
