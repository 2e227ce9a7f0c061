/*
 * Turns numbers, pointers, exceptions, escaped, hexadecimal, padded and case-mapped values into
 * text at the start of an allocator's output. Most writers work out the exact length first,
 * reserve it with one WriteUninitialized call and then fill it. Floating-point numbers and
 * pointers are built in a small stack buffer and widened by WriteAscii, while exception and UTF-8
 * texts end in WriteText. The template bodies exist only here, so the instantiations at the end
 * supply them to callers of the header.
 */
#include "base/text/stringify.h"

#include <charconv>
#include <cstring>

#include "base/text/char_class.h"
#include "base/text/exception.h"
#include "base/text/utf8.h"

namespace ovra::detail {

namespace {

constexpr char kLowerHexDigits[] = "0123456789abcdef";
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// Copies ASCII text into the output, widening it for wide output.
template <class C>
void WriteAscii(const Allocator<C>& out, const char* text, uint64_t n) {
    C* dst = WriteUninitialized(out, n);
    for (uint64_t i = 0; i < n; ++i) dst[i] = static_cast<C>(text[i]);
}

// std::to_chars with a precision prints exactly as printf's "%.<precision>g" does in the
// "C" locale, without looking at the thread's locale at all.
template <class C>
void WriteGeneral(const Allocator<C>& out, double value, int precision) {
    // The longest result at precision 15 has 22 characters, such as -1.23456789012345e-308. A
    // higher precision needs this size worked out again.
    char text[32];
    const auto result =
        std::to_chars(text, text + sizeof(text), value, std::chars_format::general, precision);
    WriteAscii(out, text, static_cast<uint64_t>(result.ptr - text));
}

// Characters compare as signed values: bytes 128 to 255 count as control characters.
template <class C>
int32_t CharCode(C c) {
    if constexpr (sizeof(C) == 1) {
        // The cast fixes the sign whatever the platform's plain char is: byte 0xE9 becomes -23 and
        // so falls below 32, while the wide character 0xE9 stays 233 and is ordinary.
        return static_cast<signed char>(c);
    } else {
        return static_cast<int32_t>(c);
    }
}

template <class C>
bool IsSpecial(C c, uint8_t mode) {
    if (mode == kEscapeQuotes) return c == C('\'');
    return CharCode(c) < 32 || c == C('"') || c == C('\\');
}

// The escape letter of the characters 8 to 13 (11 is handled apart); 0 when there is none.
char ControlLetter(int32_t code) {
    switch (code) {
        case 8:
            return 'b';
        case 9:
            return 't';
        case 10:
            return 'n';
        case 12:
            return 'f';
        case 13:
            return 'r';
    }
    return 0;
}

// How the special character c is written: its length, and (when `dst` is given) its text.
template <class C>
uint64_t EscapeSpecial(C c, uint8_t mode, C* dst) {
    // In quotes mode the quote is its own escape, so it's becomes it''s. IsSpecial lets no other
    // character through in that mode, so the control-character branches below serve the other two
    // modes.
    const C escape = mode == kEscapeQuotes ? C('\'') : C('\\');
    const int32_t code = CharCode(c);
    if (const char letter = ControlLetter(code)) {
        if (dst) {
            dst[0] = escape;
            dst[1] = static_cast<C>(letter);
        }
        return 2;
    }
    if (code < 32 && mode == kEscapeJson) {
        if (dst) {
            const unsigned byte = static_cast<unsigned>(code) & 0xFFu;
            dst[0] = C('\\');
            dst[1] = C('u');
            dst[2] = C('0');
            dst[3] = C('0');
            dst[4] = static_cast<C>(kUpperHexDigits[byte >> 4]);
            dst[5] = static_cast<C>(kUpperHexDigits[byte & 0xF]);
        }
        return 6;
    }
    if (code < 32) {
        char letter = 0;
        if (code == 0) letter = '0';
        if (code == 7) letter = 'a';
        if (code == 11) letter = 'v';
        // A control character with no letter is copied as it is, so a special character can still
        // have length 1.
        if (!letter) {
            if (dst) dst[0] = c;
            return 1;
        }
        if (dst) {
            dst[0] = escape;
            dst[1] = static_cast<C>(letter);
        }
        return 2;
    }
    if (dst) {
        dst[0] = escape;
        dst[1] = c;
    }
    return 2;
}

uint64_t DecimalDigitCount(uint64_t m) {
    uint64_t digits = 1;
    while (m >= 10) {
        m /= 10;
        ++digits;
    }
    return digits;
}

}  // namespace

template <class C>
void WriteFloat(const Allocator<C>& out, float value) {
    // Every float converts to double exactly, so widening changes no digits; stopping at 7 prints
    // 0.1f as 0.1 and not 0.100000001490116.
    WriteGeneral(out, static_cast<double>(value), 7);
}

template <class C>
void WriteDouble(const Allocator<C>& out, double value) {
    WriteGeneral(out, value, 15);
}

template <class C>
void WritePointer(const Allocator<C>& out, const void* value) {
    // "0x%lX": no leading zeros, "0x0" for null.
    char text[18];
    char* p = text + sizeof(text);
    uintptr_t v = reinterpret_cast<uintptr_t>(value);
    // Digits are made from the lowest up, hence the backward fill. Testing after the first digit
    // gives null its single 0.
    do {
        *--p = kUpperHexDigits[v & 0xF];
        v >>= 4;
    } while (v != 0);
    *--p = 'x';
    *--p = '0';
    WriteAscii(out, p, static_cast<uint64_t>(text + sizeof(text) - p));
}

void WriteExceptionText(const Allocator<wchar_t>& out, const Exception& error) {
    const std::wstring& message = error.ErrorMessage();
    WriteText(out, message.data(), message.size());
}

void WriteUtf8Text(const Allocator<wchar_t>& out, const char* text, uint64_t length) {
    const std::wstring wide = DecodeUtf8Replacing(text, length);
    WriteText(out, wide.data(), wide.size());
}

void WriteStdExceptionText(const Allocator<wchar_t>& out, const std::exception& error) {
    const char* what = error.what();
    // A null what() gets length 0, which keeps it away from strlen.
    WriteUtf8Text(out, what, what ? std::strlen(what) : 0);
}

// Two passes share IsSpecial and EscapeSpecial: the first only measures, the second writes. Their
// lengths must agree, because the output is reserved from the first. For the four characters a,
// quote, b, newline the total is 1 + 2 + 1 + 2 = 6.
template <class C>
void WriteEscaped(const Allocator<C>& out, const EscapedT<C>& value) {
    const C* text = value.text;
    const uint64_t n = value.length;
    uint64_t total = 0;
    for (uint64_t i = 0; i < n; ++i)
        total +=
            IsSpecial(text[i], value.mode) ? EscapeSpecial<C>(text[i], value.mode, nullptr) : 1;
    C* dst = WriteUninitialized(out, total);
    uint64_t run = 0;  // start of the current run of ordinary characters
    for (uint64_t i = 0; i < n; ++i) {
        if (!IsSpecial(text[i], value.mode)) continue;
        if (i > run) {
            std::memcpy(dst, text + run, (i - run) * sizeof(C));
            dst += i - run;
        }
        dst += EscapeSpecial(text[i], value.mode, dst);
        run = i + 1;
    }
    // The tail after the last special character; with empty input memcpy is not called, so a null
    // text of length 0 is fine.
    if (n > run) std::memcpy(dst, text + run, (n - run) * sizeof(C));
}

template <class C>
void WriteHexified(const Allocator<C>& out, const HexifiedT& value) {
    C digits[16];
    uint64_t count = 0;
    for (uint64_t v = value.value; v != 0; v >>= 4)
        digits[count++] = static_cast<C>(kLowerHexDigits[v & 0xF]);
    // The loop makes no digit for zero. With a width the padding supplies the zeros, but with
    // width 0 nothing would be written without this case.
    if (count == 0 && value.width == 0) {
        *WriteUninitialized(out, 1) = C('0');
        return;
    }
    const uint64_t total = value.width > count ? value.width : count;
    C* dst = WriteUninitialized(out, total);
    // The digits are stored lowest first and reversed below: 255 with width 4 has count 2 and
    // zeros 2, giving 00ff.
    const uint64_t zeros = total - count;
    for (uint64_t i = 0; i < zeros; ++i) dst[i] = C('0');
    for (uint64_t i = 0; i < count; ++i) dst[zeros + i] = digits[count - 1 - i];
}

template <class C>
void WritePadded(const Allocator<C>& out, const PaddedT<C>& value) {
    const uint64_t digits = DecimalDigitCount(value.magnitude);
    const uint64_t needed = digits + (value.negative ? 1 : 0);
    // The width is a minimum, so a longer number is written whole.
    const uint64_t total = value.width > needed ? value.width : needed;
    C* dst = WriteUninitialized(out, total);
    uint64_t m = value.magnitude;
    C* p = dst + total;
    for (uint64_t i = 0; i < digits; ++i) {
        *--p = static_cast<C>('0' + m % 10);
        m /= 10;
    }
    C* fill_begin = dst;
    if (value.negative) *fill_begin++ = C('-');
    // The fill covers what lies between the sign and the digits. For -42 in width 5, p stops at
    // index 3 and indexes 1 and 2 are filled, giving -0042; when the number already takes the full
    // width the range is empty.
    for (C* f = fill_begin; f < p; ++f) *f = value.fill;
}

template <class C>
void WriteCaseMapped(const Allocator<C>& out, const C* text, uint64_t length, bool upper) {
    // Mapping is one character to one, so the output has the input's length.
    C* dst = WriteUninitialized(out, length);
    if (upper) {
        to_upper(dst, text, length);
    } else {
        to_lower(dst, text, length);
    }
}

// This list pairs with the extern template declarations in the header; another character type
// needs an entry in both.
template void WriteFloat(const Allocator<wchar_t>&, float);
template void WriteFloat(const Allocator<char>&, float);
template void WriteDouble(const Allocator<wchar_t>&, double);
template void WriteDouble(const Allocator<char>&, double);
template void WritePointer(const Allocator<wchar_t>&, const void*);
template void WritePointer(const Allocator<char>&, const void*);
template void WriteEscaped(const Allocator<wchar_t>&, const EscapedT<wchar_t>&);
template void WriteEscaped(const Allocator<char>&, const EscapedT<char>&);
template void WriteHexified(const Allocator<wchar_t>&, const HexifiedT&);
template void WriteHexified(const Allocator<char>&, const HexifiedT&);
template void WritePadded(const Allocator<wchar_t>&, const PaddedT<wchar_t>&);
template void WritePadded(const Allocator<char>&, const PaddedT<char>&);
template void WriteCaseMapped(const Allocator<wchar_t>&, const wchar_t*, uint64_t, bool);
template void WriteCaseMapped(const Allocator<char>&, const char*, uint64_t, bool);

}  // namespace ovra::detail
