#include "libs/pipeline/pipeline/tsan_fiber_switch.h"

#include "base/text/sanitizers.h"

#if defined(OVRA_THREAD_SANITIZER)

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <boost/context/detail/fcontext.hpp>
#include <cstdint>
#include <map>
#include <mutex>

namespace ovra::zenkard {
namespace {

using boost::context::detail::fcontext_t;
using boost::context::detail::transfer_t;

struct FiberStack {
    std::uintptr_t top;
    void* fiber;
};

struct FiberStacks {
    std::mutex mutex;
    std::map<std::uintptr_t, FiberStack> byBottom;
};

// Never destroyed: coroutines may still switch while the process exits.
FiberStacks& Stacks() {
    static auto* const stacks = new FiberStacks();
    return *stacks;
}

// The fiber of the thread's own stack, learnt on the first switch away from it.
thread_local void* t_threadFiber = nullptr;

const FiberStack* Find(const std::map<std::uintptr_t, FiberStack>& stacks, const void* place) {
    const auto address = reinterpret_cast<std::uintptr_t>(place);
    auto it = stacks.upper_bound(address);
    if (it == stacks.begin()) return nullptr;
    --it;
    return address <= it->second.top ? &it->second : nullptr;
}

// The fiber that runs on the stack holding `to` (a saved context); `here` is on the
// running stack.
void* TsanFiberOf(const void* to, const void* here) {
    FiberStacks& stacks = Stacks();
    std::lock_guard lock(stacks.mutex);
    if (!Find(stacks.byBottom, here)) t_threadFiber = __tsan_get_current_fiber();
    if (const FiberStack* stack = Find(stacks.byBottom, to)) return stack->fiber;
    return t_threadFiber ? t_threadFiber : __tsan_get_current_fiber();
}

}  // namespace

void AddTsanFiberStack(std::uintptr_t from, std::size_t size) {
    void* fiber = __tsan_create_fiber(0);
    FiberStacks& stacks = Stacks();
    std::lock_guard lock(stacks.mutex);
    stacks.byBottom[from] = FiberStack{from + size, fiber};
}

void RemoveTsanFiberStack(std::uintptr_t bottom) {
    void* fiber = nullptr;
    {
        FiberStacks& stacks = Stacks();
        std::lock_guard lock(stacks.mutex);
        const auto it = stacks.byBottom.find(bottom);
        if (it == stacks.byBottom.end()) return;
        fiber = it->second.fiber;
        stacks.byBottom.erase(it);
    }
    __tsan_destroy_fiber(fiber);
}

}  // namespace ovra::zenkard

// Boost.Context's own entry points, found in its library behind these. Uninstrumented, so
// that nothing is recorded between the switch and the jump; each switch also orders what
// the leaving side did before what the arriving side does.
namespace boost::context::detail {

extern "C" __attribute__((no_sanitize_thread)) transfer_t jump_fcontext(fcontext_t const to,
                                                                        void* vp) {
    using Jump = transfer_t (*)(fcontext_t, void*);
    static const auto next = reinterpret_cast<Jump>(dlsym(RTLD_NEXT, "jump_fcontext"));
    void* fiber = ovra::zenkard::TsanFiberOf(to, &fiber);
    if (fiber != __tsan_get_current_fiber()) __tsan_switch_to_fiber(fiber, 0);
    return next(to, vp);
}

extern "C" __attribute__((no_sanitize_thread)) transfer_t ontop_fcontext(
    fcontext_t const to, void* vp, transfer_t (*fn)(transfer_t)) {
    using Ontop = transfer_t (*)(fcontext_t, void*, transfer_t (*)(transfer_t));
    static const auto next = reinterpret_cast<Ontop>(dlsym(RTLD_NEXT, "ontop_fcontext"));
    void* fiber = ovra::zenkard::TsanFiberOf(to, &fiber);
    if (fiber != __tsan_get_current_fiber()) __tsan_switch_to_fiber(fiber, 0);
    return next(to, vp, fn);
}

}  // namespace boost::context::detail

#else

namespace ovra::zenkard {

void AddTsanFiberStack(std::uintptr_t, std::size_t) {}
void RemoveTsanFiberStack(std::uintptr_t) {}

}  // namespace ovra::zenkard

#endif
