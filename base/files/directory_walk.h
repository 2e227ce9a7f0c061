// Walking folders: the one walker that every listing and sweep of the library goes through,
// the listings built on it, deletion by extension, and the builders of the expressions the
// walker takes.
//
//   std::vector<boost::filesystem::path> logs;
//   ovra::filesystem::ListFiles("/var/log/app", logs, L"log|txt",
//                               boost::filesystem::regular_file, true);
//
//   void ListDays(const boost::filesystem::path& folder) {
//       std::vector<boost::filesystem::path> days;
//       ovra::filesystem::detail::IterateFilesImpl(
//           folder, L"\\d{8}", ovra::filesystem::Name, boost::filesystem::directory_file, false,
//           true, [&](const boost::filesystem::path& p) { days.push_back(p); return true; });
//   }
//
// Expressions match the whole text and ignore case. Entries come in the order the system
// lists them (depth first, a folder before its contents); "." and ".." never appear. Every
// path handed out begins with the normalised text of the walked folder. A failure during a
// walk is thrown as one ovra::Exception "Ошибка при итерации директории <folder>: <reason>"
// (code -1, not logged); entries a listing appended before it stay appended.
#pragma once

#include <boost/filesystem/file_status.hpp>
#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "base/text/function_view.h"
#include "base/text/string_view.h"

namespace ovra::filesystem {

// "/", the separator of paths on this platform.
extern const std::wstring PATH_SEPARATOR;

// What an expression is matched against: the entry's whole normalised path text, or its
// file name only. Any other value behaves as Path.
enum RegExpType : int32_t { Path = 0, Name = 1 };

// The listings append, for each entry of the requested kind whose whole path text matches
// the expression, the path as the walker hands it out (or, into a vector of texts, its
// FullPath). They never clear the vector, follow links to folders when recursive, and give
// the walker's result: false when the folder does not exist or is no folder.
bool ListFilesRegex(const boost::filesystem::path& folder,
                    std::vector<boost::filesystem::path>& out, const std::wstring& expression,
                    boost::filesystem::file_type kind, bool recursive);
bool ListFilesRegex(const boost::filesystem::path& folder,
                    std::vector<boost::filesystem::path>& out, const StringView& expression,
                    boost::filesystem::file_type kind, bool recursive);
bool ListFilesRegex(const boost::filesystem::path& folder, std::vector<std::wstring>& out,
                    const std::wstring& expression, boost::filesystem::file_type kind,
                    bool recursive);
bool ListFilesRegex(const boost::filesystem::path& folder, std::vector<std::wstring>& out,
                    const StringView& expression, boost::filesystem::file_type kind,
                    bool recursive);
inline bool ListFilesRegex(const boost::filesystem::path& folder,
                           std::vector<boost::filesystem::path>& out, const wchar_t* expression,
                           boost::filesystem::file_type kind, bool recursive) {
    return ListFilesRegex(folder, out, StringView(expression), kind, recursive);
}
inline bool ListFilesRegex(const boost::filesystem::path& folder, std::vector<std::wstring>& out,
                           const wchar_t* expression, boost::filesystem::file_type kind,
                           bool recursive) {
    return ListFilesRegex(folder, out, StringView(expression), kind, recursive);
}

// The same, selecting file names by extensions ("log|txt"; empty: every name).
bool ListFiles(const boost::filesystem::path& folder, std::vector<boost::filesystem::path>& out,
               const std::wstring& extensions, boost::filesystem::file_type kind, bool recursive);
bool ListFiles(const std::wstring& folder, std::vector<std::wstring>& out,
               const std::wstring& extensions, boost::filesystem::file_type kind, bool recursive);

// A file mask as an expression: '*' becomes ".*"; '$', '.', '[', '\' and '^' are escaped;
// everything else, '?' and '|' included, stays as it is. "*.txt" gives ".*\.txt".
std::wstring MaskToRegularExpression(const std::wstring& mask);

// Removes every entry of the folder (of the whole tree when recursive) whose file name has
// one of the extensions (empty: every entry); a matching folder goes with its contents.
// Symbolic links are removed as links: nothing they point to is walked or removed. Returns
// how many entries were removed. Throws ovra::Exception "Ошибка при удалении файла: <reason>"
// (logged) at the first removal error; what was removed stays removed.
int FileDeleteByMask(const boost::filesystem::path& folder, const std::wstring& extensions,
                     bool recursive);

namespace detail {

using IterateCallback = FunctionView<bool(const boost::filesystem::path&)>;

// Walks the folder (a link to a folder counts as one) and calls the callback for each entry
// of the kind whose text (by `target`) matches the expression; an empty expression takes
// every entry of the kind. Recursive walks the whole tree; followLinks also descends into
// links to folders, and then an entry whose kind cannot be read (a dangling link) fails the
// walk. The callback returns false to stop. Result: false, without any call, when the folder
// does not exist or is not a folder; true when the walk ended. Throws as the file comment
// says.
bool IterateFilesImpl(const boost::filesystem::path& folder, const StringView& expression,
                      RegExpType target, boost::filesystem::file_type kind, bool recursive,
                      bool followLinks, const IterateCallback& callback);

// The kind test of the walker: type_unknown (10) passes everything unexamined; symlink_file
// tests the entry itself; regular_file and directory_file test what links lead to; any
// other value takes devices, FIFOs, sockets and unknown kinds. An entry that cannot be
// examined fails.
bool MatchesFileType(const boost::filesystem::path& path, boost::filesystem::file_type kind);

// ".*" for no extensions, else ".*\.(" extensions ")$" (inserted unchanged).
std::wstring ExtensionsToRegularExpression(const std::wstring& extensions);

}  // namespace detail
}  // namespace ovra::filesystem
