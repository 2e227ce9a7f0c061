// Which machine this is: the full host name (the machine's canonical name in lower case, or
// the environment variable "OVRA_HOST" when set), the short host name (the full one up to
// its first dot) and the IPv4 addresses of the network interfaces. Each answer is worked
// out once per thread and kept for the life of that thread: later changes of the
// environment, the host name or the interfaces are not seen by a thread that has asked.
//
//   std::wstring host = ovra::GetHostName();          // L"build-07.example.org"
//   std::wstring shortName = ovra::GetShortHostName();   // L"build-07"
//
// Returned references belong to the calling thread and die with it.
#pragma once

#include <string>
#include <vector>

#include "base/process/program_exit_step.h"

namespace ovra {

// Throws ovra::Exception (code -1, logged) "Failed to get host name" when the system host
// name cannot be read; the thread then answers the empty text from then on. A failed
// canonical-name lookup is logged and the plain host name used.
const std::wstring& GetFullHostName();
std::wstring GetHostName();
const std::wstring& GetShortHostName2();
std::wstring GetShortHostName();
// Numeric texts in the system's interface order; never IPv6. Empty when the interfaces
// cannot be listed.
const std::vector<std::wstring>& GetIpAddrs();

}  // namespace ovra
