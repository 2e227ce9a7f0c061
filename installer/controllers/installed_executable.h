// Finding the program a pipeline may start: only a file that lies inside the tree the
// pipeline found installed or deployed itself. A link in that tree that leads out of it
// would otherwise let any program pass for the application.
//
//   std::optional<ExecutablePaths> exe = FindExecutableInTree(getAppExe, state.installed_path);
#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>
#include <string>

#include "libs/installer/implementation/stages/app_executable.h"
#include "libs/installer/implementation/stages/executable_paths.h"

namespace ovra::zenkard {

// Whether `file`, with every link resolved, lies inside `folder`, with every link
// resolved. False when either cannot be resolved.
bool LiesInside(const boost::filesystem::path& file, const boost::filesystem::path& folder);

// The stage's executable in `tree` (the tree the stage searches). Empty when there is no
// tree, when the tree cannot be read (after ERROR), when nothing is found, and when what is
// found lies outside the tree (after ERROR); `refusal` as GetAppExe::Do's.
std::optional<ExecutablePaths> FindExecutableInTree(
    const GetAppExe& stage, const std::optional<boost::filesystem::path>& tree,
    std::wstring* refusal = nullptr);

}  // namespace ovra::zenkard
