#include "libs/installer/implementation/stages/inject_new_updater.h"

#include <fcntl.h>
#include <link.h>

#include <algorithm>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/files/remove_tree.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/app/platform_dirs.h"
#include "installer/trust/own_folder.h"
#include "installer/trust/shared_folders.h"
#include "libs/installer/implementation/stages/file_copy.h"
#include "libs/installer/implementation/stages/regular_file_open.h"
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

// The folders that hold the libraries of a maintenance copy, inside the application
// folder, used in turn: a new copy gets its libraries in the folder that the copy in place
// does not use, so that the copy in place keeps working until the new one, whole, is
// renamed over it. Six bytes each, so that "$ORIGIN/<folder>" takes the place of the
// build's run path.
// A copy being written is named "<prefix>XXXXXXXX<suffix>".
constexpr char kWrittenPrefix[] = ".maintenance-";
constexpr char kWrittenSuffix[] = ".new";
// Opened as a file, the kernel's link gives the running program's own bytes.
constexpr char kRunningProgram[] = "/proc/self/exe";
constexpr mode_t kSharedFileMode = 0755;

const std::vector<std::string>& LibraryFolders() {
    static const std::vector<std::string> folders{"mlib-a", "mlib-b"};
    return folders;
}

// The shared objects this process loaded from the installer's own library folder: the one
// its run path names, whether it runs as built ("../lib") or as a maintenance copy (its
// library folder, or its own folder for a copy of an older layout).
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
    boost::system::error_code error;
    std::vector<fs::path> folders;
    std::vector<fs::path> candidates{exe.parent_path() / ".." / "lib", exe.parent_path()};
    for (const std::string& name : LibraryFolders()) candidates.push_back(exe.parent_path() / name);
    for (const fs::path& candidate : candidates) {
        const fs::path folder = fs::canonical(candidate, error);
        if (!error) folders.push_back(folder);
    }
    std::vector<fs::path> own;
    for (const fs::path object : loaded) {
        const fs::path folder = fs::canonical(object.parent_path(), error);
        if (error) continue;
        if (std::find(folders.begin(), folders.end(), folder) != folders.end()) {
            own.push_back(object);
        }
    }
    return own;
}

// Copies each library into `dir`, made anew (libraries of the same name from an earlier
// injection must never be what the copy loads), with permissions 0755. Each keeps the name
// the loader found it by, the SONAME the program records, and gets the bytes of the file
// that name leads to: beside a build or an installation it is a link to the versioned file.
bool FillLibraryFolder(const std::vector<fs::path>& libraries, const fs::path& dir) {
    boost::system::error_code error;
    ovra::filesystem::RemoveTree(dir, error);
    // Other users run the copy (root's, in /opt) and so load these.
    if (!error) MakeOwnFolder(dir, kSharedFileMode, error);
    if (error) {
        ZK_LOG_ERROR(L"Unable to make library folder %1%, error: %2%", PathToWide(dir),
                     Utf8(error.message()));
        return false;
    }
    for (const fs::path& library : libraries) {
        const fs::path target = dir / library.filename();
        const fs::path file = fs::canonical(library, error);
        ZK_LOG_DEBUG(L"Copy %1% to %2%", PathToWide(error ? library : file), PathToWide(target));
        if (!error) CopyFileBytes(file, target, false, kSharedFileMode, error);
        if (error) {
            ZK_LOG_ERROR(L"Unable to copy library %1% to %2%, error: %3%", PathToWide(library),
                         PathToWide(dir), Utf8(error.message()));
            return false;
        }
    }
    return true;
}

// What an earlier run killed between writing a copy and renaming it left in `dir`: copies
// under a temporary name (the library folders are made anew anyway).
void RemoveUnfinishedCopies(const fs::path& dir) {
    boost::system::error_code error;
    std::vector<fs::path> unfinished;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (boost::algorithm::starts_with(name, kWrittenPrefix) &&
            boost::algorithm::ends_with(name, kWrittenSuffix)) {
            unfinished.push_back(it->path());
        }
    }
    for (const fs::path& path : unfinished) fs::remove(path, error);
}

}  // namespace

