/*
 * Answers whether a path exists and what kind of object it names, from one status query on the
 * normalised path. The existence functions share detail::Exists, while the others test the type or
 * return Boost's status as it is. Functions without an error code let Boost's exceptions reach the
 * caller.
 */
#include "base/files/file_status.h"

#include <boost/filesystem/operations.hpp>

#include "base/files/path_helpers.h"

namespace ovra::filesystem {

namespace fs = boost::filesystem;

bool FileExist(const fs::path& path) {
    if (path.empty()) return false;
    return detail::Exists(fs::status(Translate2UNC(path)));
}

void FileExist(const fs::path& path, bool& exists, boost::system::error_code* code) {
    exists = false;
    // Kept locally because the caller's pointer may be null and the result depends on the code in
    // either case.
    boost::system::error_code local;
    try {
        const fs::file_status status = fs::status(Translate2UNC(path), local);
        exists = !local && detail::Exists(status);
    } catch (const std::exception&) {
        // A path that cannot be converted cannot be examined.
        local = boost::system::errc::make_error_code(boost::system::errc::invalid_argument);
    }
    if (code) *code = local;
}

bool IsDir(const fs::path& path) { return fs::is_directory(fs::status(Translate2UNC(path))); }

bool IsFile(const fs::path& path) { return fs::is_regular_file(fs::status(Translate2UNC(path))); }

bool IsSymlink(const fs::path& path) {
    return fs::is_symlink(fs::symlink_status(Translate2UNC(path)));
}

fs::file_status StatFile(const fs::path& path) { return fs::status(Translate2UNC(path)); }

fs::file_status StatSymlink(const fs::path& path) {
    return fs::symlink_status(Translate2UNC(path));
}

namespace unsafe {

bool FileExist(const fs::path& path) {
    if (path.empty()) return false;
    return detail::Exists(fs::status(path));
}

}  // namespace unsafe
}  // namespace ovra::filesystem
