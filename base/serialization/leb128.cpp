#include "base/serialization/leb128.h"

#include <cstdint>

#include "base/text/error_log.h"

namespace ovra::bs {

namespace {

constexpr int kMaxBytes = 10;
constexpr unsigned kContinue = 0x80;
constexpr unsigned kSignBit = 0x40;

[[noreturn]] void ThrowInvalid(const wchar_t* reason) {
    ovra::detail::ThrowInternalError(std::wstring(L"Invalid LEB128 value: ") + reason);
}

// Reads the bytes of one value into `bits`; returns the shift after the last byte and the
// last byte. The 10th byte sits at shift 63 and holds one value bit: `allowedLast` tells
// which 10th bytes still name a 64-bit value.
template <class Allowed>
int ReadGroups(AbstractIStream& in, uint64_t& bits, unsigned& last, Allowed&& allowedLast) {
    int shift = 0;
    for (int count = 1;; ++count) {
        unsigned char byte = 0;
        in.Read(reinterpret_cast<char*>(&byte), 1);
        if (count == kMaxBytes) {
            if (byte & kContinue) ThrowInvalid(L"more than 10 bytes");
            if (!allowedLast(byte)) ThrowInvalid(L"bits beyond the 64th");
        }
        bits |= static_cast<uint64_t>(byte & 0x7F) << shift;
        shift += 7;
        last = byte;
        if (!(byte & kContinue)) return shift;
    }
}

}  // namespace

AbstractOStream& BinarySerialization<LEB128<unsigned long>>::ImplSerialize(
    AbstractOStream& out, LEB128<unsigned long> value, bool) {
    char bytes[kMaxBytes];
    int size = 0;
    uint64_t rest = value.Value();
    do {
        unsigned group = rest & 0x7F;
        rest >>= 7;
        if (rest != 0) group |= kContinue;
        bytes[size++] = static_cast<char>(group);
    } while (rest != 0);
    out.Write(bytes, size);
    return out;
}

AbstractIStream& BinarySerialization<LEB128<unsigned long>>::ImplDeserialize(
    AbstractIStream& in, LEB128<unsigned long>& value, bool) {
    uint64_t bits = 0;
    unsigned last = 0;
    // Only bit 63 is left for the 10th byte.
    ReadGroups(in, bits, last, [](unsigned byte) { return (byte & 0x7E) == 0; });
    value = static_cast<unsigned long>(bits);
    return in;
}

AbstractOStream& BinarySerialization<LEB128<long>>::ImplSerialize(AbstractOStream& out,
                                                                  LEB128<long> value, bool) {
    char bytes[kMaxBytes];
    int size = 0;
    int64_t rest = value.Value();
    for (;;) {
        unsigned group = static_cast<unsigned>(rest) & 0x7F;
        rest >>= 7;  // arithmetic: the sign stays
        const bool done = (rest == 0 && !(group & kSignBit)) || (rest == -1 && (group & kSignBit));
        if (!done) group |= kContinue;
        bytes[size++] = static_cast<char>(group);
        if (done) break;
    }
    out.Write(bytes, size);
    return out;
}

AbstractIStream& BinarySerialization<LEB128<long>>::ImplDeserialize(AbstractIStream& in,
                                                                    LEB128<long>& value, bool) {
    uint64_t bits = 0;
    unsigned last = 0;
    // The 10th byte holds bit 63 and the sign bits above it, which must agree with it.
    const int shift =
        ReadGroups(in, bits, last, [](unsigned byte) { return byte == 0x00 || byte == 0x7F; });
    if (shift < 64 && (last & kSignBit)) bits |= ~uint64_t{0} << shift;
    value = static_cast<long>(bits);
    return in;
}

}  // namespace ovra::bs
