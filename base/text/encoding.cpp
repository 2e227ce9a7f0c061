/*
 * Converts byte text in a chosen encoding to wide text and back, writing through an allocator
 * given by the caller. For an encoding known only at run time, the type is checked and Dispatch
 * picks the compile-time form. That form turns the policy into a replacement pointer and calls a
 * codec: a dedicated one for UTF-8, UTF-16LE and ASCII, iconv for the others. The templates are
 * instantiated at the end for the throwing and the replacing policy, so a new policy type or
 * encoding needs its own instantiations there.
 */
#include "base/text/encoding.h"

#include <boost/optional/optional.hpp>
#include <cstring>

#include "base/text/encoding_codecs.h"
#include "base/text/error_log.h"
#include "base/text/translation.h"

namespace ovra {

namespace {

// Indexed directly by the numeric value of Encoding::Type, so the order must follow the
// enumerators and the number of entries must match the bound in IsKnown.
constexpr const wchar_t* kDisplayNames[] = {
    L"кодировка файловой системы",
    L"Windows-1251",
    L"CP866",
    L"UTF-8",
    L"UTF-16LE",
    L"UTF-16BE",
    L"ASCII",
    L"KOI8-R",
};
constexpr wchar_t kUnknownName[] = L"неизвестная кодировка";

// The unsigned cast lets one comparison refuse negative values too: -1 becomes 4294967295. A new
// encoding means raising this bound together with the name table, the switch in Dispatch and the
// instantiation list.
constexpr bool IsKnown(Encoding::Type type) { return static_cast<uint32_t>(type) <= 7; }

struct Alias {
    const wchar_t* name;
    Encoding::Type type;
};

// Searched from the top with a comparison that ignores case, so one spelling in capitals is
// enough. UTF-16 without a byte order means little-endian.
constexpr Alias kAliases[] = {
    {L"UTF8", Encoding::UTF8},
    {L"UTF-8", Encoding::UTF8},
    {L"UTF16", Encoding::UTF16LE},
    {L"UTF-16", Encoding::UTF16LE},
    {L"UTF16LE", Encoding::UTF16LE},
    {L"UTF-16LE", Encoding::UTF16LE},
    {L"UTF16BE", Encoding::UTF16BE},
    {L"UTF-16BE", Encoding::UTF16BE},
    {L"CP1251", Encoding::Windows1251},
    {L"WIN1251", Encoding::Windows1251},
    {L"WINDOWS1251", Encoding::Windows1251},
    {L"WINDOWS-1251", Encoding::Windows1251},
    {L"CP866", Encoding::CP866},
    {L"ASCII", Encoding::ASCII},
    {L"US-ASCII", Encoding::ASCII},
    {L"KOI8R", Encoding::KOI8R},
    {L"KOI8-R", Encoding::KOI8R},
};

// Writes a log record before throwing. It is also called with values outside the enumeration,
// which is why the name comes from Encoding::Name: a type of 42 gives the unknown-encoding text
// instead of an index past the table.
[[noreturn]] void ThrowUnsupported(Encoding::Type type) {
    const std::wstring message =
        L"Кодировка \"" + Encoding::Name(type).to_string() + L"\" не поддерживается";
    ErrorMsg(message);
    throw UnsupportedEncodingException(-1, message, rk(INTERNAL_SERVER_ERROR_MSG));
}

// The replacement a policy asks for; null for the throwing policy.
inline const wchar_t* ReplacementOf(const ExceptionThrowPolicy&, wchar_t*) { return nullptr; }
// The pointer parameter is never read; its type alone selects the overload and so the character
// type of the result.
inline const char* ReplacementOf(const ExceptionThrowPolicy&, char*) { return nullptr; }
// The result points into the policy object and is valid only as long as that object lives; the
// callers use it within the same call. T is deduced from both arguments, so a policy for one
// character type cannot be paired with output of the other.
template <class T>
const T* ReplacementOf(const detail::BaseReplacePolicy<T>& policy, T*) {
    return &policy.replacement;
}

}  // namespace

namespace detail {

void ThrowInvalidSequence() {
    throw EncodeException(-1, L"Во входных данных встречена недопустимая последовательность.",
                          L"Ошибка при перекодировке текста");
}

}  // namespace detail

StringView Encoding::Name(Type type) {
    return IsKnown(type) ? StringView(kDisplayNames[type]) : StringView(kUnknownName);
}

// An empty name is a valid request for the file system encoding, while an unrecognised one gives
// none. Callers must therefore not treat the two alike.
boost::optional<Encoding::Type> Encoding::ByName(const StringView& name) {
    if (name.empty()) return FileSystem;
    for (const Alias& alias : kAliases)
        if (name.iequals(StringView(alias.name))) return alias.type;
    return boost::none;
}

boost::optional<Encoding::Type> Encoding::ByName(const std::wstring& name) {
    return ByName(StringView(name));
}

template <Encoding::Type E, class Policy>
StringView DecodeString(const Allocator<wchar_t>& out, const char* data, std::size_t size,
                        const Policy& policy) {
    // Empty input never reaches a codec, so data may be null when size is 0. The result still goes
    // through the allocator, as for any other text.
    if (size == 0) return detail::WriteText(out, static_cast<const wchar_t*>(nullptr), 0);
    const wchar_t* replacement = ReplacementOf(policy, static_cast<wchar_t*>(nullptr));
    if constexpr (E == Encoding::UTF8) {
        return detail::DecodeUtf8(out, data, size, replacement);
    } else if constexpr (E == Encoding::UTF16LE) {
        return detail::DecodeUtf16LE(out, data, size, replacement);
    } else if constexpr (E == Encoding::ASCII) {
        return detail::DecodeAscii(out, data, size, replacement);
    } else {
        // Reached by FileSystem, Windows1251, CP866, UTF16BE and KOI8R. The encoding, a template
        // argument until here, is passed on as an ordinary value.
        return detail::DecodeIconv(out, E, data, size, replacement);
    }
}

template <Encoding::Type E, class Policy>
BinaryStringView EncodeString(const Allocator<char>& out, const wchar_t* data, std::size_t size,
                              const Policy& policy) {
    if (size == 0) return detail::WriteText(out, static_cast<const char*>(nullptr), 0);
    // The replacement belongs to the output side, so it is a single char here and a wide character
    // when decoding.
    const char* replacement = ReplacementOf(policy, static_cast<char*>(nullptr));
    if constexpr (E == Encoding::UTF8) {
        return detail::EncodeUtf8(out, data, size, replacement);
    } else if constexpr (E == Encoding::UTF16LE) {
        return detail::EncodeUtf16LE(out, data, size, replacement);
    } else if constexpr (E == Encoding::ASCII) {
        return detail::EncodeAscii(out, data, size, replacement);
    } else {
        return detail::EncodeIconv(out, E, data, size, replacement);
    }
}

// One switch for both directions: Convert<E>() runs the compile-time form for E.
template <class Convert>
static auto Dispatch(Encoding::Type type, Convert&& convert) {
    // Every case must return the same type, since the result type is deduced from all of them. The
    // word "template" is needed because the type of convert depends on a parameter; without it the
    // "<" would be read as less-than. A value that matches no case falls through to the error
    // below, which does not return.
    switch (type) {
        case Encoding::FileSystem:
            return convert.template operator()<Encoding::FileSystem>();
        case Encoding::Windows1251:
            return convert.template operator()<Encoding::Windows1251>();
        case Encoding::CP866:
            return convert.template operator()<Encoding::CP866>();
        case Encoding::UTF8:
            return convert.template operator()<Encoding::UTF8>();
        case Encoding::UTF16LE:
            return convert.template operator()<Encoding::UTF16LE>();
        case Encoding::UTF16BE:
            return convert.template operator()<Encoding::UTF16BE>();
        case Encoding::ASCII:
            return convert.template operator()<Encoding::ASCII>();
        case Encoding::KOI8R:
            return convert.template operator()<Encoding::KOI8R>();
    }
    ThrowUnsupported(type);
}

template <class Policy>
StringView DecodeString(const Allocator<wchar_t>& out, const char* data, std::size_t size,
                        Encoding::Type type, const Policy& policy) {
    // Checked before the size is looked at, so an unknown encoding throws even for an empty text.
    if (!IsKnown(type)) ThrowUnsupported(type);
    return Dispatch(type,
                    [&]<Encoding::Type E>() { return DecodeString<E>(out, data, size, policy); });
}

template <class Policy>
BinaryStringView EncodeString(const Allocator<char>& out, const wchar_t* data, std::size_t size,
                              Encoding::Type type, const Policy& policy) {
    if (!IsKnown(type)) ThrowUnsupported(type);
    return Dispatch(type,
                    [&]<Encoding::Type E>() { return EncodeString<E>(out, data, size, policy); });
}

// Emits four functions for one encoding: decoding and encoding, each with the throwing and the
// replacing policy. The bodies are defined in this source file, so callers elsewhere link against
// these instantiations. The replacement type follows the output: wchar_t for decoding, char for
// encoding.
#define OVRA_INSTANTIATE_CODE_PAGE(E)                                                      \
    template StringView DecodeString<E, ExceptionThrowPolicy>(                             \
        const Allocator<wchar_t>&, const char*, std::size_t, const ExceptionThrowPolicy&); \
    template StringView DecodeString<E, detail::BaseReplacePolicy<wchar_t>>(               \
        const Allocator<wchar_t>&, const char*, std::size_t,                               \
        const detail::BaseReplacePolicy<wchar_t>&);                                        \
    template BinaryStringView EncodeString<E, ExceptionThrowPolicy>(                       \
        const Allocator<char>&, const wchar_t*, std::size_t, const ExceptionThrowPolicy&); \
    template BinaryStringView EncodeString<E, detail::BaseReplacePolicy<char>>(            \
        const Allocator<char>&, const wchar_t*, std::size_t,                               \
        const detail::BaseReplacePolicy<char>&);

OVRA_INSTANTIATE_CODE_PAGE(Encoding::FileSystem)
OVRA_INSTANTIATE_CODE_PAGE(Encoding::Windows1251)
OVRA_INSTANTIATE_CODE_PAGE(Encoding::CP866)
OVRA_INSTANTIATE_CODE_PAGE(Encoding::UTF8)
OVRA_INSTANTIATE_CODE_PAGE(Encoding::UTF16LE)
OVRA_INSTANTIATE_CODE_PAGE(Encoding::UTF16BE)
OVRA_INSTANTIATE_CODE_PAGE(Encoding::ASCII)
OVRA_INSTANTIATE_CODE_PAGE(Encoding::KOI8R)
#undef OVRA_INSTANTIATE_CODE_PAGE

template StringView DecodeString<ExceptionThrowPolicy>(const Allocator<wchar_t>&, const char*,
                                                       std::size_t, Encoding::Type,
                                                       const ExceptionThrowPolicy&);
template StringView DecodeString<detail::BaseReplacePolicy<wchar_t>>(
    const Allocator<wchar_t>&, const char*, std::size_t, Encoding::Type,
    const detail::BaseReplacePolicy<wchar_t>&);
template BinaryStringView EncodeString<ExceptionThrowPolicy>(const Allocator<char>&, const wchar_t*,
                                                             std::size_t, Encoding::Type,
                                                             const ExceptionThrowPolicy&);
template BinaryStringView EncodeString<detail::BaseReplacePolicy<char>>(
    const Allocator<char>&, const wchar_t*, std::size_t, Encoding::Type,
    const detail::BaseReplacePolicy<char>&);

// A null pointer gives an empty string. Bytes above 127 become U+FFFD instead of raising an error,
// so the bytes 31 FF 32 give "1", U+FFFD, "2". The returned view is dropped because the allocator
// has already put the text into result.
std::wstring DecodeFromASCII(const char* text) {
    std::wstring result;
    if (!text) return result;
    const std::size_t size = std::strlen(text);
    DecodeString<Encoding::ASCII>(StlContainerAllocator<std::wstring>(result), text, size,
                                  detail::BaseReplacePolicy<wchar_t>(L'\uFFFD'));
    return result;
}

// Uses the replacing policy so that a malformed message is still decoded, with U+FFFD in the
// damaged places, rather than raising an invalid-sequence error while another error is being
// reported.
StringView DecodeExceptionMessage(const Allocator<wchar_t>& out, const BinaryStringView& text) {
    return DecodeString<Encoding::UTF8>(out, text.data(), text.size(),
                                        detail::BaseReplacePolicy<wchar_t>(L'\uFFFD'));
}

// Returns a string that owns its text, for callers that have no allocator to keep the decoded
// characters alive.
std::wstring DecodeExceptionMessage(const BinaryStringView& text) {
    std::wstring result;
    DecodeExceptionMessage(StlContainerAllocator<std::wstring>(result), text);
    return result;
}

// Any exception, such as a failed allocation, becomes none; letting it out of a noexcept function
// would terminate the program. An empty text yields an empty string, so none always means failure.
boost::optional<std::wstring> TryDecodeExceptionMessage(const BinaryStringView& text) noexcept {
    try {
        return DecodeExceptionMessage(text);
    } catch (...) {
        return boost::none;
    }
}

}  // namespace ovra
