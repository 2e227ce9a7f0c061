// Texts and parts of file-system paths in namespace ovra::filesystem, and the separator
// normalisation that every normalising file operation applies before a path reaches the
// operating system.
//
//   ovra::filesystem::ToUniversalSeparators("a//b///c");   // L"a/b/c"
//   ovra::filesystem::ExtractFileDir("/a/b/file.txt");     // L"/a/b"
//
// Paths hold the system's bytes; texts are wide. Converting between the two uses the path's
// code-conversion facet (the locale of the process environment) and raises boost's
// system_error for a character it cannot convert. Every function may be called from any
// thread.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

namespace ovra::filesystem {

// The path's wide text. GenericPathStr is the same on this platform.
std::wstring PathStr(const boost::filesystem::path& path);
std::wstring GenericPathStr(const boost::filesystem::path& path);

// The text with every run of two or more '/' made one '/'; a leading "//" (a network-style
// root) is kept as it is. Backslashes are not separators here and stay.
std::wstring ToUniversalSeparators(const boost::filesystem::path& path);
// The path rebuilt from ToUniversalSeparators. The flag has no effect on this platform.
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

}  // namespace ovra::filesystem
