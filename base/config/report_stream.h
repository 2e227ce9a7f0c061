// Writing report fragments as Windows-1251 bytes, the encoding the service reports declare.
#pragma once

#include <sstream>
#include <string>

#include "base/text/string_view.h"

namespace ovra::detail {

// Appends the text as Windows-1251 bytes; a character without a code there throws
// ovra::EncodeException and nothing of this text is written.
void WriteCp1251(std::stringstream& out, StringView text);

}  // namespace ovra::detail
