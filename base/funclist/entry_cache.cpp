/*
 * Pairs a list, most recently used item first, with a map from key to list position. Find and
 * Insert move the item they touch to the front, and room is made from the back. Find, Insert and
 * Clear lock the mutex; EvictBack does not and relies on Insert holding it.
 */
#include "base/funclist/entry_cache.h"

namespace ovra::detail {

FuncEntryCache::Value FuncEntryCache::Find(const StringView& name, uint64_t argCount) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(KeyView{name, argCount});
    if (it == index_.end()) return nullptr;
    // Splicing relinks the node in place, so the iterator stored in the index stays valid.
    items_.splice(items_.begin(), items_, it->second);
    return it->second->value;
}

void FuncEntryCache::EvictBack() {
    Item& last = items_.back();
    total_ -= last.weight;
    // The index goes first: the key it is given lives in the node that pop_back destroys.
    index_.erase(last.key);
    items_.pop_back();
}

void FuncEntryCache::Insert(const StringView& name, uint64_t argCount, Value value,
                            std::size_t weight) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(KeyView{name, argCount});
    if (it != index_.end()) items_.splice(items_.begin(), items_, it->second);
    // Returning here also keeps the unsigned capacity_ - weight below from wrapping.
    if (weight > capacity_) {
        // Too heavy to keep at all; an older value under the key must not stay either.
        if (it != index_.end()) {
            total_ -= it->second->weight;
            items_.erase(it->second);
            index_.erase(it);
        }
        return;
    }
    // The key itself, when present, sits at the front and so leaves last.
    while (!items_.empty() && total_ > capacity_ - weight) EvictBack();
    // Eviction may have removed this very key, leaving the iterator dangling: with capacity 1,
    // replacing a value evicts the old item.
    it = index_.find(KeyView{name, argCount});
    if (it != index_.end()) {
        total_ -= it->second->weight;
        it->second->value = std::move(value);
        it->second->weight = weight;
    } else {
        items_.push_front(Item{Key{name.to_string(), argCount}, std::move(value), weight});
        index_.emplace(items_.front().key, items_.begin());
    }
    total_ += weight;
}

void FuncEntryCache::Clear() {
    std::lock_guard lock(mutex_);
    index_.clear();
    items_.clear();
    total_ = 0;
}

}  // namespace ovra::detail
