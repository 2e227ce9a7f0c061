// Pointing a copy of the installer at libraries beside it: its run path "$ORIGIN/../lib"
// becomes "$ORIGIN", in place, and its DT_RUNPATH entry becomes DT_RPATH.
//
//   if (!impl::PatchRPath(unpackDir / "maintenance")) return false;
#pragma once

#include <boost/filesystem/path.hpp>

namespace ovra::zenkard::impl {

// True when the run path was rewritten or already reads "$ORIGIN"; false (after ERROR
// "Unable to patch installer ...") when the file cannot be opened or mapped, or holds
// neither run path text (error number 42, ENOMSG). Only the run path text and the tag of
// the first DT_RUNPATH entry are written; ELF structures that lie outside the file are
// left alone. Throws boost::filesystem::filesystem_error when the size cannot be read.
bool PatchRPath(const boost::filesystem::path& file);

}  // namespace ovra::zenkard::impl
