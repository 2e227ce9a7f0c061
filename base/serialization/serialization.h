// ovra::Serialization<T>, the image of a value type in the object tree of ovra::IObjectReader
// and ovra::IObjectWriter. Each supported type has a specialisation with two static
// functions and no data, Write(IObjectWriter& writer, const T& value) and
// Read(const IObjectReader& reader, T& value):
//
//   #include "base/serialization/object_reader.h"
//   #include "base/serialization/object_writer.h"
//   template <class T>
//   void Copy(const ovra::IObjectReader& reader, ovra::IObjectWriter& writer) {
//       T value;
//       ovra::Serialization<T>::Read(reader, value);
//       ovra::Serialization<T>::Write(writer, value);
//   }
//
// Callers that hold a value of T ask the writer or reader for its custom form of T first
// (TryGetCustomWriter<T> / TryGetCustomReader<T>) and use the specialisation otherwise.
#pragma once

#include "base/process/program_exit_step.h"

namespace ovra {

template <class T>
struct Serialization;

}  // namespace ovra
