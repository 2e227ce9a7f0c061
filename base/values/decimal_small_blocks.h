// The memory GNU MP's integers live in: its memory functions, installed when the base library
// is loaded, and the per-thread cache of small limb blocks behind them, which the hot paths of
// the decimal arithmetic also reach inline. Internal to the base library.
#pragma once

#include <gmp.h>

#include <cstddef>
#include <cstdlib>

namespace ovra {
namespace detail {

// Small integers come and go with every operation (each result holds its own limbs), so each
// thread keeps a few freed blocks of up to four limbs for the next ones instead of handing
// them back to malloc. Every block GNU MP knows as that small really holds four limbs, so
// any cached block serves any small request, also after a reallocation.
constexpr int kSmallBlockLimbs = 4;
constexpr size_t kSmallBlock = kSmallBlockLimbs * sizeof(mp_limb_t);
constexpr int kMaxCachedBlocks = 32;

// Plain data, so that reaching it needs no guard: the blocks are handed back to malloc by
// a separate object made on the thread's first caching.
struct SmallBlockCache {
    void* blocks[kMaxCachedBlocks];
    int count;
    bool armed;   // the clean-up is registered for this thread
    bool closed;  // the thread is ending: blocks go straight back to malloc
};

// Initial-exec: the library is loaded with the program, and the cache is reached without a
// call on every allocation.
[[gnu::tls_model("initial-exec")]] extern thread_local constinit SmallBlockCache t_smallBlocks;

// The slow halves: a fresh block from malloc; the thread's clean-up registered.
void* AllocateFreshSmallBlock();
void ArmSmallBlockCleanup(SmallBlockCache& cache);

// A block of four limbs.
inline void* AllocateSmallBlock() {
    SmallBlockCache& cache = t_smallBlocks;
    if (cache.count > 0) [[likely]]
        return cache.blocks[--cache.count];
    return AllocateFreshSmallBlock();
}

// Takes back a block of four limbs.
inline void FreeSmallBlock(void* pointer) {
    SmallBlockCache& cache = t_smallBlocks;
    if (!cache.armed && !cache.closed) [[unlikely]]
        ArmSmallBlockCleanup(cache);
    if (!cache.closed && cache.count < kMaxCachedBlocks) [[likely]] {
        cache.blocks[cache.count++] = pointer;
    } else {
        std::free(pointer);
    }
}

}  // namespace detail
}  // namespace ovra
