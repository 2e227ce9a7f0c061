/*
 * Carries string streams through the object tree as binary values. The byte overloads hand the
 * stream itself to the writer or reader; the wide ones convert through UTF-8 with a temporary byte
 * stream.
 */
#include "base/serialization/stream_value_forms.h"

#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/text/encoding.h"

namespace ovra {

void WriteValue(IObjectWriter& writer, const std::stringstream& value, const IFldFormat*) {
    writer.WriteElem(static_cast<const std::istream&>(value));
}

void ReadValue(const IObjectReader& reader, std::stringstream& value) {
    value.str(std::string());
    // str() replaces the text but not the state flags; a stream once read to its end would
    // otherwise refuse the new bytes.
    value.clear();
    reader.Read(static_cast<std::ostream&>(value));
}

void WriteValue(IObjectWriter& writer, const std::wstringstream& value, const IFldFormat*) {
    const std::wstring text = value.str();
    std::stringstream bytes(
        EncodeString<Encoding::UTF8>(text.data(), text.size(), ExceptionThrowPolicy()));
    writer.WriteElem(static_cast<const std::istream&>(bytes));
}

void ReadValue(const IObjectReader& reader, std::wstringstream& value) {
    std::stringstream bytes;
    reader.Read(static_cast<std::ostream&>(bytes));
    const std::string raw = bytes.str();
    // Decoding precedes any change to value, so bytes that fail to decode leave its old text.
    const std::wstring text =
        DecodeString<Encoding::UTF8>(raw.data(), raw.size(), ExceptionThrowPolicy());
    value.str(std::wstring());
    value.clear();
    value << text;
}

}  // namespace ovra
