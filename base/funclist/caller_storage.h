// ovra::CallerStorage: triggers and handlers ordered by an integer key (equal keys keep
// insertion order), run in that order around a registry call. Copies share the callers.
//
//   class Audit : public ovra::ITrigger {
//       const std::wstring& NameImpl() const override { return name_; }
//       bool CallImpl(ovra::IContext&) const override { return true; }   // false stops a call
//       std::wstring name_ = L"audit";
//   };
//   void Call(ovra::IContext& context, ovra::TriggerLogger& logger) {
//       ovra::CallerStorage before;
//       before.AddTrigger(10, std::make_shared<Audit>());
//       if (!before.CallTriggers(context, logger)) return;   // a trigger stopped the call
//       // the method runs here
//   }
#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/funclist/callers.h"

namespace ovra {

class TriggerLogger;

class CallerStorage {
public:
    void AddTrigger(int key, std::shared_ptr<ITrigger> trigger);
    void AddHandler(int key, std::shared_ptr<IHandler> handler);
    // Remove every caller of exactly that name; true when one was removed.
    bool RemoveTrigger(const std::wstring& name);
    bool RemoveHandler(const std::wstring& name);
    // Both removals; true only when both removed something.
    bool RemoveCaller(const std::wstring& name);
    void Clear();
    // Appends the other's triggers, then its handlers, keeping their keys.
    CallerStorage& operator+=(const CallerStorage& other);

    // Call each trigger in key order (timed when the logger is enabled); the first false
    // stops the walk and is returned. Exceptions pass after the time is recorded.
    bool CallTriggers(IContext& context, TriggerLogger& logger) const;
    bool CallTriggers(IContext& context, HandlerInvokationContext& invocation,
                      TriggerLogger& logger) const;
    // The same over the handlers, through their five-argument form.
    bool CallHandlers(IContext& context, const ArrayView<detail::IParam*>& params,
                      detail::IParam*& result, HandlerInvokationContext& invocation,
                      const std::wstring& method, TriggerLogger& logger) const;

    std::size_t TriggerCount() const { return triggers_.size(); }
    std::size_t HandlerCount() const { return handlers_.size(); }

private:
    std::multimap<int, std::shared_ptr<ITrigger>> triggers_;
    std::multimap<int, std::shared_ptr<IHandler>> handlers_;
};

}  // namespace ovra
