// ovra::BiMap, a small two-way map kept as a vector of (key, value) pairs sorted by key; both
// keys and values are unique. Flags and enumeration formats carry one as their dictionary
// (key: flag index or enumeration value; value: display name).
//
//   ovra::BiMap<int, std::wstring> names{{7, L"Архив"}, {3, L"Важный"}};  // 3, then 7
//   int code = names.GetByValue(L"Архив");                                 // 7
#pragma once

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/process/program_exit_step.h"

namespace ovra {

template <class Key, class Value, class KeyEqual = std::equal_to<Key>,
          class ValueEqual = std::equal_to<Value>>
class BiMap {
public:
    using Entry = std::pair<Key, Value>;
    using iterator = typename std::vector<Entry>::iterator;
    using const_iterator = typename std::vector<Entry>::const_iterator;
    using reverse_iterator = typename std::vector<Entry>::reverse_iterator;
    using const_reverse_iterator = typename std::vector<Entry>::const_reverse_iterator;

    BiMap() = default;
    // Inserts the pairs in list order; a pair whose key or value is already there is dropped.
    BiMap(std::initializer_list<Entry> entries) {
        for (const Entry& entry : entries) Insert(entry);
    }

    // Places the pair before the first greater key; ignored when its key or its value is
    // already present. Returns whether it was added.
    bool Insert(Entry&& entry) {
        bool found = false;
        const const_iterator at = FindPlace(entry, found);
        if (found) return false;
        entries_.insert(at, std::move(entry));
        return true;
    }
    bool Insert(const Entry& entry) { return Insert(Entry(entry)); }
    bool Insert(const Key& key, const Value& value) { return Insert(Entry(key, value)); }

    // Where Insert would put the pair (before the first greater key, or the end); `found`
    // tells whether a pair with an equal key or an equal value exists. One scan, which stops
    // at the first clash.
    const_iterator FindPlace(const Entry& entry, bool& found) const {
        found = false;
        const_iterator place = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (KeyEqual()(it->first, entry.first) || ValueEqual()(it->second, entry.second)) {
                found = true;
                return place;
            }
            if (place == entries_.end() && entry.first < it->first) place = it;
        }
        return place;
    }

    // The pair with that key or that value, or end().
    const_iterator FindByKey(const Key& key) const {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (KeyEqual()(it->first, key)) return it;
        return entries_.end();
    }
    const_iterator FindByValue(const Value& value) const {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (ValueEqual()(it->second, value)) return it;
        return entries_.end();
    }
    bool KeyExists(const Key& key) const { return FindByKey(key) != entries_.end(); }
    bool ValueExists(const Value& value) const { return FindByValue(value) != entries_.end(); }

    // Throw std::out_of_range("value not present for this key") when absent.
    const Value& GetByKey(const Key& key) const {
        const const_iterator it = FindByKey(key);
        if (it == entries_.end()) throw std::out_of_range("value not present for this key");
        return it->second;
    }
    const Key& GetByValue(const Value& value) const {
        const const_iterator it = FindByValue(value);
        if (it == entries_.end()) throw std::out_of_range("value not present for this key");
        return it->first;
    }

    void EraseByKey(const Key& key) {
        const const_iterator it = FindByKey(key);
        if (it != entries_.end()) entries_.erase(it);
    }
    void EraseByValue(const Value& value) {
        const const_iterator it = FindByValue(value);
        if (it != entries_.end()) entries_.erase(it);
    }
    void Clear() { entries_.clear(); }

    std::size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }

    // Ascending key order. Changing a pair through an iterator may break the uniqueness.
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    reverse_iterator rbegin() { return entries_.rbegin(); }
    reverse_iterator rend() { return entries_.rend(); }
    const_reverse_iterator rbegin() const { return entries_.rbegin(); }
    const_reverse_iterator rend() const { return entries_.rend(); }

    bool operator==(const BiMap& other) const {
        return this == &other || entries_ == other.entries_;
    }
    // Lexicographic over the pairs, each by key, then by value.
    bool operator<(const BiMap& other) const { return this != &other && entries_ < other.entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace ovra
