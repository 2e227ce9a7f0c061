// Text functions between the library and the operating system: file names usable on every
// desktop file system, shell-style expansion of configuration values, HTML escaping and the
// path of the running executable.
//
//   ovra::ReplaceReservedCharacters(L"a:b?c", L"_");     // L"a_b_c"
//   ovra::IsReservedWord(L"con");                         // true
//   ovra::ExpandEnvVars(L"$HOME/.KvetAdmin");             // L"/home/user/.KvetAdmin"
#pragma once

#include <string>

#include "base/text/string_view.h"

namespace ovra {

// Each of < > : " / \ | ? * tab, line feed and carriage return replaced by the whole
// replacement text (which may be empty or longer than one character).
std::wstring ReplaceReservedCharacters(const std::wstring& name, const std::wstring& replacement);

// Whether the whole name, upper-cased under the global locale, is a device name ("CON",
// "COM1", "LPT1", "CLOCK$", ...) or an NTFS metadata file name ("$MFT", "$BITMAP", ...).
// Extensions and longer numbers do not match.
bool IsReservedWord(const std::wstring& name);

// Shell-style word expansion of the text by the C library: $NAME and ${NAME} (an unset one
// is empty), a leading ~, arithmetic, quote removal and word splitting; the words are
// joined by single spaces. Command substitution ($(...) and backquotes) is refused, never
// run, and unquoted *, ? and [ stand for themselves instead of matching file names: a value
// taken from a configuration file or the environment must not run commands or list folders.
// Throws ovra::Exception "Unable to perform env vars substitution in string <text>" (code
// -1) for a refused or malformed text (also an unquoted "|" or ";") and for an expansion to
// no word; encoding errors of the file-system encoding pass through.
std::wstring ExpandEnvVars(const StringView& text);

// Every '"' replaced by "&quot;", "<" by "&lt;" and ">" by "&gt;"; "&" and "'" are kept.
std::wstring EscapeHtml(const std::wstring& text);

// The absolute path of the running executable ("/proc/self/exe"). Logs and throws
// ovra::Exception "Cannot determine the executable path: <reason> (<errno>)".
std::wstring GetCurrentExecutablePath();

}  // namespace ovra
