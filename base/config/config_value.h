// ovra::Value<T>: a live handle on one parameter of the process-wide configuration store,
// made by Config::GetValue and Config::GetValueOrThrow. Each read yields the parameter's
// current value (or the handle's default when it is not set or does not convert), re-reading
// the store only after its revision changed.
//
//   #include "base/config/config.h"
//   static const ovra::Value<int> days = ovra::Config::Instance().GetValue<int>(
//       L"Ядро.Логирование.ХранениеФайловыхЛогов", 5);
//   int keep = *days;
//
// A reference returned by a read stays valid, with its value, for the handle's whole life:
// the handle keeps every distinct value it has delivered. Handles may be read from any
// thread; a re-read may throw what the typed read throws (the int range error).
#pragma once

#include <memory>
#include <utility>

#include "base/process/program_exit_step.h"

namespace ovra {

template <class T>
class Value {
public:
    class IValue {
    public:
        virtual ~IValue() = default;
        // A new implementation holding the current value, default, name and revision.
        virtual std::unique_ptr<IValue> Clone() const = 0;
        virtual const T& Get() const = 0;
    };
    template <class O>
    class ValueImpl;

    explicit Value(std::unique_ptr<IValue> impl) : impl_(std::move(impl)) {}
    Value(const Value& other) : impl_(other.impl_ ? other.impl_->Clone() : nullptr) {}
    // A moved-from handle may only be destroyed or assigned to.
    Value(Value&& other) noexcept = default;
    Value& operator=(const Value& other) {
        if (this != &other) impl_ = other.impl_ ? other.impl_->Clone() : nullptr;
        return *this;
    }
    Value& operator=(Value&& other) noexcept = default;
    ~Value() = default;

    const T& Get() const { return impl_->Get(); }
    const T& operator*() const { return impl_->Get(); }
    const T* operator->() const { return &impl_->Get(); }

private:
    std::unique_ptr<IValue> impl_;
};

}  // namespace ovra
