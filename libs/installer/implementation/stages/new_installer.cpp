#include "libs/installer/implementation/stages/new_installer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/files/no_follow_open.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/trust/run_mark.h"
#include "installer/trust/start_rule.h"

namespace ovra::zenkard {

namespace fs = boost::filesystem;

namespace {

using ovra::filesystem::UniqueFd;

// System messages are UTF-8 text.
std::wstring Utf8(const std::string& text) {
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

std::wstring SystemReason(int error) { return Utf8(std::strerror(error)); }

constexpr mode_t kInstallerMode = 0755;

// Whether `path` is `entry` or lies inside it, compared element by element.
bool Holds(const fs::path& entry, const fs::path& path) {
    const fs::path outer = entry.lexically_normal();
    const fs::path inner = path.lexically_normal();
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end() && !o->empty() && *o != "."; ++o, ++i) {
        if (i == inner.end() || *o != *i) return false;
    }
    return true;
}

// The entries of `list` that are `file` or hold it, and `file`.
std::vector<fs::path> Holders(const TempCleanup& list, const fs::path& file) {
    std::vector<fs::path> holders;
    for (const fs::path& entry : list.Paths()) {
        if (Holds(entry, file)) holders.push_back(entry);
    }
    if (std::find(holders.begin(), holders.end(), file) == holders.end()) holders.push_back(file);
    return holders;
}

// The download folder is listed as a whole: removing only the file's own entry would
// still let the install clean-up delete the started installer with its folder.
void MoveToLaunchCleanup(TempCleanup& from, TempCleanup& to, const fs::path& file) {
    for (const fs::path& entry : Holders(from, file)) {
        from.Remove(entry);
        to.Add(entry);
    }
}

// What stands at the names of `file` and its folders now is another's: never this run's to
// remove.
void Forget(TempCleanup& list, const fs::path& file) {
    for (const fs::path& entry : Holders(list, file)) list.Remove(entry);
}

}  // namespace

namespace prepare_new_installer {

bool PrepareForLinux(PipelineContext& context) {
    const fs::path installer = context.installed_path.value();
    context.executable_paths = ExecutablePaths{installer, installer};
    const fs::path folder = installer.has_parent_path() ? installer.parent_path() : fs::path(".");
    // The folder a download went to is one the run made and listed; a file given on the
    // command line lies where its giver put it.
    const std::vector<fs::path> listed = context.install_cleanup.Paths();
    const bool downloaded = std::any_of(listed.begin(), listed.end(), [&](const fs::path& entry) {
        return entry.lexically_normal() == folder.lexically_normal();
    });
    MoveToLaunchCleanup(context.install_cleanup, context.launch_cleanup, installer);
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) {
        ZK_LOG_ERROR(L"Set permissions error %1%", SystemReason(errno));
        return false;
    }
    // A download went to a folder this run made and marked: whatever stands at that name now
    // and is no longer it was put there by someone else, with their program in it.
    if (downloaded && !HoldsRunMarkAt(dir.Get())) {
        ZK_LOG_ERROR(L"Not starting %1%: %2% is no longer the folder this run saved it in",
                     PathToWide(installer), PathToWide(folder));
        Forget(context.launch_cleanup, installer);
        return false;
    }
    // The mode goes to the file itself, never where a link would lead.
    const UniqueFd file(::openat(dir.Get(), installer.filename().c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        ZK_LOG_ERROR(L"Set permissions error %1%", SystemReason(errno));
        return false;
    }
    // Before its mode changes: what others could write to before may hold their bytes.
    if (!MayStart(installer, folder)) return false;
    if (::fchmod(file.Get(), kInstallerMode) != 0) {
        ZK_LOG_ERROR(L"Set permissions error %1%", SystemReason(errno));
        return false;
    }
    return true;
}

}  // namespace prepare_new_installer

}  // namespace ovra::zenkard
