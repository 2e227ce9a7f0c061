// The library's own codecs: UTF-8, UTF-16LE and ASCII, with exact validity rules.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/text/ascii_prefix.h"
#include "base/text/encoding_codecs.h"

namespace ovra::detail {

namespace {

// UTF-8 decoding is a state machine over byte classes: one table step per byte. It accepts
// exactly the well-formed sequences of RFC 3629: no C0/C1/F5..FF, no overlong forms, no
// surrogates, nothing above U+10FFFF.
enum ByteClass : uint8_t {
    kAscii = 0,     // 00..7F
    kCont80 = 1,    // 80..8F
    kCont90 = 2,    // 90..9F
    kContA0 = 3,    // A0..BF
    kLead2 = 4,     // C2..DF
    kLeadE0 = 5,    // E0: second byte A0..BF
    kLead3 = 6,     // E1..EC, EE..EF
    kLeadED = 7,    // ED: second byte 80..9F
    kLeadF0 = 8,    // F0: second byte 90..BF
    kLead4 = 9,     // F1..F3
    kLeadF4 = 10,   // F4: second byte 80..8F
    kInvalid = 11,  // C0, C1, F5..FF
    kClassCount = 16,
};

enum State : uint8_t {
    kAccept = 0,
    kReject = 1,
    kNeed1 = 2,
    kNeed2 = 3,
    kNeed3 = 4,
    kAfterE0 = 5,
    kAfterED = 6,
    kAfterF0 = 7,
    kAfterF4 = 8,
    kStateCount = 9,
};

constexpr auto kByteClass = [] {
    struct Table {
        uint8_t v[256];
    } t{};
    for (int b = 0; b < 256; ++b) {
        uint8_t c;
        if (b < 0x80)
            c = kAscii;
        else if (b < 0x90)
            c = kCont80;
        else if (b < 0xA0)
            c = kCont90;
        else if (b < 0xC0)
            c = kContA0;
        else if (b < 0xC2)
            c = kInvalid;
        else if (b < 0xE0)
            c = kLead2;
        else if (b == 0xE0)
            c = kLeadE0;
        else if (b == 0xED)
            c = kLeadED;
        else if (b < 0xF0)
            c = kLead3;
        else if (b == 0xF0)
            c = kLeadF0;
        else if (b < 0xF4)
            c = kLead4;
        else if (b == 0xF4)
            c = kLeadF4;
        else
            c = kInvalid;
        t.v[b] = c;
    }
    return t;
}();

constexpr auto kNextState = [] {
    struct Table {
        uint8_t v[kStateCount][kClassCount];
    } t{};
    for (auto& row : t.v)
        for (auto& cell : row) cell = kReject;
    t.v[kAccept][kAscii] = kAccept;
    t.v[kAccept][kLead2] = kNeed1;
    t.v[kAccept][kLeadE0] = kAfterE0;
    t.v[kAccept][kLead3] = kNeed2;
    t.v[kAccept][kLeadED] = kAfterED;
    t.v[kAccept][kLeadF0] = kAfterF0;
    t.v[kAccept][kLead4] = kNeed3;
    t.v[kAccept][kLeadF4] = kAfterF4;
    for (uint8_t c : {kCont80, kCont90, kContA0}) {
        t.v[kNeed1][c] = kAccept;
        t.v[kNeed2][c] = kNeed1;
        t.v[kNeed3][c] = kNeed2;
    }
    t.v[kAfterE0][kContA0] = kNeed1;
    t.v[kAfterED][kCont80] = kNeed1;
    t.v[kAfterED][kCont90] = kNeed1;
    t.v[kAfterF0][kCont90] = kNeed2;
    t.v[kAfterF0][kContA0] = kNeed2;
    t.v[kAfterF4][kCont80] = kNeed2;
    return t;
}();

// The payload bits of a lead byte, by class.
constexpr uint8_t kLeadMask[kClassCount] = {0x7F, 0,    0,    0, 0x1F, 0x0F, 0x0F, 0x0F,
                                            0x07, 0x07, 0x07, 0, 0,    0,    0,    0};

}  // namespace

StringView DecodeUtf8(const Allocator<wchar_t>& out, const char* data, std::size_t size,
                      const wchar_t* replacement) {
    // Every character, replacement or not, consumes at least one byte of its own.
    ReservedOutput<wchar_t> output(out, size);
    wchar_t* dst = output.data();
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    uint64_t written = 0;
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = s[i];
        if (lead < 0x80) {  // the common case needs no state
            dst[written++] = static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        const std::size_t sequence_start = i;
        uint8_t cls = kByteClass.v[lead];
        uint32_t code = lead & kLeadMask[cls];
        uint8_t state = kNextState.v[kAccept][cls];
        ++i;
        while (state > kReject && i < size) {
            const unsigned char b = s[i];
            cls = kByteClass.v[b];
            state = kNextState.v[state][cls];
            if (state == kReject) break;
            code = (code << 6) | (b & 0x3Fu);
            ++i;
        }
        if (state == kAccept) {
            dst[written++] = static_cast<wchar_t>(code);
            continue;
        }
        // A rejected sequence, or input that ends inside one (then one replacement stands
        // for the whole unfinished tail).
        if (!replacement) ThrowInvalidSequence();
        dst[written++] = *replacement;
        if (state != kReject) break;
        // Start again right after the sequence's first byte: the bytes that broke it may
        // begin a valid sequence of their own.
        i = sequence_start + 1;
    }
    return output.Finish(written);
}

BinaryStringView EncodeUtf8(const Allocator<char>& out, const wchar_t* data, std::size_t size,
                            const char* replacement) {
    ReservedOutput<char> output(out, uint64_t{size} * 2);
    char* dst = output.data();
    uint64_t written = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // The common case: a run of ASCII copied as it is.
        const std::size_t run = NarrowAsciiPrefix(
            data + i, std::min<uint64_t>(size - i, output.reserved() - written), dst + written);
        i += run;
        written += run;
        if (i == size) break;
        const int32_t c = static_cast<int32_t>(data[i]);
        // The reservation (two bytes a character) always holds ASCII.
        if (static_cast<uint32_t>(c) < 0x80 && written < output.reserved()) {
            dst[written++] = static_cast<char>(c);
            continue;
        }
        if (c == 0xFEFF) continue;  // a byte-order mark never reaches the bytes
        // Surrogates, negative values and values above U+10FFFF have no UTF-8 form. (The
        // old five- and six-byte forms are not written: no decoder accepts them.)
        const bool unencodable = c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF);
        if (unencodable && !replacement) ThrowInvalidSequence();
        const unsigned length = unencodable   ? 1
                                : c < 0x80    ? 1
                                : c < 0x800   ? 2
                                : c < 0x10000 ? 3
                                              : 4;
        if (output.reserved() - written < length) dst = output.Grow(written + length);
        char* p = dst + written;
        const auto u = static_cast<uint32_t>(c);
        if (unencodable) {
            p[0] = *replacement;
        } else if (length == 1) {
            p[0] = static_cast<char>(u);
        } else if (length == 2) {
            p[0] = static_cast<char>(0xC0 | (u >> 6));
            p[1] = static_cast<char>(0x80 | (u & 0x3F));
        } else if (length == 3) {
            p[0] = static_cast<char>(0xE0 | (u >> 12));
            p[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            p[2] = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            p[0] = static_cast<char>(0xF0 | (u >> 18));
            p[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            p[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            p[3] = static_cast<char>(0x80 | (u & 0x3F));
        }
        written += length;
    }
    return output.Finish(written);
}

StringView DecodeUtf16LE(const Allocator<wchar_t>& out, const char* data, std::size_t size,
                         const wchar_t* replacement) {
    ReservedOutput<wchar_t> output(out, size);
    wchar_t* dst = output.data();
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    const auto unit_at = [s](std::size_t i) -> uint32_t {
        return s[i] | (uint32_t{s[i + 1]} << 8);
    };
    uint64_t written = 0;
    std::size_t i = 0;
    while (i < size) {
        if (size - i >= 2) {
            const uint32_t unit = unit_at(i);
            if (unit < 0xD800 || unit > 0xDFFF) {
                dst[written++] = static_cast<wchar_t>(unit);
                i += 2;
                continue;
            }
            if (unit <= 0xDBFF && size - i >= 4) {
                const uint32_t low = unit_at(i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    dst[written++] =
                        static_cast<wchar_t>(((unit - 0xD800) << 10) + (low - 0xDC00) + 0x10000);
                    i += 4;
                    continue;
                }
            }
        }
        // A lone surrogate or a single byte left at the end.
        if (!replacement) ThrowInvalidSequence();
        dst[written++] = *replacement;
        // Go on at the next unit: resuming one byte later would misalign, and so garble,
        // all the text that follows.
        i += 2;
    }
    return output.Finish(written);
}

BinaryStringView EncodeUtf16LE(const Allocator<char>& out, const wchar_t* data, std::size_t size,
                               const char* replacement) {
    ReservedOutput<char> output(out, uint64_t{size} * 4);
    auto* dst = reinterpret_cast<unsigned char*>(output.data());
    uint64_t written = 0;
    const auto put = [&](uint32_t unit) {
        dst[written++] = static_cast<unsigned char>(unit & 0xFF);
        dst[written++] = static_cast<unsigned char>((unit >> 8) & 0xFF);
    };
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<uint32_t>(data[i]);
        if (c <= 0xFFFF) {
            put(c);  // lone surrogates pass unchanged, as Windows' own UTF-16 does
        } else if (c <= 0x10FFFF) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            if (!replacement) ThrowInvalidSequence();
            put(static_cast<uint16_t>(
                static_cast<int16_t>(static_cast<signed char>(*replacement))));
        }
    }
    return output.Finish(written);
}

StringView DecodeAscii(const Allocator<wchar_t>& out, const char* data, std::size_t size,
                       const wchar_t* replacement) {
    ReservedOutput<wchar_t> output(out, size);
    wchar_t* dst = output.data();
    for (std::size_t i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (b < 0x80) {
            dst[i] = static_cast<wchar_t>(b);
        } else {
            if (!replacement) ThrowInvalidSequence();
            dst[i] = *replacement;
        }
    }
    return output.Finish(size);
}

BinaryStringView EncodeAscii(const Allocator<char>& out, const wchar_t* data, std::size_t size,
                             const char* replacement) {
    ReservedOutput<char> output(out, size);
    char* dst = output.data();
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<uint32_t>(data[i]);
        if (c < 0x80) {
            dst[i] = static_cast<char>(c);
        } else {
            if (!replacement) ThrowInvalidSequence();
            dst[i] = *replacement;
        }
    }
    return output.Finish(size);
}

}  // namespace ovra::detail
