// The execution logic of registry calls: FuncList hands each call attempt to the logic of
// the newest item in GetFuncListExecLogicFactory(). The library's own logic runs it once; a
// program may register a derived logic that repeats attempts by setting retryRequested.
//
//   class Retry : public ovra::BasicFuncLisRetryLogic {
//       void Execute(Functor& f) const override {
//           try {
//               f();
//           } catch (const std::exception&) {
//               f.retryRequested = true;   // the whole call is attempted again
//           }
//       }
//   };
//   static ovra::Factory::TemplateItem<ovra::BasicFuncLisRetryLogic, Retry> item(
//       ovra::GetFuncListExecLogicFactory());
#pragma once

#include "base/http/factory.h"
#include "base/text/array_view.h"

namespace ovra {

class IContext;
class IFuncCaller;

namespace detail {
class IParam;
}

class BasicFuncLisRetryLogic : public Factory::BaseFactoryObject<BasicFuncLisRetryLogic> {
public:
    // One attempt of a call.
    struct Functor {
        detail::IParam* result = nullptr;
        const ArrayView<detail::IParam*>* params = nullptr;
        IContext* context = nullptr;
        IFuncCaller* caller = nullptr;
        // Set by a logic that wants the whole call attempted again.
        bool retryRequested = false;

        // Runs the method; when it returns normally, retryRequested becomes false.
        void operator()();
    };

    // Runs the functor once; the method's exception passes through.
    virtual void Execute(Functor& functor) const;
};

// The process-wide factory of execution logics; the library registers its own at load.
Factory::AbstractFactory& GetFuncListExecLogicFactory();

}  // namespace ovra
