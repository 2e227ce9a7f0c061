// Splitting the query string of an HTTP GET request into names and values.
//
//   std::map<std::wstring, std::wstring> args;
//   ovra::ParseHttpGetQuery(std::wstring(L"a=1&b=&c"), args);   // a: "1", b: "", c: ""
#pragma once

#include <map>
#include <string>

#include "base/text/string_view.h"

namespace ovra {

// Pieces between "&" (none after a final "&"), each split at its first "="; a piece without
// "=" gives the empty value. A later piece replaces an earlier one of the same name. Texts
// are taken as they are: no percent-decoding, no "+" to space.
void ParseHttpGetQuery(StringView query, std::map<std::wstring, std::wstring>& out);
void ParseHttpGetQuery(const std::wstring& query, std::map<std::wstring, std::wstring>& out);

}  // namespace ovra
