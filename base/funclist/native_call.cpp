#include "base/funclist/native_call.h"

#include "base/http/session.h"

namespace ovra {

IReturnWriter::~IReturnWriter() = default;
void IReturnWriter::_VtblAnchor() const {}

IResponseHandler::~IResponseHandler() = default;
void IResponseHandler::_VtblAnchor() const {}

IFuncCaller::ISerializer::~ISerializer() = default;
void IFuncCaller::ISerializer::_VtblAnchor() const {}

void IFuncCaller::ISerializer::SerializeResult() {
    if (handler_->ResultSent()) return;
    IReturnWriter* out = handler_->ReturnWriter();
    out->BeginResult();
    SerializeResult(*out);
    out->EndResult();
}

void IFuncCaller::_VtblAnchor() const {}

void IFuncCaller::Call(const ArrayView<detail::IParam*>& params, detail::IParam* result) const {
    // Callers are stateless towards their callers: a call through a const reference runs the
    // same method.
    const_cast<IFuncCaller*>(this)->CallImpl(Session::Context(), params, result);
}

IFuncSource::~IFuncSource() = default;

}  // namespace ovra
