// ovra::GetOSUserName: the name of the operating-system user the process runs as.
//
//   std::wstring who = ovra::GetOSUserName().value_or(L"?");
#pragma once

#include <optional>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra {

// The name of the effective user's password entry, else the login name of the terminal,
// each decoded from UTF-8 (a name that is not UTF-8 throws ovra::EncodeException); empty
// when neither is known.
std::optional<std::wstring> GetOSUserName();

}  // namespace ovra
