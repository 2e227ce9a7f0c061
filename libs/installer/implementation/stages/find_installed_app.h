// The stage that finds where the application is installed: first among the per-machine
// installations, then among the per-user ones. The rpm queries run on a thread of their own
// while the stage waits.
//
//   FindInstalledApp stage(appContext);
//   std::optional<boost::filesystem::path> where = stage.Do(*querier, "kvetadmin");
#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>
#include <string_view>

#include "installer/app/app_context.h"
#include "installer/platform/deployers.h"

namespace ovra::zenkard {

class FindInstalledApp {
public:
    explicit FindInstalledApp(InstallerAppContext& context) : context_(context) {}

    // The install folder of the package `name`; the per-machine one wins over a per-user
    // one. Empty when it is installed neither way, or when the querier threw. The querier
    // must not be used elsewhere until this returns. Only inside a stage coroutine.
    std::optional<boost::filesystem::path> Do(deployers::DeployQuerier& querier,
                                              std::string_view name);

private:
    InstallerAppContext& context_;
};

}  // namespace ovra::zenkard
