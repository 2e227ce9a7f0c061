// Streaming (SAX) parsing of JSON text: every value, key and container boundary goes to a
// handler as it is read, without building a document. The forms without a handler build an
// ovra::AnyValue tree.
//
//   ovra::AnyValue v = ovra::rpc::JsonSAXParse(ovra::StringView(L"{\"a\":[1,null]}"));
//
// Failures throw ovra::Exception "Error during JSON parsing at offset %1%: %2%" (offset in
// characters, in bytes for UTF-8 input). Containers nested deeper than 512 are refused the
// same way.
#pragma once

#include <cstdint>

#include "base/text/encoding.h"
#include "base/text/string_view.h"
#include "base/values/any_value.h"

namespace ovra::rpc {

// Receives the events of a parse; returning false stops it ("Terminate parsing due to
// Handler error."). Text views are valid only during the call.
class AbstractJsonSAXContentHandler {
public:
    virtual ~AbstractJsonSAXContentHandler();

    virtual bool Null() = 0;
    virtual bool Bool(bool value) = 0;
    // Every integer; those from 2^63 to 2^64 - 1 arrive with the same 64 bits (negative).
    virtual bool Int64(int64_t value) = 0;
    // Numbers with a fraction or exponent, and integers too large for 64 bits.
    virtual bool Double(double value) = 0;
    // The unescaped text; it may hold NUL characters from \u0000.
    virtual bool String(StringView text) = 0;
    virtual bool StartObject() = 0;
    virtual bool Key(StringView text) = 0;
    virtual bool EndObject(uint32_t member_count) = 0;
    virtual bool StartArray() = 0;
    virtual bool EndArray(uint32_t element_count) = 0;
    virtual void _VtblAnchor() const;
};

// Wide text; it ends at the end of the view or at its first NUL character.
void JsonSAXParse(StringView text, AbstractJsonSAXContentHandler& handler);
// Bytes in a code page. UTF-8 is parsed as it is (a NUL byte ends it); other code pages are
// decoded first (ovra::EncodeException for invalid bytes; a size of all ones means up to
// the first NUL byte).
void JsonSAXParse(BinaryStringView bytes, Encoding::Type encoding,
                  AbstractJsonSAXContentHandler& handler);
// An integer of 2^63 and above, which a dynamic value cannot hold, is refused as
// AnyValue::FromString refuses it: "Error during JSON parsing at offset %1%: Не удалось
// разобрать значение целочисленного литерала", the offset that of the number.
AnyValue JsonSAXParse(StringView text);
AnyValue JsonSAXParse(BinaryStringView bytes, Encoding::Type encoding);

}  // namespace ovra::rpc
