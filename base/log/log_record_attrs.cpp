/*
 * Keeps numbered attributes in a map that several handles may share, and recycles the maps through
 * a mutex-guarded pool. Writes go through Own, which first separates the handle from other owners,
 * and reads go through TryGet or ForEach, which hide slots whose set flag is off. The destructor
 * of the last owner clears those flags and offers the map to the pool, so its slots and their text
 * storage can serve a later handle.
 */
#include "base/log/log_record_attrs.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "base/text/exception.h"

namespace ovra::logging {

namespace {

constexpr std::size_t kPoolLimit = 3000;

struct Pool {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogRecordAttrs::Map>> idle;
    std::atomic<bool> disabled{false};
};

// Never destroyed: handles released during the process's exit still find it.
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

std::shared_ptr<LogRecordAttrs::Map> TakeMap() {
    Pool& pool = ThePool();
    if (!pool.disabled.load(std::memory_order_relaxed)) {
        std::lock_guard lock(pool.mutex);
        if (!pool.idle.empty()) {
            std::shared_ptr<LogRecordAttrs::Map> map = std::move(pool.idle.back());
            pool.idle.pop_back();
            return map;
        }
    }
    return std::make_shared<LogRecordAttrs::Map>();
}

void FreeIdleMaps(Pool& pool) {
    std::vector<std::shared_ptr<LogRecordAttrs::Map>> freed;
    {
        // Only the swap happens under the lock; the maps are freed when the outer vector leaves
        // scope, after other threads can use the pool again.
        std::lock_guard lock(pool.mutex);
        freed.swap(pool.idle);
    }
}

}  // namespace

LogRecordAttrs::LogRecordAttrs() : map_(TakeMap()) {}

LogRecordAttrs& LogRecordAttrs::operator=(LogRecordAttrs&& other) noexcept {
    map_.swap(other.map_);
    return *this;
}

LogRecordAttrs::~LogRecordAttrs() {
    Pool& pool = ThePool();
    if (!map_ || map_.use_count() != 1 || pool.disabled.load(std::memory_order_relaxed)) return;
    for (auto& entry : *map_) entry.second.set = false;
    std::lock_guard lock(pool.mutex);
    if (pool.idle.size() < kPoolLimit) pool.idle.push_back(std::move(map_));
}

LogRecordAttrs::Map& LogRecordAttrs::Own() {
    if (!map_) {
        map_ = std::make_shared<Map>();
    } else if (map_.use_count() > 1) {
        // The copied map still shares its text objects with the original; assigning a text to a
        // value then sees the second owner and makes a new string.
        map_ = std::make_shared<Map>(*map_);
    }
    return *map_;
}

bool LogRecordAttrs::operator==(const LogRecordAttrs& other) const {
    if (map_ == other.map_) return true;
    if (Count() != other.Count()) return false;
    bool equal = true;
    ForEach([&](int key, const LogRecordAttrVal& value) {
        // With equal counts, finding every key of ours in the other with an equal value proves
        // that the key sets match, so no reverse pass is needed.
        const LogRecordAttrVal* theirs = other.TryGet(key);
        equal = equal && theirs != nullptr && *theirs == value;
    });
    return equal;
}

void LogRecordAttrs::Set(const LogRecordAttrs& other) {
    if (other.map_ == map_) return;
    other.ForEach([&](int key, const LogRecordAttrVal& value) { GetOrConstruct(key) = value; });
}

void LogRecordAttrs::AddDataFrom(const LogRecordAttrs& other) {
    if (other.map_ == map_) return;
    other.ForEach([&](int key, const LogRecordAttrVal& value) {
        if (!IsSet(key)) GetOrConstruct(key) = value;
    });
}

bool LogRecordAttrs::IsSet(int key) const { return TryGet(key) != nullptr; }

void LogRecordAttrs::Erase(int key) {
    if (!map_ || map_->find(key) == map_->end()) return;
    // Looked up again because Own may have replaced the map; the first lookup spares a shared map
    // from being copied for an absent key.
    Own().find(key)->second.set = false;
}

void LogRecordAttrs::Reset() {
    for (auto& entry : Own()) entry.second.set = false;
}

const LogRecordAttrVal& LogRecordAttrs::Get(int key) const {
    const LogRecordAttrVal* value = TryGet(key);
    if (value == nullptr) {
        throw Exception(-1,
                        L"LogRecordAttrs::Get: Cannot find value for key " + std::to_wstring(key));
    }
    return *value;
}

const LogRecordAttrVal* LogRecordAttrs::TryGet(int key) const {
    if (!map_) return nullptr;
    const auto it = map_->find(key);
    return it != map_->end() && it->second.set ? &it->second.value : nullptr;
}

// The reference points into the contiguous storage of a flat_map, so inserting another key can
// invalidate it; assign through it before the next call.
LogRecordAttrVal& LogRecordAttrs::GetOrConstruct(int key) {
    Slot& slot = Own()[key];
    slot.set = true;
    return slot.value;
}

unsigned long LogRecordAttrs::Count() const {
    unsigned long count = 0;
    ForEach([&](int, const LogRecordAttrVal&) { ++count; });
    return count;
}

void LogRecordAttrs::DisableObjectPool() {
    ThePool().disabled = true;
    FreeIdleMaps(ThePool());
}

void LogRecordAttrs::ClearObjectPool() { FreeIdleMaps(ThePool()); }

unsigned long LogRecordAttrs::PooledCount() {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    return pool.idle.size();
}

}  // namespace ovra::logging
