/*
 * Supplies the default behaviour of callers: a richer CallImpl drops arguments and forwards to a
 * simpler one, so a derived class overrides just the form it needs. The handler chain ends in
 * true, the trigger chain in the form each trigger must define.
 */
#include "base/funclist/callers.h"

#include "base/funclist/caller_storage.h"

namespace ovra {

HandlerInvokationContext::Value::~Value() = default;

ICaller::~ICaller() = default;

bool ITrigger::CallImpl(IContext& context, HandlerInvokationContext&) const {
    return CallImpl(context);
}
bool ITrigger::IsHiddenImpl() const { return false; }

bool IHandler::CallImpl(const ArrayView<detail::IParam*>&) const { return true; }
bool IHandler::CallImpl(const std::wstring&, IContext&, const ArrayView<detail::IParam*>& params,
                        detail::IParam*) const {
    return CallImpl(params);
}
bool IHandler::CallImpl(HandlerInvokationContext&, const std::wstring& method, IContext& context,
                        const ArrayView<detail::IParam*>& params, detail::IParam* result) const {
    return CallImpl(method, context, params, result);
}

ICallerSource::~ICallerSource() = default;
// Returning a CallerStorage by value needs its full definition, included above; the header only
// declares it.
CallerStorage ICallerSource::GetBeforeCallers(const std::wstring&, int) const { return {}; }
CallerStorage ICallerSource::GetAfterCallers(const std::wstring&, int) const { return {}; }
CallerStorage ICallerSource::GetBeforeAndAfterCallers(const std::wstring&, int) const { return {}; }

}  // namespace ovra
