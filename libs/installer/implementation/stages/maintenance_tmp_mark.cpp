/*
 * Lets separate processes agree, through a locked mark file in each temporary folder, on which
 * folders are still in use. One function marks a new folder, one takes the lock again from a
 * program started inside it, and one clears ended folders, with the name check as its filter. No
 * state is kept here: the run-mark functions do the marking, keeping and removing.
 */
#include "libs/installer/implementation/stages/maintenance_tmp_mark.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <optional>
#include <string>
#include <utility>

#include "base/files/no_follow_open.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/app/platform_dirs.h"
#include "installer/trust/run_mark.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using ovra::filesystem::UniqueFd;

// "xxxx-xxxx-xxxx-xxxx", as the self-update names its folders.
bool IsCopyName(const std::string& name) {
    if (name.size() != 19) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Indexes 4, 9 and 14 must be dashes; the length check above keeps 19 out of reach.
        const bool dash = i % 5 == 4;
        // The cast matters because std::isxdigit is undefined for negative char values.
        if (dash ? name[i] != '-' : !std::isxdigit(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool MarkMaintenanceTmpDir(const fs::path& dir) {
    const UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Marking goes through the open descriptor, so a folder swapped in at the same name afterwards
    // is not the one marked.
    if (!folder || !MarkRunFolderAt(folder.Get())) {
        ZK_LOG_ERROR(L"Unable to mark maintenance tmp dir %1%", PathToWide(dir));
        return false;
    }
    return true;
}

int RemoveEndedMaintenanceCopies(const fs::path& tmp) {
    return RemoveEndedRunFolders(tmp, IsCopyName);
}

bool HoldMarkOfOwnCopy() {
    const std::optional<fs::path> exe = ReadExecutableLink("/proc/self/exe");
    if (!exe) return false;
    // For /tmp/a/app/prog this tries /tmp/a/app, /tmp/a, then /tmp, and stops at the root, which
    // has no relative path. The innermost folder with a mark wins.
    for (fs::path folder = exe->parent_path(); folder.has_relative_path();
         folder = folder.parent_path()) {
        const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dir) continue;
        UniqueFd mark = OpenOwnRunMark(dir.Get());
        if (!mark) continue;
        // A run that is deciding whether the folder has ended holds the lock a moment; it
        // sees this program in the folder and keeps it.
        if (::flock(mark.Get(), LOCK_SH) != 0) return false;
        ZK_LOG_DEBUG(L"Holding the mark of %1%", PathToWide(folder));
        // Ownership moves out because closing the last descriptor would drop the flock when this
        // function returns.
        KeepRunMark(std::move(mark));
        return true;
    }
    return false;
}

}  // namespace ovra::zenkard
