// Pointing a copy of the installer at libraries beside it: its run path "$ORIGIN/../lib"
// becomes "$ORIGIN", in place, and its DT_RUNPATH entry becomes DT_RPATH.
//
//   if (!impl::PatchRPath(unpackDir / "maintenance")) return false;
//   if (!impl::SetRunPath(copy, "$ORIGIN/mlib-a", {"mlib-a", "mlib-b"})) return false;
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ovra::zenkard::impl {

// True when the run path was rewritten or already reads "$ORIGIN"; false (after ERROR
// "Unable to patch installer ...") when the file cannot be opened or mapped, or holds
// neither run path text (error number 42, ENOMSG). The file is opened as OpenRegularFile
// does, with the owners OwnersTrustedIn its folder: a link, a FIFO or another user's file is
// an error, never waited on. Only the run path text and the tag of the first DT_RUNPATH
// entry are written; ELF structures that lie outside the file are left alone.
bool PatchRPath(const boost::filesystem::path& file);

// The run path texts a copy of the installer may hold, each 14 bytes long and in the same
// place: the build's "$ORIGIN/../lib", "$ORIGIN" as PatchRPath leaves it, and "$ORIGIN/"
// followed by a folder name of six bytes as SetRunPath leaves it.
inline constexpr std::size_t kRunPathCapacity = 14;

// Sets the run path of a copy of the installer to `runPath` (at most kRunPathCapacity
// bytes), in place, over whichever of the texts above it holds (the first found), and
// turns its DT_RUNPATH entry into DT_RPATH. `knownFolders` are the six-byte folder names
// that earlier calls may have written. False (after ERROR "Unable to patch installer ...")
// as PatchRPath, and also when `runPath` is too long.
bool SetRunPath(const boost::filesystem::path& file, const std::string& runPath,
                const std::vector<std::string>& knownFolders);

// Which of `knownFolders` the run path of `file` names ("$ORIGIN/<folder>"); empty when it
// names none of them or the file cannot be read (opened as PatchRPath opens it).
std::optional<std::string> RunPathFolder(const boost::filesystem::path& file,
                                         const std::vector<std::string>& knownFolders);

}  // namespace ovra::zenkard::impl
