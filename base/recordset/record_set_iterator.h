// ovra::Iterator<Set>, a row position of a record set: the pair (owning set, position).
//
//   #include "base/recordset/record_set.h"
//   auto showAndDropFirst = [](ovra::RecordSet& set) {
//       for (const ovra::Record& row : set) std::wcout << row[0ul].ToLong() << L'\n';
//       set.DelRow(set.Begin());                        // the iterator names its set
//   };
#pragma once

#include <type_traits>

#include "base/process/program_exit_step.h"

namespace ovra {

template <class Set>
class Iterator {
public:
    Iterator(Set* set, unsigned long position) : set_(set), position_(position) {}
    // A mutable iterator may stand where a const one is asked for.
    template <class Other>
    requires(!std::is_same_v<Other, Set>) Iterator(const Iterator<Other>& other)
        : set_(other.Owner()), position_(other.Position()) {}

    auto& operator*() const { return set_->Row(position_); }
    auto* operator->() const { return &**this; }
    Iterator& operator++() {
        ++position_;
        return *this;
    }
    Iterator operator++(int) {
        Iterator old = *this;
        ++position_;
        return old;
    }
    bool operator==(const Iterator& other) const {
        return set_ == other.set_ && position_ == other.position_;
    }
    bool operator!=(const Iterator& other) const { return !(*this == other); }

    Set* Owner() const { return set_; }
    unsigned long Position() const { return position_; }

private:
    Set* set_;
    unsigned long position_;
};

}  // namespace ovra
