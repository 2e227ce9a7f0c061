/*
 * Holds the parts of the text views that need the character tables or throw: error raising, bool
 * parsing, splitting and comparison without regard to case. Splitting is a small state machine in
 * which MoveNext asks PartEnd where the current part stops, stores the part as a view into the
 * source text and steps over the separator. The position is npos before the first step and beyond
 * the text's size after the last. The case-insensitive operations rest on icompare, which takes
 * both pointers and then both lengths.
 */
#include "base/text/string_view.h"

#include "base/text/char_class.h"
#include "base/text/exception.h"
#include "base/text/trace.h"

namespace ovra {

namespace detail {

void ThrowArrayIndexOutOfRange() {
    throw Exception(L"ArrayView::operator[]: Index out of range");
}

void ThrowArrayViewEmpty() { throw Exception(L"ArrayView::front: data is empty"); }

void ThrowArrayViewBackEmpty() { throw Exception(L"ArrayView::back: data is empty"); }

void ThrowSubstrOutOfRange() { throw Exception(L"StringView::substr: Index out of range"); }

bool IsSpaceChar(char c) { return is_space(c); }
bool IsSpaceChar(wchar_t c) { return is_space(c); }
bool IsDigitChar(char c) { return is_digit(c); }
bool IsDigitChar(wchar_t c) { return is_digit(c); }

namespace {

// Compares the whole text with the word; the length is passed along, so s needs no terminating
// NUL.
template <class T>
bool Is(const T* s, uint64_t n, const T* word) {
    return icompare(s, word, n, CStringLength(word)) == 0;
}

}  // namespace

// An unrecognised text gives nullopt rather than false, so callers can tell the two apart. The
// narrow overload below accepts no Russian words.
std::optional<bool> ParseBool(const wchar_t* s, uint64_t n) {
    for (const wchar_t* w : {L"1", L"да", L"true"})
        if (Is(s, n, w)) return true;
    for (const wchar_t* w : {L"0", L"нет", L"false"})
        if (Is(s, n, w)) return false;
    return std::nullopt;
}

std::optional<bool> ParseBool(const char* s, uint64_t n) {
    for (const char* w : {"1", "true"})
        if (Is(s, n, w)) return true;
    for (const char* w : {"0", "false"})
        if (Is(s, n, w)) return false;
    return std::nullopt;
}

template <class T>
typename SplitEnumerator<T>::View SplitEnumerator<T>::GetCurrent() const {
    // Still npos if MoveNext was not called or the text is empty, because MoveNext then returns
    // false before setting the position.
    if (position_ == npos) {
        throw Exception(trace_utils::BuildTraceErrorMessage(L"Current value is not splitted out"));
    }
    return current_;
}

// Gives the index of the first separator at or after position_, or the text's size if there is
// none. Needs position_ <= size, or the subtraction below would wrap around.
template <class T>
uint64_t SplitEnumerator<T>::PartEnd() const {
    const uint64_t size = text_.size();
    const T* text = text_.data();
    if (flags_ & AnyOfSeparators) {
        for (uint64_t i = position_; i < size; ++i)
            for (uint64_t j = 0; j < separator_size_; ++j)
                if (text[i] == separator_[j]) return i;
        return size;
    }
    if (size - position_ < separator_size_) return size;
    // The bound keeps text[i + j] inside the text for the whole separator.
    for (uint64_t i = position_; i + separator_size_ <= size; ++i) {
        uint64_t j = 0;
        while (j < separator_size_ && text[i + j] == separator_[j]) ++j;
        if (j == separator_size_) return i;
    }
    return size;
}

template <class T>
bool SplitEnumerator<T>::MoveNext() {
    const uint64_t size = text_.size();
    if (size == 0) return false;
    if (position_ == npos) {
        // An empty separator yields the whole text once, untrimmed. In the loop below it would
        // match at once with a step of 0, and the position would never advance.
        if (separator_size_ == 0) {
            current_ = text_;
            position_ = size + 1;
            return true;
        }
        position_ = 0;
    }
    // In any-of mode each separator is a single character, however many are listed.
    const uint64_t step = (flags_ & AnyOfSeparators) ? 1 : separator_size_;
    // Equality is allowed so that a trailing separator yields an empty last part: "a,b," split at
    // "," gives "a", "b" and "", with positions 2, 4 and 5 after each.
    while (position_ <= size) {
        const uint64_t end = PartEnd();
        current_ = View(text_.data() + position_, end - position_);
        position_ = end + step;
        // Trimming comes before the emptiness test, so with both flags a part of blanks is
        // skipped: "a, ,b" gives "a" and "b".
        if (flags_ & TrimParts) current_ = current_.trimmed();
        if (!current_.empty() || !(flags_ & SkipEmptyParts)) return true;
    }
    return false;
}

// The member templates are defined in this source file, so other sources can link only against the
// types instantiated here.
template class SplitEnumerator<wchar_t>;
template class SplitEnumerator<char>;

}  // namespace detail

namespace {

template <class V>
bool IStartsWith(const V& text, const V& prefix) {
    if (prefix.size() > text.size()) return false;
    if (prefix.size() == 0) return true;
    // Passing the prefix length for both sides limits the comparison to the start of the text.
    return icompare(text.data(), prefix.data(), prefix.size(), prefix.size()) == 0;
}

template <class V>
bool IEndsWith(const V& text, const V& suffix) {
    // Also keeps the offset below from wrapping: for "report.TXT" and ".txt" it is 10 - 4 = 6.
    if (suffix.size() > text.size()) return false;
    if (suffix.size() == 0) return true;
    return icompare(text.data() + (text.size() - suffix.size()), suffix.data(), suffix.size(),
                    suffix.size()) == 0;
}

}  // namespace

bool StringView::iequals(const StringView& other) const { return icompare_to(other) == 0; }
int StringView::icompare_to(const StringView& other) const {
    return icompare(data(), other.data(), size(), other.size());
}
bool StringView::istarts_with(const StringView& prefix) const { return IStartsWith(*this, prefix); }
bool StringView::iends_with(const StringView& suffix) const { return IEndsWith(*this, suffix); }

bool BinaryStringView::iequals(const BinaryStringView& other) const {
    return icompare_to(other) == 0;
}
int BinaryStringView::icompare_to(const BinaryStringView& other) const {
    return icompare(data(), other.data(), size(), other.size());
}
bool BinaryStringView::istarts_with(const BinaryStringView& prefix) const {
    return IStartsWith(*this, prefix);
}
bool BinaryStringView::iends_with(const BinaryStringView& suffix) const {
    return IEndsWith(*this, suffix);
}

}  // namespace ovra
