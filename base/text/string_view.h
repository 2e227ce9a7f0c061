// Non-owning views of text: ovra::StringView (wide, UTF-32) and ovra::BinaryStringView
// (bytes). Every interface that reads text takes one of these instead of a string. Besides
// comparison, search and slicing, a view parses numbers and booleans in place and can be
// split into parts with ovra::detail::SplitEnumerator.
//
//   ovra::StringView v(L"  -12x");
//   size_t used = 0;
//   int64_t n = v.to_int64(&used);     // -12, used == 5
//   auto t = v.trimmed().substr(1);    // L"12x"
//
// A view never owns or terminates its text; it is valid as long as the text it points to.
#pragma once

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/text/array_view.h"

namespace ovra {

class StringView;
class BinaryStringView;

namespace detail {

// What a pointer points to when it is no wide text (wchar_t, const or not). A pointer
// converts to bool, so an interface that takes a boolean deletes its overload for these: a
// narrow literal ("x") would otherwise become `true` without a word, the libraries' text
// being wide.
template <class T>
concept NotWideChar = !std::is_same_v<T, wchar_t> && !std::is_same_v<T, const wchar_t>;

// A character that is no wide character. A character converts to int, so an interface that
// makes a value from a number deletes its overload for these: 'x' or u'x' would otherwise
// become its code as a number; a wide character (L'x') is text of one character there.
template <class T>
inline constexpr bool kIsNarrowChar = std::is_same_v<T, char> || std::is_same_v<T, char8_t> ||
                                      std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;
template <class T>
concept NarrowChar = kIsNarrowChar<std::remove_cv_t<T>>;

template <class T>
struct StringViewTypeHelper;
template <>
struct StringViewTypeHelper<wchar_t> {
    using type = StringView;
};
template <>
struct StringViewTypeHelper<char> {
    using type = BinaryStringView;
};

[[noreturn]] void ThrowSubstrOutOfRange();

// Shared by both views: text of static storage that an all-space trim points into.
template <class T>
inline constexpr T kEmptyText[1] = {0};

template <class T>
inline uint64_t CStringLength(const T* s) {
    if (!s) return 0;
    if constexpr (sizeof(T) == 1) {
        return std::strlen(s);
    } else {
        return std::wcslen(s);
    }
}

bool IsSpaceChar(char c);
bool IsSpaceChar(wchar_t c);
bool IsDigitChar(char c);
bool IsDigitChar(wchar_t c);
std::optional<bool> ParseBool(const char* s, uint64_t n);
std::optional<bool> ParseBool(const wchar_t* s, uint64_t n);

template <class T>
class BasicStringView : public ArrayView<T> {
    using ArrayView<T>::data_;
    using ArrayView<T>::size_;

public:
    using value_type = T;
    using View = typename StringViewTypeHelper<T>::type;
    using String = std::basic_string<T>;
    static constexpr uint64_t npos = ~uint64_t{0};

    constexpr BasicStringView() = default;
    // A null pointer gives the empty view; otherwise the text runs to its NUL.
    BasicStringView(const T* s) : ArrayView<T>(s, CStringLength(s)) {}
    constexpr BasicStringView(const T* s, uint64_t n) : ArrayView<T>(s, n) {}
    BasicStringView(const String& s) : ArrayView<T>(s.data(), s.size()) {}
    BasicStringView(std::basic_string_view<T> s) : ArrayView<T>(s.data(), s.size()) {}
    BasicStringView(typename String::const_iterator first, typename String::const_iterator last)
        : ArrayView<T>(first == last ? nullptr : &*first, static_cast<uint64_t>(last - first)) {}

    uint64_t length() const { return size_; }

    // Comparison. A C string here is NUL-terminated; null counts as the empty text.
    bool operator==(const BasicStringView& other) const {
        return size_ == other.size_ && Equal(data_, other.data_, size_);
    }
    bool operator==(const T* s) const { return *this == BasicStringView(s); }
    bool operator<(const BasicStringView& other) const { return compare_to(other) < 0; }
    bool operator>(const BasicStringView& other) const { return compare_to(other) > 0; }
    bool operator<(const T* s) const { return compare_to(BasicStringView(s)) < 0; }
    bool operator>(const T* s) const { return compare_to(BasicStringView(s)) > 0; }

