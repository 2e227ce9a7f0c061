// Library-internal: a file name received from a peer (a part's or a response's headers),
// reduced to a plain name before anything may use it on disk.
#pragma once

#include <string>

#include "base/process/program_exit_step.h"

namespace ovra::rpc::detail {

// The text after the last '/' or '\', without NUL characters; "." and ".." become empty.
//   ovra::rpc::detail::PlainFileName(L"../../etc/passwd");   // L"passwd"
std::wstring PlainFileName(std::wstring name);

}  // namespace ovra::rpc::detail
