// Tells ThreadSanitizer about the stack switches of coroutines, which it cannot see
// (Boost.Context switches stacks in uninstrumented assembly). Untold, it keeps one record of
// calls per thread: a coroutine that suspends inside nested calls and is resumed elsewhere
// leaves that record unbalanced, and the sanitizer later reads past its end and crashes.
//
// A coroutine stack recorded here is a fiber of its own to ThreadSanitizer. The switch must
// come right before the jump, so this file's ThreadSanitizer build replaces Boost.Context's
// jump_fcontext and ontop_fcontext with uninstrumented versions that switch to the fiber
// whose stack they jump to (the thread's own for any other stack) and then jump.
//
//   AddTsanFiberStack(bottom, size);   // after allocating the coroutine's stack
//   RemoveTsanFiberStack(bottom);      // before freeing it, never while running on it
//
// In other builds both are empty.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovra::zenkard {

// Records `size` bytes from `bottom` (the lowest address) as the stack of a new fiber. The
// stack is passed as a number: it is only an address here, never read (as a pointer, GCC takes
// the fresh, unwritten stack for data the call may read and warns).
void AddTsanFiberStack(std::uintptr_t bottom, std::size_t size);
// Forgets the stack recorded from `bottom` and its fiber.
void RemoveTsanFiberStack(std::uintptr_t bottom);

}  // namespace ovra::zenkard
