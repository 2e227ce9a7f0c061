// The run's first error, for the console modes to show the user who started the program
// by hand why it failed: the installer's log files hold every line, the console gets this
// one.
//
//   NoteRunError(L"Get schema request failed!");   // from every ERROR log line
//   ReportRunError(std::cerr);                      // one line, when the run failed
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace ovra::zenkard {

// Keeps `message` when it is the first error of the run; later ones are dropped. Never
// throws; may be called from any thread.
void NoteRunError(const std::wstring& message) noexcept;

// The first error noted, if any.
std::optional<std::wstring> FirstRunError();

// Writes the first error as one UTF-8 line (line breaks and tabs become blanks; an
// unknown error when none was noted) to `out`.
void ReportRunError(std::ostream& out);

}  // namespace ovra::zenkard
