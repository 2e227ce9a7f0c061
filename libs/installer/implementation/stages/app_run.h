// Choosing the launcher that starts programs, and starting one with the run's command line.
//
//   context.app_launcher = SelectAppLauncher().Do();
//   if (!RunApp().Do(context.app_launcher, context.executable_paths->run_path, context.run_args))
//       MoveToErrorHandler();
#pragma once

#include <boost/filesystem/path.hpp>
#include <memory>
#include <vector>

#include "installer/app/option_meta.h"
#include "installer/platform/app_launcher.h"

namespace ovra::zenkard {

// The launcher of the application: programs start detached. Never empty.
class SelectAppLauncher {
public:
    std::unique_ptr<app_launcher::AppLauncher> Do() const;
};

// The launcher of a maintenance run of the installer: programs start detached, with the
// run's temporary folder `tmp` as their TMPDIR (app_launcher::WithTempFolder). Empty when
// the run has no temporary folder (`tmp` empty): the program would unpack in one the run
// refused.
class SelectSelfUpdateAppLauncher {
public:
    std::unique_ptr<app_launcher::AppLauncher> Do(const boost::filesystem::path& tmp) const;
};

class RunApp {
public:
    // Starts `exe` with the words of `args`, its environment the installer's own without
    // the "APPIMAGE=" and "LD_PRELOAD=" entries (EnvFilter). The started program is not
    // watched. False (after ERROR) without a launcher or when the program did not start;
    // throws ovra::Exception when `exe` cannot be executed.
    bool Do(const std::unique_ptr<app_launcher::AppLauncher>& launcher,
            const boost::filesystem::path& exe, const std::vector<OptionMeta>& args) const;
};

}  // namespace ovra::zenkard
