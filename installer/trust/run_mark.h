// The mark of a folder a run made for itself and may leave behind when it is killed: a file
// only its owner may open, that the making run holds a lock on for as long as it lives. A
// later run of the same user finds a folder whose mark nobody holds and may remove it.
//
//   if (!MarkRunFolderAt(dir.Get())) Fail();
//   std::optional<EndedRunFolder> ended = FindEndedRunFolder(parent.Get(), name);
//   if (ended) RemoveTreeAt(parent.Get(), name, error);
//   RemoveEndedRunFolders(tmp, [](const std::string& n) { return n[0] == '.'; });
#pragma once

#include <boost/filesystem/path.hpp>
#include <functional>
#include <optional>
#include <string>

#include "base/files/no_follow_open.h"

namespace ovra::zenkard {

// The mark's file name inside a marked folder.
inline constexpr char kRunMarkName[] = ".maintenance-run.lock";

// Puts the mark (mode 0600) into the open folder `dir` and holds its lock until the process
// ends. False with errno set when it cannot be made.
bool MarkRunFolderAt(int dir);

// The mark in the open folder `dir` when it is a regular file of this user's; empty else.
ovra::filesystem::UniqueFd OpenOwnRunMark(int dir);

// Keeps `mark` open (and so its lock held) until the process ends.
void KeepRunMark(ovra::filesystem::UniqueFd mark);

struct EndedRunFolder {
    ovra::filesystem::UniqueFd dir;
    // Holds the mark's lock, so that no run can take it meanwhile.
    ovra::filesystem::UniqueFd mark;
};

// The folder `name` in the open folder `parent` when it is a folder of this user's (not a
// link) holding a mark of this user's that nobody holds a lock on.
std::optional<EndedRunFolder> FindEndedRunFolder(int parent, const std::string& name);

// Whether the open folder `dir` holds a mark that this process made (MarkRunFolderAt) or
// took (KeepRunMark) and still holds: the folder is this run's.
bool HoldsRunMarkAt(int dir);

// Removes, through descriptors and with no link followed, every folder in `parent` whose
// name `named` accepts and that FindEndedRunFolder finds ended, unless a process of this
// user runs a program that lies in it at any depth or works in it (its working folder lies
// there): a copy started from it by hand keeps it. Programs and working folders count as
// they stand now, told apart by identity, so a path through a link makes no difference.
// Returns how many went. Never throws.
int RemoveEndedRunFolders(const boost::filesystem::path& parent,
                          const std::function<bool(const std::string&)>& named);

}  // namespace ovra::zenkard
