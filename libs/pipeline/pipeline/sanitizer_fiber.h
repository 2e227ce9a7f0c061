// Tells AddressSanitizer about the stack switches of one coroutine, which it cannot see
// (Boost.Context switches stacks in uninstrumented assembly). Without this it takes the
// coroutine's stack for a stray part of the thread's, skips clearing it when an exception is
// thrown there, and then reports false stack-buffer-underflows. In other builds every call
// is empty.
//
// ThreadSanitizer learns of the switches differently (tsan_fiber_switch.h): FiberStack
// records the coroutine's stack for it.
//
// Each switch is announced by the side that leaves and completed by the side that arrives:
//
//   caller                          coroutine
//   EnterFromCaller(); resume  -->  StartedInFiber() (first time) / BackInFiber()
//                                   LeaveToCaller(); yield, or ExitToCaller(); return
//   BackInCaller()             <--
//
// FiberStack and ResumeFiber do the caller's half for boost::coroutines2.
#pragma once

#include <boost/context/stack_context.hpp>
// Before fixedsize_stack.hpp, which needs what it declares.
#include <boost/coroutine2/coroutine.hpp>
#include <boost/coroutine2/fixedsize_stack.hpp>
#include <cstddef>
#include <cstdint>

#include "libs/pipeline/pipeline/tsan_fiber_switch.h"

namespace ovra::zenkard {

class SanitizerFiber {
public:
    SanitizerFiber() = default;
    SanitizerFiber(const SanitizerFiber&) = delete;
    SanitizerFiber& operator=(const SanitizerFiber&) = delete;

    // The coroutine's stack: `size` bytes from `bottom` (its lowest address).
    void SetStack(const void* bottom, std::size_t size);

    // In the caller, just before resuming the coroutine (also before starting or unwinding it).
    void EnterFromCaller();
    // In the caller, once the resume has returned or thrown; nothing without EnterFromCaller.
    void BackInCaller();
    // In the caller, back from a switch the coroutine did not announce: the coroutine
    // library resumes a finished coroutine once more to unwind it, outside the body.
    void BackInCallerUnannounced();
    // First thing in the coroutine's body.
    void StartedInFiber();
    // In the coroutine, just before suspending.
    void LeaveToCaller();
    // In the coroutine, once the suspension has returned or thrown (a forced unwind).
    void BackInFiber();
    // Last thing in the coroutine's body, returning or unwinding for good.
    void ExitToCaller();

private:
    // Used by AddressSanitizer builds only.
    [[maybe_unused]] const void* stackBottom_ = nullptr;
    [[maybe_unused]] std::size_t stackSize_ = 0;
    [[maybe_unused]] const void* callerBottom_ = nullptr;
    [[maybe_unused]] std::size_t callerSize_ = 0;
    [[maybe_unused]] void* callerFakeStack_ = nullptr;
    [[maybe_unused]] void* fiberFakeStack_ = nullptr;
    bool entered_ = false;
};

// A fixed-size coroutine stack that hands its place to the coroutine's SanitizerFiber and
// announces the first switch onto it, which happens inside the coroutine's constructor.
class FiberStack {
public:
    FiberStack(std::size_t size, SanitizerFiber& fiber) : stack_(size), fiber_(&fiber) {}

    boost::context::stack_context allocate() {
        boost::context::stack_context context = stack_.allocate();
        const void* bottom = static_cast<char*>(context.sp) - context.size;
        AddTsanFiberStack(reinterpret_cast<std::uintptr_t>(bottom), context.size);
        fiber_->SetStack(bottom, context.size);
        fiber_->EnterFromCaller();
        return context;
    }
    void deallocate(boost::context::stack_context& context) noexcept {
        RemoveTsanFiberStack(
            reinterpret_cast<std::uintptr_t>(static_cast<char*>(context.sp) - context.size));
        stack_.deallocate(context);
    }

private:
    boost::coroutines2::fixedsize_stack stack_;
    SanitizerFiber* fiber_;
};

// Runs the caller's half of a switch into the coroutine: announced before `resume`, completed
// after it, whether it returns or throws.
template <class Resume>
void ResumeFiber(SanitizerFiber& fiber, bool announce, Resume&& resume) {
    struct Completion {
        SanitizerFiber& fiber;
        ~Completion() { fiber.BackInCaller(); }
    } completion{fiber};
    if (announce) fiber.EnterFromCaller();
    resume();
}

}  // namespace ovra::zenkard
