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
// the walk, refused by the start rule) or that there is none. `refusal`, when given, then gets
// the trust rules' reason for the last program of that name they refused ("P is not started:
// it belongs to ...", or MayStart's reason); empty when none was refused.
std::optional<ExecutablePaths> GetExecutableBrisel(const boost::filesystem::path& root,
                                                   const std::string& name,
                                                   std::wstring* refusal = nullptr);

}  // namespace get_app_exe

class GetAppExe {
public:
    explicit GetAppExe(const PipelineContext& context) : context_(context) {}
    // Searches the context's installed_path for its schema file's executable name;
    // `refusal` as GetExecutableBrisel's.
    std::optional<ExecutablePaths> Do(std::wstring* refusal = nullptr) const;

private:
    const PipelineContext& context_;
};

}  // namespace ovra::zenkard
