/*
 * Encodes labels in Punycode and builds the ASCII form of host names from them.
 * ConvertAddressToIdn copies a pure ASCII address directly; otherwise it splits at the dots,
 * copies ASCII labels and writes "xn--" plus the output of Punycode for the others. Punycode
 * reserves the maximum output, lets EncodePunycode fill it and then shrinks the range to what was
 * written. EncodePunycode reports problems as a Status, and the caller turns anything but Success
 * into a logged PunycodeException.
 */
#include "base/text/punycode.h"

#include <cstdint>
#include <utility>

#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/stringify.h"
#include "base/text/translation.h"

namespace ovra {

namespace {

// RFC 3492 parameters of Punycode.
constexpr uint32_t kBase = 36;
constexpr uint32_t kTMin = 1;
constexpr uint32_t kTMax = 26;
constexpr uint32_t kSkew = 38;
constexpr uint32_t kDamp = 700;
constexpr uint32_t kInitialBias = 72;
constexpr uint32_t kInitialN = 0x80;
constexpr uint32_t kMaxInt = 0xFFFFFFFFu;
// Both the size of the reservation and the limit the encoder checks, so the two cannot drift
// apart.
constexpr uint64_t kMaxOutput = 256;

enum class Status { Success, BadInput, BigOutput, Overflow };

// Maps 0..25 to "a".."z" and 26..35 to "0".."9"; d must be below kBase.
wchar_t EncodeDigit(uint32_t d) {
    return static_cast<wchar_t>(d < 26 ? L'a' + d : L'0' + (d - 26));
}

// Computes the next bias from the delta just written, so that deltas of similar size get short
// encodings. The first delta is damped much more, as it is usually far larger: 745 over 6 code
// points becomes 1, and the bias 36 * 1 / 39 = 0.
uint32_t Adapt(uint32_t delta, uint32_t numpoints, bool firsttime) {
    delta = firsttime ? delta / kDamp : delta >> 1;
    delta += delta / numpoints;
    uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// The encoding procedure of RFC 3492 without case annotations; `output` holds kMaxOutput.
Status EncodePunycode(StringView text, wchar_t* output, uint64_t& written) {
    const wchar_t* input = text.data();
    const uint64_t length = text.size();
    uint64_t out = 0;
    for (uint64_t j = 0; j < length; ++j) {
        const int32_t c = static_cast<int32_t>(input[j]);
        // Negative values are no code points either; left in, they wrap the counters.
        if (c > 0x10FFFF || c < 0 || (c >= 0xD800 && c <= 0xDBFF)) return Status::BadInput;
        if (c < 0x80) {
            // Asks for two free places so that the "-" written below without a check still fits.
            // That allows 255 basic code points at most.
            if (kMaxOutput - out < 2) return Status::BigOutput;
            output[out++] = input[j];
        }
    }
    // h counts the code points handled so far and b the basic ones; h == b therefore marks the
    // first delta for Adapt.
    uint64_t h = out;
    const uint64_t b = out;
    if (b > 0) output[out++] = L'-';
    uint32_t n = kInitialN;
    uint32_t delta = 0;
    uint32_t bias = kInitialBias;
    while (h < length) {
        uint32_t m = kMaxInt;
        for (uint64_t j = 0; j < length; ++j) {
            const uint32_t c = static_cast<uint32_t>(input[j]);
            // Finds the smallest code point not yet handled. One exists while h < length, so m
            // never stays at kMaxInt.
            if (c >= n && c < m) m = c;
        }
        // h never exceeds the input length, which is below 2^32 once the output limit
        // holds: at most 255 basic code points plus one digit per other code point.
        const uint64_t h1 = h + 1;
        // Dividing instead of multiplying tests for overflow without causing one.
        if (m - n > (kMaxInt - delta) / h1) return Status::Overflow;
        delta += static_cast<uint32_t>((m - n) * h1);
        n = m;
        for (uint64_t j = 0; j < length; ++j) {
            const uint32_t c = static_cast<uint32_t>(input[j]);
            // Each smaller code point is a position the decoder steps over. A wrap to zero means
            // that the counter overflowed.
            if (c < n && ++delta == 0) return Status::Overflow;
            if (c != n) continue;
            // Writes delta as a number with variable digit weights. For "bücher" delta is (252 -
            // 128) * 6 = 744, plus 1 for the "b" before the "ü". With threshold 1, 745 gives digit
            // 10, "k", and leaves 21; that gives 21, "v", and leaves 0; the closing digit is "a",
            // hence "bcher-kva".
            uint32_t q = delta;
            for (uint32_t k = kBase;; k += kBase) {
                // Checked before the break as well, so the closing digit after the loop has its
                // place.
                if (out >= kMaxOutput) return Status::BigOutput;
                const uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
                if (q < t) break;
                output[out++] = EncodeDigit(t + (q - t) % (kBase - t));
                q = (q - t) / (kBase - t);
            }
            output[out++] = EncodeDigit(q);
            bias = Adapt(delta, static_cast<uint32_t>(h + 1), h == b);
            delta = 0;
            ++h;
        }
        // Moves the state past the code point just finished, to the first position of the next
        // value.
        ++delta;
        ++n;
    }
    written = out;
    return Status::Success;
}

[[noreturn]] void ThrowPunycodeError(StringView text) {
    const std::wstring message = Format(L"Failed to convert '%1%' to punycode", text);
    ErrorMsg(message);
    throw PunycodeException(-1, message, rk(INTERNAL_SERVER_ERROR_MSG));
}

bool HasNonAscii(StringView label) {
    for (wchar_t c : label)
        if (static_cast<int32_t>(c) >= 0x80) return true;
    return false;
}

}  // namespace

StringView Punycode(const Allocator<wchar_t>& out, StringView text) {
    std::pair<uint64_t, uint64_t> range;
    {
        // The hold makes the target drop the unused part of the reservation when nobody
        // else holds it.
        detail::AllocatorRef hold(out);
        // Yields an offset and a length, not a pointer, so the view built at the end fits the
        // buffer as it is then, even if it has moved.
        range = detail::NestedWrite(out, [&](const Allocator<wchar_t>& target) {
            wchar_t* buffer = detail::WriteUninitialized(target, kMaxOutput);
            uint64_t written = 0;
            if (EncodePunycode(text, buffer, written) != Status::Success) ThrowPunycodeError(text);
            // Gives back the unused part of the 256 reserved characters.
            target.end = target.start + written;
        });
    }
    return StringView(out.Buffer() + range.first, range.second);
}

std::wstring Punycode(StringView text) {
    std::wstring result;
    Punycode(StlContainerAllocator<std::wstring>(result), text);
    return result;
}

StringView ConvertAddressToIdn(const Allocator<wchar_t>& out, StringView address) {
    // Every label of an ASCII address is copied as it is, dots and all: the address is its
    // own IDN form, and most addresses are ASCII.
    if (!HasNonAscii(address)) return detail::WriteText(out, address.data(), address.size());
    uint64_t written = 0;
    {
        detail::AllocatorAppendScope<wchar_t> scope(out);
        detail::SplitEnumerator<wchar_t> labels(address, StringView(L"."));
        bool first = true;
        while (labels.MoveNext()) {
            const StringView label = labels.GetCurrent();
            // The dot goes before every label but the first, so empty labels keep theirs: "a..b."
            // is rebuilt from "a", "", "b" and "".
            if (!first)
                scope.Append([](const Allocator<wchar_t>& t) {
                    Stringify<StringView>::ToString(t, StringView(L".", 1));
                });
            first = false;
            if (HasNonAscii(label)) {
                scope.Append([&](const Allocator<wchar_t>& t) {
                    Stringify<StringView>::ToString(t, StringView(L"xn--", 4));
                    // Appends after the "xn--" just written, which works because Punycode is a
                    // nested writer.
                    Punycode(t, label);
                });
            } else {
                scope.Append([&](const Allocator<wchar_t>& t) {
                    Stringify<StringView>::ToString(t, label);
                });
            }
        }
        written = scope.written();
    }
    return StringView(out.Buffer() + out.start, written);
}

std::wstring ConvertAddressToIdn(StringView address) {
    std::wstring result;
    ConvertAddressToIdn(StlContainerAllocator<std::wstring>(result), address);
    return result;
}

}  // namespace ovra
