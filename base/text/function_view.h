// ovra::FunctionView, a non-owning reference to a callable: a pointer to the callable object
// and a pointer to a thunk that calls it. Nothing is copied or allocated, so callbacks cost
// no more than a pointer pair; the callable must outlive every call through the view.
//
//   int sum = 0;
//   auto add = [&](int v) { sum += v; };
//   ovra::FunctionView<void(int)> f(add);
//   f(2);  // sum == 2
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "base/process/program_exit_step.h"

namespace ovra {

template <class Signature>
class FunctionView;

template <class R, class... Args>
class FunctionView<R(Args...)> {
public:
    // Refers to `callable`; a temporary callable is fine for an immediate call only.
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionView> &&
             std::is_invocable_r_v<R, F&, Args...>) FunctionView(F&& callable)
    noexcept
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          thunk_(&Call<std::remove_reference_t<F>>) {}

    FunctionView(const FunctionView&) = default;
    FunctionView& operator=(const FunctionView&) = default;

    R operator()(Args... args) const { return thunk_(object_, std::forward<Args>(args)...); }

private:
    template <class F>
    static R Call(void* object, Args... args) {
        return static_cast<R>((*static_cast<F*>(object))(std::forward<Args>(args)...));
    }

    void* object_;
    R (*thunk_)(void*, Args...);
};

}  // namespace ovra