    // -1, 0 or 1; characters compare as signed values; a proper prefix is smaller.
    int compare_to(const BasicStringView& other) const {
        const uint64_t n = size_ < other.size_ ? size_ : other.size_;
        for (uint64_t i = 0; i < n; ++i) {
            const auto a = Signed(data_[i]);
            const auto b = Signed(other.data_[i]);
            if (a != b) return a < b ? -1 : 1;
        }
        if (size_ == other.size_) return 0;
        return size_ < other.size_ ? -1 : 1;
    }

    bool starts_with(const T* s) const {
        const uint64_t n = CStringLength(s);
        return n <= size_ && Equal(data_, s, n);
    }
    bool ends_with(const T* s) const {
        const uint64_t n = CStringLength(s);
        return n <= size_ && Equal(data_ + (size_ - n), s, n);
    }

    uint64_t find(const T* s, uint64_t from = 0) const { return Find(s, CStringLength(s), from); }
    uint64_t find(const String& s, uint64_t from = 0) const { return Find(s.data(), s.size(), from); }

    uint64_t find_first_of(const T* set, uint64_t from = 0) const {
        return FindFirstOf(set, CStringLength(set), from);
    }
    uint64_t find_first_of(const String& set, uint64_t from = 0) const {
        return FindFirstOf(set.data(), set.size(), from);
    }

    bool contains(const T* s) const { return contains(BasicStringView(s)); }
    bool contains(const BasicStringView& s) const {
        if (size_ == 0) return false;
        return Find(s.data_, s.size_, 0) != npos;
    }
    bool contains(T c) const {
        for (uint64_t i = 0; i < size_; ++i)
            if (data_[i] == c) return true;
        return false;
    }

    View common_prefix(const BasicStringView& other) const {
        uint64_t n = 0;
        while (n < size_ && n < other.size_ && data_[n] == other.data_[n]) ++n;
        return View(data_, n);
    }

    // h = h * 65599 + c over sign-widened characters, then h ^ (h >> 16); empty gives 0.
    uint64_t hash() const {
        uint64_t h = 0;
        for (uint64_t i = 0; i < size_; ++i)
            h = h * 65599u + static_cast<uint64_t>(static_cast<int64_t>(Signed(data_[i])));
        return h ^ (h >> 16);
    }

    // Slicing. substr throws ovra::Exception "StringView::substr: Index out of range" for
    // a position past the end.
    View substr() const { return View(data_, size_); }
    View substr(uint64_t pos) const {
        if (pos > size_) ThrowSubstrOutOfRange();
        return View(data_ + pos, size_ - pos);
    }
    View substr(uint64_t pos, uint64_t n) const {
        if (pos > size_) ThrowSubstrOutOfRange();
        const uint64_t rest = size_ - pos;
        return View(data_ + pos, n < rest ? n : rest);
    }
    View left(uint64_t n) const { return View(data_, n < size_ ? n : size_); }
    View truncated(uint64_t n) const { return left(n); }
    View right(uint64_t n) const {
        if (n > size_) return View(data_, size_);
        return View(data_ + (size_ - n), n);
    }
    // Without the last n characters; empty with a null pointer when n exceeds the size.
    View chopped(uint64_t n) const {
        if (n > size_) return View();
        return View(data_, size_ - n);
    }
    View trimmed() const {
        if (size_ == 0) return View(data_, size_);
        uint64_t b = 0;
        uint64_t e = size_;
        while (b < e && IsSpaceChar(data_[b])) ++b;
        if (b == e) return View(kEmptyText<T>, 0);
        while (e > b && IsSpaceChar(data_[e - 1])) --e;
        return View(data_ + b, e - b);
    }

    String to_string() const { return String(data_, size_); }
    String& assign_to(String& s) const { return s.assign(data_, size_); }

