// Finding the application's executable inside its install folder.
//
//   std::optional<ExecutablePaths> exe = get_app_exe::GetExecutableBrisel(root, "KvetAdmin");
#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>
#include <string>

#include "libs/installer/implementation/stages/executable_paths.h"
#include "libs/pipeline/pipeline/pipeline_context.h"

namespace ovra::zenkard {

namespace get_app_exe {

// `root` itself when it is a regular file of that name; otherwise the first regular file
// (a link counts by its target) of that exact name found walking `root` as ListOwnedTree
// does (what root's owner owns, no link followed) that MayStart in `root`. Empty (after
// ERROR) when there is none, or when the walk meets an error (after its ERROR); the ERROR
// "Unable to find exe path: ..." names the program and why it is not started (left out by
// the walk, refused by the start rule) or that there is none.
std::optional<ExecutablePaths> GetExecutableBrisel(const boost::filesystem::path& root,
                                                   const std::string& name);

}  // namespace get_app_exe

class GetAppExe {
public:
    explicit GetAppExe(const PipelineContext& context) : context_(context) {}
    // Searches the context's installed_path for its schema file's executable name.
    std::optional<ExecutablePaths> Do() const;

private:
    const PipelineContext& context_;
};

}  // namespace ovra::zenkard
