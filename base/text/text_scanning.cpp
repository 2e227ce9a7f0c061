#include "base/text/text_scanning.h"

#include "base/text/char_class.h"
#include "base/text/error_log.h"

namespace ovra::str_utils {

namespace {

// The six ASCII spaces are spaces in every locale; only the rest needs the C library.
inline bool IsSpaceFast(wchar_t c) {
    if (c < 0x80) return c == L' ' || (c >= L'\t' && c <= L'\r');
    return is_space(c);
}

// The value of a hexadecimal digit, or -1.
int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Reads the four digits after "\u" at text[i] (the backslash); returns the code.
unsigned ReadCodeUnit(StringView text, unsigned long i) {
    if (text.size() - i < 6)
        detail::ThrowInternalError(L"Incorrect Unicode code point, invalid len");
    unsigned code = 0;
    for (unsigned long k = i + 2; k < i + 6; ++k) {
        const int digit = HexValue(text.data()[k]);
        if (digit < 0) {
            detail::ThrowInternalError(
                std::wstring(L"Incorrect Unicode code point, invalid symbol: ") + text.data()[k]);
        }
        code = code * 16 + static_cast<unsigned>(digit);
    }
    return code;
}

}  // namespace

bool IsWhiteSpace(wchar_t c) { return is_space(c); }

unsigned long SkipWhiteSpaces(StringView text, unsigned long pos) {
    const wchar_t* data = text.data();
    const unsigned long size = text.size();
    for (unsigned long i = pos; i < size; ++i)
        if (!IsSpaceFast(data[i])) return i;
    return npos;
}

unsigned long SkipWhiteSpaces(const std::wstring& text, unsigned long pos) {
    return SkipWhiteSpaces(StringView(text), pos);
}

bool IsDecimalNumber(wchar_t c) {
    return (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.' || c == L'e' ||
           c == L'E';
}

unsigned long EndOfDecimalNumber(StringView text, unsigned long pos) {
    const wchar_t* data = text.data();
    const unsigned long size = text.size();
    for (unsigned long i = pos; i < size; ++i)
        if (!IsDecimalNumber(data[i])) return i;
    return npos;
}

unsigned long EndOfDecimalNumber(const std::wstring& text, unsigned long pos) {
    return EndOfDecimalNumber(StringView(text), pos);
}

unsigned long FindClosingQuote(StringView text, unsigned long pos) {
    const wchar_t* data = text.data();
    const unsigned long size = text.size();
    for (unsigned long i = pos + 1; i < size; ++i) {
        if (data[i] == L'\\') {
            ++i;
        } else if (data[i] == L'"') {
            return i;
        }
    }
    return npos;
}

unsigned long FindClosingQuote(const std::wstring& text, unsigned long pos) {
    return FindClosingQuote(StringView(text), pos);
}

std::wstring UnescapeSequence(StringView text) {
    const wchar_t* data = text.data();
    const unsigned long size = text.size();
    std::wstring result;
    result.reserve(size);
    unsigned long run = 0;  // start of the characters not yet copied
    for (unsigned long i = 0; i < size; ++i) {
        if (data[i] != L'\\') continue;
        result.append(data + run, i - run);
        if (i + 1 == size) {  // a trailing backslash is dropped
            run = size;
            break;
        }
        const wchar_t c = data[i + 1];
        wchar_t out = 0;
        switch (c) {
            case L'"':
                out = L'"';
                break;
            case L'\\':
                out = L'\\';
                break;
            case L'/':
                out = L'/';
                break;
            case L'a':
                out = L'\a';
                break;
            case L'b':
                out = L'\b';
                break;
            case L'f':
                out = L'\f';
                break;
            case L'n':
                out = L'\n';
                break;
            case L'r':
                out = L'\r';
                break;
            case L't':
                out = L'\t';
                break;
            case L'v':
                out = L'\v';
                break;
            case L'u': {
                unsigned code = ReadCodeUnit(text, i);
                unsigned long last = i + 5;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (size - last < 3 || data[last + 1] != L'\\' || data[last + 2] != L'u') {
                        detail::ThrowInternalError(
                            L"Invalid Surrogate pair, fail with \\u code point");
                    }
                    const unsigned low = ReadCodeUnit(text, last + 1);
                    if (low < 0xDC00 || low > 0xDFFF) {
                        detail::ThrowInternalError(
                            L"Invalid second part of Surrogate pair, must be in the range U+DC00 "
                            L"through U+DFFF");
                    }
                    code = 0x10000 + (code - 0xD800) * 0x400 + (low - 0xDC00);
                    last += 6;
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    detail::ThrowInternalError(
                        L"Invalid Surrogate pair, it must be second part ( as it in the range "
                        L"U+DC00 "
                        L"through U+DFFF )");
                }
                result.push_back(static_cast<wchar_t>(code));
                i = last;
                run = last + 1;
                continue;
            }
            default:  // an unknown escape keeps both characters
                run = i;
                ++i;
                continue;
        }
        result.push_back(out);
        ++i;
        run = i + 1;
    }
    if (run < size) result.append(data + run, size - run);
    return result;
}

std::wstring UnescapeSequence(const std::wstring& text) {
    return UnescapeSequence(StringView(text));
}

}  // namespace ovra::str_utils
