/*
 * Keeps one stored copy per distinct text in an ordered map and hands out references made of the
 * pool's address and a map iterator. A lookup under the mutex either finds the element or adds
 * one, as a counted string or as a view of text copied into fixed blocks. Copying a reference
 * raises the count of an owned element and dropping it lowers the count, erasing the element at
 * zero; arena elements skip both steps. This relies on map iterators staying valid while other
 * elements come and go.
 */
#include "base/text/string_pool.h"

#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <vector>

namespace ovra::sp {

namespace {

// Counted in characters, not bytes.
constexpr uint64_t kBlockSize = 0x8000;
constexpr uint64_t kMaxFurtherBlocks = 32768;
// Longer texts are always owned copies, even with the fast strategy.
constexpr uint64_t kMaxArenaText = 0x3FFF;

struct Block {
    wchar_t text[kBlockSize];
    // Index of the next free character; HasRoom keeps it below 0x8000, so 16 bits are enough.
    uint16_t fill = 0;
};

}  // namespace

class StringPool::Impl {
public:
    // Guards the map with its counts and the arena.
    mutable std::mutex mutex;
    Entries entries;
    bool fastAllocation = false;

    // Copies the text with a terminating NUL into the arena; the copy never moves.
    StringView StoreInArena(StringView text) {
        const uint64_t n = text.size();
        Block* block = nullptr;
        if (n < kBlockSize) {
            if (HasRoom(first_, n)) {
                block = &first_;
            } else {
                // First fit: an earlier block with space left is used before a new one is made, at
                // the cost of walking the list.
                for (Block* further : index_) {
                    if (HasRoom(*further, n)) {
                        block = further;
                        break;
                    }
                }
                if (!block && index_.size() < kMaxFurtherBlocks) {
                    // Reserving first means push_back cannot throw once the block exists;
                    // otherwise a failure would leave a block in blocks_ that index_ does not
                    // know.
                    index_.reserve(index_.size() + 1);
                    block = &blocks_.emplace_back();
                    index_.push_back(block);
                }
            }
        }
        // Reached when the text is too long for a block, or when no block has room and no more may
        // be added.
        if (!block) {
            const std::wstring& copy = overflow_.emplace_back(text.data(), n);
            return StringView(copy.data(), n);
        }
        wchar_t* place = block->text + block->fill;
        if (n) std::memcpy(place, text.data(), n * sizeof(wchar_t));
        place[n] = L'\0';
        // The terminator takes a place too: 16384 + 16382 + 1 = 32767.
        block->fill = static_cast<uint16_t>(block->fill + n + 1);
        return StringView(place, n);
    }

    uint64_t FurtherBlocks() const { return index_.size(); }
    uint64_t OverflowTexts() const { return overflow_.size(); }

private:
    // The strict comparison leaves the last place of a block unused, so an empty block takes at
    // most 32766 characters.
    static bool HasRoom(const Block& block, uint64_t n) { return block.fill + n + 1 < kBlockSize; }

    Block first_;
    // A list, because index_ and the stored views point into its blocks and must survive its
    // growth.
    std::list<Block> blocks_;
    std::vector<Block*> index_;
    std::deque<std::wstring> overflow_;  // a deque never moves its strings
};

StringPool::StringPool() : impl_(std::make_unique<Impl>()) {}
StringPool::StringPool(StringPool&& other) noexcept = default;
StringPool& StringPool::operator=(StringPool&& other) noexcept = default;
StringPool::~StringPool() = default;

StringPoolReference StringPool::GetReference(const wchar_t* text) {
    return GetReference(StringView(text));
}

StringPoolReference StringPool::GetReference(const std::wstring& text) {
    return GetReference(StringView(text));
}

StringPoolReference StringPool::GetReference(StringView text) {
    if (text.empty()) return StringPoolReference();
    // One lock spans lookup and insertion, so two threads asking for the same new text cannot both
    // add it.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    Entries& entries = impl_->entries;
    // The map's transparent comparison searches by view, without building an owned copy first.
    Position found = entries.find(text);
    if (found != entries.end()) {
        // Counted here because the reference constructor used below does not count. Doing it under
        // the lock keeps another thread from erasing the element in between.
        if (found->first.index() == 1) ++found->second;
        return StringPoolReference(this, found);
    }
    // Only new texts get here, so an element keeps the storage it was first given even if the
    // strategy changes later.
    if (impl_->fastAllocation && text.size() <= kMaxArenaText) {
        const StringView stored = impl_->StoreInArena(text);
        return StringPoolReference(
            this, entries.emplace(StringPoolElement(std::in_place_index<0>, stored), 0).first);
    }
    // The count starts at 1 for the reference being returned.
    return StringPoolReference(
        this,
        entries.emplace(StringPoolElement(std::in_place_index<1>, text.data(), text.size()), 1)
            .first);
}

void StringPool::SetUseFastAllocationStrategyEnabled(bool enabled) {
    impl_->fastAllocation = enabled;
}

bool StringPool::GetUseFastAllocationStrategyEnabled() const { return impl_->fastAllocation; }

void StringPool::AddRef(Position position) {
    // Read without the lock: a map key is const, so its alternative never changes while the
    // element exists.
    if (position->first.index() != 1) return;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    ++position->second;
}

void StringPool::Release(Position position) {
    if (position->first.index() != 1) return;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Erasing frees the text and invalidates the iterator, so the caller must not use its position
    // again.
    if (--position->second == 0) impl_->entries.erase(position);
}

StringPool::Statistics StringPool::GetStatistics() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return Statistics{impl_->entries.size(), impl_->FurtherBlocks(), impl_->OverflowTexts()};
}

StringPoolReference::StringPoolReference(const StringPoolReference& other)
    : pool_(other.pool_), entry_(other.entry_) {
    if (pool_) pool_->AddRef(entry_);
}

StringPoolReference& StringPoolReference::operator=(const StringPoolReference& other) {
    if (this == &other) return *this;
    // Counts the new element before dropping the old; if both sides share one element, its count
    // goes 2, 3, 2.
    if (other.pool_) other.pool_->AddRef(other.entry_);
    Reset();
    pool_ = other.pool_;
    entry_ = other.entry_;
    return *this;
}

StringPoolReference::StringPoolReference(StringPoolReference&& other) noexcept
    : pool_(other.pool_), entry_(other.entry_) {
    // The count passes over unchanged; with a null pool the source's destructor releases nothing.
    other.pool_ = nullptr;
}

StringPoolReference& StringPoolReference::operator=(StringPoolReference&& other) noexcept {
    // No count changes: the other reference now holds this one's former element until it is itself
    // reset or destroyed.
    std::swap(pool_, other.pool_);
    std::swap(entry_, other.entry_);
    return *this;
}

void StringPoolReference::Reset() {
    if (!pool_) return;
    StringPool* pool = pool_;
    // Cleared before the release, so a second Reset or the destructor does not release the element
    // again.
    pool_ = nullptr;
    pool->Release(entry_);
}

bool StringPoolReference::operator==(const StringPoolReference& other) const {
    // A null reference is equal only to another null one, and its entry is never looked at. The
    // pool check below likewise comes first because iterators of different maps must not be
    // compared.
    if (!pool_ || !other.pool_) return pool_ == other.pool_;
    return pool_ == other.pool_ && entry_ == other.entry_;
}

}  // namespace ovra::sp
