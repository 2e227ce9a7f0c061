// The stages that ask the user where to install: filling the default install folder and
// waiting for the user's choice on the preferences page.
//
//   DefaultUserPreferences(appContext, pipelineContext).Do();
//   std::optional<UserPreferences> chosen =
//       WaitUserPreferences(appContext).Do({context.target, context.install_path.string()});
#pragma once

#include <optional>

#include "installer/app/app_context.h"
#include "installer/app/events.h"
#include "libs/pipeline/pipeline/pipeline_context.h"

namespace ovra::zenkard {

// Sets the context's install_path to the --install_path option, or to the default folder
// of "KvetAdmin" without one. The target is left alone.
class DefaultUserPreferences {
public:
    DefaultUserPreferences(InstallerAppContext& appContext, PipelineContext& context)
        : appContext_(appContext), context_(context) {}
    void Do();

private:
    InstallerAppContext& appContext_;
    PipelineContext& context_;
};

// Shows `defaults` on the preferences page and waits, with no time limit, for the user to
// start the installation (the page's choice) or to confirm a cancel (empty). A dismissed
// cancel popup does not end the wait. Only inside a stage coroutine.
class WaitUserPreferences {
public:
    explicit WaitUserPreferences(InstallerAppContext& appContext) : appContext_(appContext) {}
    std::optional<UserPreferences> Do(const UserPreferences& defaults);

private:
    InstallerAppContext& appContext_;
};

}  // namespace ovra::zenkard
