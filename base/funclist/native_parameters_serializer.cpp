/*
 * Writes the result value without a format; the inherited overload adds the begin and end.
 */
#include "base/funclist/native_parameters_serializer.h"

#include "base/funclist/param.h"

namespace ovra::detail {

void AbstractNativeParametersSerializer::SerializeResult(IReturnWriter& out) {
    Result()->WriteValue(out.Writer(), nullptr);
}

}  // namespace ovra::detail
