// Callers around a registry call: triggers see only the call context and may stop the call;
// handlers also see the method's name, parameters and result. HandlerInvokationContext is
// the state the callers of one call attempt share.
//
//   class Audit : public ovra::ITrigger {
//       const std::wstring& NameImpl() const override { return name_; }
//       bool CallImpl(ovra::IContext&) const override { return allowed_; }
//       std::wstring name_ = L"audit";
//       bool allowed_ = true;
//   };
#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/funclist/rollback_vector.h"
#include "base/text/array_view.h"

namespace ovra {

class IContext;

namespace detail {
class IParam;
}

// State shared by the callers of one call attempt.
class HandlerInvokationContext {
public:
    // Base of the values callers leave for later callers of the same attempt.
    class Value {
    public:
        virtual ~Value();
    };

    // 0 while the before callers and the method run, 1 while the after callers run.
    int stage = 0;
    std::map<std::wstring, std::unique_ptr<Value>> values;
    // Declared last so that it ends first: its undo actions run before the values go.
    RollbackVector rollbacks;
};

class ICaller {
public:
    virtual ~ICaller();
    // Identifies the caller for removal and in timing reports.
    const std::wstring& Name() const { return NameImpl(); }

protected:
    virtual const std::wstring& NameImpl() const = 0;
};

// Answers true to let the call go on, false to stop it.
class ITrigger : public ICaller {
public:
    bool Call(IContext& context) const { return CallImpl(context); }
    bool Call(IContext& context, HandlerInvokationContext& invocation) const {
        return CallImpl(context, invocation);
    }
    bool IsHidden() const { return IsHiddenImpl(); }

protected:
    virtual bool CallImpl(IContext& context) const = 0;
    // By default the one-argument form.
    virtual bool CallImpl(IContext& context, HandlerInvokationContext& invocation) const;
    virtual bool IsHiddenImpl() const;
};

// Answers true to let the call go on; a derived handler overrides the level it needs.
class IHandler : public ICaller {
public:
    bool Call(const std::wstring& method, IContext& context,
              const ArrayView<detail::IParam*>& params, detail::IParam* result) const {
        return CallImpl(method, context, params, result);
    }
    bool Call(HandlerInvokationContext& invocation, const std::wstring& method, IContext& context,
              const ArrayView<detail::IParam*>& params, detail::IParam* result) const {
        return CallImpl(invocation, method, context, params, result);
    }

protected:
    // True by default.
    virtual bool CallImpl(const ArrayView<detail::IParam*>& params) const;
    // By default the parameters-only form.
    virtual bool CallImpl(const std::wstring& method, IContext& context,
                          const ArrayView<detail::IParam*>& params, detail::IParam* result) const;
    // By default the four-argument form.
    virtual bool CallImpl(HandlerInvokationContext& invocation, const std::wstring& method,
                          IContext& context, const ArrayView<detail::IParam*>& params,
                          detail::IParam* result) const;
};

class CallerStorage;

// Contributes per-method callers; each operation gives an empty storage by default.
class ICallerSource {
public:
    virtual ~ICallerSource();
    virtual CallerStorage GetBeforeCallers(const std::wstring& method, int argCount) const;
    virtual CallerStorage GetAfterCallers(const std::wstring& method, int argCount) const;
    virtual CallerStorage GetBeforeAndAfterCallers(const std::wstring& method, int argCount) const;
};

}  // namespace ovra
