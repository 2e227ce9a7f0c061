// The name of the calling thread, as the system shows it (ps, top, debuggers).
//
//   ovra::SetCurrentThreadName(L"LogSink");
//   std::wstring name = ovra::GetCurrentThreadName();   // L"LogSink"
#pragma once

#include <string>

#include "base/text/string_view.h"

namespace ovra {

// The calling thread's name; empty when it cannot be read.
std::wstring GetCurrentThreadName();
// Names the calling thread. The system keeps at most 15 bytes of UTF-8; a longer name is
// cut at a character boundary. Failures are ignored.
void SetCurrentThreadName(const StringView& name);

}  // namespace ovra
