// Pooled storage of log records: every record body and every text of a record is carved
// out of shared 256 KiB packs instead of being taken from the heap one by one, so creating
// a record costs a pointer bump under a short lock and freeing it an atomic decrement that
// may happen on any thread.
//
//   void* p = ovra::log::detail::StaticPackAllocator::Allocate(64);
//   ovra::log::detail::StaticPackAllocator::Deallocate(p);   // on any thread
//
//   ovra::log::detail::LogString message;                 // storage from the packs
//   ovra::log::detail::LogStringAllocator out(message);   // a writer target over it
//
// A pack lives as long as its last block: one long-lived record keeps its whole pack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "base/text/allocator.h"

namespace ovra::log::detail {

// Process-wide pack allocator; static members only.
class StaticPackAllocator {
public:
    // A pack: an 8-byte reference count, then the bytes handed out front to back.
    static constexpr uint64_t kPackSize = 262144;
    static constexpr uint64_t kPackPayload = kPackSize - 8;
    // Blocks of this size (header included) and more come from the heap.
    static constexpr uint64_t kHeapBlockSize = 65535;
    // Packs kept for reuse once their last block is gone.
    static constexpr uint64_t kCachedPacks = 8;

    // Prepares the allocator once per process (thread-safe; later calls return at once).
    static void Init();
    // A block of at least `size` bytes, aligned to 8. Throws std::bad_alloc.
    static void* Allocate(unsigned long size);
    // Frees a block returned by Allocate; takes no lock, may run on any thread. Null is
    // ignored, and so is the room of a block (AllocateWithRoom), which goes with its block.
    static void Deallocate(void* p) noexcept;

    // A block of `size` bytes followed by `room` bytes that a pooled string may take as its
    // storage (LendRoom), so that a record and its message cost one block and one free.
    // Null when the two do not fit a pack block together. Throws std::bad_alloc.
    //
    // Blocks of up to kKeptBlockSize bytes in all come first from the calling thread's own
    // few kept blocks (Recycle), which cost no lock and no atomic operation.
    static void* AllocateWithRoom(unsigned long size, unsigned long room);
    // Frees a block from AllocateWithRoom, keeping a block for the calling thread's next
    // AllocateWithRoom while it keeps fewer than kKeptBlocks: a kept block itself, or in
    // place of a pack block (which goes back to its pack) a fresh one from the heap, so that
    // no pack is held by a thread that stops logging. The kept blocks are freed when the
    // thread ends.
    static void Recycle(void* block) noexcept;
    static constexpr uint64_t kKeptBlockSize = 1024;  // the header included
    static constexpr int kKeptBlocks = 4;
    // Where the room of a block from AllocateWithRoom(size, ...) begins: behind the block's
    // own bytes, rounded up to 8, and the room's header.
    static constexpr uint64_t RoomOffset(unsigned long size) {
        return ((uint64_t{size} + 7) & ~uint64_t{7}) + 8;
    }
    static void* RoomOf(void* block, unsigned long size) noexcept {
        return static_cast<unsigned char*>(block) + RoomOffset(size);
    }
    // Offers room of `bytes` bytes to the calling thread's next pooled-string allocation of
    // at most that size, which takes it instead of a block of its own; WithdrawRoom ends an
    // offer not taken. The string must not outlive the block of the room.
    static void LendRoom(void* room, unsigned long bytes) noexcept;
    static void WithdrawRoom() noexcept;
    // The allocation of a pooled string: the offered room when it fits, else Allocate.
    static void* AllocateForString(unsigned long size);
    // Deletes the packs waiting for reuse; returns how many were deleted.
    static unsigned Cleanup() noexcept;
    // The size limit reported to the pooled strings.
    static constexpr long MaxSize() { return std::numeric_limits<long>::max(); }

    // Introspection: the pack a block lies in (null for a heap block), a pack's reference
    // count (1 while current, plus 1 per live block), and the current pack.
    static const void* PackOf(const void* block) noexcept;
    static int64_t PackRefCount(const void* pack) noexcept;
    static const void* CurrentPack() noexcept;
};

// A standard allocator over the packs, for the pooled strings of a record.
template <class T>
class PackAllocator {
public:
    using value_type = T;

    PackAllocator() noexcept = default;
    template <class U>
    PackAllocator(const PackAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > max_size()) throw std::bad_alloc();
        return static_cast<T*>(StaticPackAllocator::AllocateForString(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t) noexcept { StaticPackAllocator::Deallocate(p); }
    std::size_t max_size() const noexcept {
        return static_cast<std::size_t>(StaticPackAllocator::MaxSize()) / sizeof(T);
    }

    template <class U>
    bool operator==(const PackAllocator<U>&) const noexcept {
        return true;
    }
};

// A record's text: up to 3 characters inside the object, longer ones in a pack block of
// (capacity + 1) characters; growth at least doubles the capacity.
using LogString = std::basic_string<wchar_t, std::char_traits<wchar_t>, PackAllocator<wchar_t>>;

// A writer target bound to one pooled string: text written through it lands directly in
// the string, which is resized to exactly the length asked for (new characters are zero).
class LogStringAllocator : public Allocator<wchar_t> {
public:
    explicit LogStringAllocator(LogString& target) : target_(&target) {}

    void* ImplRealloc(uint64_t n) const override;

private:
    LogString* target_;
};

}  // namespace ovra::log::detail
