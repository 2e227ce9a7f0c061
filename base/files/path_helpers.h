// Texts and parts of file-system paths in namespace ovra::filesystem, and the separator
// normalisation that every normalising file operation applies before a path reaches the
// operating system.
//
//   ovra::filesystem::ToUniversalSeparators("a//b///c");   // L"a/b/c"
//   ovra::filesystem::ExtractFileDir("/a/b/file.txt");     // L"/a/b"
//
// Paths hold the system's bytes; texts are wide. The two convert in the file-system
// encoding, UTF-8, whatever locale the environment names (under "C" the locale's own
// conversion would fail on every non-ASCII name, and an unknown LANG on every name); bytes
// that are no UTF-8 and characters that cannot be encoded raise ovra::EncodeException.
// Every function may be called from any thread.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

#include "base/text/string_view.h"

namespace ovra::filesystem {

// The path of a wide file name; characters that cannot be encoded become '?'.
boost::filesystem::path ToPath(StringView name);

// The path's wide text. GenericPathStr is the same on this platform.
std::wstring PathStr(const boost::filesystem::path& path);
std::wstring GenericPathStr(const boost::filesystem::path& path);

// The text with every run of two or more '/' made one '/'; a leading "//" (a network-style
// root) is kept as it is. Backslashes are not separators here and stay.
std::wstring ToUniversalSeparators(const boost::filesystem::path& path);
// The path with its separators normalised as ToUniversalSeparators does; works on the
// bytes, so it never fails. The flag has no effect on this platform.
boost::filesystem::path Translate2UNC(const boost::filesystem::path& path, bool unused = false);

// Whether the text, as a path, has a root directory (begins with '/', "//name" excepted).
bool IsFullPath(const std::wstring& text);

// The completed path: the path itself when empty or absolute, else the working folder
// joined with it ("." and ".." are not resolved, links are not followed).
// AbsolutePath gives its normalised text, FullPath its text unchanged.
std::wstring AbsolutePath(const boost::filesystem::path& path);
std::wstring FullPath(const boost::filesystem::path& path);

// The file name of the completed path ("." for a path ending in '/'), and the same without
// its last extension (".bashrc" gives the empty text).
std::wstring ExtractFileName(const boost::filesystem::path& path);
std::wstring ExtractFileNameWithoutExtension(const boost::filesystem::path& path);
// The completed folder part: dir/file gives <working folder>/dir, /a/b/ gives /a/b, a bare
// file name gives the empty text.
std::wstring ExtractFileDir(const boost::filesystem::path& path);
// The parent of a path of 4 or more characters; a shorter path's own text. Not completed.
std::wstring ParentDir(const boost::filesystem::path& path);

namespace detail {

// The path of a wide text; a character that cannot be encoded raises ovra::EncodeException.
boost::filesystem::path PathFromText(StringView text);

// The working folder joined with a relative path; the path itself when it is empty or
// absolute, or when the working folder is gone. Never throws but for memory.
boost::filesystem::path FromWorkingFolder(const boost::filesystem::path& path);

}  // namespace detail
}  // namespace ovra::filesystem
