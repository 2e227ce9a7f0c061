// What a window mode tells its user when it has no window, or loses it: one line on the
// standard error stream and the same line in the log, naming the cause and what the user
// can do about it.
//
//   ReportWindowUnavailable(std::cerr, NoWindowText(std::getenv("DISPLAY")));
#pragma once

#include <ostream>
#include <string>

namespace ovra::zenkard {

// The window could not be opened; `display` is the DISPLAY variable (null when unset).
std::wstring NoWindowText(const char* display);

// The connection to the window's display broke while the window was open.
std::wstring DisplayLostText(const char* display);

// Writes `text` to the log (an error) and as one UTF-8 line to `console`.
void ReportWindowUnavailable(std::ostream& console, const std::wstring& text);

}  // namespace ovra::zenkard
