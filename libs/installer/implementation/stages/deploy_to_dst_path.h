// Deploying the package into its destination on a worker thread while the stage waits.
// The installed application is never lost on the way: an rpm package replaces the old one
// in one rpm transaction; an archive is unpacked beside the destination and takes its name
// only when complete and when nothing stands there, never replacing what does.
#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>

#include "installer/app/app_context.h"
#include "installer/platform/deployers.h"

namespace ovra::zenkard {

class DeployToDstPath {
public:
    explicit DeployToDstPath(InstallerAppContext& context) : context_(context) {}
    // The installed location; empty on failure. Only inside a stage coroutine.
    std::optional<boost::filesystem::path> Do(deployers::Deployer& deployer,
                                              const boost::filesystem::path& destination,
                                              bool per_user);

private:
    InstallerAppContext& context_;
};

}  // namespace ovra::zenkard
