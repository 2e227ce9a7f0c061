// File-system helpers over Boost.Filesystem paths. Wide texts are file names in the
// file-system encoding, which is UTF-8. None of these throws on a file-system failure.
//
//   boost::filesystem::path p = ovra::filesystem::ToPath(L"/srv/app/modules");
//   if (ovra::filesystem::FileExist(p)) { std::ifstream in; ovra::filesystem::OpenBinaryFile(in,
//   p); }
#pragma once

#include <boost/filesystem/path.hpp>
#include <fstream>
#include <string>

#include "base/text/string_view.h"

namespace ovra::filesystem {

// The path of a wide file name (encoded as UTF-8, unencodable characters as "?").
boost::filesystem::path ToPath(StringView name);
// The path as wide text (UTF-8 decoded, invalid bytes as U+FFFD).
std::wstring PathStr(const boost::filesystem::path& path);

// Whether something exists under the path.
bool FileExist(const boost::filesystem::path& path);
// Opens the file as bytes, without newline translation: for reading, or for writing from the
// start (an existing file is truncated). A file that cannot be opened leaves the stream
// failed.
void OpenBinaryFile(std::ifstream& stream, const boost::filesystem::path& path);
void OpenBinaryFile(std::ofstream& stream, const boost::filesystem::path& path);
// Creates the missing folders above the file.
void CreateDirByFileName(const boost::filesystem::path& file);
// Moves `from` to the name `to` (the destination comes first); false on failure.
bool Rename(const boost::filesystem::path& to, const boost::filesystem::path& from);

// The absolute form of the path.
std::wstring FullPath(const boost::filesystem::path& path);
// The current working folder.
std::wstring WorkingDir();
// Whether the wide file name is an absolute path.
bool IsFullPath(const std::wstring& name);

}  // namespace ovra::filesystem
