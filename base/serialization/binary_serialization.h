// The binary form of a type T on the byte streams of binary_stream.h: a specialisation of
// ovra::bs::BinarySerialization<T> with two static functions,
//
//   static AbstractOStream& ImplSerialize(AbstractOStream& out, const T& value, bool flag);
//   static AbstractIStream& ImplDeserialize(AbstractIStream& in, T& value, bool flag);
//
// where the flag selects between the two encodings of wide text and must be the same on
// writing and reading. There is no generic form.
#pragma once

#include "base/serialization/binary_stream.h"

namespace ovra::bs {

template <class T, class Enable = void>
struct BinarySerialization;

}  // namespace ovra::bs
