#include "libs/pipeline/pipeline/sanitizer_fiber.h"

#include "base/text/sanitizers.h"

#if defined(OVRA_ADDRESS_SANITIZER)
#include <sanitizer/common_interface_defs.h>
#endif

namespace ovra::zenkard {

void SanitizerFiber::SetStack(const void* bottom, std::size_t size) {
    stackBottom_ = bottom;
    stackSize_ = size;
}

void SanitizerFiber::EnterFromCaller() {
    entered_ = true;
#if defined(OVRA_ADDRESS_SANITIZER)
    __sanitizer_start_switch_fiber(&callerFakeStack_, stackBottom_, stackSize_);
#endif
}

void SanitizerFiber::BackInCaller() {
    if (!entered_) return;
    entered_ = false;
#if defined(OVRA_ADDRESS_SANITIZER)
    __sanitizer_finish_switch_fiber(callerFakeStack_, nullptr, nullptr);
#endif
}

void SanitizerFiber::BackInCallerUnannounced() {
    if (!entered_) return;
#if defined(OVRA_ADDRESS_SANITIZER)
    // Completing the caller's own announcement would leave the coroutine's stack as the
    // current one; completing it learns the caller's stack, which is then switched to.
    const void* bottom = nullptr;
    std::size_t size = 0;
    __sanitizer_finish_switch_fiber(callerFakeStack_, &bottom, &size);
    __sanitizer_start_switch_fiber(&callerFakeStack_, bottom, size);
#endif
    BackInCaller();
}

void SanitizerFiber::StartedInFiber() {
#if defined(OVRA_ADDRESS_SANITIZER)
    __sanitizer_finish_switch_fiber(nullptr, &callerBottom_, &callerSize_);
#endif
}

void SanitizerFiber::LeaveToCaller() {
#if defined(OVRA_ADDRESS_SANITIZER)
    __sanitizer_start_switch_fiber(&fiberFakeStack_, callerBottom_, callerSize_);
#endif
}

void SanitizerFiber::BackInFiber() {
#if defined(OVRA_ADDRESS_SANITIZER)
    __sanitizer_finish_switch_fiber(fiberFakeStack_, &callerBottom_, &callerSize_);
#endif
}

void SanitizerFiber::ExitToCaller() {
#if defined(OVRA_ADDRESS_SANITIZER)
    // No way back: the coroutine's fake stack goes with it.
    __sanitizer_start_switch_fiber(nullptr, callerBottom_, callerSize_);
#endif
}

}  // namespace ovra::zenkard
