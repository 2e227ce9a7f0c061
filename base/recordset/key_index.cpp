// The record set's key index: insertion, removal and growth of the open-addressed table.
#include "base/recordset/key_index.h"

#include <algorithm>
#include <bit>

#include "base/recordset/row_store.h"

namespace ovra::detail {

std::pair<KeyIndex::iterator, bool> KeyIndex::try_emplace(long key, unsigned long value) {
    // At most half full: probe runs stay short, so a look-up rarely reads a second slot.
    if ((size_ + 1) * 2 > slots_.size()) Rehash(std::max<std::size_t>(16, slots_.size() * 2));
    for (std::size_t at = Home(key);; at = (at + 1) & mask_) {
        Slot& slot = slots_[at];
        if (slot.second == kEmpty) {
            slot = Slot{key, value};
            ++size_;
            return {&slot, true};
        }
        if (slot.first == key) return {&slot, false};
    }
}

std::size_t KeyIndex::erase(long key) {
    const iterator slot = find(key);
    if (slot == end()) return 0;
    erase(slot);
    return 1;
}

void KeyIndex::erase(iterator slot) {
    // Backward shift: each later slot of the run that may live earlier moves into the hole,
    // so every remaining key stays reachable from its home without tombstones.
    std::size_t hole = static_cast<std::size_t>(slot - slots_.data());
    for (std::size_t at = (hole + 1) & mask_;; at = (at + 1) & mask_) {
        Slot& next = slots_[at];
        if (next.second == kEmpty) break;
        const std::size_t home = Home(next.first);
        // The entry may fill the hole when its home is not inside (hole, at].
        if (((at - home) & mask_) >= ((at - hole) & mask_)) {
            slots_[hole] = next;
            hole = at;
        }
    }
    slots_[hole] = Slot{};
    --size_;
}

void KeyIndex::clear() {
    slots_.clear();
    mask_ = 0;
    shift_ = 64;
    size_ = 0;
}

void KeyIndex::reserve(std::size_t entries) {
    const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(16, entries * 2));
    if (wanted > slots_.size()) Rehash(wanted);
}

void KeyIndex::Rehash(std::size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    mask_ = capacity - 1;
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
    size_ = 0;
    for (const Slot& entry : old) {
        if (entry.second != kEmpty) *try_emplace(entry.first, entry.second).first = entry;
    }
}

void KeyIndex::PointHintsAt(const RowStore& rows) {
    for (Slot& slot : slots_) {
        if (slot.second == kEmpty) continue;
        slot.hint =
            slot.second < rows.size() ? PackPointer(rows[slot.second].get(), rows.Tag()) : 0;
    }
}

void KeyIndex::ForgetHints() {
    for (Slot& slot : slots_) slot.hint = 0;
}

}  // namespace ovra::detail
