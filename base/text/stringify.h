// Value to text: ovra::Stringify<T>::ToString(out, value) writes the text of a value into an
// output buffer (ovra::Allocator<wchar_t> for wide text, ovra::Allocator<char> for bytes),
// following the writer contract of allocator.h: the text lands at out.start and out.end is
// set behind it; nothing is returned, the caller reads the range [start, end).
//
//   std::wstring s;
//   ovra::StlContainerAllocator<std::wstring> out(s);
//   ovra::Stringify<long>::ToString(out, -42);                  // s == L"-42"
//   std::wstring h = ovra::ToWString(ovra::detail::Hexified(255, 4));   // L"00ff"
//
// Numbers use the "C" conventions whatever the thread's locale: no grouping, a decimal
// point, double as "%.15g", float as "%.7g". The wrappers in ovra::detail (Escaped,
// Hexified, Padded, Lowercased, Uppercased, Joined) select one of several text forms; they
// refer to the text they wrap, which must outlive them. A type gets a text form by
// specialising ovra::Stringify for it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/config/container_enumerator.h"
#include "base/text/allocator.h"
#include "base/text/stack_string.h"
#include "base/text/string_view.h"

namespace boost::filesystem {
class path;
}  // namespace boost::filesystem

namespace ovra {

class Exception;

// The text form of T. Each instance has a static ToString(const Allocator<C>& out, value)
// for the character types it supports. There is no generic instance: a type without one
// does not compile.
template <class T, class Enable = void>
struct Stringify;

namespace detail {

// ---------------------------------------------------------------------------------------
// Building blocks shared by the instances.

// The hundred digit pairs "00".."99", in natural order.
template <class C>
struct DigitPairTable {
    C pairs[200];
    constexpr DigitPairTable() : pairs() {
        for (int i = 0; i < 100; ++i) {
            pairs[2 * i] = static_cast<C>('0' + i / 10);
            pairs[2 * i + 1] = static_cast<C>('0' + i % 10);
        }
    }
};
template <class C>
inline constexpr DigitPairTable<C> kDigitPairs{};

// The count of decimal digits of `value`, 1 for zero: the bit width tells it to within one,
// a power of ten settles it.
inline int DecimalDigits(uint64_t value) {
    static constexpr uint64_t kPowers[20] = {1ull,
                                             10ull,
                                             100ull,
                                             1000ull,
                                             10000ull,
                                             100000ull,
                                             1000000ull,
                                             10000000ull,
                                             100000000ull,
                                             1000000000ull,
                                             10000000000ull,
                                             100000000000ull,
                                             1000000000000ull,
                                             10000000000000ull,
                                             100000000000000ull,
                                             1000000000000000ull,
                                             10000000000000000ull,
                                             100000000000000000ull,
                                             1000000000000000000ull,
                                             10000000000000000000ull};
    const int estimate = (std::bit_width(value | 1) * 1233) >> 12;  // 1233 / 4096 ~ log10(2)
    const int digits = estimate + (value >= kPowers[estimate] ? 1 : 0);
    return digits ? digits : 1;
}

// Writes the digits of `magnitude` (after "-" when negative) so that they end just before
// `last`, and returns where they begin: no leading zeros, "0" for zero, at most 21
// characters. Digits are made two at a time from the least significant end, in the width
// of the unsigned type U: 32-bit divisions are the quicker where the value fits.
template <class C, class U>
inline C* WriteDecimalBefore(C* last, U magnitude, bool negative) {
    static_assert(std::is_unsigned_v<U>);
    C* p = last;
    while (magnitude >= 100) {
        const U pair = (magnitude % 100) * 2;
        magnitude /= 100;
        p -= 2;
        p[0] = kDigitPairs<C>.pairs[pair];
        p[1] = kDigitPairs<C>.pairs[pair + 1];
    }
    if (magnitude >= 10) {
        p -= 2;
        p[0] = kDigitPairs<C>.pairs[magnitude * 2];
        p[1] = kDigitPairs<C>.pairs[magnitude * 2 + 1];
    } else {
        *--p = static_cast<C>('0' + magnitude);
    }
    if (negative) *--p = static_cast<C>('-');
    return p;
}

// The characters WriteDecimalAt writes.
inline int DecimalLength(uint64_t magnitude, bool negative) {
    return DecimalDigits(magnitude) + (negative ? 1 : 0);
}

// Writes the digits of `magnitude` (after "-" when negative) at `at`, DecimalLength
// characters, and returns their end.
template <class C>
inline C* WriteDecimalAt(C* at, uint64_t magnitude, bool negative) {
    C* const end = at + DecimalLength(magnitude, negative);
    if (magnitude <= UINT32_MAX) {
        WriteDecimalBefore(end, static_cast<uint32_t>(magnitude), negative);
    } else {
        WriteDecimalBefore(end, magnitude, negative);
    }
    return end;
}

// Writes the digits of `magnitude` (after "-" when negative) at out.start, straight into
// one reservation of their exact length.
template <class C>
inline void WriteDecimal(const Allocator<C>& out, uint64_t magnitude, bool negative) {
    WriteDecimalAt(WriteUninitialized(out, DecimalLength(magnitude, negative)), magnitude,
                   negative);
}

// Integer types written in decimal: every integral type except bool and the character types.
template <class T>
inline constexpr bool kIsDecimalInteger =
    std::is_integral_v<T> && !std::is_same_v<std::remove_cv_t<T>, bool> &&
    !std::is_same_v<std::remove_cv_t<T>, char> && !std::is_same_v<std::remove_cv_t<T>, wchar_t> &&
    !std::is_same_v<std::remove_cv_t<T>, char8_t> &&
    !std::is_same_v<std::remove_cv_t<T>, char16_t> &&
    !std::is_same_v<std::remove_cv_t<T>, char32_t>;

template <class T>
inline constexpr bool kIsCharType =
    std::is_same_v<std::remove_cv_t<T>, char> || std::is_same_v<std::remove_cv_t<T>, wchar_t>;

template <class C>
void WriteFloat(const Allocator<C>& out, float value);
template <class C>
void WriteDouble(const Allocator<C>& out, double value);
template <class C>
void WritePointer(const Allocator<C>& out, const void* value);
// Narrow text in a wide text: decoded as UTF-8, each invalid sequence replaced by U+FFFD.
void WriteUtf8Text(const Allocator<wchar_t>& out, const char* text, uint64_t length);
void WriteExceptionText(const Allocator<wchar_t>& out, const Exception& error);
void WriteStdExceptionText(const Allocator<wchar_t>& out, const std::exception& error);

// ---------------------------------------------------------------------------------------
// Wrapper types.

// Escape modes of EscapedT.
enum EscapeMode : uint8_t {
    // C style: "\"", "\\", \b \t \n \f \r, \0 \a \v; other control characters unchanged.
    kEscapeC = 0,
    // JSON style: as C style, but every other control character as \u00XX.
    kEscapeJson = 1,
    // Only the single quote is special, and is doubled.
    kEscapeQuotes = 2,
};

template <class C>
struct EscapedT {
    const C* text;
    uint64_t length;
    uint8_t mode;
};

inline EscapedT<wchar_t> Escaped(const StringView& text, uint8_t mode = kEscapeC) {
    return {text.data(), text.size(), mode};
}
inline EscapedT<char> Escaped(const BinaryStringView& text, uint8_t mode = kEscapeC) {
    return {text.data(), text.size(), mode};
}

// A number in lower-case hexadecimal, zero-padded on the left to at least `width` digits.
struct HexifiedT {
    uint64_t value;
    uint64_t width;
};

inline HexifiedT Hexified(uint64_t value, uint64_t width = 0) { return {value, width}; }

// A decimal number padded to `width` characters; the sign comes first and counts towards
// the width, the fill goes between the sign and the digits.
template <class C>
struct PaddedT {
    bool negative;
    uint64_t magnitude;
    C fill;
    uint64_t width;
};

template <class C, class I>
inline PaddedT<C> MakePadded(I value, uint64_t width, C fill) {
    static_assert(std::is_integral_v<I>, "a padded number must be an integer");
    if constexpr (std::is_signed_v<I>) {
        using U = std::make_unsigned_t<I>;
        const bool negative = value < 0;
        const U magnitude =
            negative ? static_cast<U>(U(0) - static_cast<U>(value)) : static_cast<U>(value);
        return {negative, magnitude, fill, width};
    } else {
        return {false, value, fill, width};
    }
}

// Padded(-42, 5) writes "-0042"; Padded(7, 3, L' ') writes "  7".
template <class I>
inline PaddedT<wchar_t> Padded(I value, uint64_t width, wchar_t fill = L'0') {
    return MakePadded(value, width, fill);
}
template <class I>
inline PaddedT<char> BinaryPadded(I value, uint64_t width, char fill = '0') {
    return MakePadded(value, width, fill);
}

// Text written in lower or upper case (the Russian locale's single-character mapping).
template <class C>
struct LowercasedT {
    const C* text;
    uint64_t length;
};
template <class C>
struct UppercasedT {
    const C* text;
    uint64_t length;
};

inline LowercasedT<wchar_t> Lowercased(const StringView& text) {
    return {text.data(), text.size()};
}
inline LowercasedT<char> Lowercased(const BinaryStringView& text) {
    return {text.data(), text.size()};
}
inline UppercasedT<wchar_t> Uppercased(const StringView& text) {
    return {text.data(), text.size()};
}
inline UppercasedT<char> Uppercased(const BinaryStringView& text) {
    return {text.data(), text.size()};
}

// Writes each item of a JoinedT through the item's own Stringify.
struct DefaultItemStringifier {
    template <class C, class V>
    static void ToString(const Allocator<C>& out, const V& item) {
        Stringify<V>::ToString(out, item);
    }
};

// Items joined by a separator. The enumerator is copied for each rendering, so a JoinedT
// can be written more than once.
template <class C, class ItemStringifier, class Enumerator>
struct JoinedT {
    static constexpr uint64_t kUnknownCount = ~uint64_t{0};

