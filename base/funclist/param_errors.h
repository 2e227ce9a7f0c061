// The errors the typed native-call parameters raise while handing out and writing back
// values. Each logs its message and throws ovra::Exception with code -1 and the
// internal-error user message.
#pragma once

#include <typeinfo>

#include "base/process/program_exit_step.h"

namespace ovra::detail {

// A value of type `source` does not fit `target`.
[[noreturn]] void ThrowParamRangeError(const std::type_info& source, const std::type_info& target);
// A plain value was asked of an empty optional or held value of type `stored`.
[[noreturn]] void ThrowParamNotInitializedError(const std::type_info& stored);
// The callee emptied the value of a parameter bound to a plain variable.
[[noreturn]] void ThrowParamNullValueError();

}  // namespace ovra::detail
