// Character classes, case mapping and case-insensitive comparison for narrow (UTF-8 byte)
// and wide (UTF-32) characters, plus the two locale services of the library.
//
//   ovra::to_upper(L'я') == L'Я';  ovra::icompare(L"Ёлка", L"ёЛКА") == 0;
//   { ovra::LocaleChanger c("C"); /* this thread formats numbers under "C" */ }
//
// Letters, digits and case follow one process-wide Russian C locale ("ru_RU.utf8", or
// "C.utf8" where the system lacks it); is_space follows the calling thread's locale. Narrow
// functions see single bytes, so only ASCII letters are classified or mapped in byte text.
#pragma once

#include <locale.h>

#include <locale>

#include "base/process/program_exit_step.h"

// Case-insensitive comparison of C strings under the thread's current locale.
int stricmp(const char* a, const char* b);
int wcsicmp(const wchar_t* a, const wchar_t* b);
int strnicmp(const char* a, const char* b, unsigned long n);
int wcsnicmp(const wchar_t* a, const wchar_t* b, unsigned long n);

namespace ovra {

bool is_space(char c);
bool is_space(wchar_t c);
bool is_digit(char c);
bool is_digit(wchar_t c);
bool is_alpha(char c);
bool is_alpha(wchar_t c);
bool is_upper(char c);
bool is_upper(wchar_t c);

char to_upper(char c);
wchar_t to_upper(wchar_t c);
char to_lower(char c);
wchar_t to_lower(wchar_t c);

// Map the first n characters in place; nothing happens for n below 1. No NUL is added.
void to_upper(char* s, unsigned long n);
void to_upper(wchar_t* s, unsigned long n);
void to_lower(char* s, unsigned long n);
void to_lower(wchar_t* s, unsigned long n);

// Write the mapping of the first n characters of src to dst (dst may equal src).
void to_upper(char* dst, const char* src, unsigned long n);
void to_upper(wchar_t* dst, const wchar_t* src, unsigned long n);
void to_lower(char* dst, const char* src, unsigned long n);
void to_lower(wchar_t* dst, const wchar_t* src, unsigned long n);

// The C library's case-insensitive comparison: negative, zero or positive.
int icompare(const char* a, const char* b);
int icompare(const wchar_t* a, const wchar_t* b);
int icompare(const char* a, const char* b, unsigned long n);
int icompare(const wchar_t* a, const wchar_t* b, unsigned long n);

// Length-bounded comparison: -1, 0 or 1; on a common prefix the longer text is greater.
int icompare(const char* a, const char* b, unsigned long len_a, unsigned long len_b);
int icompare(const wchar_t* a, const wchar_t* b, unsigned long len_a, unsigned long len_b);

namespace detail {

// The value of an ASCII hexadecimal digit (either case), or -1 for any other character. Takes
// the character's code, so a byte or a wide character of any sign can be passed as it is.
constexpr int HexDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    return -1;
}

// The code with an ASCII capital letter mapped to its small letter; every other code,
// Cyrillic letters included, unchanged. For the library's own ASCII keywords, which must not
// depend on any locale.
constexpr char32_t AsciiToLower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

// Whether the n characters at `text` (bytes or wide characters) spell the ASCII word `lower`,
// given in small letters, in any letter case. The word must have at least n characters.
template <class T>
constexpr bool EqualsAsciiIgnoringCase(const T* text, unsigned long n, const char* lower) {
    for (unsigned long i = 0; i < n; ++i)
        if (AsciiToLower(static_cast<char32_t>(text[i])) != static_cast<char32_t>(lower[i]))
            return false;
    return true;
}

// Whether the character is one that the single-byte Cyrillic code pages all carry and JSON
// writers may leave unescaped: printable ASCII, the basic Cyrillic letters, Ё, Є, Ѕ, ё, є, ѕ,
// ј and the punctuation of Russian text (©, «, soft hyphen, °, ±, ·, », dashes, quotes, …,
// ‰, €, №, ™).
constexpr bool IsCommonCyrillicTextChar(char32_t c) {
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0x410 && c <= 0x44F)) return true;
    switch (c) {
        case 0x00A9:
        case 0x00AB:
        case 0x00AD:
        case 0x00B0:
        case 0x00B1:
        case 0x00B7:
        case 0x00BB:
        case 0x0401:
        case 0x0404:
        case 0x0405:
        case 0x0451:
        case 0x0454:
        case 0x0455:
        case 0x0458:
        case 0x2013:
        case 0x2014:
        case 0x201A:
        case 0x201C:
        case 0x201D:
        case 0x201E:
        case 0x2026:
        case 0x2030:
        case 0x20AC:
        case 0x2116:
        case 0x2122:
            return true;
        default:
            return false;
    }
}

}  // namespace detail

// Switches the calling thread's C locale for the life of the object. Must be destroyed on
// the thread that made it; nested changers unwind in reverse order.
// Throws ovra::Exception (code -1, "newlocale failed: ...") for an unknown locale name.
class LocaleChanger {
public:
    explicit LocaleChanger(const char* name);
    explicit LocaleChanger(const std::locale& loc);
    ~LocaleChanger();
    LocaleChanger(const LocaleChanger&) = delete;
    LocaleChanger& operator=(const LocaleChanger&) = delete;

    void Change(const char* name);

private:
    locale_t previous_ = nullptr;
    locale_t installed_ = nullptr;
};

// The process-wide std::locale used for case-insensitive matching of Russian text: the
// first of "ru_RU.utf8", "ru_RU.UTF-8", "en_US.UTF-8", "en_US.utf8" that passes a
// self-test of Cyrillic and Latin case mapping (the classic locale when none does).
const std::locale& RussianLocale();
const std::locale& DefaultLocale();

}  // namespace ovra