    BasicStringView<C> separator;
    uint64_t count;  // kUnknownCount when not known in advance
    Enumerator enumerator;
};

using JoinedStrings = JoinedT<wchar_t, DefaultItemStringifier, StringContainerEnumeratorImpl>;

// The strings of `items` separated by `separator`; both must outlive the result.
inline JoinedStrings Joined(const std::vector<std::wstring>& items, const StringView& separator) {
    return {separator, items.size(), StringContainerEnumeratorImpl(items)};
}

template <class C>
void WriteEscaped(const Allocator<C>& out, const EscapedT<C>& value);
template <class C>
void WriteHexified(const Allocator<C>& out, const HexifiedT& value);
template <class C>
void WritePadded(const Allocator<C>& out, const PaddedT<C>& value);
template <class C>
void WriteCaseMapped(const Allocator<C>& out, const C* text, uint64_t length, bool upper);

}  // namespace detail

// ---------------------------------------------------------------------------------------
// Scalars.

// Decimal, "-" for negative values, the most negative value of each type written exactly.
template <class T>
struct Stringify<T, std::enable_if_t<detail::kIsDecimalInteger<T>>> {
    template <class C>
    static void ToString(const Allocator<C>& out, T value) {
        if constexpr (std::is_signed_v<T>) {
            using U = std::make_unsigned_t<T>;
            const bool negative = value < 0;
            const U magnitude =
                negative ? static_cast<U>(U(0) - static_cast<U>(value)) : static_cast<U>(value);
            detail::WriteDecimal(out, magnitude, negative);
        } else {
            detail::WriteDecimal(out, value, false);
        }
    }
};

// Enumerations: their underlying integer in decimal.
template <class T>
struct Stringify<T, std::enable_if_t<std::is_enum_v<T>>> {
    template <class C>
    static void ToString(const Allocator<C>& out, T value) {
        using U = std::underlying_type_t<T>;
        Stringify<U>::ToString(out, static_cast<U>(value));
    }
};

// "true" or "false".
template <>
struct Stringify<bool> {
    template <class C>
    static void ToString(const Allocator<C>& out, bool value) {
        static constexpr C kTrue[] = {'t', 'r', 'u', 'e'};
        static constexpr C kFalse[] = {'f', 'a', 'l', 's', 'e'};
        if (value) {
            detail::WriteText(out, kTrue, 4);
        } else {
            detail::WriteText(out, kFalse, 5);
        }
    }
};

// The character itself.
template <>
struct Stringify<wchar_t> {
    static void ToString(const Allocator<wchar_t>& out, wchar_t value) {
        *detail::WriteUninitialized(out, 1) = value;
    }
};

// "%.7g" in the "C" locale: 0.1, 1e+20, inf, -nan.
template <>
struct Stringify<float> {
    template <class C>
    static void ToString(const Allocator<C>& out, float value) {
        detail::WriteFloat(out, value);
    }
};

// "%.15g" in the "C" locale: 0.333333333333333, 1e+20, inf, -nan.
template <>
struct Stringify<double> {
    template <class C>
    static void ToString(const Allocator<C>& out, double value) {
        detail::WriteDouble(out, value);
    }
};

// Pointers other than character pointers: "0x" and upper-case hexadecimal ("0x0" for null).
template <class T>
struct Stringify<T*, std::enable_if_t<!detail::kIsCharType<T>>> {
    template <class C>
    static void ToString(const Allocator<C>& out, const T* value) {
        detail::WritePointer(out, static_cast<const void*>(value));
    }
};

// ---------------------------------------------------------------------------------------
// Texts, written unchanged.

template <>
struct Stringify<StringView> {
    static void ToString(const Allocator<wchar_t>& out, const StringView& value) {
        detail::WriteText(out, value.data(), value.size());
    }
};

template <>
struct Stringify<detail::BasicStringView<wchar_t>> : Stringify<StringView> {};

// Narrow text goes into wide text as UTF-8 (what std::exception::what() and the system
// give), each invalid sequence replaced by U+FFFD, and into byte text unchanged.
template <>
struct Stringify<BinaryStringView> {
    static void ToString(const Allocator<char>& out, const BinaryStringView& value) {
        detail::WriteText(out, value.data(), value.size());
    }
    static void ToString(const Allocator<wchar_t>& out, const BinaryStringView& value) {
        detail::WriteUtf8Text(out, value.data(), value.size());
    }
};

template <>
struct Stringify<detail::BasicStringView<char>> : Stringify<BinaryStringView> {};

template <>
struct Stringify<std::wstring> {
    static void ToString(const Allocator<wchar_t>& out, const std::wstring& value) {
        detail::WriteText(out, value.data(), value.size());
    }
};

template <>
struct Stringify<std::string> {
    static void ToString(const Allocator<char>& out, const std::string& value) {
        detail::WriteText(out, value.data(), value.size());
    }
    static void ToString(const Allocator<wchar_t>& out, const std::string& value) {
        detail::WriteUtf8Text(out, value.data(), value.size());
    }
};

template <>
struct Stringify<std::string_view> {
    static void ToString(const Allocator<char>& out, std::string_view value) {
        detail::WriteText(out, value.data(), value.size());
    }
    static void ToString(const Allocator<wchar_t>& out, std::string_view value) {
        detail::WriteUtf8Text(out, value.data(), value.size());
    }
};

// NUL-terminated texts; null writes nothing. Narrow ones also into wide text, as UTF-8.
template <class T>
struct Stringify<T*, std::enable_if_t<detail::kIsCharType<T>>> {
    using C = std::remove_cv_t<T>;
    static void ToString(const Allocator<C>& out, const C* value) {
        detail::WriteText(out, value, detail::CStringLength(value));
    }
    static void ToString(const Allocator<wchar_t>& out,
                         const char* value) requires std::is_same_v<C, char> {
        detail::WriteUtf8Text(out, value, detail::CStringLength(value));
    }
};

// Character arrays (string literals): the text up to the first NUL or the array's end.
// Narrow ones also into wide text, as UTF-8.
template <class T, std::size_t N>
struct Stringify<T[N], std::enable_if_t<detail::kIsCharType<T>>> {
    using C = std::remove_cv_t<T>;
    static void ToString(const Allocator<C>& out, const C (&value)[N]) {
        detail::WriteText(out, value, Length(value));
    }
    static void ToString(const Allocator<wchar_t>& out,
                         const char (&value)[N]) requires std::is_same_v<C, char> {
        detail::WriteUtf8Text(out, value, Length(value));
    }

private:
    static uint64_t Length(const C (&value)[N]) {
        uint64_t n = 0;
        while (n < N && value[n] != C()) ++n;
        return n;
    }
};

template <class T, std::size_t N>
struct Stringify<BasicStackString<T, N>> {
    static void ToString(const Allocator<T>& out, const detail::BasicString<T>& value) {
        detail::WriteText(out, value.data(), value.length());
    }
};

// ---------------------------------------------------------------------------------------
// Exceptions.

// ovra::Exception and its children: the message unchanged. Other std::exception: what()
// decoded as UTF-8, each invalid sequence replaced by U+FFFD.
template <class T>
struct Stringify<T, std::enable_if_t<std::is_base_of_v<std::exception, T>>> {
    static void ToString(const Allocator<wchar_t>& out, const T& value) {
        if constexpr (std::is_base_of_v<Exception, T>) {
            detail::WriteExceptionText(out, value);
        } else {
            detail::WriteStdExceptionText(out, value);
        }
    }
};

// ---------------------------------------------------------------------------------------
// File-system paths (declared here so that a path formats wherever the formatter is at
// hand; Boost.Filesystem is included only where the text is made).

// The native bytes: as they are in the byte form, decoded as UTF-8 in the wide form, each
// invalid sequence replaced by U+FFFD so that a message naming an odd file never fails.
template <>
struct Stringify<boost::filesystem::path> {
    static void ToString(const Allocator<wchar_t>& out, const boost::filesystem::path& value);
    static void ToString(const Allocator<char>& out, const boost::filesystem::path& value);
};

// ---------------------------------------------------------------------------------------
// Wrappers.

template <class C>
struct Stringify<detail::EscapedT<C>> {
    static void ToString(const Allocator<C>& out, const detail::EscapedT<C>& value) {
        detail::WriteEscaped(out, value);
    }
};

template <>
struct Stringify<detail::HexifiedT> {
    template <class C>
    static void ToString(const Allocator<C>& out, const detail::HexifiedT& value) {
        detail::WriteHexified(out, value);
    }
};

template <class C>
struct Stringify<detail::PaddedT<C>> {
    static void ToString(const Allocator<C>& out, const detail::PaddedT<C>& value) {
        detail::WritePadded(out, value);
    }
};

template <class C>
struct Stringify<detail::LowercasedT<C>> {
    static void ToString(const Allocator<C>& out, const detail::LowercasedT<C>& value) {
        detail::WriteCaseMapped(out, value.text, value.length, false);
    }
};

template <class C>
struct Stringify<detail::UppercasedT<C>> {
    static void ToString(const Allocator<C>& out, const detail::UppercasedT<C>& value) {
        detail::WriteCaseMapped(out, value.text, value.length, true);
    }
};

// The first item, then the separator and the next item for each further one. When the
// count is known the output is sized once, after the first item, from that item's length.
template <class C, class ItemStringifier, class Enumerator>
struct Stringify<detail::JoinedT<C, ItemStringifier, Enumerator>> {
    using Joined = detail::JoinedT<C, ItemStringifier, Enumerator>;

