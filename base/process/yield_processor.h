// The cooperative-yield hook: every blocking wait of a Waitable first calls ovra::Yield, so
// that a program running its work on a cooperative scheduler can switch to other work
// instead of blocking the thread. Nothing in the library installs a processor: then every
// Yield returns at once and the wait blocks the thread.
//
//   class MyScheduler : public ovra::YieldProcessor {
//       void Yield() override { /* run other work once */ }
//       void Yield(const ovra::DateTime& time) override { /* until the time */ }
//       void Yield(ovra::Waitable& waitable) override { /* until it is ready */ }
//       void Yield(ovra::Waitable& waitable, const ovra::DateTime& time) override {}
//   };
//   static ovra::Factory::TemplateItem<ovra::YieldProcessor, MyScheduler> item(
//       ovra::GetYieldProcessorFactory());
//   void Wait(ovra::Waitable& condition) {
//       ovra::Yield(condition);   // MyScheduler::Yield(condition) from now on
//   }
#pragma once

#include "base/http/factory.h"

namespace ovra {

class DateTime;
class Waitable;

class YieldProcessor : public Factory::BaseFactoryObject<YieldProcessor> {
public:
    // Yields once.
    virtual void Yield() = 0;
    // Yields until the time.
    virtual void Yield(const DateTime& time) = 0;
    // Yields until the waitable is ready.
    virtual void Yield(Waitable& waitable) = 0;
    // Yields until the waitable is ready or the time has come.
    virtual void Yield(Waitable& waitable, const DateTime& time) = 0;

    // Null while no item is registered; otherwise the object of the newest item, which may
    // itself be null (for instance on a thread no scheduler runs).
    static YieldProcessor* Instance();
};

// The process-wide slot of the yield processor: empty until a program registers an item of
// Factory::InterfaceItem<YieldProcessor> in it.
Factory::AbstractFactory& GetYieldProcessorFactory();

// Each calls the same overload of YieldProcessor::Instance(); nothing when it is null.
void Yield();
void Yield(const DateTime& time);
void Yield(Waitable& waitable);
void Yield(Waitable& waitable, const DateTime& time);

}  // namespace ovra
