// Copy-on-write storage behind a std::shared_ptr, as the value types of this folder keep it:
// copies of a handle share one storage object until one of them is about to change it.
//
//   class Numbers {
//   public:
//       void Add(int n) { ovra::detail::DetachedStorage(data_).push_back(n); }  // a change
//       std::size_t Size() const { return ovra::detail::HeldStorage(data_).size(); }  // a read
//   private:
//       mutable std::shared_ptr<std::vector<int>> data_;
//   };
//
// Internal to the base library. A handle is used by one thread at a time; handles that share
// storage may live on different threads, since shared storage is never changed.
#pragma once

#include <memory>

#include "base/process/program_exit_step.h"

namespace ovra::detail {

// The storage as it is; an empty pointer (a moved-from handle) first gets new, empty storage,
// so that const members of a moved-from value behave as those of an empty one.
template <class T>
T& HeldStorage(std::shared_ptr<T>& storage) {
    if (!storage) storage = std::make_shared<T>();
    return *storage;
}

// The storage made this handle's own: new and empty when there is none, a copy when other
// handles share it (they keep the old object untouched).
template <class T>
T& DetachedStorage(std::shared_ptr<T>& storage) {
    if (!storage) {
        storage = std::make_shared<T>();
    } else if (storage.use_count() != 1) {
        storage = std::make_shared<T>(*storage);
    }
    return *storage;
}

}  // namespace ovra::detail
