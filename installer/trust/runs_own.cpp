#include "installer/trust/runs_own.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/text/error_log.h"
#include "installer/trust/folder_writers.h"

namespace ovra::zenkard {

std::wstring WhyNotRunsOwn(const boost::filesystem::path& path) {
    // Right after the failed call, while errno is its.
    const auto reason = [] {
        return errno == ENOENT ? std::wstring() : L"it cannot be examined: " + GetSysErrorMsg();
    };
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return reason();
    FolderWriters writers(::geteuid());
    // A link's owner may point it elsewhere; what it leads to counts as well.
    if (S_ISLNK(status.st_mode)) {
        if (std::wstring why = writers.WhyNotTrustedOwner(status.st_uid); !why.empty()) {
            return L"as a link " + why;
        }
        if (::stat(path.c_str(), &status) != 0) return reason();
    }
    if (std::wstring why = writers.WhyNotTrustedOwner(status.st_uid); !why.empty()) return why;
    return S_ISDIR(status.st_mode) ? writers.WhyOthersMayAddTo(path, status)
                                   : writers.WhyOthersMayWrite(path, status);
}

}  // namespace ovra::zenkard
