// ovra::detail::KeyIndex, the record set's map from a key value to a row position: an
// open-addressed table of (key, position) slots probed linearly, so a look-up is one hash and
// usually one slot read, with no node to follow. Each slot also holds the record last seen at
// its position, tagged with the rows' arrangement it was seen in: a hint for the owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "base/records/packed_pointer.h"

namespace ovra {
class Record;
}

namespace ovra::detail {

class RowStore;

class KeyIndex {
public:
    struct Slot {
        long first = 0;
        unsigned long second = kEmpty;
        std::uintptr_t hint = 0;  // the record with its tag packed above it; 0: none
    };
    using iterator = Slot*;
    using const_iterator = const Slot*;

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    std::size_t count(long key) const { return find(key) != end() ? 1 : 0; }

    // end() is a null slot: the table has no one-past-the-end slot to point at.
    iterator end() { return nullptr; }
    const_iterator end() const { return nullptr; }

    iterator find(long key) { return const_cast<Slot*>(std::as_const(*this).find(key)); }
    const_iterator find(long key) const {
        if (slots_.empty()) return nullptr;
        for (std::size_t at = Home(key);; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.second == kEmpty) return nullptr;
            if (slot.first == key) return &slot;
        }
    }

    // The slot of `key`, added with `value` when absent; the flag tells whether it was added.
    std::pair<iterator, bool> try_emplace(long key, unsigned long value);
    unsigned long& operator[](long key) { return try_emplace(key, 0).first->second; }
    std::size_t erase(long key);
    void erase(iterator slot);
    void clear();
    // Room for `entries` without growing.
    void reserve(std::size_t entries);

    // The record the owner saw at the slot's position when its rows had the tag `tag` (not
    // 0), or null when it saw none then: it saves a look-up the read of the rows, and holds
    // only while no row has moved or gone since. Tags come round again: the owner forgets
    // every hint before it uses a tag a second time.
    const Record* Hint(const_iterator slot, std::uint16_t tag) const {
        const std::uintptr_t hint = slot->hint;
        return PackedNumber(hint) == tag ? PackedPointer<Record>(hint) : nullptr;
    }
    void SetHint(iterator slot, const Record* row, std::uint16_t tag) {
        slot->hint = PackPointer(row, tag);
    }
    // Every slot's hint set to the record now at its position, with the rows' tag.
    void PointHintsAt(const RowStore& rows);
    void ForgetHints();

private:
    // No row position reaches this: a vector of rows cannot hold that many.
    static constexpr unsigned long kEmpty = std::numeric_limits<unsigned long>::max();

    // Fibonacci hashing: keys that are close together (ids, counters) spread over the table.
    std::size_t Home(long key) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >>
                                        shift_) &
               mask_;
    }
    void Rehash(std::size_t capacity);

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
    std::size_t size_ = 0;
};

}  // namespace ovra::detail
