// Where the application is installed when the command line names no folder.
//
//   std::string folder = GetDefaultInstallPath(L"KvetAdmin");
#pragma once

#include <string>

namespace ovra::zenkard {

// As root "/opt/Korvel Company Ltd/<appName>", otherwise "<home>/.KvetAdmin/<appName>"; in
// the file-system encoding. Throws ovra::Exception when an ordinary user has no home
// folder: a relative fallback would install into whatever the current folder is.
std::string GetDefaultInstallPath(const std::wstring& appName);

}  // namespace ovra::zenkard
