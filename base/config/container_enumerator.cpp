/*
 * Keeps the throw out of line, so the header needs no exception type.
 */
#include "base/config/container_enumerator.h"

#include "base/text/exception.h"

namespace ovra::detail {

void ThrowNoCurrentValueInContainer() { throw Exception(L"No current value in container"); }

}  // namespace ovra::detail
