// The object-tree image of the dynamic values: a table entry is an object member, an array
// element an array item, and a scalar or null a leaf.
//
//   void Copy(const ovra::IObjectReader& reader, ovra::IObjectWriter& writer) {
//       ovra::AnyValue value;
//       ovra::Serialization<ovra::AnyValue>::Read(reader, value);
//       ovra::Serialization<ovra::AnyValue>::Write(writer, value);
//   }
//
// At every nested value the writer's or reader's custom form comes first: for AnyValue at
// each member and item, for MixedArray and HashTable at each container. Trees nested deeper
// than kMaxValueNestingDepth are refused with RPCObjectParseException, as malformed input is.
#pragma once

#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/serialization/serialization.h"
#include "base/values/any_value.h"

namespace ovra {

template <>
struct Serialization<AnyValue> {
    // A value without a kind throws AnyValueWrongTypeException (logged).
    static void Write(IObjectWriter& writer, const AnyValue& value);
    // Replaces the value. A reader value that is neither object, array, scalar nor null
    // throws HashTableBadStringException; a scalar of another kind (a file) is read as text.
    // An integer of 2^63 and above, which a value cannot hold, throws RPCObjectParseException
    // "Не удалось разобрать значение целочисленного литерала" (logged), as FromString refuses it.
    static void Read(const IObjectReader& reader, AnyValue& value);
};

template <>
struct Serialization<HashTable> {
    static void Write(IObjectWriter& writer, const HashTable& table);
    // Adds the members to the table (a name it holds keeps its value); entries read before a
    // failure stay.
    static void Read(const IObjectReader& reader, HashTable& table);
};

template <>
struct Serialization<MixedArray> {
    static void Write(IObjectWriter& writer, const MixedArray& array);
    // Appends the items; items read before a failure stay.
    static void Read(const IObjectReader& reader, MixedArray& array);
};

}  // namespace ovra
