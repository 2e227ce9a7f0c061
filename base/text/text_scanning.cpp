#include "base/text/text_scanning.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdio>

#include "base/text/char_class.h"
#include "base/text/error_log.h"
#include "base/text/stringify.h"
#include "base/text/utf8.h"

namespace ovra::str_utils {

namespace {

// The six ASCII spaces are spaces in every locale; only the rest needs the C library.
inline bool IsSpaceFast(wchar_t c) {
    // Where wchar_t is signed, a negative value also takes this branch and is no space, so it does
    // not reach is_space.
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
    // Backslash, u and four digits make six characters. The index must lie within the text, or
    // this unsigned difference would wrap and the check would pass.
    if (text.size() - i < 6)
        detail::ThrowInternalError(L"Incorrect Unicode code point, invalid len");
    unsigned code = 0;
    for (unsigned long k = i + 2; k < i + 6; ++k) {
        const int digit = HexValue(text.data()[k]);
        if (digit < 0) {
            detail::ThrowInternalError(
                std::wstring(L"Incorrect Unicode code point, invalid symbol: ") + text.data()[k]);
        }
        // Each digit shifts the code by four bits: "0416" gives 0, 4, 0x41, 0x416.
        code = code * 16 + static_cast<unsigned>(digit);
    }
    return code;
}

}  // namespace

bool IsWhiteSpace(wchar_t c) { return is_space(c); }

// Returns npos when only spaces follow pos, and also when pos is at or behind the end.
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

// Judges a single character, not its place in a number, so a run such as "1-2" passes as a whole
// just like "1.5e+3".
bool IsDecimalNumber(wchar_t c) {
    return (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.' || c == L'e' ||
           c == L'E';
}

// A result of npos means that the run goes on to the end of the text, or that pos is already
// there; the caller has to take the text's size as the end.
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

// The search starts behind pos, which is meant to be the opening quote itself. For "a\"b" with its
// quotes and pos 0, the quote at 3 is skipped and 5 is returned.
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
    // No escape yields more characters than it takes up, so this one reservation is enough.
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
                // Index of the last hexadecimal digit, counted from the backslash at i.
                unsigned long last = i + 5;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    // Only the two characters that open the second escape are checked here;
                    // ReadCodeUnit checks that its four digits are there.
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
                // The loop's own increment steps past this last digit, and run starts at the same
                // place.
                i = last;
                run = last + 1;
                continue;
            }
            default:  // an unknown escape keeps both characters
                // The stretch starts at the backslash itself, so \q reaches the result as \q with
                // the next copy.
                run = i;
                ++i;
                continue;
        }
        result.push_back(out);
        ++i;
        run = i + 1;
    }
    // Text without a backslash arrives here with run still 0 and is copied whole.
    if (run < size) result.append(data + run, size - run);
    return result;
}

std::wstring UnescapeSequence(const std::wstring& text) {
    return UnescapeSequence(StringView(text));
}

// Empty text counts as whitespace too, since the search finds nothing in it.
bool IsStringWhitespace(const std::wstring& text) { return SkipWhiteSpaces(text, 0) == npos; }

std::wstring EscapeSequence(const std::wstring& text) {
    return ToWString(detail::Escaped(StringView(text), detail::kEscapeC));
}

std::string EscapeSequence(const std::string& text) {
    return ToBinaryString(detail::Escaped(BinaryStringView(text), detail::kEscapeC));
}

namespace {

constexpr wchar_t kUpperHex[] = L"0123456789ABCDEF";

void FourDigits(uint32_t unit, wchar_t* out) {
    // Fills from the right, lowest four bits first, and always writes four digits: 0x416 becomes
    // 0416. No terminator is added.
    for (int i = 3; i >= 0; --i, unit >>= 4) out[i] = kUpperHex[unit & 15];
}

// Folds only A to Z; other letters must match exactly even when case is ignored.
wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

}  // namespace

