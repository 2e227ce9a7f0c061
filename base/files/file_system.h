// File-system helpers over boost::filesystem paths: existence, the wide text of a path and
// the path of a wide text, opening files as bytes, folders, renaming, absolute paths and
// walking a folder's entries by a pattern. None of them throws on a file-system failure
// unless said.
//
//   bool there = ovra::filesystem::FileExist(path);
//   ovra::filesystem::detail::IterateFilesImpl(
//       "/tmp/.ovra_mtx", L".*", ovra::filesystem::detail::kMatchWholePath,
//       boost::filesystem::regular_file, false, false,
//       [](const boost::filesystem::path& file) { Inspect(file); return true; });
#pragma once

#include <boost/filesystem/file_status.hpp>
#include <boost/filesystem/path.hpp>
#include <fstream>
#include <functional>
#include <string>

#include "base/text/string_view.h"

namespace ovra::filesystem {

// Opens the file for binary reading; a failure shows in the stream's state.
void OpenBinaryFile(std::ifstream& stream, const boost::filesystem::path& path);
// Opens the file for binary writing from its start (an existing file is truncated); a
// failure shows in the stream's state.
void OpenBinaryFile(std::ofstream& stream, const boost::filesystem::path& path);
// Whether something exists at the path (a dangling symbolic link does not); never throws.
bool FileExist(const boost::filesystem::path& path) noexcept;
// The path as wide text (file-system encoding; invalid bytes become U+FFFD).
std::wstring PathStr(const boost::filesystem::path& path);
// The path of a wide text (file-system encoding; unencodable characters become "?").
boost::filesystem::path ToPath(StringView text);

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

namespace detail {

// What IterateFilesImpl matches its pattern against.
constexpr int kMatchWholePath = 0;
constexpr int kMatchFileName = 1;

// Calls `callback` with the path of each entry of `folder` whose own type (a symbolic link
// counts as a link, never as its target's type) is `type` and whose text matches `pattern`
// as a whole regular expression: the whole path for kMatchWholePath, the file name for
// kMatchFileName. Walks only the direct entries unless `recursive`; a recursive walk enters
// linked folders only with `followLinks`. The walk stops when the callback returns false.
// Throws boost::filesystem::filesystem_error when the folder cannot be read and
// boost::regex_error for a malformed pattern.
void IterateFilesImpl(const boost::filesystem::path& folder, const StringView& pattern,
                      int patternKind, boost::filesystem::file_type type, bool recursive,
                      bool followLinks,
                      const std::function<bool(const boost::filesystem::path&)>& callback);

}  // namespace detail
}  // namespace ovra::filesystem
