// The method registry's least-recently-used cache of resolved methods, keyed by method name
// (exact, case-sensitive) and argument count. Every entry weighs 1, so a cache of capacity
// 2000 holds at most 2000 entries; a lookup views the caller's name and allocates nothing.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/text/string_view.h"

namespace ovra {

struct FuncListEntry;

namespace detail {

class FuncEntryCache {
public:
    using Value = std::shared_ptr<const FuncListEntry>;

    explicit FuncEntryCache(std::size_t capacity) : capacity_(capacity) {}

    // The entry, moved to the front of the recency order; null on a miss.
    Value Find(const StringView& name, uint64_t argCount);
    // Stores the entry at the front, evicting the least recently used ones to make room.
    void Insert(const StringView& name, uint64_t argCount, Value value, std::size_t weight = 1);
    void Clear();

private:
    struct Key {
        std::wstring name;
        uint64_t argCount;
    };
    struct KeyView {
        StringView name;
        uint64_t argCount;
    };
    // Names compare as signed 32-bit characters, a proper prefix first; then the count.
    struct Less {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            const int c = StringView(a.name).compare_to(StringView(b.name));
            return c != 0 ? c < 0 : a.argCount < b.argCount;
        }
    };
    struct Item {
        Key key;
        Value value;
        std::size_t weight;
    };
    using List = std::list<Item>;

    void EvictBack();

    std::mutex mutex_;
    std::size_t capacity_;
    std::size_t total_ = 0;
    List items_;
    std::map<Key, List::iterator, Less> index_;
};

}  // namespace detail
}  // namespace ovra
