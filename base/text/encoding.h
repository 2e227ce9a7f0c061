// Conversions between wide text (UTF-32 wchar_t, one code point per element) and byte text
// in one of eight code pages. Every conversion writes into the caller's output buffer and
// takes a policy for input it cannot convert: raise ovra::EncodeException
// (ExceptionThrowPolicy) or write a replacement of the caller's choice (BaseReplacePolicy).
//
//   void Convert(const std::wstring& text, const std::string& s) {
//       std::string bytes;
//       ovra::StlContainerAllocator<std::string> out(bytes);
//       ovra::EncodeString<ovra::Encoding::UTF8>(out, text.data(), text.size(),
//                                                ovra::ExceptionThrowPolicy());
//       std::wstring w = ovra::DecodeString<ovra::Encoding::Windows1251>(
//           s.data(), s.size(), ovra::detail::BaseReplacePolicy<wchar_t>(L'?'));
//   }
//
// UTF-8, UTF-16LE and ASCII are converted by the library's own codecs; the file-system
// encoding (always UTF-8), Windows-1251, CP866, UTF-16BE and KOI8-R go through iconv with
// descriptors kept per thread. No byte-order mark is added or stripped by any code page.
// Functions here may be called from any thread. The boost::optional results need
// <boost/optional/optional.hpp> at the caller: this header, included almost everywhere, only
// declares them.
#pragma once

#include <boost/optional/optional_fwd.hpp>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/text/allocator.h"
#include "base/text/exception.h"
#include "base/text/string_view.h"

namespace ovra {

class Encoding {
public:
    enum Type : int32_t {
        FileSystem = 0,  // "кодировка файловой системы": UTF-8 through iconv
        Windows1251 = 1,
        CP866 = 2,
        UTF8 = 3,
        UTF16LE = 4,
        UTF16BE = 5,
        ASCII = 6,
        KOI8R = 7,
    };

