/*
 * Serves GNU MP's memory requests from a per-thread cache of four-limb blocks, with malloc behind
 * it. The byte size GNU MP passes back on reallocation or free is what tells a small block from a
 * large one, so each function compares it with kSmallBlock before touching the cache. A failed
 * allocation prints one line to stderr and terminates, so no caller sees a null pointer.
 */
#include "base/values/decimal_small_blocks.h"

#include <gmp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace ovra {
namespace detail {

thread_local constinit SmallBlockCache t_smallBlocks{};

namespace {

[[noreturn]] void ReportFailedAllocation(size_t size) {
    std::fprintf(stderr, "Decimal: Failed to allocate block of %lu bytes\n",
                 static_cast<unsigned long>(size));
    std::terminate();
}

struct SmallBlockCleanup {
    // Blocks freed on this thread after this destructor, by objects destroyed later, find the
    // cache closed and go to std::free; cached again, they would have no one left to release them.
    ~SmallBlockCleanup() {
        SmallBlockCache& cache = t_smallBlocks;
        while (cache.count > 0) std::free(cache.blocks[--cache.count]);
        cache.closed = true;
    }
};

void* DecimalAllocate(size_t size) {
    if (size <= kSmallBlock) return AllocateSmallBlock();
    void* p = std::malloc(size);
    if (!p) ReportFailedAllocation(size);
    return p;
}

void* DecimalReallocate(void* pointer, size_t old_size, size_t new_size) {
    if (old_size <= kSmallBlock) {
        if (new_size <= kSmallBlock) return pointer;  // it holds four limbs already
        void* p = std::malloc(new_size);
        if (!p) ReportFailedAllocation(new_size);
        // Here old_size is at most kSmallBlock and new_size is above it, so the copy stays inside
        // both blocks.
        std::memcpy(p, pointer, old_size);
        FreeSmallBlock(pointer);
        return p;
    }
    // A block shrunk to a small size must still hold four limbs.
    const size_t size = new_size < kSmallBlock ? kSmallBlock : new_size;
    void* p = std::realloc(pointer, size);
    if (!p) {
        std::fprintf(stderr, "Decimal: Failed to reallocate block of %lu bytes to %lu at %p\n",
                     static_cast<unsigned long>(old_size), static_cast<unsigned long>(new_size),
                     pointer);
        std::terminate();
    }
    return p;
}

void DecimalFree(void* pointer, size_t size) {
    if (size <= kSmallBlock) {
        FreeSmallBlock(pointer);
    } else {
        std::free(pointer);
    }
}

// GNU MP must never fall back to its own allocator, which aborts without a word.
[[maybe_unused]] const bool kMemoryFunctionsInstalled = [] {
    mp_set_memory_functions(DecimalAllocate, DecimalReallocate, DecimalFree);
    return true;
}();

}  // namespace

void* AllocateFreshSmallBlock() {
    void* p = std::malloc(kSmallBlock);
    if (!p) ReportFailedAllocation(kSmallBlock);
    return p;
}

void ArmSmallBlockCleanup(SmallBlockCache& cache) {
    static thread_local SmallBlockCleanup cleanup;
    static_cast<void>(&cleanup);  // odr-use: constructs it and registers its destructor
    cache.armed = true;
}

}  // namespace detail
}  // namespace ovra
