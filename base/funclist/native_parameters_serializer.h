// ovra::detail::AbstractNativeParametersSerializer: the base of native methods' serializers;
// writes the result parameter's value as the call's result.
#pragma once

#include "base/funclist/native_call.h"

namespace ovra::detail {

class AbstractNativeParametersSerializer : public IFuncCaller::ISerializer {
public:
    explicit AbstractNativeParametersSerializer(IResponseHandler* handler) : ISerializer(handler) {}

    using ISerializer::SerializeResult;
    // The result parameter's WriteValue into the return writer's object writer.
    void SerializeResult(IReturnWriter& out) override;
};

}  // namespace ovra::detail