    // The display name; "неизвестная кодировка" for a value outside 0 to 7.
    static StringView Name(Type type);
    // The code page of a name, compared case-insensitively with the known aliases
    // ("UTF-8", "UTF16" = UTF-16LE, "WIN1251", "CP866", "US-ASCII", "KOI8R", ...). An empty
    // name gives FileSystem; an unknown one gives nothing. ByName(Name(t)) == t for 1 to 7.
    static boost::optional<Type> ByName(const StringView& name);
    static boost::optional<Type> ByName(const std::wstring& name);
};

// Unconvertible input raises ovra::EncodeException.
struct ExceptionThrowPolicy {};

namespace detail {

// Unconvertible input becomes one `replacement` (wchar_t when decoding, char when encoding).
template <class T>
struct BaseReplacePolicy {
    constexpr explicit BaseReplacePolicy(T c) : replacement(c) {}
    T replacement;
};

}  // namespace detail

// A conversion failed: invalid or unencodable input, or an iconv error.
class EncodeException : public Exception {
    OVRA_EXCEPTION_CLASS(EncodeException, Exception)
};

// A run-time conversion was given a code page outside 0 to 7.
class UnsupportedEncodingException : public Exception {
    OVRA_EXCEPTION_CLASS(UnsupportedEncodingException, Exception)
};

// Decodes `size` bytes in code page E into the target and returns the view of the text
// written. Policy: ExceptionThrowPolicy or detail::BaseReplacePolicy<wchar_t>. Empty input
// gives an empty view. On an exception the target's content past its start is undefined.
// Throws EncodeException for invalid input (throwing policy) and ovra::Exception when an
// iconv descriptor cannot be opened.
template <Encoding::Type E, class Policy>
StringView DecodeString(const Allocator<wchar_t>& out, const char* data, std::size_t size,
                        const Policy& policy);

// Encodes `size` characters into code page E. Policy: ExceptionThrowPolicy or
// detail::BaseReplacePolicy<char>. Surrogates, negative values and values above U+10FFFF
// are unencodable in every code page; the own UTF-8 encoder drops U+FEFF.
template <Encoding::Type E, class Policy>
BinaryStringView EncodeString(const Allocator<char>& out, const wchar_t* data, std::size_t size,
                              const Policy& policy);

// The same with the code page chosen at run time. A type outside 0 to 7 is logged and
// raises UnsupportedEncodingException before anything is converted.
template <class Policy>
StringView DecodeString(const Allocator<wchar_t>& out, const char* data, std::size_t size,
                        Encoding::Type type, const Policy& policy);
template <class Policy>
BinaryStringView EncodeString(const Allocator<char>& out, const wchar_t* data, std::size_t size,
                              Encoding::Type type, const Policy& policy);

// String-returning forms of the four above.
template <Encoding::Type E, class Policy>
std::wstring DecodeString(const char* data, std::size_t size, const Policy& policy) {
    std::wstring result;
    DecodeString<E>(StlContainerAllocator<std::wstring>(result), data, size, policy);
    return result;
}
template <Encoding::Type E, class Policy>
std::string EncodeString(const wchar_t* data, std::size_t size, const Policy& policy) {
    std::string result;
    EncodeString<E>(StlContainerAllocator<std::string>(result), data, size, policy);
    return result;
}
template <class Policy>
std::wstring DecodeString(const char* data, std::size_t size, Encoding::Type type,
                          const Policy& policy) {
    std::wstring result;
    DecodeString(StlContainerAllocator<std::wstring>(result), data, size, type, policy);
    return result;
}
template <class Policy>
std::string EncodeString(const wchar_t* data, std::size_t size, Encoding::Type type,
                         const Policy& policy) {
    std::string result;
    EncodeString(StlContainerAllocator<std::string>(result), data, size, type, policy);
    return result;
}

// Widens a NUL-terminated 7-bit text: bytes below 0x80 keep their code, others become
// U+FFFD. Null gives an empty text.
std::wstring DecodeFromASCII(const char* text);

// UTF-8 decoding that never fails on bad input (U+FFFD for each rejected sequence), for
// the narrow texts of standard exceptions and of the C library.
StringView DecodeExceptionMessage(const Allocator<wchar_t>& out, const BinaryStringView& text);
std::wstring DecodeExceptionMessage(const BinaryStringView& text);
// The same, with nothing instead of an exception when memory runs out.
boost::optional<std::wstring> TryDecodeExceptionMessage(const BinaryStringView& text) noexcept;

namespace detail {

// A formatter argument: bytes decoded from code page E when rendered.
template <Encoding::Type E, class Policy>
struct DecodedT {
    const char* data;
    std::size_t size;
    [[no_unique_address]] Policy policy;

    StringView Write(const Allocator<wchar_t>& out) const {
        return DecodeString<E>(out, data, size, policy);
    }
};

// A formatter argument for byte text: wide text encoded into a code page chosen at run time
// when rendered.
template <class Policy>
struct EncodedEncT {
    const wchar_t* data;
    std::size_t size;
    Encoding::Type encoding;
    [[no_unique_address]] Policy policy;

    BinaryStringView Write(const Allocator<char>& out) const {
        return EncodeString(out, data, size, encoding, policy);
    }
};

}  // namespace detail

// The text forms through which the positional formatter renders the two arguments above
// (the primary template lives in stringify.h).
template <class T, class Enable>
struct Stringify;

template <Encoding::Type E, class Policy>
struct Stringify<detail::DecodedT<E, Policy>, void> {
    static void ToString(const Allocator<wchar_t>& out, const detail::DecodedT<E, Policy>& value) {
        value.Write(out);
    }
};

template <class Policy>
struct Stringify<detail::EncodedEncT<Policy>, void> {
    static void ToString(const Allocator<char>& out, const detail::EncodedEncT<Policy>& value) {
        value.Write(out);
    }
};

}  // namespace ovra
