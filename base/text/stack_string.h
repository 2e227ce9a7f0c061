// Strings whose first N characters live inside the object (usually on the stack) and that
// move to the heap only when the text outgrows that inline buffer.
//
//   #include "base/text/allocator.h"
//   ovra::StackString<32> s(L"id=");
//   s.append(L"42");              // still inline, no allocation
//   ovra::StlContainerAllocator<ovra::StackString<32>> out(s);  // a writer target
//
// Growth past the inline buffer is exact (no geometric reserve). Position errors throw
// ovra::Exception "StackString: out of range" before anything changes; a length past
// max_size() fails as an allocation does (std::bad_array_new_length), also before any change.
#pragma once

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>
#include <type_traits>

#include "base/process/program_exit_step.h"

namespace ovra {

namespace detail {

[[noreturn]] void ThrowStackStringOutOfRange();

// All behaviour of the stack strings; the derived BasicStackString supplies the inline
// buffer of N + 1 elements directly after this object. The base never stores N: the
// constructors and ImplShrinkToFit take it from the derived template.
template <class T>
class BasicString {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;
    using reverse_iterator = std::reverse_iterator<T*>;
    using const_reverse_iterator = std::reverse_iterator<const T*>;
    static constexpr uint64_t npos = ~uint64_t{0};
    template <class It>
    static constexpr bool IsIterator = std::is_same_v<It, T*> || std::is_same_v<It, const T*>;

    BasicString(const BasicString&) = delete;
    BasicString& operator=(const BasicString&) = delete;
    ~BasicString() { delete[] heapBuffer_; }

    const T* data() const { return text_; }
    T* data() { return text_; }
    const T* c_str() const { return text_; }
    T* begin() { return text_; }
    const T* begin() const { return text_; }
    T* end() { return text_ + length_; }
    const T* end() const { return text_ + length_; }
    const T* cend() const { return text_ + length_; }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    T& front() { return *text_; }
    const T& front() const { return *text_; }
    T& back() { return text_[length_ - 1]; }
    const T& back() const { return text_[length_ - 1]; }

    uint64_t length() const { return length_; }
    uint64_t size() const { return length_; }
    uint64_t capacity() const { return capacity_; }
    bool empty() const { return length_ == 0; }
    static constexpr uint64_t max_size() { return npos - 1; }
    bool IsOnHeap() const { return heapBuffer_ != nullptr; }

    T& operator[](uint64_t i) { return text_[i]; }
    const T& operator[](uint64_t i) const { return text_[i]; }
    T& at(uint64_t i);
    const T& at(uint64_t i) const;

    BasicString& assign(BasicString&& other);
    BasicString& assign(uint64_t count, T ch);
    BasicString& assign(const T* s, uint64_t len);
    BasicString& assign(const T* s) { return assign(s, Length(s)); }

    void uninitialized_resize(uint64_t n);
    void resize(uint64_t n, T ch = T());
    void reserve(uint64_t n);
    void Reallocate(uint64_t n);
    void shrink_to_fit();
    void ImplShrinkToFit(uint64_t inline_capacity);
    void clear();

    BasicString& insert(uint64_t pos, uint64_t count, T ch);
    BasicString& insert(uint64_t pos, const T* s) { return insert(pos, s, Length(s)); }
    BasicString& insert(uint64_t pos, const T* s, uint64_t len);
    // Iterator forms take only pointers into the text, so a literal 0 means a position.
    template <class It>
        requires IsIterator<It>
    T* insert(It it, T ch) {
        return InsertAt(it, 1, ch);
    }
    template <class It>
        requires IsIterator<It>
    T* insert(It it, uint64_t count, T ch) {
        return InsertAt(it, count, ch);
    }
    T* InsertUninitialized(uint64_t pos, uint64_t n);

    BasicString& erase(uint64_t pos = 0, uint64_t n = npos);
    template <class It>
        requires IsIterator<It>
    T* erase(It first, It last) {
        return EraseRange(first, last);
    }
    template <class It>
        requires IsIterator<It>
    T* erase(It it) {
        return EraseRange(it, it + 1);
    }

    void push_back(T ch) { append(1, ch); }
    void pop_back() { SetLength(length_ - 1); }
    BasicString& append(uint64_t count, T ch);
    BasicString& append(const T* s, uint64_t len);
    BasicString& append(const T* s) { return append(s, Length(s)); }
    BasicString& operator+=(T ch) { return append(1, ch); }
    BasicString& operator+=(const T* s) { return append(s); }

