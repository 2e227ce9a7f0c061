// The object-tree image of ovra::ObjectId: [identifier or null, name if not empty]; peers of
// protocol 1 exchange only the bare identifier (or null) and never the name.
//
//   void Send(ovra::IObjectWriter& writer) {
//       // [7,"doc"]:
//       ovra::Serialization<ovra::ObjectId>::Write(writer, ovra::ObjectId(L"doc", 7L));
//   }
#pragma once

#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/serialization/serialization.h"
#include "base/values/object_id.h"

namespace ovra {

template <>
struct Serialization<ObjectId> {
    static void Write(IObjectWriter& writer, const ObjectId& id);
    // A reader's custom form of boost::optional<long> reads the identifier where offered. A
    // value of the wrong shape throws RPCObjectParseException (logged); a missing name item
    // keeps the name the target held.
    static void Read(const IObjectReader& reader, ObjectId& id);
};

}  // namespace ovra
