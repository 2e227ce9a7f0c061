/*
 * Keeps a per-thread count of live guards, which the constructor raises and the destructor lowers.
 */
#include "base/serialization/read_depth_guard.h"

#include <string>

#include "base/serialization/object_parse_error.h"
#include "base/values/any_value.h"

namespace ovra::detail {

namespace {

thread_local unsigned depth = 0;

}  // namespace

ReadDepthGuard::ReadDepthGuard() {
    if (depth >= kMaxValueNestingDepth) {
        ThrowObjectParseError((L"Превышена допустимая глубина вложенности объектов и массивов: " +
                               std::to_wstring(kMaxValueNestingDepth))
                                  .c_str());
    }
    // Raised only after the check: a constructor that throws gets no destructor call to lower the
    // count again.
    ++depth;
}

ReadDepthGuard::~ReadDepthGuard() { --depth; }

}  // namespace ovra::detail
