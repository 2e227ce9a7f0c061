// The process-wide default "User-Agent" text: the configured "Ядро.Сервер приложений.UserAgent",
// or "OVRA++Platform/<version>-<build>-<date> (x86_64 Linux)" composed from the product
// version keys. It follows configuration changes until a program fixes it.
//
//   std::wstring agent = ovra::communication::GetDefaultUserAgent();
//   ovra::communication::OnDefaultUserAgentChanged([] { /* read GetDefaultUserAgent() */ });
//
// All functions are thread-safe; observers run after the lock is released.
#pragma once

#include <functional>
#include <string>

#include "base/text/string_view.h"

namespace ovra::communication {

std::wstring GetDefaultUserAgent();
// Fixes the text: configuration changes no longer rebuild it.
void SetDefaultUserAgent(const std::wstring& userAgent);
// Called after each change of the text, in registration order; there is no removal. An
// exception from an observer is ignored.
void OnDefaultUserAgentChanged(std::function<void()> observer);
// Whether the text begins with the platform prefix "OVRA++" (case-sensitive).
bool IsPlatformUserAgent(StringView userAgent);

}  // namespace ovra::communication
