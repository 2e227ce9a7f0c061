// MIME types by file extension, from two fixed tables; nothing looks at file contents.
//
//   ovra::filesystem::GetFileMimeType(L".PNG");                     // L"image/png"
//   auto [type, text] = ovra::filesystem::GetFileMimeTypeWithCharset(L".html");
//   // type L"text/html", text true: a charset parameter belongs after it
//   ovra::filesystem::GetFileMimeType(boost::filesystem::path("report.pdf"));  // application/pdf
//
// Unknown extensions give "application/octet-stream". The text forms take the extension
// itself (".pdf"), not a file name. Results view static texts that live for the process.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <utility>

#include "base/text/string_view.h"

namespace ovra::filesystem {

// The type, and whether it is a text type that takes a character-set parameter. Extensions
// are compared ignoring case; texts shorter than 3 or longer than 12 characters are unknown.
std::pair<StringView, bool> GetFileMimeTypeWithCharset(const StringView& extension);
StringView GetFileMimeType(StringView extension);
StringView GetFileMimeType(const wchar_t* extension);
StringView GetFileMimeType(const std::wstring& extension);
// The type of the path's extension (from the last dot of its file name).
StringView GetFileMimeType(const boost::filesystem::path& file);

}  // namespace ovra::filesystem