// Returns how many digits were written, 4 or 8. The rest of the array keeps its old content, so
// that count must go along to WriteEncodedChar.
int EncodeChar(wchar_t c, std::array<wchar_t, 8>& digits) {
    const uint32_t code = static_cast<uint32_t>(c);
    // Values beyond the Unicode range have no surrogate pair; their low 16 bits are written
    // instead.
    if (code < 0x10000 || code > 0x10FFFF) {
        FourDigits(code & 0xFFFF, digits.data());
        return 4;
    }
    // U+1F600 gives D83D here and DE00 below. The low ten bits need no subtraction, because
    // 0x10000 is a multiple of 0x400.
    FourDigits(((code - 0x10000) >> 10) + 0xD800, digits.data());
    FourDigits(0xDC00 + (code & 0x3FF), digits.data() + 4);
    return 8;
}

void WriteEncodedChar(const std::function<void(const wchar_t*, unsigned long)>& writer,
                      unsigned long count, const std::array<wchar_t, 8>& digits,
                      StringView&& prefix, StringView&& suffix) {
    for (unsigned long first = 0; first < count && first < 8; first += 4) {
        writer(prefix.data(), prefix.size());
        writer(digits.data() + first, 4);
        if (!suffix.empty()) writer(suffix.data(), suffix.size());
    }
}

bool IsKeyWord(StringView text, const wchar_t** words, unsigned long count, bool case_sensitive) {
    const wchar_t* data = text.data();
    const unsigned long size = text.size();
    for (unsigned long w = 0; w < count; ++w) {
        const wchar_t* word = words[w];
        unsigned long i = 0;
        for (; i < size && word[i]; ++i) {
            const bool same =
                case_sensitive ? data[i] == word[i] : FoldAscii(data[i]) == FoldAscii(word[i]);
            if (!same) break;
        }
        // Both must end together: "nul" does not match "null", nor the other way round. Empty text
        // matches only an empty word.
        if (i == size && word[i] == L'\0') return true;
    }
    return false;
}

// Returns -1 with len 0 when there is no digit at pos. The sum is kept in 32 unsigned bits and
// wraps beyond them, so len, not the value, tells whether digits were read.
int FastGetPositiveIntFormStr(const std::wstring& text, unsigned long pos, unsigned long& len) {
    len = 0;
    if (pos >= text.size() || text[pos] < L'0' || text[pos] > L'9') return -1;
    uint32_t value = 0;
    unsigned long i = pos;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - L'0');
    len = i - pos;
    return static_cast<int>(value);
}

void PushTimeInStrStream(std::wstringstream& stream, boost::posix_time::ptime time) {
    // Special time points have no calendar fields, so they must be dealt with before any field is
    // read.
    if (time.is_special()) {
        stream << (time.is_not_a_date_time() ? L"not-a-date-time"
                   : time.is_pos_infinity()  ? L"+infinity"
                                             : L"-infinity");
        return;
    }
    const auto date = time.date();
    const auto day_time = time.time_of_day();
    wchar_t text[40];
    // The month is a number and the six fractional digits are written even when zero, as in
    // 2002-01-20 23:59:59.000000. The fraction is scaled from the clock's ticks to microseconds,
    // whatever the tick length.
    std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%4d-%02d-%02d %02d:%02d:%02d.%06d",
                  static_cast<int>(date.year()), static_cast<int>(date.month()),
                  static_cast<int>(date.day()), static_cast<int>(day_time.hours()),
                  static_cast<int>(day_time.minutes()), static_cast<int>(day_time.seconds()),
                  static_cast<int>(day_time.fractional_seconds() * 1000000 /
                                   boost::posix_time::time_duration::ticks_per_second()));
    stream << text;
}

}  // namespace ovra::str_utils

namespace ovra {

std::ostream& EncFunction(std::ostream& stream, const StringView& text) {
    const std::string bytes = detail::EncodeUtf8Replacing(text.data(), text.size(), '?');
    // Writing by length lets embedded nulls through, and as unformatted output it ignores the
    // stream's width and fill.
    return stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::ostream& EncFunction(std::ostream& stream, const std::wstring& text) {
    return EncFunction(stream, StringView(text));
}

std::ostream& EncFunction(std::ostream& stream, const wchar_t* text) {
    return EncFunction(stream, StringView(text));
}

std::ostream& EncFunction(std::ostream& stream, wchar_t c) {
    // The view of the parameter is valid only during this call, which is enough because the bytes
    // are written before it returns.
    return EncFunction(stream, StringView(&c, 1));
}

}  // namespace ovra
