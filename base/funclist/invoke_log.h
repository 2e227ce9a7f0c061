// The texts of the method registry's "[m][start]" records: the rendered parameters and the
// method label.
#pragma once

#include <cstdint>
#include <string>

#include "base/text/array_view.h"
#include "base/text/string_view.h"

namespace ovra {

namespace detail {
class IParam;

// Each parameter's value followed by ";", "\n" between values, at most about 4096
// characters; characters outside the log's safe set become "_".
std::wstring RenderInvokeParameters(const ArrayView<IParam*>& params);
// "<requested>/<count>", followed by "-><resolved>/<count>" when the names differ.
std::wstring InvokeLabel(const StringView& requested, const std::wstring& resolved, uint64_t count);

}  // namespace detail
}  // namespace ovra
