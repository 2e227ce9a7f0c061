#include "libs/installer/implementation/stages/new_installer.h"

#include <algorithm>
#include <boost/filesystem/operations.hpp>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"

namespace ovra::zenkard {

namespace fs = boost::filesystem;

namespace {

// System messages are UTF-8 text.
std::wstring Utf8(const std::string& text) {
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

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

// The download folder is listed as a whole: removing only the file's own entry would
// still let the install clean-up delete the started installer with its folder.
void MoveToLaunchCleanup(TempCleanup& from, TempCleanup& to, const fs::path& file) {
    std::vector<fs::path> holders;
    for (const fs::path& entry : from.Paths()) {
        if (Holds(entry, file)) holders.push_back(entry);
    }
    if (std::find(holders.begin(), holders.end(), file) == holders.end()) holders.push_back(file);
    for (const fs::path& entry : holders) {
        from.Remove(entry);
        to.Add(entry);
    }
}

}  // namespace

namespace prepare_new_installer {

bool PrepareForLinux(PipelineContext& context) {
    const fs::path installer = context.installed_path.value();
    context.executable_paths = ExecutablePaths{installer, installer};
    MoveToLaunchCleanup(context.install_cleanup, context.launch_cleanup, installer);
    boost::system::error_code error;
    fs::permissions(
        installer,
        fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe, error);
    if (error) {
        ZK_LOG_ERROR(L"Set permissions error %1%", Utf8(error.message()));
        return false;
    }
    return true;
}

}  // namespace prepare_new_installer

}  // namespace ovra::zenkard
