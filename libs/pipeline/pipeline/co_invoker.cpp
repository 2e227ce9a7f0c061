/*
 * Sizes coroutine stacks from the process's hard stack limit.
 */
#include "libs/pipeline/pipeline/co_invoker.h"

namespace ovra::zenkard::detail {

std::size_t CoroutineStackSize() noexcept {
    constexpr std::size_t kDefault = 64 * 1024;
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_max == RLIM_INFINITY) return kDefault;
    // A hard limit of 32 KiB gives 32768, one of 8 MiB gives 65536.
    return limit.rlim_max < kDefault ? static_cast<std::size_t>(limit.rlim_max) : kDefault;
}

}  // namespace ovra::zenkard::detail
