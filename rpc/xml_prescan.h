// Library-internal: passes over XML text before the recursive XML reader sees it. The
// nesting check refuses a hostile depth instead of exhausting the stack; the character
// references above U+007F are resolved here because the reader turns them into UTF-8 bytes
// even in wide text.
#pragma once

#include <string>
#include <string_view>

#include "base/process/program_exit_step.h"

namespace ovra::rpc::detail {

// True when elements nest deeper than `limit`. Comments, CDATA sections, processing
// instructions, declarations (DOCTYPE with its internal subset) and quoted attribute values
// are stepped over as the XML reader steps over them; text that stops inside one of them
// is left to the reader to refuse.
bool XmlNestingExceeds(std::wstring_view text, unsigned limit);

// The text with every "&#N;" and "&#xH;" above U+007F in element text and attribute values
// replaced by its character. Others (ASCII, out of range, malformed) and references in
// comments, CDATA, processing instructions and declarations stay for the reader.
std::wstring ResolveWideCharacterReferences(std::wstring_view text);

}  // namespace ovra::rpc::detail
