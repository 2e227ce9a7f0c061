#include "libs/installer/implementation/stages/maintenance_copy.h"

#include <boost/filesystem/operations.hpp>
#include <vector>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "libs/installer/implementation/stages/file_copy.h"
#include "libs/installer/implementation/stages/install_folder_lock.h"
#include "libs/installer/implementation/stages/maintenance_tmp_mark.h"

namespace ovra::zenkard {

namespace fs = boost::filesystem;

namespace {

// System messages are UTF-8 text.
std::wstring Utf8(const std::string& text) {
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

constexpr fs::perms kExecutablePerms =
    fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe;

// Links to folders are listed, not entered.
std::vector<fs::path> ListTree(const fs::path& root) {
    std::vector<fs::path> entries;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
        entries.push_back(it->path());
    }
    return entries;
}

// `entry` below `root`, element by element, without touching the file system.
fs::path RelativeTo(const fs::path& entry, const fs::path& root) {
    return entry.lexically_relative(root);
}

void CopyEntry(const fs::path& entry, const fs::path& target) {
    const fs::file_status status = fs::symlink_status(entry);
    if (fs::is_symlink(status)) {
        fs::copy_symlink(entry, target);
    } else if (fs::is_directory(status)) {
        fs::copy_directory(entry, target);
    } else if (fs::is_regular_file(status)) {
        boost::system::error_code error;
        if (!CopyFileBytes(entry, target, false, error)) {
            throw fs::filesystem_error("copy_file", entry, target, error);
        }
        // Only the copied file: through a copied link this would change the mode of
        // whatever the link points at, outside the copy (the installed tree, system files).
        fs::permissions(target, kExecutablePerms);
    }
}

}  // namespace

std::optional<fs::path> CopyAppDir(const fs::path& src, const fs::path& dst) {
    const std::vector<fs::path> entries = ListTree(src);
    if (entries.empty()) {
        ZK_LOG_ERROR(L"Empty app dir %1%", PathToWide(src));
        return std::nullopt;
    }
    const fs::path root = dst / src.filename();
    boost::system::error_code error;
    fs::create_directories(root, error);
    if (error) {
        ZK_LOG_ERROR(L"Failed to create dst app dir %1%, error: %2%", PathToWide(root),
                     Utf8(error.message()));
        return std::nullopt;
    }
    try {
        for (const fs::path& entry : entries) {
            const fs::path target = root / RelativeTo(entry, src);
            ZK_LOG_TRACE(L"copy %1% to %2%", PathToWide(entry), PathToWide(target));
            CopyEntry(entry, target);
        }
    } catch (const fs::filesystem_error& e) {
        ZK_LOG_ERROR(L"Copy error %1%", Utf8(e.what()));
        return std::nullopt;
    }
    return root;
}

std::optional<fs::path> SelectMaintenanceTmpDir::Do() {
    const fs::path tmp = fs::temp_directory_path();
    // The copies earlier runs left there once their maintenance program ended.
    RemoveEndedMaintenanceCopies(tmp);
    const fs::path dir = tmp / fs::unique_path("%%%%-%%%%-%%%%-%%%%");
    // Listed first, so that a half-made folder goes too.
    context_.launch_cleanup.Add(dir);
    boost::system::error_code error;
    fs::create_directories(dir, error);
    if (error) {
        ZK_LOG_ERROR(L"Unable to create maintenance tmp dir");
        return std::nullopt;
    }
    if (!MarkMaintenanceTmpDir(dir)) return std::nullopt;
    return dir;
}

std::optional<fs::path> FindMaintenanceInstallPath::Do() const { return context_.install_path; }

std::optional<fs::path> CopyLocalMaintenance::Do(const fs::path& src, const fs::path& dst) {
    // An update of the folder meanwhile would leave a copy of half of each version.
    boost::system::error_code error;
    std::unique_ptr<InstallFolderLock> lock;
    if (fs::is_directory(src, error)) {
        lock = InstallFolderLock::Acquire(src, InstallFolderLock::Mode::Read);
        if (!lock) return std::nullopt;
    }
    return CopyAppDir(src, dst);
}

std::optional<ExecutablePaths> GetMaintenanceExe::Do(const fs::path& dir) const {
    // Only the installer's own copy: other files that mention the word (a log, a folder of
    // the application) are no program to start.
    for (const fs::path& entry : ListTree(dir)) {
        if (entry.filename() == "maintenance" && fs::is_regular_file(entry)) {
            return ExecutablePaths{entry, entry};
        }
    }
    return std::nullopt;
}

}  // namespace ovra::zenkard
