#include "base/serialization/object_writer.h"

namespace ovra {

IObjectWriter::~IObjectWriter() = default;

ICustomWriterBase* IObjectWriter::DoTryGetCustomWriter(const TypeIndex&) { return nullptr; }

}  // namespace ovra
