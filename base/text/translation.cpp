#include "base/text/translation.h"

namespace ovra {

std::wstring rk(const std::wstring& text) { return text; }

}  // namespace ovra
