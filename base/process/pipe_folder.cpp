#include "base/process/pipe_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovra::pipe::detail {

namespace {

constexpr char kFolder[] = "/tmp/.ovra_pipe";
// The mode is set with fchmod rather than by clearing the process umask, which would also
// widen files that other threads create meanwhile.
constexpr mode_t kFolderMode = 01777;

}  // namespace

const wchar_t kPipeFolderText[] = L"/tmp/.ovra_pipe/";

filesystem::UniqueFd OpenPipeFolder() {
    const bool made = ::mkdir(kFolder, kFolderMode) == 0;
    filesystem::UniqueFd folder(::open(kFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (made && folder) {
        struct stat st;
        if (::fstat(folder.Get(), &st) == 0 && st.st_uid == ::geteuid() &&
            (st.st_mode & 07777) != kFolderMode) {
            ::fchmod(folder.Get(), kFolderMode);
        }
    }
    return folder;
}

bool IsPlainPipeName(const std::wstring& name) {
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(std::wstring(L"/\0", 2)) == std::wstring::npos;
}

}  // namespace ovra::pipe::detail
