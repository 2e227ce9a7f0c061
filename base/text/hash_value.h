// 128-bit hash values: the MurmurHash3 value (two 64-bit words) and the MD5 digest (16
// bytes), with their text and binary forms.
//
//   ovra::MurmurHashValue v = ovra::HashFromStringView(L"0000000000000002" L"0000000000000001");
//   // v.first == 1, v.second == 2
//   std::wstring text = ovra::ToWString(v);   // the same 32 digits, lower case
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "base/serialization/binary_serialization.h"
#include "base/text/allocator.h"
#include "base/text/string_view.h"
#include "base/text/stringify.h"

namespace ovra {

struct MurmurTag {};
struct MD5Tag {};

template <class Tag, unsigned long Bits>
class GenericHashValue;

// MurmurHash3 x64-128 as it leaves h1 (first) and h2 (second). All zero is the hash of
// empty input.
template <>
class GenericHashValue<MurmurTag, 128ul> {
public:
    uint64_t first = 0;
    uint64_t second = 0;

    bool operator==(const GenericHashValue&) const = default;
    bool IsZero() const { return first == 0 && second == 0; }
};

// The 16 digest bytes in the order MD5 outputs them.
template <>
class GenericHashValue<MD5Tag, 128ul> {
public:
    std::array<unsigned char, 16> bytes{};

    bool operator==(const GenericHashValue&) const = default;
};

using MurmurHashValue = GenericHashValue<MurmurTag, 128ul>;
using MD5HashValue = GenericHashValue<MD5Tag, 128ul>;

// 32 lower-case hexadecimal digits: `second` as 16 digits, then `first`, so the text reads
// as one 128-bit number whose high half is `second`.
template <>
struct Stringify<MurmurHashValue> {
    static void ToString(const Allocator<char>& out, const MurmurHashValue& value);
    static void ToString(const Allocator<wchar_t>& out, const MurmurHashValue& value);
};

// 32 lower-case hexadecimal digits, two per byte in order.
template <>
struct Stringify<MD5HashValue> {
    static void ToString(const Allocator<char>& out, const MD5HashValue& value);
    static void ToString(const Allocator<wchar_t>& out, const MD5HashValue& value);
};

// Reads the text form back (digits in either case). Throws ovra::Exception "MurmurHashValue
// string must be 32 symbols length" or "Invalid symbol in MurmurHashValue string: <text>".
MurmurHashValue HashFromStringView(StringView text);

}  // namespace ovra

namespace ovra::bs {

// The 16 bytes as held in memory: `first`, then `second`, each little-endian. One Write, one
// Read; the flag has no effect.
template <>
struct BinarySerialization<MurmurHashValue> {
    static AbstractOStream& ImplSerialize(AbstractOStream& out, const MurmurHashValue& value,
                                          bool) {
        static_assert(sizeof(MurmurHashValue) == 16);
        char bytes[16];
        std::memcpy(bytes, &value, 16);
        out.Write(bytes, 16);
        return out;
    }
    static AbstractIStream& ImplDeserialize(AbstractIStream& in, MurmurHashValue& value, bool) {
        char bytes[16] = {};
        in.Read(bytes, 16);
        std::memcpy(&value, bytes, 16);
        return in;
    }
};

}  // namespace ovra::bs