    static void ToString(const Allocator<C>& out, const Joined& value) {
        Enumerator items = value.enumerator;
        detail::AllocatorAppendScope<C> scope(out);
        if (!items.MoveNext()) return;
        scope.Append(
            [&](const Allocator<C>& t) { ItemStringifier::ToString(t, items.GetCurrent()); });
        if (value.count != Joined::kUnknownCount && value.count > 1) {
            const uint64_t first = scope.written();
            uint64_t extra = (value.count - 1) * first;
            if (value.count > 2) extra += (value.count - 2) * value.separator.size();
            detail::EnsureStorage(out, out.start + first + extra);
        }
        while (items.MoveNext()) {
            scope.Append(value.separator.data(), value.separator.size());
            scope.Append(
                [&](const Allocator<C>& t) { ItemStringifier::ToString(t, items.GetCurrent()); });
        }
    }
};

// ---------------------------------------------------------------------------------------
// Forms that return a new string.

// The value's text as a new wide string.
template <class V>
std::wstring ToWString(const V& value) {
    std::wstring result;
    {
        detail::ContainerAppendScope<std::wstring> scope(result);
        scope.Append([&](const Allocator<wchar_t>& out) { Stringify<V>::ToString(out, value); });
    }
    return result;
}

// The value's byte text as a new byte string.
template <class V>
std::string ToBinaryString(const V& value) {
    std::string result;
    {
        detail::ContainerAppendScope<std::string> scope(result);
        scope.Append([&](const Allocator<char>& out) { Stringify<V>::ToString(out, value); });
    }
    return result;
}

namespace detail {

// Whether writing `value` reads characters that `target` itself holds: its text, or a view,
// pointer or text wrapper into it. Appending may move the target's storage before those
// characters are copied, so such a value is first rendered into a string of its own.
template <class V>
bool ReadsFromTarget(const std::wstring& target, const V& value) {
    const auto first = reinterpret_cast<std::uintptr_t>(target.data());
    const auto last = first + target.capacity() * sizeof(wchar_t);
    const auto inside = [&](const wchar_t* p) {
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        return p && at >= first && at <= last;
    };
    if constexpr (std::is_same_v<V, std::wstring>) {
        return &value == &target || inside(value.data());
    } else if constexpr (std::is_base_of_v<BasicStringView<wchar_t>, V>) {
        return value.size() != 0 && inside(value.data());
    } else if constexpr (std::is_same_v<V, const wchar_t*> || std::is_same_v<V, wchar_t*> ||
                         std::is_same_v<V, const wchar_t* const> ||
                         std::is_same_v<V, wchar_t* const>) {
        return inside(value);
    } else if constexpr (std::is_array_v<V> &&
                         std::is_same_v<std::remove_cv_t<std::remove_extent_t<V>>, wchar_t>) {
        return inside(value);
    } else if constexpr (std::is_same_v<V, EscapedT<wchar_t>> ||
                         std::is_same_v<V, LowercasedT<wchar_t>> ||
                         std::is_same_v<V, UppercasedT<wchar_t>>) {
        return value.length != 0 && inside(value.text);
    } else {
        return false;
    }
}

}  // namespace detail

// Appends the value's text to the end of a string. The value may be (or point into) the
// string itself: it is then rendered apart first, as std::wstring::append would copy it.
template <class V>
void AppendTo(std::wstring& target, const V& value) {
    if (detail::ReadsFromTarget(target, value)) {
        target += ToWString(value);
        return;
    }
    detail::ContainerAppendScope<std::wstring> scope(target);
    scope.Append([&](const Allocator<wchar_t>& out) { Stringify<V>::ToString(out, value); });
}

namespace detail {
extern template void WriteFloat(const Allocator<wchar_t>&, float);
extern template void WriteFloat(const Allocator<char>&, float);
extern template void WriteDouble(const Allocator<wchar_t>&, double);
extern template void WriteDouble(const Allocator<char>&, double);
extern template void WritePointer(const Allocator<wchar_t>&, const void*);
extern template void WritePointer(const Allocator<char>&, const void*);
extern template void WriteEscaped(const Allocator<wchar_t>&, const EscapedT<wchar_t>&);
extern template void WriteEscaped(const Allocator<char>&, const EscapedT<char>&);
extern template void WriteHexified(const Allocator<wchar_t>&, const HexifiedT&);
extern template void WriteHexified(const Allocator<char>&, const HexifiedT&);
extern template void WritePadded(const Allocator<wchar_t>&, const PaddedT<wchar_t>&);
extern template void WritePadded(const Allocator<char>&, const PaddedT<char>&);
extern template void WriteCaseMapped(const Allocator<wchar_t>&, const wchar_t*, uint64_t, bool);
extern template void WriteCaseMapped(const Allocator<char>&, const char*, uint64_t, bool);
}  // namespace detail

}  // namespace ovra
