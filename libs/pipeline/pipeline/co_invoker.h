// Stage bodies as stackful coroutines: the invoker runs one coroutine at a time on the
// thread that runs the task queue; code inside it finds the invoker and its suspend handle
// on the context's running-coroutine stack.
//
//   CoInvoker<> invoker(context, L"Launcher ");
//   invoker.Start([] { /* may suspend through an awaiter */ }, [](std::exception&) {});
//   invoker();   // resumes the suspended body
#pragma once

#include <sys/resource.h>

#include <boost/context/detail/exception.hpp>
#include <boost/coroutine2/coroutine.hpp>
#include <boost/coroutine2/fixedsize_stack.hpp>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "installer/app/app_context.h"
#include "installer/app/log_lines.h"
#include "libs/pipeline/pipeline/sanitizer_fiber.h"

namespace ovra::zenkard {

// Resumes a suspended coroutine.
class ICoInvoker {
public:
    virtual void operator()() = 0;

protected:
    ~ICoInvoker() = default;
};

// Suspends the running coroutine; returns when it is resumed.
class ICoYield {
public:
    virtual void operator()() = 0;

protected:
    ~ICoYield() = default;
};

namespace detail {

// 64 KiB, or the hard stack limit when that is lower.
std::size_t CoroutineStackSize() noexcept;

}  // namespace detail

template <class T = void, class YieldType = boost::coroutines2::coroutine<void>::push_type>
class CoYield final : public ICoYield {
public:
    CoYield(YieldType* sink, std::wstring_view name, SanitizerFiber& fiber)
        : sink_(sink), name_(name), fiber_(fiber) {}

    // Called only inside the coroutine that owns the handle. When the coroutine is
    // destroyed instead of resumed, the coroutine library's unwinding leaves from here.
    void operator()() override {
        ZK_LOG_TRACE(L"%1%: CO_YIELD", name_);
        struct Return {
            SanitizerFiber& fiber;
            ~Return() { fiber.BackInFiber(); }
        } back{fiber_};
        fiber_.LeaveToCaller();
        (*sink_)();
    }

private:
    YieldType* sink_;
    std::wstring name_;
    SanitizerFiber& fiber_;
};

template <class TYield = void,
          class TCoroutineType = boost::coroutines2::coroutine<void>::pull_type>
class CoInvoker final : public ICoInvoker {
public:
    using Sink = boost::coroutines2::coroutine<void>::push_type;

    // `name` must outlive the invoker; it starts every coroutine log line.
    CoInvoker(AppContext& context, std::wstring_view name)
        : context_(context), name_(name) {}
    ~CoInvoker() {
        Stop();
        body_ = nullptr;
    }
    CoInvoker(const CoInvoker&) = delete;
    CoInvoker& operator=(const CoInvoker&) = delete;

    // Stops any held coroutine and runs `run` in a new one until it first suspends or
    // ends. A std::exception leaving `run` is logged and handed to `onError` inside the
    // coroutine; any other exception, and std::bad_alloc for the stack, leaves Start.
    template <class TFunc, class TCallback>
    void Start(TFunc&& run, TCallback&& onError) {
        Stop();
        ZK_LOG_INFO(L"%1%: STARTING COROUTINE...", Name());
        StackEntry entry(*this);
        body_ = [this, run = std::forward<TFunc>(run),
                 onError = std::forward<TCallback>(onError)](Sink& sink) mutable {
            yield_.emplace(&sink, name_, *fiber_);
            try {
                ZK_LOG_TRACE(L"%1%: CO_START", Name());
                run();
                ZK_LOG_TRACE(L"%1%: CO_RETURN", Name());
            } catch (const boost::context::detail::forced_unwind&) {
                ZK_LOG_INFO(L"%1%: CO_UNWIND", Name());
                throw;
            } catch (std::exception& e) {
                ZK_LOG_ERROR(L"%1%: CO_ERROR EXCEPTION: %2%", Name(), e);
                onError(e);
            }
        };
        fiber_.emplace();
        ResumeFiber(*fiber_, false, [&] {
            coroutine_.emplace(FiberStack(detail::CoroutineStackSize(), *fiber_),
                               [this](Sink& sink) {
                                   struct Exit {
                                       SanitizerFiber& fiber;
                                       ~Exit() { fiber.ExitToCaller(); }
                                   } exit{*fiber_};
                                   fiber_->StartedInFiber();
                                   body_(sink);
                               });
        });
        entry.Pop();
        if (!*coroutine_) Stop();
    }

    // Destroys the held coroutine; a suspended one is unwound first.
    void Stop() {
        if (!coroutine_) return;
        ZK_LOG_INFO(L"%1%: STOPPING COROUTINE...", Name());
        // Both a suspended and a finished coroutine are resumed to unwind; only the suspended
        // one unwinds through its body, which announces the way back.
        const bool suspended = static_cast<bool>(*coroutine_);
        fiber_->EnterFromCaller();
        coroutine_.reset();
        if (suspended) {
            fiber_->BackInCaller();
        } else {
            fiber_->BackInCallerUnannounced();
        }
        fiber_.reset();
        ZK_LOG_INFO(L"%1%: COROUTINE HAS STOPPED", Name());
    }

    // Continues the held coroutine until it next suspends or ends; nothing when idle.
    void operator()() override {
        if (!coroutine_) return;
        ZK_LOG_TRACE(L"%1%: CO_RESUME", Name());
        StackEntry entry(*this);
        ResumeFiber(*fiber_, true, [this] { (*coroutine_)(); });
        entry.Pop();
        if (!*coroutine_) Stop();
    }

    bool HoldsCoroutine() const { return coroutine_.has_value(); }

private:
    // The running-coroutine stack entry of one run; also removed when the run throws.
    class StackEntry {
    public:
        explicit StackEntry(CoInvoker& invoker) : stack_(invoker.context_.coroutineStack) {
            stack_.emplace_back(&invoker, &invoker.yieldHandle_);
        }
        ~StackEntry() { Pop(); }
        StackEntry(const StackEntry&) = delete;
        StackEntry& operator=(const StackEntry&) = delete;
        void Pop() {
            if (popped_) return;
            popped_ = true;
            stack_.pop_back();
        }

    private:
        CoroutineStack& stack_;
        bool popped_ = false;
    };

    // The stack holds a stable address while `yield_` is replaced per coroutine.
    class YieldHandle final : public ICoYield {
    public:
        explicit YieldHandle(CoInvoker& invoker) : invoker_(invoker) {}
        void operator()() override { (*invoker_.yield_)(); }

    private:
        CoInvoker& invoker_;
    };

    std::wstring Name() const { return std::wstring(name_.data(), name_.size()); }

    AppContext& context_;
    // Declared before the coroutine, which it outlives.
    std::optional<SanitizerFiber> fiber_;
    std::optional<TCoroutineType> coroutine_;
    std::optional<CoYield<TYield, Sink>> yield_;
    std::function<void(Sink&)> body_;
    std::wstring_view name_;
    YieldHandle yieldHandle_{*this};
};

// How a pipeline runs its stages: the coroutine invoker and the queue for its tasks.
struct PipelineExecutionCoroutinePolicy {
    PipelineExecutionCoroutinePolicy(AppContext& context, std::wstring_view name)
        : invoker(context, name), queue(context.queueHandle) {}

    CoInvoker<> invoker;
    SafeQueue& queue;
};

}  // namespace ovra::zenkard
