/*
 * Supplies the writer interface's non-pure defaults, so a concrete writer overrides them only for
 * forms of its own.
 */
#include "base/serialization/object_writer.h"

#include "base/values/decimal.h"

namespace ovra {

IObjectWriter::~IObjectWriter() = default;

void IObjectWriter::WriteElem(const Decimal& value) {
    // The view only borrows the characters, so the string needs a name that lasts through the
    // call.
    const std::wstring text = value.ToString();
    WriteElemAsIs(StringView(text));
}

ICustomWriterBase* IObjectWriter::DoTryGetCustomWriter(const TypeIndex&) { return nullptr; }

}  // namespace ovra
