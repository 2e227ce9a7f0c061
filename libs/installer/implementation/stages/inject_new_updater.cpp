#include "libs/installer/implementation/stages/inject_new_updater.h"

#include <link.h>

#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <vector>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/app/platform_dirs.h"
#include "libs/installer/implementation/stages/file_copy.h"
#include "libs/installer/implementation/stages/rpath_patch.h"
#include "libs/pipeline/pipeline/async_co_call.h"

namespace ovra::zenkard {

namespace fs = boost::filesystem;

namespace {

// System messages are UTF-8 text.
std::wstring Utf8(const std::string& text) {
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

bool RunsFromAppImage() {
    const char* appImage = std::getenv("APPIMAGE");
    return appImage && *appImage;
}

// The shared objects this process loaded from the installer's own library folder, which
// its run path names relative to the executable ("../lib").
std::vector<fs::path> OwnLibraries(const fs::path& exe) {
    std::vector<std::string> loaded;
    // Only names are taken while the loader's list is held.
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (info->dlpi_name && *info->dlpi_name) {
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            }
            return 0;
        },
        &loaded);
    std::vector<fs::path> own;
    boost::system::error_code error;
    const fs::path folder = fs::canonical(exe.parent_path() / ".." / "lib", error);
    if (error) return own;
    for (const fs::path object : loaded) {
        if (fs::canonical(object.parent_path(), error) == folder && !error) own.push_back(object);
    }
    return own;
}

// A library the folder holds already stays: it belongs to the deployed application.
bool CopyMissingLibraries(const std::vector<fs::path>& libraries, const fs::path& dir) {
    for (const fs::path& library : libraries) {
        const fs::path target = dir / library.filename();
        if (fs::exists(fs::symlink_status(target))) continue;
        ZK_LOG_DEBUG(L"Copy %1% to %2%", PathToWide(library), PathToWide(target));
        boost::system::error_code error;
        CopyFileBytes(library, target, false, error);
        if (!error) {
            fs::permissions(
                target,
                fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe,
                error);
        }
        if (error) {
            ZK_LOG_ERROR(L"Unable to copy library %1% to %2%, error: %3%", PathToWide(library),
                         PathToWide(dir), Utf8(error.message()));
            return false;
        }
    }
    return true;
}

}  // namespace

namespace impl {

bool InjectNewUpdaterImpl::Do(const fs::path& unpackDir, fs::path& newUpdater) {
    const std::optional<fs::path> exe = PlatformDirsLinux().GetCurrentExecutable(false);
    if (!exe) {
        ZK_LOG_ERROR(L"Unable to obtain current executable");
        return false;
    }
    newUpdater = unpackDir / "maintenance";
    ZK_LOG_DEBUG(L"Copy %1% to %2%", PathToWide(*exe), PathToWide(newUpdater));
    boost::system::error_code error;
    CopyFileBytes(*exe, newUpdater, true, error);
    if (error) {
        ZK_LOG_ERROR(L"Unable to copy installer %1% to unpack dir %2%, error: %3%",
                     PathToWide(*exe), PathToWide(unpackDir), Utf8(error.message()));
        return false;
    }
    const std::vector<fs::path> libraries = OwnLibraries(*exe);
    if (!CopyMissingLibraries(libraries, unpackDir)) return false;
    if (libraries.empty() && !RunsFromAppImage()) return true;
    return PatchRPath(newUpdater);
}

}  // namespace impl

bool InjectNewUpdater::Do(const fs::path& unpackDir, fs::path& newUpdater) {
    auto inject = [&unpackDir, &newUpdater] {
        return impl::InjectNewUpdaterImpl().Do(unpackDir, newUpdater);
    };
    return AsyncCoCall(app_, inject).value_or(false);
}

}  // namespace ovra::zenkard
