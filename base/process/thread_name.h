// Names of threads: short ASCII texts that system tools and debuggers show. The system keeps
// at most 15 bytes of a name and cuts longer ones.
//
//   ovra::SetCurrentThreadName(L"LogicThread");
//   std::wstring name = ovra::GetCurrentThreadName();   // L"LogicThread"
#pragma once

#include <string>

#include "base/text/string_view.h"

namespace ovra {

// The calling thread's name; bytes outside ASCII read as '?'. Empty on any failure.
std::wstring GetCurrentThreadName();
// Names the calling thread: characters outside ASCII become '?', and the system keeps the
// first 15 bytes. A view of length -1 (npos) is measured up to its terminating zero. A name
// the system refuses is ignored.
void SetCurrentThreadName(const StringView& name);

}  // namespace ovra