    // Decimal integer after leading spaces and an optional sign; no overflow check.
    // *consumed gets the characters up to the last digit, 0 when no digit was read.
    int64_t to_int64(size_t* consumed = nullptr) const { return ScanInt(consumed, true); }
    uint64_t to_uint64(size_t* consumed = nullptr) const {
        return static_cast<uint64_t>(ScanInt(consumed, false));
    }
    // Success needs at least one digit and digits running to the very end of the view.
    std::pair<int64_t, bool> try_parse_as_int64() const {
        size_t used = 0;
        const int64_t v = ScanInt(&used, true);
        return {v, used != 0 && used == size_};
    }
    std::pair<uint64_t, bool> try_parse_as_uint64() const {
        size_t used = 0;
        const uint64_t v = static_cast<uint64_t>(ScanInt(&used, false));
        return {v, used != 0 && used == size_};
    }
    // A fraction is needed before an exponent: "1.5e3" reads, "1e3" fails (0.0, 0 used).
    double to_double(size_t* consumed = nullptr) const;
    std::pair<double, bool> try_parse_as_double() const {
        size_t used = 0;
        const double v = to_double(&used);
        return {v, used != 0 && used == size_};
    }
    // "1", "true" (and "да" in wide text) give true; "0", "false" ("нет") give false;
    // case-insensitive after trimming; anything else gives no value.
    std::optional<bool> to_bool() const {
        const View t = trimmed();
        if (t.size() == 0 || t.size() > 5) return std::nullopt;
        return ParseBool(t.data(), t.size());
    }

protected:
    static auto Signed(T c) {
        if constexpr (sizeof(T) == 1) {
            return static_cast<signed char>(c);
        } else {
            return static_cast<int32_t>(c);
        }
    }
    static bool Equal(const T* a, const T* b, uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

private:
    uint64_t Find(const T* s, uint64_t n, uint64_t from) const {
        if (n == 0) {
            if (size_ == 0) return from == 0 ? 0 : npos;
            return from < size_ ? from : npos;
        }
        if (from > size_ || n > size_ - from) return npos;
        for (uint64_t i = from; i + n <= size_; ++i)
            if (data_[i] == s[0] && Equal(data_ + i, s, n)) return i;
        return npos;
    }
    uint64_t FindFirstOf(const T* set, uint64_t n, uint64_t from) const {
        if (n == 0) return npos;
        for (uint64_t i = from; i < size_; ++i)
            for (uint64_t j = 0; j < n; ++j)
                if (data_[i] == set[j]) return i;
        return npos;
    }
    int64_t ScanInt(size_t* consumed, bool allow_sign) const {
        uint64_t i = 0;
        while (i < size_ && IsSpaceChar(data_[i])) ++i;
        bool negative = false;
        if (allow_sign && i < size_ && (data_[i] == T('+') || data_[i] == T('-'))) {
            negative = data_[i] == T('-');
            ++i;
        }
        uint64_t value = 0;
        uint64_t digits = 0;
        while (i < size_ && IsDigitChar(data_[i])) {
            value = value * 10u + static_cast<uint64_t>(data_[i] - T('0'));
            ++i;
            ++digits;
        }
        if (consumed) *consumed = digits ? i : 0;
        if (!digits) return 0;
        return static_cast<int64_t>(negative ? 0u - value : value);
    }
};

template <class T>
double BasicStringView<T>::to_double(size_t* consumed) const {
    enum class Phase { None, Integer, Fraction, Exponent };
    enum class Token { None, Sign, Digit, Point, ExpLetter };
    if (consumed) *consumed = 0;
    uint64_t i = 0;
    while (i < size_ && IsSpaceChar(data_[i])) ++i;
    Phase phase = Phase::None;
    Token last = Token::None;
    double sign = 1.0;
    bool negative_exp = false;
    uint64_t int_part = 0, frac_part = 0, exp_part = 0;
    int int_digits = 0, frac_digits = 0, exp_digits = 0;
    for (; i < size_; ++i) {
        const T c = data_[i];
        if (c == T('+') || c == T('-')) {
            if (last == Token::None) {
                sign = c == T('-') ? -1.0 : 1.0;
                phase = Phase::Integer;
            } else if (last == Token::ExpLetter) {
                negative_exp = c == T('-');
            } else {
                return 0.0;
            }
            last = Token::Sign;
        } else if (c == T('.')) {
            const bool after_ok = last == Token::None || last == Token::Sign || last == Token::Digit;
            if (!after_ok || (phase != Phase::None && phase != Phase::Integer)) return 0.0;
            phase = Phase::Fraction;
            last = Token::Point;
        } else if (c >= T('0') && c <= T('9')) {
            const uint64_t d = static_cast<uint64_t>(c - T('0'));
            if (phase == Phase::None || phase == Phase::Integer) {
                phase = Phase::Integer;
                int_part = int_part * 10u + d;
                ++int_digits;
            } else if (phase == Phase::Fraction) {
                frac_part = frac_part * 10u + d;
                ++frac_digits;
            } else {
                exp_part = exp_part * 10u + d;
                ++exp_digits;
            }
            last = Token::Digit;
        } else if (c == T('e') || c == T('E')) {
            if (last != Token::Digit || phase != Phase::Fraction) return 0.0;
            phase = Phase::Exponent;
            last = Token::ExpLetter;
        } else {
            break;
        }
    }
    if (phase == Phase::None || (int_digits == 0 && frac_digits == 0)) return 0.0;
    if (phase == Phase::Exponent && (exp_digits == 0 || last != Token::Digit)) return 0.0;
    double fraction = static_cast<double>(frac_part);
    for (int k = 0; k < frac_digits; ++k) fraction *= 0.1;
    double value = sign * (static_cast<double>(int_part) + fraction);
    // Once the value has run out to zero or infinity (value - value is then no longer 0)
    // further steps cannot change it, so a huge exponent such as "1.5e99999999999" costs a
    // few hundred steps instead of hanging the caller.
    const double step = negative_exp ? 0.1 : 10.0;
    for (uint64_t k = 0; k < exp_part && value != 0.0 && value - value == 0.0; ++k) value *= step;
    if (consumed) *consumed = i;
    return value;
}

// Splits a text into parts by a separator substring, or by any one of a set of characters.
// Nothing is computed until MoveNext().
template <class T>
class SplitEnumerator : public IEnumerator<typename StringViewTypeHelper<T>::type> {
public:
    using View = typename StringViewTypeHelper<T>::type;
    enum Flags : uint64_t { TrimParts = 1, SkipEmptyParts = 2, AnyOfSeparators = 4 };
    static constexpr uint64_t npos = BasicStringView<T>::npos;

