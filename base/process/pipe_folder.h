// The folder of named pipes, "/tmp/.ovra_pipe/": shared by every user and sticky, like /tmp,
// so anyone makes FIFOs there and only a FIFO's owner removes it.
#pragma once

#include <string>

#include "base/files/no_follow_open.h"

namespace ovra::pipe::detail {

extern const wchar_t kPipeFolderText[];

// The folder, made when missing; an empty descriptor (errno set) when it cannot be made or
// opened, also when a link stands in its place.
filesystem::UniqueFd OpenPipeFolder();

// A single file name: not empty, no '/', no '\0', not "." or "..". Any other name would
// place the FIFO outside the folder.
bool IsPlainPipeName(const std::wstring& name);

// The named mutex a server holds while its FIFO stands (ovra::NamedMutex, taken before the
// FIFO is made and released after it is removed): a FIFO whose mark is left unheld belongs
// to a server that ended without removing it.
std::wstring PipeMarkName(const std::wstring& name);

// Removes this user's FIFOs in the folder whose servers have ended, as their marks tell.
// FIFOs without a mark (of another IPC namespace, say) are left alone. Runs once when the
// library is loaded; reports nothing.
void CollectPipeGarbage() noexcept;

}  // namespace ovra::pipe::detail
