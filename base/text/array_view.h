// ovra::ArrayView, the non-owning pointer-and-length view of an array with checked
// indexing, and ovra::IEnumerator, the library's enumeration interface.
//
//   std::vector<int> values{1, 2, 3};
//   ovra::ArrayView<int> v(values.data(), values.size());
//   int x = v[2];  // throws ovra::Exception when 2 >= v.size()
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/process/program_exit_step.h"

namespace ovra {

namespace detail {
[[noreturn]] void ThrowArrayIndexOutOfRange();
[[noreturn]] void ThrowArrayViewEmpty();
[[noreturn]] void ThrowArrayViewBackEmpty();
}  // namespace detail

template <class T>
class ArrayView {
public:
    constexpr ArrayView() = default;
    constexpr ArrayView(const T* data, uint64_t size) : data_(data), size_(size) {}

    constexpr const T* data() const { return data_; }
    constexpr uint64_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    constexpr const T* begin() const { return data_; }
    constexpr const T* end() const { return data_ + size_; }

    // Throws ovra::Exception "ArrayView::front: data is empty" for an empty view.
    const T& front() const {
        if (size_ == 0) detail::ThrowArrayViewEmpty();
        return data_[0];
    }

    // The last element; throws ovra::Exception "ArrayView::back: data is empty" for an empty
    // view.
    const T& back() const {
        if (size_ == 0) detail::ThrowArrayViewBackEmpty();
        return data_[size_ - 1];
    }

    // Throws ovra::Exception "ArrayView::operator[]: Index out of range".
    const T& operator[](uint64_t i) const {
        if (i >= size_) detail::ThrowArrayIndexOutOfRange();
        return data_[i];
    }

protected:
    const T* data_ = nullptr;
    uint64_t size_ = 0;
};

class Record;

// What GetCurrent of an enumerator of T answers: a copy, except for records, which cursors
// hand out by reference to the row they stand on.
template <class T>
struct EnumeratorCurrent {
    using type = T;
};
template <>
struct EnumeratorCurrent<Record> {
    using type = const Record&;
};

// Walks a sequence: MoveNext() positions on the next element and returns false past the
// last one; GetCurrent() returns the element it is positioned on.
template <class T>
class IEnumerator {
public:
    virtual ~IEnumerator() = default;
    virtual typename EnumeratorCurrent<T>::type GetCurrent() const = 0;
    virtual bool MoveNext() = 0;
};

}  // namespace ovra
