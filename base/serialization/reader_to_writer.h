// ovra::Reader2Writer, the copy of a whole object tree from a reader to a writer.
//
//   void Log(const ovra::IObjectReader& parsed, ovra::IObjectWriter& logWriter) {
//       ovra::Reader2Writer(parsed, logWriter);
//   }
//
// The copy consults no custom forms. It reads every integer as signed, or as unsigned where
// only that holds it (2^63 and above). A double whose text (ReadString) says more than the
// double, as a JSON reader's money amount of 20 digits or "1.50" does, is written as that
// text (WriteElemAsIs); any other double in the writer's own form. A failure deep in the tree
// leaves the writer with the members already written.
#pragma once

#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"

namespace ovra {

// Throws ovra::Exception for a value or scalar kind it does not know, writing nothing for
// that value.
void Reader2Writer(const IObjectReader& reader, IObjectWriter& writer);

}  // namespace ovra
