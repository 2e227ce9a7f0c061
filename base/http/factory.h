// Registration factories: process-wide points where interchangeable implementations of one
// interface are registered. The implementation in use is the object of the newest item;
// destroying an item makes the one registered before it current again.
//
//   class Greeter : public ovra::Factory::BaseFactoryObject<Greeter> {
//   public:
//       virtual std::wstring Hello() { return L"hello"; }
//   };
//   class LoudGreeter : public Greeter {
//   public:
//       std::wstring Hello() override { return L"HELLO"; }
//   };
//   ovra::Factory::AbstractFactory& GreeterFactory() {
//       static ovra::Factory::AbstractFactory factory;
//       return factory;
//   }
//   static ovra::Factory::TemplateItem<Greeter, Greeter> standard(GreeterFactory());
//   static ovra::Factory::TemplateItem<Greeter, LoudGreeter> loud(GreeterFactory());
//   std::wstring Greet() {
//       return ovra::Factory::CurrentObject<Greeter>(GreeterFactory())->Hello();   // L"HELLO"
//   }
//
// Registration takes no lock: items are made during static initialisation (or before the
// threads that read the factory start) and destroyed at process exit.
#pragma once

#include <atomic>
#include <utility>

#include "base/process/program_exit_step.h"

namespace ovra::Factory {

class FactoryItem;

// Holds its newest item, null while none is registered. Trivially destructible, so it
// stays readable while static objects are being destroyed at exit.
class AbstractFactory {
public:
    constexpr AbstractFactory() = default;
    AbstractFactory(const AbstractFactory&) = delete;
    AbstractFactory& operator=(const AbstractFactory&) = delete;

    // Makes the item the newest; the previous newest goes behind it.
    void Register(FactoryItem* item);
    // Unlinks the item; when it was the newest, the item behind it becomes the newest.
    void Unregister(FactoryItem* item);

    FactoryItem* Current() const { return newest_.load(std::memory_order_acquire); }

private:
    std::atomic<FactoryItem*> newest_{nullptr};
};

// Base of registration items: registers itself on construction, unregisters on
// destruction.
class FactoryItem {
public:
    explicit FactoryItem(AbstractFactory& factory);
    FactoryItem(const FactoryItem&) = delete;
    FactoryItem& operator=(const FactoryItem&) = delete;
    virtual ~FactoryItem();

    AbstractFactory* factory;
    FactoryItem* older = nullptr;
    FactoryItem* newer = nullptr;
};

// Base of the interfaces whose objects the library supplies through factory items (for
// instance ovra::YieldProcessor): objects are destroyed through the interface.
template <class T>
class BaseFactoryObject {
public:
    virtual ~BaseFactoryObject() = default;
};

// An item that supplies an object of interface I. Every item of one factory is one of these
// for the factory's interface.
template <class I>
class InterfaceItem : public FactoryItem {
public:
    using FactoryItem::FactoryItem;
    virtual I* Object() = 0;
};

template <class I>
using BaseTemplateItem = InterfaceItem<I>;

// An item holding its implementation object in place, built together with the item from
// the extra constructor arguments.
template <class I, class Impl, bool InPlace = true>
class TemplateItem : public InterfaceItem<I> {
    static_assert(InPlace, "only in-place items exist");

public:
    template <class... Args>
    explicit TemplateItem(AbstractFactory& factory, Args&&... args)
        : InterfaceItem<I>(factory), impl_(std::forward<Args>(args)...) {}

    I* Object() override { return &impl_; }
    Impl& Implementation() { return impl_; }

private:
    Impl impl_;
};

// The object of the factory's newest item, or null when none is registered. The factory
// must be one whose items are all InterfaceItem<I>.
template <class I>
I* CurrentObject(const AbstractFactory& factory) {
    FactoryItem* item = factory.Current();
    return item ? static_cast<InterfaceItem<I>*>(item)->Object() : nullptr;
}

}  // namespace ovra::Factory
