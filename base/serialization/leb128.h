// ovra::bs::LEB128<T>, a 64-bit integer in the variable-length form: 7 bits per byte, low
// bits first, the high bit 0x80 set on every byte but the last. The unsigned form stops when
// the rest is 0; the signed form when the rest is all sign bits.
//
//   void Save(ovra::bs::AbstractOStream& out) {
//       using Form = ovra::bs::BinarySerialization<ovra::bs::LEB128<unsigned long>>;
//       Form::ImplSerialize(out, 300ul, true);   // bytes 0xAC 0x02
//   }
//
// A value takes 1 to 10 bytes. Reading refuses input that no writer produces (an 11th byte,
// or a 10th byte with bits beyond the 64th) with ovra::Exception "Invalid LEB128 value:
// <reason>" (logged), so corrupt input never wraps into a different number; the target is
// unchanged then, as after a short read.
#pragma once

#include <type_traits>

#include "base/serialization/binary_serialization.h"

namespace ovra::bs {

template <class T>
class LEB128 {
    static_assert(std::is_same_v<T, unsigned long> || std::is_same_v<T, long>,
                  "LEB128 holds unsigned long or long");

public:
    LEB128(T value = 0) : value_(value) {}

    operator T() const { return value_; }
    T Value() const { return value_; }

private:
    T value_;
};

template <>
struct BinarySerialization<LEB128<unsigned long>> {
    // One Write of the 1 to 10 bytes.
    static AbstractOStream& ImplSerialize(AbstractOStream& out, LEB128<unsigned long> value,
                                          bool textFlag);
    // One Read of one byte at a time.
    static AbstractIStream& ImplDeserialize(AbstractIStream& in, LEB128<unsigned long>& value,
                                            bool textFlag);
};

template <>
struct BinarySerialization<LEB128<long>> {
    static AbstractOStream& ImplSerialize(AbstractOStream& out, LEB128<long> value, bool textFlag);
    static AbstractIStream& ImplDeserialize(AbstractIStream& in, LEB128<long>& value,
                                            bool textFlag);
};

}  // namespace ovra::bs
