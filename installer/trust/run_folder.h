// A folder that this run made in a folder others may write (a portable copy under the
// temporary folder) and that still holds the run's mark (run_mark.h): taken up by
// descriptors, so that the run removes that very folder, and nothing put at its name since,
// when it fails, and lets it stay, unmarked, once it is what the run leaves behind.
//
//   std::shared_ptr<RunFolder> folder = RunFolder::Take(deployed);  // null: not the run's
//   if (folder) cleanup.AddAction([folder] { folder->Remove(); });
//   if (!ReleaseRunFolder(deployed)) Fail();  // right before the application starts
#pragma once

#include <boost/filesystem/path.hpp>
#include <memory>
#include <string>

#include "base/files/no_follow_open.h"

namespace ovra::zenkard {

class RunFolder {
public:
    // The folder at `path` (its last element not followed) when it is a folder of this
    // user's holding a mark that this process holds (HoldsRunMarkAt); null otherwise.
    static std::shared_ptr<RunFolder> Take(const boost::filesystem::path& path);

    // Removes the folder with everything in it, through descriptors, when its name still
    // leads to it; whatever stands there else is left. False (after WARNING) when some of
    // it stays.
    bool Remove();

    // Takes the mark away: from now on the folder stays whatever becomes of this process.
    // False (errno set) when the mark cannot be removed.
    bool Release();

    RunFolder(ovra::filesystem::UniqueFd parent, std::string name, ovra::filesystem::UniqueFd dir,
              boost::filesystem::path path);

private:
    bool StillAtItsName() const;

    ovra::filesystem::UniqueFd parent_;
    std::string name_;
    ovra::filesystem::UniqueFd dir_;
    boost::filesystem::path path_;
};

// Lets the folder at `path` stay when it is one this run holds the mark of (RunFolder::
// Release); true when no mark of this run's is left there, false (after ERROR) when it
// stays marked.
bool ReleaseRunFolder(const boost::filesystem::path& path);

}  // namespace ovra::zenkard
