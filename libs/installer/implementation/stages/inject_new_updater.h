// Leaving a copy of the running installer, under the name "maintenance", in every
// application folder it deploys; the self-update later starts that copy.
//
//   boost::filesystem::path copy;
//   if (!InjectNewUpdater(app, context).Do(*context.installed_path, copy)) MoveToErrorHandler();
//
// The copy must start from that folder: the installer's own shared libraries (those it
// loaded from its library folder) are copied into a library folder of the copy's own inside
// it ("mlib-a" or "mlib-b", whichever the copy in place does not use; always made anew, so
// libraries of the same name elsewhere in the folder are never loaded), and the copy's run
// path is rewritten to "$ORIGIN/<that folder>". The copy is written under a temporary name
// and renamed over the one in place only when whole: a failure or a kill on the way leaves
// the copy in place and its libraries as they were. An installer that loads none of its own
// libraries and does not run from an AppImage leaves the copy as it is.
#pragma once

#include <boost/filesystem/path.hpp>

#include "installer/app/app_context.h"
#include "libs/pipeline/pipeline/pipeline_context.h"

namespace ovra::zenkard {

namespace impl {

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
    bool Do(const boost::filesystem::path& unpackDir, boost::filesystem::path& newUpdater) override;
};

}  // namespace impl

class InjectNewUpdater {
public:
    InjectNewUpdater(InstallerAppContext& app, PipelineContext& context)
        : app_(app), context_(context) {}
    // impl::InjectNewUpdaterImpl's Do on a thread of its own while the stage waits; false
    // also when that work throws. Only inside a stage coroutine.
    bool Do(const boost::filesystem::path& unpackDir, boost::filesystem::path& newUpdater);

private:
    InstallerAppContext& app_;
    // Every stage is made with both; not every one needs both.
    [[maybe_unused]] PipelineContext& context_;
};

}  // namespace ovra::zenkard
