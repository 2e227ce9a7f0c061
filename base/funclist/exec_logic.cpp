#include "base/funclist/exec_logic.h"

#include "base/funclist/native_call.h"

namespace ovra {

void BasicFuncLisRetryLogic::Functor::operator()() {
    if (!caller) return;
    caller->CallImpl(*context, *params, result);
    retryRequested = false;
}

void BasicFuncLisRetryLogic::Execute(Functor& functor) const { functor(); }

Factory::AbstractFactory& GetFuncListExecLogicFactory() {
    static Factory::AbstractFactory factory;
    return factory;
}

namespace {
// Registered while the library is loaded, so a call always finds a logic.
Factory::TemplateItem<BasicFuncLisRetryLogic, BasicFuncLisRetryLogic, true> defaultLogic(
    GetFuncListExecLogicFactory());
}  // namespace

}  // namespace ovra
