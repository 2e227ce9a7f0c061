// Text to value: ovra::DeStringify<T>::FromString(text) reads a value from a wide
// (ovra::StringView) or byte (ovra::BinaryStringView) text and returns it, or throws
// ovra::DeStringifyError. It is the inverse of ovra::Stringify.
//
//   long n = ovra::DeStringify<long>::FromString(L"-42");
//   int i = ovra::detail::DeStringifyImpl<int>(L"70000");    // narrowed with a range check
//   ovra::DeStringify<bool>::FromString(L"yes");              // throws: "... в Bool"
//
// Acceptance rules of the instances:
// - bool: only the first character counts: "0", "f", "F" false; "1", "t", "T" true.
// - long: optional "+" or "-", then decimal digits only (leading zeros allowed), within the
// signed 64-bit range; no blanks anywhere.
// - unsigned long: as long, in the unsigned 64-bit range; "-0" is 0, any other "-" fails.
// - float, double: "nan" (optionally "nan(...)"), "inf", "infinity" in any case with an
// optional sign; otherwise the stream form (digits, optional point, optional exponent)
// consuming the whole text; overflow fails, underflow gives zero or a subnormal value.
// - void*: at most 18 characters read with scanf's "%p".
// Conversion failures are thrown without a log record.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "base/text/exception.h"
#include "base/text/string_view.h"

namespace ovra {

// The error of every failed text-to-value conversion. The message is
// "Строка \"<text>\" не может быть преобразована в <type name>", code -1.
class DeStringifyError : public Exception {
    OVRA_EXCEPTION_CLASS(DeStringifyError, Exception)
};

// Reading a value of type T from text. There is no generic instance.
template <class T, class Enable = void>
struct DeStringify;

template <>
struct DeStringify<bool> {
    static bool FromString(const StringView& text);
    static bool FromString(const BinaryStringView& text);
};

template <>
struct DeStringify<void*> {
    static void* FromString(const StringView& text);
    static void* FromString(const BinaryStringView& text);
};

template <>
struct DeStringify<long> {
    static long FromString(const StringView& text);
    static long FromString(const BinaryStringView& text);
};

template <>
struct DeStringify<unsigned long> {
    static unsigned long FromString(const StringView& text);
    static unsigned long FromString(const BinaryStringView& text);
};

template <>
struct DeStringify<float> {
    static float FromString(const StringView& text);
    static float FromString(const BinaryStringView& text);
};

template <>
struct DeStringify<double> {
    static double FromString(const StringView& text);
    static double FromString(const BinaryStringView& text);
};

namespace detail {

// Throw DeStringifyError naming the source text and the type. A byte text is widened as
// ASCII (bytes above 127 become U+FFFD); the length -1 measures it up to its NUL.
[[noreturn]] void ThrowDeStringifyError(const StringView& text, const wchar_t* type_name);
[[noreturn]] void ThrowDeStringifyError(const BinaryStringView& text, const wchar_t* type_name);
[[noreturn]] void ThrowDeStringifyError(const char* text, int64_t length, const wchar_t* type_name);

// Throws a plain ovra::Exception "Выход за пределы допустимых значений!", code -1.
[[noreturn]] void ThrowOutOfRange();

// The value in another integer type, or the out-of-range error when it does not fit.
// Between floating-point types a value fits when it lies within the target's largest
// magnitude (so NaN and the infinities never do); it is then rounded to the nearest.
template <class T, class V>
T CheckedNarrow(V value) {
    if constexpr (std::is_floating_point_v<T> || std::is_floating_point_v<V>) {
        static_assert(std::is_floating_point_v<T> && std::is_floating_point_v<V>);
        const long double wide = value;
        const long double bound = std::numeric_limits<T>::max();
        if (!(wide >= -bound && wide <= bound)) ThrowOutOfRange();
        return static_cast<T>(value);
    } else {
        // Compared by value whatever the widths and signs, so a wider target always fits.
        if (!std::in_range<T>(value)) ThrowOutOfRange();
    }
    return static_cast<T>(value);
}

// Runs a conversion so that every ovra::Exception leaving it is a DeStringifyError: one
// raised as such passes unchanged, any other is replaced by a DeStringifyError with the
// same code, message and user message (the hint is dropped). Other exceptions pass.
template <class F>
auto WithDeStringifyErrors(F&& conversion) -> decltype(conversion()) {
    try {
        return conversion();
    } catch (const DeStringifyError&) {
        throw;
    } catch (const Exception& e) {
        throw DeStringifyError(e.ErrorCode(), e.ErrorMessage(), e.ErrorUserMessage());
    }
}

// One value read from text with every failure reported as DeStringifyError. The generic
// form runs DeStringify<T>::FromString; int, short and unsigned int read a 64-bit value and
// narrow it; std::wstring copies the text.
template <class T>
T DeStringifyImpl(const StringView& text) {
    return WithDeStringifyErrors([&] { return DeStringify<T>::FromString(text); });
}
template <class T>
T DeStringifyImpl(const BinaryStringView& text) {
    return WithDeStringifyErrors([&] { return DeStringify<T>::FromString(text); });
}

template <>
int DeStringifyImpl<int>(const StringView& text);
template <>
short DeStringifyImpl<short>(const StringView& text);
template <>
unsigned int DeStringifyImpl<unsigned int>(const StringView& text);
template <>
unsigned int DeStringifyImpl<unsigned int>(const BinaryStringView& text);
template <>
std::wstring DeStringifyImpl<std::wstring>(const StringView& text);

// DeStringify<T>::FromString of a wide text under the same error rule; the array readers
// (ovra::OptArray) are read through it.
template <class T>
T DeStringifyChecked(const StringView& text) {
    return WithDeStringifyErrors([&] { return DeStringify<T>::FromString(text); });
}

}  // namespace detail
}  // namespace ovra
