/*
 * Keeps a text in the derived object's inline buffer until it outgrows it, then in an owned heap
 * array. text_ points at whichever is in use, heapBuffer_ is null while the text is inline, and
 * capacity_ leaves out the element for the terminator. Inserting and appending open a gap through
 * InsertUninitialized and then fill it; replacing gets there through ReplaceUninitialized. Growing
 * operations check and allocate before they change a member, so a throw there leaves the old text.
 * Pointers into the text become invalid when it moves between buffers.
 */
#include "base/text/stack_string.h"

#include <algorithm>
#include <new>
#include <string>

#include "base/text/exception.h"

namespace ovra {
namespace detail {

void ThrowStackStringOutOfRange() { throw Exception(L"StackString: out of range"); }

// The derived object must hold inline_capacity + 1 elements at kInlineOffset. The other
// constructors delegate here first because assign needs a valid empty string: Grow copies the old
// text with its terminator and deletes heapBuffer_.
template <class T>
BasicString<T>::BasicString(uint64_t inline_capacity)
    : capacity_(inline_capacity), text_(StackBufferPtr()) {
    text_[0] = T();
}

template <class T>
BasicString<T>::BasicString(uint64_t inline_capacity, uint64_t count, T ch)
    : BasicString(inline_capacity) {
    assign(count, ch);
}

template <class T>
BasicString<T>::BasicString(uint64_t inline_capacity, const T* s, uint64_t len)
    : BasicString(inline_capacity) {
    assign(s, len);
}

template <class T>
BasicString<T>::BasicString(uint64_t inline_capacity, const T* s) : BasicString(inline_capacity) {
    assign(s);
}

// A heap array is taken over together with its capacity, so the new string's capacity may differ
// from inline_capacity; an inline text is copied.
template <class T>
BasicString<T>::BasicString(uint64_t inline_capacity, BasicString&& other)
    : BasicString(inline_capacity) {
    assign(std::move(other));
}

template <class T>
T& BasicString<T>::at(uint64_t i) {
    // Index length_ is refused here, though operator[] can read the terminator there.
    if (i >= length_) ThrowStackStringOutOfRange();
    return text_[i];
}

template <class T>
const T& BasicString<T>::at(uint64_t i) const {
    if (i >= length_) ThrowStackStringOutOfRange();
    return text_[i];
}

// Exact growth: a heap array of new_capacity + 1, the text and terminator copied over.
template <class T>
void BasicString<T>::Grow(uint64_t new_capacity) {
    // npos + 1 elements would wrap to an empty array.
    if (new_capacity > max_size()) throw std::bad_array_new_length();
    // Allocated before any member changes, so a failure keeps the old text. The old array is
    // deleted only after the copy, since text_ may point into it; for an inline text the delete
    // acts on null.
    T* fresh = new T[new_capacity + 1];
    std::copy(text_, text_ + length_ + 1, fresh);
    delete[] heapBuffer_;
    heapBuffer_ = fresh;
    text_ = fresh;
    capacity_ = new_capacity;
}

// Steals the array without copying characters; other must be a different object with its text on
// the heap. It is left empty on its inline buffer with capacity 0, as its N is not known here, so
// its next non-empty text is allocated.
template <class T>
void BasicString<T>::TakeHeapFrom(BasicString& other) {
    delete[] heapBuffer_;
    heapBuffer_ = other.heapBuffer_;
    text_ = other.text_;
    capacity_ = other.capacity_;
    length_ = other.length_;
    other.heapBuffer_ = nullptr;
    other.text_ = other.StackBufferPtr();
    other.capacity_ = 0;
    other.length_ = 0;
    other.text_[0] = T();
}

// Needs a text on the heap, and an inline buffer with room for length_ + 1 elements. The copy
// comes before the delete because text_ still points into the heap array.
template <class T>
void BasicString<T>::BackInline(uint64_t new_capacity) {
    T* inline_buffer = StackBufferPtr();
    std::copy(text_, text_ + length_ + 1, inline_buffer);
    delete[] heapBuffer_;
    heapBuffer_ = nullptr;
    text_ = inline_buffer;
    capacity_ = new_capacity;
}

// Grow also serves to shrink: it allocates whatever capacity it is given, and length_ is the least
// that holds the text.
template <class T>
void BasicString<T>::MoveToExactHeap() {
    Grow(length_);
}

template <class T>
BasicString<T>& BasicString<T>::assign(BasicString&& other) {
    // Without this, a heap string moved onto itself would delete the array it is about to take.
    if (&other == this) return *this;
    if (other.heapBuffer_) {
        TakeHeapFrom(other);
        return *this;
    }
    // An inline buffer cannot change hands, so the text is copied and other keeps its own.
    return assign(other.text_, other.length_);
}

template <class T>
BasicString<T>& BasicString<T>::assign(uint64_t count, T ch) {
    if (count > capacity_) Grow(count);
    std::fill(text_, text_ + count, ch);
    SetLength(count);
    return *this;
}

template <class T>
BasicString<T>& BasicString<T>::assign(const T* s, uint64_t len) {
    // A source inside this buffer could be freed by Grow or overwritten, so it is copied out
    // first. The temporary lives until the nested call returns, and that call sees no overlap.
    if (Overlaps(s)) return assign(std::basic_string<T>(s, len).c_str(), len);
    // The old text is carried over by the growth and then overwritten: emptying it first
    // would lose it if the allocation failed.
    if (len > capacity_) Grow(len);
    std::copy(s, s + len, text_);
    SetLength(len);
    return *this;
}

// Characters from the old length up to n are indeterminate until the caller writes them; only the
// terminator is set.
template <class T>
void BasicString<T>::uninitialized_resize(uint64_t n) {
    if (n > capacity_) Grow(n);
    SetLength(n);
}

template <class T>
void BasicString<T>::resize(uint64_t n, T ch) {
    if (n > capacity_) Grow(n);
    // Must run before SetLength, while length_ still marks the end of the old text.
    if (n > length_) std::fill(text_ + length_, text_ + n, ch);
    SetLength(n);
}

template <class T>
void BasicString<T>::reserve(uint64_t n) {
    if (n > capacity_) Grow(n);
}

// Allocates even when n is below or equal to the present capacity, so it can also trim; a text
// longer than n is refused, not cut.
template <class T>
void BasicString<T>::Reallocate(uint64_t n) {
    if (n < length_) ThrowStackStringOutOfRange();
    Grow(n);
}

template <class T>
void BasicString<T>::shrink_to_fit() {
    if (!heapBuffer_) return;
    if (length_ == 0) {
        // The inline size is unknown here, so only one character of it is claimed: the string then
        // reports capacity 1 and goes back to the heap for a second character.
        BackInline(1);
    } else if (length_ < capacity_) {
        MoveToExactHeap();
    }
}

template <class T>
void BasicString<T>::ImplShrinkToFit(uint64_t inline_capacity) {
    if (!heapBuffer_) return;
    // A text of exactly inline_capacity characters stays on the heap.
    if (length_ < inline_capacity) {
        BackInline(inline_capacity);
    } else if (length_ < capacity_) {
        MoveToExactHeap();
    }
}

template <class T>
void BasicString<T>::clear() {
    SetLength(0);
}

// Opens a gap of n indeterminate characters at pos and returns its start; the caller must fill it.
// The terminator moves with the tail, so no separate write is needed.
template <class T>
T* BasicString<T>::InsertUninitialized(uint64_t pos, uint64_t n) {
    if (pos > length_) ThrowStackStringOutOfRange();
    // Written as a subtraction so that length_ + n cannot wrap.
    if (n > max_size() - length_) throw std::bad_array_new_length();
    const uint64_t new_length = length_ + n;
    if (new_length > capacity_) {
        // Copy the head and the tail straight into their places in the new array.
        T* fresh = new T[new_length + 1];
        std::copy(text_, text_ + pos, fresh);
        std::copy(text_ + pos, text_ + length_ + 1, fresh + pos + n);
        delete[] heapBuffer_;
        heapBuffer_ = fresh;
        text_ = fresh;
        capacity_ = new_length;
        length_ = new_length;
        return text_ + pos;
    }
    // Source and target overlap with the target to the right, so the copy runs from the end. For
    // "hello" with pos 2 and n 3, "llo" and its terminator move from 2-5 to 5-8.
    std::copy_backward(text_ + pos, text_ + length_ + 1, text_ + new_length + 1);
    length_ = new_length;
    return text_ + pos;
}

template <class T>
BasicString<T>& BasicString<T>::insert(uint64_t pos, uint64_t count, T ch) {
    T* gap = InsertUninitialized(pos, count);
    std::fill(gap, gap + count, ch);
    return *this;
}

template <class T>
BasicString<T>& BasicString<T>::insert(uint64_t pos, const T* s, uint64_t len) {
    if (Overlaps(s)) return insert(pos, std::basic_string<T>(s, len).c_str(), len);
    T* gap = InsertUninitialized(pos, len);
    std::copy(s, s + len, gap);
    return *this;
}

// The position is saved as an index because growth may move the text and leave the iterator
// dangling.
template <class T>
T* BasicString<T>::InsertAt(const T* it, uint64_t count, T ch) {
    const uint64_t pos = Index(it);
    insert(pos, count, ch);
    return text_ + pos;
}

template <class T>
BasicString<T>& BasicString<T>::erase(uint64_t pos, uint64_t n) {
    if (pos > length_) ThrowStackStringOutOfRange();
    // Clamps n, so npos means the rest of the text. For "abcdef", erase(1, 2) moves "def" and the
    // terminator from 3 to 1, giving "adef".
    const uint64_t count = std::min(n, length_ - pos);
    std::copy(text_ + pos + count, text_ + length_ + 1, text_ + pos);
    length_ -= count;
    return *this;
}

// Nothing is checked: first and last must be ordered pointers into the current text.
template <class T>
T* BasicString<T>::EraseRange(const T* first, const T* last) {
    const uint64_t pos = Index(first);
    const uint64_t count = static_cast<uint64_t>(last - first);
    std::copy(text_ + pos + count, text_ + length_ + 1, text_ + pos);
    length_ -= count;
    return text_ + pos;
}

template <class T>
BasicString<T>& BasicString<T>::append(uint64_t count, T ch) {
    return insert(length_, count, ch);
}

// Appending a string's own text works, since insert copies an overlapping source first. Past the
// capacity each call reallocates, so reserve before a series of appends.
template <class T>
BasicString<T>& BasicString<T>::append(const T* s, uint64_t len) {
    return insert(length_, s, len);
}

// Makes room for count characters in place of up to n and returns where they go; the old
// characters there remain until overwritten. Unlike insert, pos equal to the length is refused, so
// an empty string cannot be replaced into.
template <class T>
T* BasicString<T>::ReplaceUninitialized(uint64_t pos, uint64_t n, uint64_t count) {
    if (pos >= length_) ThrowStackStringOutOfRange();
    const uint64_t removed = std::min(n, length_ - pos);
    // Only the difference in length is moved. In "abcdef" with pos 1 and n 2, a count of 4 inserts
    // two at 3, while a count of 1 erases one at 2.
    if (count >= removed) {
        InsertUninitialized(pos + removed, count - removed);
    } else {
        erase(pos + count, removed - count);
    }
    return text_ + pos;
}

template <class T>
BasicString<T>& BasicString<T>::replace(uint64_t pos, uint64_t n, const T* s, uint64_t len) {
    if (Overlaps(s)) return replace(pos, n, std::basic_string<T>(s, len).c_str(), len);
    T* dst = ReplaceUninitialized(pos, n, len);
    std::copy(s, s + len, dst);
    return *this;
}

template <class T>
BasicString<T>& BasicString<T>::replace(uint64_t pos, uint64_t n, uint64_t count, T ch) {
    T* dst = ReplaceUninitialized(pos, n, count);
    std::fill(dst, dst + count, ch);
    return *this;
}

// Writes no terminator; the caller relies on the returned count, which is 0 when pos equals the
// length.
template <class T>
uint64_t BasicString<T>::copy(T* destination, uint64_t n, uint64_t pos) const {
    if (pos > length_) ThrowStackStringOutOfRange();
    const uint64_t count = std::min(n, length_ - pos);
    std::copy(text_ + pos, text_ + pos + count, destination);
    return count;
}

namespace {

// The swap's temporary: texts up to 1024 characters pass through without allocating.
template <class T>
class SwapBuffer : public BasicString<T> {
public:
    SwapBuffer() : BasicString<T>(1024) {}

private:
    // The extra element holds the terminator. This must stay the first member, since the base
    // finds the buffer by offset.
    T inline_[1025];
};

}  // namespace

// Three moves: heap arrays change owner, inline texts are copied. The two strings may have
// different N.
template <class T>
void BasicString<T>::swap(BasicString& other) {
    if (&other == this) return;
    SwapBuffer<T> temp;
    temp.assign(std::move(*this));
    assign(std::move(other));
    other.assign(std::move(temp));
}

// The length is compared first, so s is read only when it has as many characters; embedded NULs
// count as ordinary characters.
template <class T>
bool BasicString<T>::Equals(const T* s, uint64_t n) const {
    return n == length_ && std::equal(text_, text_ + length_, s);
}

template <class T>
bool BasicString<T>::operator==(const T* s) const {
    if constexpr (sizeof(T) == 1) {
        return std::strcmp(text_, s) == 0;
    } else {
        return std::wcscmp(text_, s) == 0;
    }
}

// The members are defined only in this source and the header declares these two instantiations
// extern, so another character type would fail to link.
template class BasicString<wchar_t>;
template class BasicString<char>;

}  // namespace detail
}  // namespace ovra
