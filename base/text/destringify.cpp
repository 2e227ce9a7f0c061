/*
 * Turns text, wide or narrow, into bools, pointers, integers and floating-point numbers, and
 * throws DeStringifyError with the offending text and a type name when the text does not fit. The
 * public FromString functions pair each target type with a reader template, so both character
 * widths follow the same rules. The smaller integers have no reader of their own: they are read as
 * long or unsigned long and then narrowed with a check. Readers work on a pointer and a length and
 * do not rely on a terminator; the pointer reader makes a terminated copy because scanf needs one.
 */
#include "base/text/destringify.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <istream>
#include <limits>
#include <locale>
#include <streambuf>

// Numbers are read in the "C" conventions whatever the process's global locale: no
// thousands separators in integers.
#define BOOST_LEXICAL_CAST_ASSUME_C_LOCALE
#include <boost/lexical_cast/try_lexical_convert.hpp>

#include "base/text/encoding.h"

namespace ovra {

namespace detail {

namespace {

constexpr const wchar_t kBool[] = L"Bool";
constexpr const wchar_t kPointer[] = L"указатель";
constexpr const wchar_t kInt64[] = L"Int64";
constexpr const wchar_t kUInt64[] = L"UInt64";
constexpr const wchar_t kFloat[] = L"Float";
constexpr const wchar_t kDouble[] = L"Double";

[[noreturn]] void ThrowConversionError(const wchar_t* text, uint64_t size,
                                       const wchar_t* type_name) {
    static constexpr wchar_t kPrefix[] = L"Строка \"";
    static constexpr wchar_t kMiddle[] = L"\" не может быть преобразована в ";
    std::wstring message;
    // The two fixed pieces take 8 and 32 characters, so the 64 spare ones cover them and the
    // message is built without growing.
    message.reserve(size + std::wcslen(type_name) + 64);
    message += kPrefix;
    message.append(text, size);
    message += kMiddle;
    message += type_name;
    throw DeStringifyError(message);
}

// Only the first character decides: "true", "T" and "1" give true, "false" and "0" give false.
// Empty text, a leading blank or another letter, as in "yes", goes on to the error.
template <class T>
bool ReadBool(const BasicStringView<T>& text, const wchar_t* type_name) {
    if (text.size() != 0) {
        switch (text.data()[0]) {
            case T('0'):
            case T('F'):
            case T('f'):
                return false;
            case T('1'):
            case T('T'):
            case T('t'):
                return true;
        }
    }
    ThrowDeStringifyError(text, type_name);
}

// Boost's lexical cast reads the integers in place: an optional sign, then digits only,
// accumulated with an overflow check. Its failures are reported as our conversion error.
template <class V, class T>
V LexicalConvert(const BasicStringView<T>& text, const wchar_t* type_name) {
    V value{};
    // The explicit length keeps the cast inside the view, and this form reports failure by its
    // result, so no Boost exception has to be translated.
    if (!boost::conversion::try_lexical_convert(text.data(), static_cast<std::size_t>(text.size()),
                                                value))
        ThrowDeStringifyError(text, type_name);
    return value;
}

// Case-insensitive match of ASCII letters against a lower-case word.
template <class T>
bool MatchesWord(const T* text, uint64_t n, const char* word) {
    // Comparing lengths first keeps "inf" from matching the start of "infinity" and keeps the loop
    // inside both strings.
    if (n != std::strlen(word)) return false;
    for (uint64_t i = 0; i < n; ++i) {
        const T c = text[i];
        const T lower = c >= T('A') && c <= T('Z') ? static_cast<T>(c - T('A') + T('a')) : c;
        if (lower != static_cast<T>(word[i])) return false;
    }
    return true;
}

// The special forms: an optional sign, then "nan" (optionally followed by a parenthesised
// remainder running to the end), "inf" or "infinity", letters in any case.
template <class V, class T>
bool ReadSpecialValue(const BasicStringView<T>& text, V& value) {
    const T* p = text.data();
    uint64_t n = text.size();
    bool negative = false;
    if (n != 0 && (*p == T('-') || *p == T('+'))) {
        negative = *p == T('-');
        ++p;
        --n;
    }
    // The shortest forms have three letters; this also makes the three-character comparison below
    // stay inside the text.
    if (n < 3) return false;
    if (MatchesWord(p, 3, "nan")) {
        // For "nan(12)" n is 7, so p[3] is the opening and p[6] the closing parenthesis. With
        // "nan(" both tests look at the same character and fail.
        if (n != 3 && !(p[3] == T('(') && p[n - 1] == T(')'))) return false;
        value =
            negative ? -std::numeric_limits<V>::quiet_NaN() : std::numeric_limits<V>::quiet_NaN();
        return true;
    }
    if (MatchesWord(p, n, "inf") || MatchesWord(p, n, "infinity")) {
        value = negative ? -std::numeric_limits<V>::infinity() : std::numeric_limits<V>::infinity();
        return true;
    }
    // Not an error yet: the caller goes on to read the text as an ordinary number.
    return false;
}

// A read-only stream buffer over the viewed characters, so the stream reads in place.
template <class T>
class ViewStreamBuffer : public std::basic_streambuf<T> {
public:
    ViewStreamBuffer(const T* text, uint64_t n) {
        // setg takes non-const pointers, but only a get area is set up and nothing is written
        // through it. Once it is used up, the base class reports end of file, which is how the
        // stream learns where the view ends.
        T* begin = const_cast<T*>(text);
        this->setg(begin, begin, begin + n);
    }
};

// The floating-point form as the standard input stream reads it in the "C" locale, blanks
// not skipped; the whole text must be consumed and must not end in "e", "E", "+" or "-".
// Out-of-range values fail the stream; underflow gives zero or a subnormal value.
template <class V, class T>
V ReadFloating(const BasicStringView<T>& text, const wchar_t* type_name) {
    V value{};
    // Tried first because stream extraction does not accept the letters of "nan" and "inf".
    if (ReadSpecialValue(text, value)) return value;
    // Must come before the last character is read: with size 0 the index would wrap around.
    if (text.size() == 0) ThrowDeStringifyError(text, type_name);
    const T last = text.data()[text.size() - 1];
    if (last == T('e') || last == T('E') || last == T('+') || last == T('-'))
        ThrowDeStringifyError(text, type_name);
    ViewStreamBuffer<T> buffer(text.data(), text.size());
    std::basic_istream<T> stream(&buffer);
    // A new stream starts with the global locale, which could expect a decimal comma.
    stream.imbue(std::locale::classic());
    // Makes " 1.5" fail instead of being read as 1.5.
    stream.unsetf(std::ios::skipws);
    // The extra get detects leftovers: "1.5x" yields 1.5, then "x" instead of end of file, and is
    // rejected.
    if (!(stream >> value) || stream.get() != std::char_traits<T>::eof())
        ThrowDeStringifyError(text, type_name);
    return value;
}

template <class T>
unsigned long ReadUnsigned(const BasicStringView<T>& text) {
    const auto value = LexicalConvert<unsigned long>(text, kUInt64);
    // The cast wraps negative texts around; only "-0" (and "-00"...) denotes a valid value.
    if (value != 0 && text.data()[0] == T('-')) ThrowDeStringifyError(text, kUInt64);
    return value;
}

template <class T>
void* ReadPointer(const BasicStringView<T>& text) {
    // Room for "0x" and the sixteen hexadecimal digits of a 64-bit address; longer text is refused
    // without being parsed.
    constexpr uint64_t kMaxLength = 18;
    if (text.size() <= kMaxLength) {
        T buffer[kMaxLength + 1];
        std::memcpy(buffer, text.data(), text.size() * sizeof(T));
        // scanf reads up to a terminator, which the view does not promise, hence the copy with one
        // extra place.
        buffer[text.size()] = T();
        void* value = nullptr;
        int stored = 0;
        // Chosen at compile time, because each scanf variant accepts only its own character type.
        if constexpr (sizeof(T) == 1) {
            stored = std::sscanf(buffer, "%p", &value);
        } else {
            stored = std::swscanf(buffer, L"%p", &value);
        }
        if (stored == 1) return value;
    }
    ThrowDeStringifyError(text, kPointer);
}

}  // namespace

void ThrowDeStringifyError(const StringView& text, const wchar_t* type_name) {
    ThrowConversionError(text.data(), text.size(), type_name);
}

void ThrowDeStringifyError(const BinaryStringView& text, const wchar_t* type_name) {
    // The message is wide, so narrow text is decoded first; U+FFFD is the replacement given for
    // bytes that are not ASCII, so bad input can still be shown.
    const std::wstring wide = DecodeString<Encoding::ASCII>(text.data(), text.size(),
                                                            BaseReplacePolicy<wchar_t>(L'\uFFFD'));
    ThrowConversionError(wide.data(), wide.size(), type_name);
}

void ThrowDeStringifyError(const char* text, int64_t length, const wchar_t* type_name) {
    // A length of -1 means that the text is null-terminated and has to be measured; otherwise just
    // that many characters are reported, so "12x4" with length 3 shows "12x".
    const uint64_t size = length == -1 ? CStringLength(text) : static_cast<uint64_t>(length);
    ThrowDeStringifyError(BinaryStringView(text, size), type_name);
}

// Raises the general Exception, while the text failures above raise DeStringifyError.
void ThrowOutOfRange() { throw Exception(L"Выход за пределы допустимых значений!"); }

template <>
int DeStringifyImpl<int>(const StringView& text) {
    // Reading as long first separates malformed text from a number that is too large: with a
    // 64-bit long, "3000000000" parses and is left to CheckedNarrow to judge against int.
    return WithDeStringifyErrors(
        [&] { return CheckedNarrow<int>(DeStringify<long>::FromString(text)); });
}

template <>
short DeStringifyImpl<short>(const StringView& text) {
    // Same two steps: "40000" is a valid long but lies above the short maximum of 32767.
    return WithDeStringifyErrors(
        [&] { return CheckedNarrow<short>(DeStringify<long>::FromString(text)); });
}

template <>
unsigned int DeStringifyImpl<unsigned int>(const StringView& text) {
    // Going through unsigned long also brings in its sign check, so "-1" is refused before
    // narrowing.
    return WithDeStringifyErrors(
        [&] { return CheckedNarrow<unsigned int>(DeStringify<unsigned long>::FromString(text)); });
}

template <>
unsigned int DeStringifyImpl<unsigned int>(const BinaryStringView& text) {
    return WithDeStringifyErrors(
        [&] { return CheckedNarrow<unsigned int>(DeStringify<unsigned long>::FromString(text)); });
}

template <>
std::wstring DeStringifyImpl<std::wstring>(const StringView& text) {
    // Nothing is parsed, so empty text is a valid value here, unlike for the numbers.
    return text.to_string();
}

}  // namespace detail

bool DeStringify<bool>::FromString(const StringView& text) {
    return detail::ReadBool(text, detail::kBool);
}
bool DeStringify<bool>::FromString(const BinaryStringView& text) {
    return detail::ReadBool(text, detail::kBool);
}

void* DeStringify<void*>::FromString(const StringView& text) { return detail::ReadPointer(text); }
void* DeStringify<void*>::FromString(const BinaryStringView& text) {
    return detail::ReadPointer(text);
}

long DeStringify<long>::FromString(const StringView& text) {
    return detail::LexicalConvert<long>(text, detail::kInt64);
}
long DeStringify<long>::FromString(const BinaryStringView& text) {
    return detail::LexicalConvert<long>(text, detail::kInt64);
}

unsigned long DeStringify<unsigned long>::FromString(const StringView& text) {
    // Not a direct LexicalConvert as for long, because a negative text would come back wrapped
    // around.
    return detail::ReadUnsigned(text);
}
unsigned long DeStringify<unsigned long>::FromString(const BinaryStringView& text) {
    return detail::ReadUnsigned(text);
}

float DeStringify<float>::FromString(const StringView& text) {
    // The type is given explicitly because it sets the range: "1e39" is too large for a float and
    // fails, while the double reader accepts it.
    return detail::ReadFloating<float>(text, detail::kFloat);
}
float DeStringify<float>::FromString(const BinaryStringView& text) {
    return detail::ReadFloating<float>(text, detail::kFloat);
}

double DeStringify<double>::FromString(const StringView& text) {
    return detail::ReadFloating<double>(text, detail::kDouble);
}
double DeStringify<double>::FromString(const BinaryStringView& text) {
    return detail::ReadFloating<double>(text, detail::kDouble);
}

}  // namespace ovra
