// ovra::BiMap, a small two-way map kept as a vector of (key, value) pairs sorted by key; both
// keys and values are unique. Flags and enumeration formats carry one as their dictionary
// (key: flag index or enumeration value; value: display name).
//
//   ovra::BiMap<int, std::wstring> names;
//   names.Insert({7, L"Архив"});
//   names.Insert({3, L"Важный"});  // iteration: 3, then 7
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace ovra {

template <class Key, class Value>
class BiMap {
public:
    using Entry = std::pair<Key, Value>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    // Places the pair before the first greater key; ignored when its key or its value is
    // already present. Returns whether it was added.
    bool Insert(Entry&& entry) {
        if (FindByKey(entry.first) || FindByValue(entry.second)) return false;
        const auto at =
            std::upper_bound(entries_.begin(), entries_.end(), entry.first,
                             [](const Key& key, const Entry& e) { return key < e.first; });
        entries_.insert(at, std::move(entry));
        return true;
    }
    bool Insert(const Entry& entry) { return Insert(Entry(entry)); }

    // The pair with that key or that value, or null.
    const Entry* FindByKey(const Key& key) const {
        const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                         [](const Entry& e, const Key& k) { return e.first < k; });
        return it != entries_.end() && !(key < it->first) ? &*it : nullptr;
    }
    const Entry* FindByValue(const Value& value) const {
        const auto it = std::find_if(entries_.begin(), entries_.end(),
                                     [&](const Entry& e) { return e.second == value; });
        return it != entries_.end() ? &*it : nullptr;
    }

    // Ascending key order.
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }

    bool operator==(const BiMap& other) const { return entries_ == other.entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace ovra
