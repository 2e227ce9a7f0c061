// ovra::logging::LogRecordAttrs: the numbered attributes of an attribute-based log record,
// a handle to a sorted map shared between copies (copy on write) and recycled through a
// process-wide pool of up to 3000 idle maps.
//
//   ovra::logging::LogRecordAttrs attrs;        // a map from the pool
//   attrs.GetOrConstruct(83) = 4L;
//   if (const auto* v = attrs.TryGet(82)) std::wcout << v->AsInt64();
//
// An attribute that is erased keeps its slot and last value (so that its storage is reused)
// but is invisible to every query, to comparison and to the binary form. A handle and its
// values belong to one thread at a time; copies may live on different threads, since a map
// or text reachable from two owners is copied before it is changed.
#pragma once

#include <boost/container/flat_map.hpp>
#include <memory>

#include "base/log/log_record_attr_val.h"

namespace ovra::logging {

class LogRecordAttrs {
public:
    struct Slot {
        bool set = false;
        LogRecordAttrVal value;
    };
    using Map = boost::container::flat_map<int, Slot>;

    // Takes an idle map from the pool, or a new one.
    LogRecordAttrs();
    // Shares the other's map.
    LogRecordAttrs(const LogRecordAttrs& other) = default;
    LogRecordAttrs& operator=(const LogRecordAttrs& other) = default;
    // Takes the other's map; the other is left without one (only to be destroyed or
    // assigned to).
    LogRecordAttrs(LogRecordAttrs&& other) noexcept = default;
    // Swaps the two maps.
    LogRecordAttrs& operator=(LogRecordAttrs&& other) noexcept;
    // Returns the map to the pool when this handle is its only owner.
    ~LogRecordAttrs();

    // The same set keys with equal values; unset slots do not count.
    bool operator==(const LogRecordAttrs& other) const;
    bool operator!=(const LogRecordAttrs& other) const { return !(*this == other); }

    // Every set attribute of `other` is set here to its value.
    void Set(const LogRecordAttrs& other);
    // Every set attribute of `other` that is not set here is set to its value.
    void AddDataFrom(const LogRecordAttrs& other);
    bool IsSet(int key) const;
    // The attribute becomes unset; its slot keeps its value.
    void Erase(int key);
    void Reset();
    // Raises ovra::Exception (code -1) "LogRecordAttrs::Get: Cannot find value for key <key>"
    // for a key that is not set.
    const LogRecordAttrVal& Get(int key) const;
    const LogRecordAttrVal* TryGet(int key) const;
    // The key's slot, marked set: a new key gets a value of kind none, an existing slot
    // keeps its value. Assign to the result.
    LogRecordAttrVal& GetOrConstruct(int key);
    unsigned long Count() const;

    // Calls f(key, value) for each set attribute, by ascending key.
    template <class F>
    void ForEach(F&& f) const {
        if (!map_) return;
        for (const auto& [key, slot] : *map_) {
            if (slot.set) f(key, slot.value);
        }
    }

    // Turns the pool off for the rest of the process and frees the idle maps.
    static void DisableObjectPool();
    // Frees the idle maps; the pool stays on.
    static void ClearObjectPool();
    // The number of idle maps in the pool.
    static unsigned long PooledCount();

private:
    // Makes this handle the only owner of its map, copying a shared one.
    Map& Own();

    std::shared_ptr<Map> map_;
};

}  // namespace ovra::logging
