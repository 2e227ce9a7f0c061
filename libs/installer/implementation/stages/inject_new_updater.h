// Leaving a copy of the running installer, under the name "maintenance", in every
// application folder it deploys; the self-update later starts that copy.
//
//   boost::filesystem::path copy;
//   if (!InjectNewUpdater(app, context).Do(*context.installed_path, copy)) MoveToErrorHandler();
//
// An update prepares the copy before its deployment changes the folder, so that only a
// rename is left to do afterwards:
//
//   context.prepared_updater = PrepareNewUpdater(app, context).Do(context.install_path);
//   ... deployment ...
//   InjectNewUpdater(app, context).Do(*context.installed_path, copy, context.prepared_updater);
//
// The copy must start from that folder: the installer's own shared libraries (those it
// loaded from its library folder, each as a file under the name it loaded it by, the SONAME
// the program records) are copied into a library folder of the copy's own inside
// it ("mlib-a" or "mlib-b", whichever the copy in place does not use; always made anew, so
// libraries of the same name elsewhere in the folder are never loaded), and the copy's run
// path is rewritten to "$ORIGIN/<that folder>". The copy is written under a temporary name
// and renamed over the one in place only when whole: a failure or a kill on the way leaves
// the copy in place and its libraries as they were. An installer that loads none of its own
// libraries and does not run from an AppImage leaves the copy as it is.
#pragma once

#include <boost/filesystem/path.hpp>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "installer/app/app_context.h"
#include "libs/installer/implementation/stages/install_folder_lock.h"
#include "libs/pipeline/pipeline/pipeline_context.h"

namespace ovra::zenkard {

namespace impl {

// A new maintenance copy written whole beside the one in place: the program under a
// temporary name, its libraries in the library folder that the copy in place does not use.
// Nothing in place has changed yet. Dropped without a successful Commit, it removes what it
// wrote. It holds the application folder's lock for writing from before the first write
// until it is dropped, so that the deployment between its preparation and its Commit is
// the only change to the folder meanwhile.
class PreparedMaintenanceCopy {
public:
    PreparedMaintenanceCopy(std::unique_ptr<InstallFolderLock> lock, boost::filesystem::path dir,
                            boost::filesystem::path written);
    ~PreparedMaintenanceCopy();
    PreparedMaintenanceCopy(const PreparedMaintenanceCopy&) = delete;
    PreparedMaintenanceCopy& operator=(const PreparedMaintenanceCopy&) = delete;

    // The application folder the copy is for.
    const boost::filesystem::path& Dir() const { return dir_; }
    // The copy's library folder is `folder` (one of the folders the copies use in turn).
    void SetLibraryFolder(std::string folder);
    // Renames the copy over Dir() / "maintenance" and removes the library folder of the copy
    // it replaced; sets `newUpdater` to that path. False (after ERROR) when the rename fails:
    // the copy in place then stays as it was.
    bool Commit(boost::filesystem::path& newUpdater);

private:
    // Released last, after the destructor has removed what was not committed.
    std::unique_ptr<InstallFolderLock> lock_;
    boost::filesystem::path dir_;
    boost::filesystem::path written_;
    std::optional<std::string> folder_;
    bool committed_ = false;
};

// Takes the lock of `unpackDir` (waiting for another run's end within the lock's time
// limit, or until `stop` is requested), then writes a copy of the running installer, with
// its libraries, for it (removing what earlier runs killed on the way left there: no run
// holding the lock is left to finish it). Empty (after ERROR) when the lock cannot be had,
// the installer or a library cannot be copied or the copy cannot be patched; empty too
// (after INFO) when `stop` ends the installer's copy, whose written part is removed.
// Nothing in place changes.
std::unique_ptr<PreparedMaintenanceCopy> PrepareMaintenanceCopy(
    const boost::filesystem::path& unpackDir, std::stop_token stop = {});

class IInjectNewUpdaterImpl {
public:
    // Copies the running installer to unpackDir / "maintenance" (replacing one that is
    // there) and sets `newUpdater` to that path. False (after ERROR) when the installer or
    // a library cannot be copied or the copy cannot be patched; what was there stays.
    virtual bool Do(const boost::filesystem::path& unpackDir,
                    boost::filesystem::path& newUpdater) = 0;

protected:
    ~IInjectNewUpdaterImpl() = default;
};

class InjectNewUpdaterImpl final : public IInjectNewUpdaterImpl {
public:
    // `stop` ends the lock's wait and the copy as for PrepareMaintenanceCopy.
    explicit InjectNewUpdaterImpl(std::stop_token stop = {}) : stop_(std::move(stop)) {}
    bool Do(const boost::filesystem::path& unpackDir, boost::filesystem::path& newUpdater) override;

private:
    std::stop_token stop_;
};

}  // namespace impl

class PrepareNewUpdater {
public:
    PrepareNewUpdater(InstallerAppContext& app, PipelineContext& context)
        : app_(app), context_(context) {}
    // impl::PrepareMaintenanceCopy for `unpackDir` (made first when missing) on a thread of
    // its own while the stage waits, its wait for the lock and its copy ended by the run's
    // cancel or the stage's end, which waits within kStoppedJobWait for what was written to
    // be removed; empty also when that work throws. Only inside a stage coroutine.
    std::shared_ptr<impl::PreparedMaintenanceCopy> Do(const boost::filesystem::path& unpackDir);

private:
    InstallerAppContext& app_;
    // Every stage is made with both; not every one needs both.
    [[maybe_unused]] PipelineContext& context_;
};

class InjectNewUpdater {
public:
    InjectNewUpdater(InstallerAppContext& app, PipelineContext& context)
        : app_(app), context_(context) {}
    // impl::InjectNewUpdaterImpl's Do on a thread of its own while the stage waits, stopped
    // by the stage's end as above; false also when that work throws. Only inside a stage
    // coroutine.
    bool Do(const boost::filesystem::path& unpackDir, boost::filesystem::path& newUpdater);
    // With a copy prepared for `unpackDir`, only renames it into place (on the stage's
    // thread: nothing there waits); otherwise as above.
    bool Do(const boost::filesystem::path& unpackDir, boost::filesystem::path& newUpdater,
            const std::shared_ptr<impl::PreparedMaintenanceCopy>& prepared);

private:
    InstallerAppContext& app_;
    // Every stage is made with both; not every one needs both.
    [[maybe_unused]] PipelineContext& context_;
};

}  // namespace ovra::zenkard
