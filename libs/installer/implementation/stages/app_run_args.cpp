#include "libs/installer/implementation/stages/app_run_args.h"

#include <functional>

namespace ovra::zenkard {

namespace {

std::vector<OptionMeta> CommonArgs(const InstallerAppContext& app) {
    const CommonProgramOptionsData common = app.options;
    return ToOptionMetaList(common);
}

// The common options followed by the application's own list, in which only what `set`
// sets has a value. The application's copy of the common block stays unset, so no common
// option is passed twice.
std::vector<OptionMeta> CommonAndAppArgs(const InstallerAppContext& app,
                                         const std::function<void(AppProgramOptionsData&)>& set) {
    std::vector<OptionMeta> args = CommonArgs(app);
    AppProgramOptionsData own;
    set(own);
    const std::vector<OptionMeta> appArgs = ToOptionMetaList(own);
    args.insert(args.end(), appArgs.begin(), appArgs.end());
    return args;
}

}  // namespace

bool SetupAppRunArgs::Do() {
    context_.run_args = CommonArgs(app_);
    return true;
}

bool SetupPortableAppRunArgs::Do() {
    context_.run_args = CommonAndAppArgs(app_, [](AppProgramOptionsData& own) {
        own.portable.value = true;
        own.suicide.value = true;
        own.no_update.value = true;
    });
    return true;
}

bool SetupUpdatedAppRunArgs::Do() {
    context_.run_args = CommonAndAppArgs(app_, [](AppProgramOptionsData& own) {
        own.no_update.value = true;
        own.multi_start.value = true;
        own.force_set_double_start.value = true;
    });
    return true;
}

}  // namespace ovra::zenkard