    SplitEnumerator(const BasicStringView<T>& text, const BasicStringView<T>& separator,
                    uint64_t flags = 0)
        : text_(text.data(), text.size()),
          separator_(separator.data()),
          separator_size_(separator.size()),
          flags_(flags) {}

    // Throws ovra::Exception before the first MoveNext(); after the end it keeps the last part.
    View GetCurrent() const override;
    bool MoveNext() override;

private:
    uint64_t PartEnd() const;

    View text_;
    const T* separator_;
    uint64_t separator_size_;
    uint64_t flags_;
    uint64_t position_ = npos;
    View current_;
};

template <class T>
std::basic_string<T> Concat(const T* a, uint64_t na, const T* b, uint64_t nb) {
    std::basic_string<T> r;
    r.reserve(na + nb);
    r.append(a, na);
    r.append(b, nb);
    return r;
}

}  // namespace detail

// The wide view, with the case-insensitive operations of the Russian locale.
class StringView : public detail::BasicStringView<wchar_t> {
public:
    using detail::BasicStringView<wchar_t>::BasicStringView;
    StringView(const detail::BasicStringView<wchar_t>& v) : BasicStringView(v.data(), v.size()) {}

    bool iequals(const StringView& other) const;
    int icompare_to(const StringView& other) const;
    bool istarts_with(const StringView& prefix) const;
    bool iends_with(const StringView& suffix) const;
};

// The byte view, with the same case-insensitive operations (ASCII letters only).
class BinaryStringView : public detail::BasicStringView<char> {
public:
    using detail::BasicStringView<char>::BasicStringView;
    BinaryStringView(const detail::BasicStringView<char>& v) : BasicStringView(v.data(), v.size()) {}

    bool iequals(const BinaryStringView& other) const;
    int icompare_to(const BinaryStringView& other) const;
    bool istarts_with(const BinaryStringView& prefix) const;
    bool iends_with(const BinaryStringView& suffix) const;
};

namespace detail {

inline std::wstring operator+(const BasicStringView<wchar_t>& v, const wchar_t* s) {
    return Concat(v.data(), v.size(), s, CStringLength(s));
}
inline std::wstring operator+(const wchar_t* s, const BasicStringView<wchar_t>& v) {
    return Concat(s, CStringLength(s), v.data(), v.size());
}
inline std::string operator+(const BasicStringView<char>& v, const char* s) {
    return Concat(v.data(), v.size(), s, CStringLength(s));
}
inline std::string operator+(const char* s, const BasicStringView<char>& v) {
    return Concat(s, CStringLength(s), v.data(), v.size());
}

extern template class SplitEnumerator<wchar_t>;
extern template class SplitEnumerator<char>;

}  // namespace detail

// Writes the characters unchanged: no terminator, no conversion.
template <class T>
std::basic_ostream<T>& operator<<(std::basic_ostream<T>& os, const detail::BasicStringView<T>& v) {
    return os.write(v.data(), static_cast<std::streamsize>(v.size()));
}

}  // namespace ovra
