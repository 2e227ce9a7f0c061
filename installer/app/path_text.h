// Paths as wide text and back, in the file-system encoding (UTF-8).
//
// The installer does not convert through the path library's own conversion: that one
// follows the user's locale, fails on non-ASCII names under the "C" locale and throws for
// an unknown LANG, which would end the installer before it could say anything. Invalid
// bytes become '.' and unencodable characters a blank; nothing here throws but for memory.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

namespace ovra::zenkard {

std::wstring PathToWide(const boost::filesystem::path& path);
boost::filesystem::path WideToPath(const std::wstring& text);

}  // namespace ovra::zenkard
