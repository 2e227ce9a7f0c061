// The version of the base library, and the check that a companion module was built for it.
//
//   bool StartModule() {
//       if (!ovra::version::CheckDllVer(nullptr, "22.7200")) return false;   // logs the mismatch
//       return true;
//   }
#pragma once

#include <string>

#include "base/process/program_exit_step.h"

namespace ovra::version {

// "22.7200", made once; thread-safe.
const std::wstring& GetCoreVersion();

// True when the companion's version text (zero-terminated, in the file-system encoding)
// equals the library's. Otherwise writes the error "Не совпадают номера версий файлов
// \"ovra-roz300\" и \"ovra-roz300\": \"<text>\" != \"22.7200\"" and returns false. The
// module handle is not used.
bool CheckDllVer(void* module, const char* version);

}  // namespace ovra::version