namespace impl {

PreparedMaintenanceCopy::PreparedMaintenanceCopy(std::unique_ptr<InstallFolderLock> lock,
                                                 fs::path dir, fs::path written)
    : lock_(std::move(lock)), dir_(std::move(dir)), written_(std::move(written)) {}

PreparedMaintenanceCopy::~PreparedMaintenanceCopy() {
    if (committed_) return;
    boost::system::error_code ignored;
    fs::remove(written_, ignored);
    // Never the folder the copy in place loads its libraries from.
    if (folder_ && RunPathFolder(dir_ / "maintenance", LibraryFolders()) != *folder_) {
        ovra::filesystem::RemoveTree(dir_ / *folder_, ignored);
    }
}

void PreparedMaintenanceCopy::SetLibraryFolder(std::string folder) { folder_ = std::move(folder); }

bool PreparedMaintenanceCopy::Commit(fs::path& newUpdater) {
    newUpdater = dir_ / "maintenance";
    ZK_LOG_DEBUG(L"Rename %1% to %2%", PathToWide(written_), PathToWide(newUpdater));
    boost::system::error_code error;
    fs::rename(written_, newUpdater, error);
    if (error) {
        ZK_LOG_ERROR(L"Unable to rename %1% to %2%, error: %3%", PathToWide(written_),
                     PathToWide(newUpdater), Utf8(error.message()));
        return false;
    }
    committed_ = true;
    // The other library folder belonged to the copy just replaced.
    for (const std::string& other : LibraryFolders()) {
        if (folder_ && other != *folder_) ovra::filesystem::RemoveTree(dir_ / other, error);
    }
    return true;
}

std::unique_ptr<PreparedMaintenanceCopy> PrepareMaintenanceCopy(const fs::path& unpackDir,
                                                                std::stop_token stop) {
    const std::optional<fs::path> exe = PlatformDirsLinux().GetCurrentExecutable(false);
    if (!exe) {
        ZK_LOG_ERROR(L"Unable to obtain current executable");
        return nullptr;
    }
    std::unique_ptr<InstallFolderLock> lock =
        InstallFolderLock::Acquire(unpackDir, InstallFolderLock::Mode::Write, stop);
    if (!lock) return nullptr;
    RemoveUnfinishedCopies(unpackDir);
    const fs::path newUpdater = unpackDir / "maintenance";
    // The new copy is written whole under a name of its own and only then renamed over the
    // one in place: a failure (a full disk) or a kill on the way leaves that one as it was.
    std::string writtenPattern = kWrittenPrefix;
    writtenPattern += "%%%%%%%%";
    writtenPattern += kWrittenSuffix;
    const fs::path written = unpackDir / fs::unique_path(writtenPattern);
    auto prepared = std::make_unique<PreparedMaintenanceCopy>(std::move(lock), unpackDir, written);
    ZK_LOG_DEBUG(L"Copy %1% to %2%", PathToWide(*exe), PathToWide(written));
    boost::system::error_code error;
    // The program this process runs, not whatever file stands at its path now: the file
    // may have been replaced since it started (by another run's copy, or by another user
    // where the folder let them).
    FileDescriptor running(::open(kRunningProgram, O_RDONLY | O_CLOEXEC));
    if (running.Valid()) {
        CopyOpenFileBytes(running.Get(), written, false, kSharedFileMode, error, stop);
    } else {
        error.assign(errno, boost::system::system_category());
    }
    if (error && stop.stop_requested()) {
        ZK_LOG_INFO(L"Copy of the installer to %1% stopped: the run ends", PathToWide(written));
        return nullptr;
    }
    if (error) {
        ZK_LOG_ERROR(L"Unable to copy installer %1% to unpack dir %2%, error: %3%",
                     PathToWide(*exe), PathToWide(unpackDir), Utf8(error.message()));
        return nullptr;
    }
    const std::vector<fs::path> libraries = OwnLibraries(*exe);
    if (!libraries.empty() || RunsFromAppImage()) {
        // The folder the copy in place does not use.
        const std::vector<std::string>& folders = LibraryFolders();
        const std::string folder =
            RunPathFolder(newUpdater, folders) == folders[0] ? folders[1] : folders[0];
        prepared->SetLibraryFolder(folder);
        if (!FillLibraryFolder(libraries, unpackDir / folder)) return nullptr;
        if (!SetRunPath(written, "$ORIGIN/" + folder, folders)) return nullptr;
    }
    return prepared;
}

bool InjectNewUpdaterImpl::Do(const fs::path& unpackDir, fs::path& newUpdater) {
    newUpdater = unpackDir / "maintenance";
    const std::unique_ptr<PreparedMaintenanceCopy> prepared =
        PrepareMaintenanceCopy(unpackDir, stop_);
    return prepared && prepared->Commit(newUpdater);
}

}  // namespace impl

std::shared_ptr<impl::PreparedMaintenanceCopy> PrepareNewUpdater::Do(const fs::path& unpackDir) {
    // Owns what it uses. Stopped by the run's cancel, or by the stage's end for any reason, it
    // removes what it wrote before the run ends.
    auto prepare = [unpackDir, cancel = app_.cancel.Token()](
                       std::stop_token unwound) -> std::shared_ptr<impl::PreparedMaintenanceCopy> {
        std::stop_source stop;
        const std::stop_callback onCancel(cancel, [&stop] { stop.request_stop(); });
        const std::stop_callback onUnwound(unwound, [&stop] { stop.request_stop(); });
        // An update may be the first deployment into its folder.
        boost::system::error_code error;
        if (!CreateSharedFolders(unpackDir, error)) {
            ZK_LOG_ERROR(L"Unable to make the application folder %1%, error: %2%",
                         PathToWide(unpackDir), Utf8(error.message()));
            return nullptr;
        }
        return impl::PrepareMaintenanceCopy(unpackDir, stop.get_token());
    };
    return AsyncCoCall(app_, prepare, WhenUnwound::StopTheJob).value_or(nullptr);
}

bool InjectNewUpdater::Do(const fs::path& unpackDir, fs::path& newUpdater) {
    // Owns what it uses. Stopped only by the stage's end: after a deployment a cancel waits
    // for the new version's copy.
    auto inject = [unpackDir](std::stop_token unwound) {
        fs::path written;
        const bool done = impl::InjectNewUpdaterImpl(unwound).Do(unpackDir, written);
        return std::make_pair(done, written);
    };
    const std::optional<std::pair<bool, fs::path>> result =
        AsyncCoCall(app_, inject, WhenUnwound::StopTheJob);
    if (!result) return false;
    newUpdater = result->second;
    return result->first;
}

bool InjectNewUpdater::Do(const fs::path& unpackDir, fs::path& newUpdater,
                          const std::shared_ptr<impl::PreparedMaintenanceCopy>& prepared) {
    if (!prepared || prepared->Dir() != unpackDir) return Do(unpackDir, newUpdater);
    return prepared->Commit(newUpdater);
}

}  // namespace ovra::zenkard
