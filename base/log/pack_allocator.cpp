#include "base/log/pack_allocator.h"

#include <atomic>
#include <boost/lockfree/queue.hpp>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "base/log/fork_held_log_locks.h"
#include "base/log/spin_lock.h"
#include "base/process/fork_handler.h"

namespace ovra::log::detail {

namespace {

struct Pack {
    std::atomic<int64_t> refs{1};

    unsigned char* Payload() { return reinterpret_cast<unsigned char*>(this) + 8; }
};
static_assert(sizeof(std::atomic<int64_t>) == 8);

// The block header precedes every block: the pack's address, or for a heap block its
// size with the lowest bit set (sizes are multiples of 8, so the bit tells them apart). The
// room inside a block has a header too: its block's pack address with the second bit set.
using Header = uintptr_t;
constexpr Header kHeapBit = 1;
constexpr Header kRoomBit = 2;

// The room offered to the calling thread's next pooled string, and its size in bytes.
struct LentRoom {
    void* room = nullptr;
    uint64_t bytes = 0;
};
// Initial-exec: the library is loaded with the program, and both are reached for every
// record without a call.
[[gnu::tls_model("initial-exec")]] thread_local constinit LentRoom t_lent;

// The header of a kept block: a heap block of that size.
constexpr Header kKeptHeader = StaticPackAllocator::kKeptBlockSize | kHeapBit;

// The calling thread's kept blocks (headers set, payload pointers). Plain data, so that
// reaching it needs no guard: a separate object made on the thread's first keeping frees
// them when the thread ends.
struct KeptBlocks {
    void* blocks[StaticPackAllocator::kKeptBlocks];
    int count;
    bool armed;   // the clean-up is registered for this thread
    bool closed;  // the thread is ending: nothing is kept any more
};
[[gnu::tls_model("initial-exec")]] thread_local constinit KeptBlocks t_kept{};

struct KeptBlocksCleanup {
    ~KeptBlocksCleanup() {
        KeptBlocks& kept = t_kept;
        while (kept.count > 0) {
            ::operator delete(static_cast<Header*>(kept.blocks[--kept.count]) - 1);
        }
        kept.closed = true;
    }
};

// Whether the thread may keep one more block; registers the clean-up on first use.
bool CanKeep(KeptBlocks& kept) {
    if (!kept.armed && !kept.closed) {
        static thread_local KeptBlocksCleanup cleanup;
        static_cast<void>(&cleanup);  // odr-use: constructs it and registers its destructor
        kept.armed = true;
    }
    return !kept.closed && kept.count < StaticPackAllocator::kKeptBlocks;
}

Pack* NewPack() {
    void* raw = ::operator new(StaticPackAllocator::kPackSize);
    return new (raw) Pack();
}

void DeletePack(Pack* pack) {
    pack->~Pack();
    ::operator delete(pack);
}

// The allocator's state is never destroyed: records may be created and freed while the
// process exits, after static destructors have run.
struct PackState {
    SpinLock mutex;  // held for a pointer bump, or for taking and returning a pack
    Pack* current = nullptr;
    uint64_t offset = 0;
    // References of the current pack taken in advance for its blocks and not handed out
    // yet: a block costs no atomic operation, and the rest is given back with the pack.
    int64_t advance = 0;
    // At most 8 packs wait for reuse; a fixed node pool keeps pushes and pops lock-free.
    boost::lockfree::queue<Pack*, boost::lockfree::capacity<StaticPackAllocator::kCachedPacks>>
        cache;
};

PackState* g_state = nullptr;

// More references than a pack can have blocks.
constexpr int64_t kAdvance = int64_t{1} << 40;

void ReleasePack(Pack* pack, int64_t references = 1) noexcept {
    if (pack->refs.fetch_sub(references, std::memory_order_acq_rel) != references) return;
    // The last reference: keep the pack for reuse, or delete it when 8 already wait.
    if (!g_state->cache.bounded_push(pack)) DeletePack(pack);
}

// Caller holds the mutex.
Pack* TakePack(PackState& state) {
    Pack* pack = nullptr;
    if (state.cache.pop(pack)) {
        pack->refs.store(1, std::memory_order_relaxed);
        return pack;
    }
    return NewPack();
}

// Caller holds the mutex.
void MakeCurrent(PackState& state) {
    state.current = TakePack(state);
    state.current->refs.fetch_add(kAdvance, std::memory_order_relaxed);
    state.advance = kAdvance;
    state.offset = 0;
}

// Caller holds the mutex. The allocator drops its own reference and the advance: the pack
// lives on while blocks in it live.
void RetireCurrent(PackState& state) {
    Pack* pack = state.current;
    const int64_t references = state.advance + 1;
    state.current = nullptr;
    state.offset = 0;
    state.advance = 0;
    ReleasePack(pack, references);
}

// At exit the allocator drops its own reference to the current pack, so that the pack
// goes away with its last record.
void ExitStep() {
    std::lock_guard lock(g_state->mutex);
    if (g_state->current) RetireCurrent(*g_state);
}

}  // namespace

void StaticPackAllocator::Init() {
    static const bool initialised = [] {
        g_state = new PackState();
        std::lock_guard lock(g_state->mutex);
        MakeCurrent(*g_state);
        std::atexit(ExitStep);
        return true;
    }();
    (void)initialised;
}

void* StaticPackAllocator::Allocate(unsigned long size) {
    Init();
    // The header and the rounding must not push the size past the signed range.
    if (size > static_cast<unsigned long>(std::numeric_limits<int64_t>::max()) - 15)
        throw std::bad_alloc();
    const uint64_t block = (uint64_t{size} + 15) & ~uint64_t{7};

    // From the heap also for a thread that holds the pool's lock for a fork (a fork hook of the
    // program that logs): it would wait for itself.
    if (block >= kHeapBlockSize || ForkHoldsLogLocks()) {
        auto* header = static_cast<Header*>(::operator new(block));
        *header = static_cast<Header>(block) | 1u;
        return header + 1;
    }

    PackState& state = *g_state;
    Pack* pack;
    uint64_t offset;
    {
        std::lock_guard lock(state.mutex);
        if (!state.current) MakeCurrent(state);
        if (state.offset + block > kPackPayload || state.advance == 0) {
            RetireCurrent(state);
            MakeCurrent(state);
        }
        pack = state.current;
        offset = state.offset;
        state.offset += block;
        --state.advance;
    }
    auto* header = reinterpret_cast<Header*>(pack->Payload() + offset);
    *header = reinterpret_cast<Header>(pack);
    return header + 1;
}

void StaticPackAllocator::Deallocate(void* p) noexcept {
    if (!p) return;
    Header* header = static_cast<Header*>(p) - 1;
    const Header value = *header;
    if (value & kRoomBit) return;
    if (value & kHeapBit) {
        ::operator delete(header);
        return;
    }
    *header = 0;
    ReleasePack(reinterpret_cast<Pack*>(value));
}

void* StaticPackAllocator::AllocateWithRoom(unsigned long size, unsigned long room) {
    if (size >= kHeapBlockSize || room >= kHeapBlockSize) return nullptr;
    const uint64_t total = RoomOffset(size) + room;
    void* block;
    KeptBlocks& kept = t_kept;
    if (total + 8 <= kKeptBlockSize && kept.count > 0) {
        block = kept.blocks[--kept.count];
    } else {
        // Header and rounding as Allocate adds them: the whole must come from a pack.
        if (((total + 15) & ~uint64_t{7}) >= kHeapBlockSize) return nullptr;
        block = Allocate(static_cast<unsigned long>(total));
    }
    auto* roomHeader = static_cast<Header*>(RoomOf(block, size)) - 1;
    *roomHeader = *(static_cast<const Header*>(block) - 1) | kRoomBit;
    return block;
}

void StaticPackAllocator::Recycle(void* block) noexcept {
    if (!block) return;
    Header* header = static_cast<Header*>(block) - 1;
    KeptBlocks& kept = t_kept;
    if (*header == kKeptHeader) {
        if (CanKeep(kept)) {
            kept.blocks[kept.count++] = block;
        } else {
            ::operator delete(header);
        }
        return;
    }
    Deallocate(block);
    if (kept.count == 0 && CanKeep(kept)) {
        // In place of the pack block, one from the heap: a thread keeps no pack alive.
        if (auto* fresh = static_cast<Header*>(::operator new(kKeptBlockSize, std::nothrow))) {
            *fresh = kKeptHeader;
            kept.blocks[kept.count++] = fresh + 1;
        }
    }
}

void StaticPackAllocator::LendRoom(void* room, unsigned long bytes) noexcept {
    t_lent = LentRoom{room, bytes};
}

void StaticPackAllocator::WithdrawRoom() noexcept { t_lent.room = nullptr; }

void* StaticPackAllocator::AllocateForString(unsigned long size) {
    LentRoom& lent = t_lent;
    if (lent.room && size <= lent.bytes) return std::exchange(lent.room, nullptr);
    return Allocate(size);
}

namespace {

// Made as the library loads, before any thread of the program can fork: a fork then always
// finds the lock it holds across the fork (below). A failure here is met again on first use.
[[maybe_unused]] const bool g_packsAtLoad = [] {
    try {
        StaticPackAllocator::Init();
    } catch (...) {
    }
    return true;
}();

bool g_packLockTaken = false;

}  // namespace

void TakePackLock(ForkDeadline deadline) {
    if (g_state) g_packLockTaken = ovra::detail::TakeForFork(g_state->mutex, deadline);
}

void GiveBackPackLock(bool) {
    if (std::exchange(g_packLockTaken, false)) g_state->mutex.unlock();
}

unsigned StaticPackAllocator::Cleanup() noexcept {
    if (!g_state) return 0;
    unsigned deleted = 0;
    Pack* pack = nullptr;
    for (uint64_t i = 0; i < kCachedPacks && g_state->cache.pop(pack); ++i) {
        DeletePack(pack);
        ++deleted;
    }
    return deleted;
}

const void* StaticPackAllocator::PackOf(const void* block) noexcept {
    const Header value = *(static_cast<const Header*>(block) - 1);
    return (value & kHeapBit) ? nullptr : reinterpret_cast<const void*>(value & ~kRoomBit);
}

int64_t StaticPackAllocator::PackRefCount(const void* pack) noexcept {
    const auto* p = static_cast<const Pack*>(pack);
    if (g_state) {
        std::lock_guard lock(g_state->mutex);
        // The advance is no one's reference yet.
        if (p == g_state->current)
            return p->refs.load(std::memory_order_acquire) - g_state->advance;
    }
    return p->refs.load(std::memory_order_acquire);
}

const void* StaticPackAllocator::CurrentPack() noexcept {
    if (!g_state) return nullptr;
    std::lock_guard lock(g_state->mutex);
    return g_state->current;
}

void* LogStringAllocator::ImplRealloc(uint64_t n) const {
    target_->resize(n);
    return target_->data();
}

}  // namespace ovra::log::detail
