// Removing a tree without following any link: every folder is opened by descriptor
// (O_NOFOLLOW) relative to the folder above it and emptied through that descriptor, so a
// link found at any depth, or swapped in for a folder while the removal runs, is removed as
// a link and nothing where it points is touched.
//
//   boost::system::error_code error;
//   if (!ovra::filesystem::RemoveTree("/tmp/app-1234", error)) std::cerr << error.message();
//
// The folders above the last element of the path are resolved by the system as usual (the
// caller trusts them); the last element itself is never followed. Nothing here throws.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra::filesystem {

// Removes the entry `name` (one path element) of the open folder `parent`: a folder with
// everything in it, anything else (a link included) as itself. A missing entry, or one that
// vanishes meanwhile, counts as removed. Entries that cannot be removed are left and the
// rest is still removed; the first failure is given in `error` (cleared on success) and
// makes the result false.
bool RemoveTreeAt(int parent, const std::string& name, boost::system::error_code& error);

// The same for the last element of `path` inside the folder the rest of it names (the
// working folder for a bare name). An empty path is a missing one.
bool RemoveTree(const boost::filesystem::path& path, boost::system::error_code& error);

}  // namespace ovra::filesystem
