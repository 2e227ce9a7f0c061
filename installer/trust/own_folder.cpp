/*
 * Creates the folder by name, then checks its owner and sets its mode through one descriptor, so
 * both steps act on the very folder that was opened.
 */
#include "installer/trust/own_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ovra::zenkard {

using ovra::filesystem::UniqueFd;

UniqueFd MakeOwnFolder(const boost::filesystem::path& dir, mode_t mode,
                       boost::system::error_code& error) {
    const auto fail = [&error](int code) {
        error.assign(code, boost::system::system_category());
        return UniqueFd();
    };
    // Only the owner may enter it until its mode is set.
    if (::mkdir(dir.c_str(), 0700) != 0) return fail(errno);
    UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return fail(errno);
    struct stat status {};
    if (::fstat(folder.Get(), &status) != 0) return fail(errno);
    if (status.st_uid != ::geteuid()) return fail(EPERM);
    // Unlike the mode given to mkdir, this one is not cut by the umask; 07777 drops file type
    // bits, so 040755 becomes 0755.
    if (::fchmod(folder.Get(), mode & 07777) != 0) return fail(errno);
    error.clear();
    return folder;
}

}  // namespace ovra::zenkard