    BasicString& replace(uint64_t pos, uint64_t n, const T* s, uint64_t len);
    BasicString& replace(uint64_t pos, uint64_t n, const T* s) {
        return replace(pos, n, s, Length(s));
    }
    BasicString& replace(uint64_t pos, uint64_t n, uint64_t count, T ch);
    template <class It>
        requires IsIterator<It>
    BasicString& replace(It first, It last, const T* s, uint64_t len) {
        return replace(Index(first), Index(last) - Index(first), s, len);
    }
    template <class It>
        requires IsIterator<It>
    BasicString& replace(It first, It last, const T* s) {
        return replace(Index(first), Index(last) - Index(first), s);
    }
    template <class It>
        requires IsIterator<It>
    BasicString& replace(It first, It last, uint64_t count, T ch) {
        return replace(Index(first), Index(last) - Index(first), count, ch);
    }
    T* ReplaceUninitialized(uint64_t pos, uint64_t n, uint64_t count);

    uint64_t copy(T* destination, uint64_t n, uint64_t pos = 0) const;
    void swap(BasicString& other);

    bool operator==(const BasicString& other) const { return Equals(other.text_, other.length_); }
    bool operator==(const std::basic_string<T>& other) const {
        return Equals(other.data(), other.size());
    }
    // Stops at the first NUL of either side, as strcmp does.
    bool operator==(const T* s) const;

protected:
    BasicString(uint64_t inline_capacity);
    BasicString(uint64_t inline_capacity, uint64_t count, T ch);
    BasicString(uint64_t inline_capacity, const T* s, uint64_t len);
    BasicString(uint64_t inline_capacity, const T* s);
    BasicString(uint64_t inline_capacity, BasicString&& other);

    T* StackBufferPtr() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + kInlineOffset); }

public:
    // Where BasicStackString places its inline buffer.
    static constexpr std::size_t kInlineOffset =
        (sizeof(uint64_t) * 2 + sizeof(T*) * 2 + alignof(T) - 1) / alignof(T) * alignof(T);

private:
    static uint64_t Length(const T* s) {
        if constexpr (sizeof(T) == 1) {
            return std::strlen(s);
        } else {
            return std::wcslen(s);
        }
    }
    uint64_t Index(const T* it) const { return static_cast<uint64_t>(it - text_); }
    T* InsertAt(const T* it, uint64_t count, T ch);
    T* EraseRange(const T* first, const T* last);
    bool Equals(const T* s, uint64_t n) const;
    bool Overlaps(const T* s) const { return s >= text_ && s <= text_ + capacity_; }
    void SetLength(uint64_t n) {
        length_ = n;
        text_[n] = T();
    }
    void Grow(uint64_t new_capacity);
    void TakeHeapFrom(BasicString& other);
    void BackInline(uint64_t new_capacity);
    void MoveToExactHeap();

    uint64_t capacity_;
    uint64_t length_ = 0;
    T* text_;
    T* heapBuffer_ = nullptr;
};

extern template class BasicString<wchar_t>;
extern template class BasicString<char>;

}  // namespace detail

template <class T, std::size_t N>
class BasicStackString : public detail::BasicString<T> {
    using Base = detail::BasicString<T>;

public:
    BasicStackString() : Base(N) {}
    BasicStackString(uint64_t count, T ch) : Base(N, count, ch) {}
    BasicStackString(const T* s, uint64_t len) : Base(N, s, len) {}
    BasicStackString(const T* s) : Base(N, s) {}
    BasicStackString(Base&& other) : Base(N, std::move(other)) {}
    BasicStackString(BasicStackString&& other) : Base(N, std::move(other)) {}
    BasicStackString(const BasicStackString& other) : Base(N, other.data(), other.length()) {}
    BasicStackString& operator=(const BasicStackString& other) {
        if (this != &other) this->assign(other.data(), other.length());
        return *this;
    }
    BasicStackString& operator=(BasicStackString&& other) {
        if (this != &other) this->assign(std::move(other));
        return *this;
    }

    void ImplShrinkToFit() { Base::ImplShrinkToFit(N); }

private:
    // Left uninitialised on purpose: the base writes the terminator before this member's
    // (empty) initialisation, and must not be undone by it.
    T inline_[N + 1];

    static_assert(Base::kInlineOffset == sizeof(Base), "inline buffer must follow the base");
};

template <std::size_t N>
using StackString = BasicStackString<wchar_t, N>;
template <std::size_t N>
using BinaryStackString = BasicStackString<char, N>;

}  // namespace ovra
