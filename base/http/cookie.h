// HTTP cookies of a session, and the Cookie-header text of a map of them by name.
//
//   auto cookies = ovra::DeStringify<ovra::CookieMap>::FromString(L"sid=abc; lang=ru");
//   cookies[L"sid"].value;               // L"abc"
//   std::wstring header = ovra::ToWString(cookies);   // L"lang=ru; sid=abc"
//
// The name of a cookie is not a member: it is the key of the map that holds it. Names are
// compared case-sensitively.
#pragma once

#include <map>
#include <string>

#include "base/text/allocator.h"
#include "base/text/destringify.h"
#include "base/text/string_view.h"
#include "base/text/stringify.h"

namespace ovra {

class Cookie {
public:
    std::wstring value;
};

using CookieMap = std::map<std::wstring, Cookie>;

// "name=value" for each entry in name order, joined by "; "; attributes are not written. An
// empty map gives empty text.
template <>
struct Stringify<CookieMap> {
    static void ToString(const Allocator<wchar_t>& out, const CookieMap& cookies);
};

// The text cut at each ";" (a final ";" adds no empty segment), each segment at its first "="
// into a name and a value, both trimmed of white space; a later segment with the same name
// overwrites the value, and an empty segment makes an entry with the empty name. Errors
// underneath are thrown as DeStringifyError with their code and texts.
template <>
struct DeStringify<CookieMap> {
    static CookieMap FromString(const StringView& text);
};

}  // namespace ovra
