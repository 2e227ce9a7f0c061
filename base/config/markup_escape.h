// Escaping of texts written into XML and HTML reports, so that a parameter name or value,
// a module name or an error text can never open or close markup.
//
//   ovra::detail::EscapeMarkup(L"a<b & \"c\"");   // L"a&lt;b &amp; &quot;c&quot;"
#pragma once

#include <string>

#include "base/text/string_view.h"

namespace ovra::detail {

// "&", "<", ">", "\"" and "'" become their character references; the rest stays.
std::wstring EscapeMarkup(StringView text);

}  // namespace ovra::detail
