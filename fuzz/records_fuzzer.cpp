// Records, record sets and record-format schemas in object form, read from any JSON text at
// any protocol. Reading fails only with the library's errors; what it read writes at the same
// protocol (or is refused with the library's error, for field types without a value form),
// the written text reads again, and from then on reading and writing keep the same text.
//
// Input: one byte choosing the protocol (low three bits, 0 to 6) and what is read (bits 4 and
// 5: a record, a record set, an array-form schema, an object-form schema), then the JSON
// text in UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/records/record.h"
#include "base/records/record_format.h"
#include "base/recordset/record_set.h"
#include "base/serialization/record_format_parser.h"
#include "base/serialization/record_reader.h"
#include "base/serialization/record_serialization.h"
#include "base/serialization/record_set_serialization.h"
#include "base/text/allocator.h"
#include "base/text/encoding.h"
#include "base/text/exception.h"
#include "fuzz/fuzz_support.h"
#include "rpc/json_object_writer.h"
#include "rpc/json_parse.h"

namespace {

using namespace ovra;

enum Kind { kRecord, kRecordSet, kSchemaArray, kSchemaObject };

std::unique_ptr<IObjectReader> Parse(const std::string& utf8, int protocol) {
    return std::unique_ptr<IObjectReader>(rpc::JsonParseUtf8(utf8.data(), utf8.size(), protocol));
}

template <class F>
std::wstring WriteJson(F&& write, int protocol) {
    std::wstring text;
    StlContainerAllocator<std::wstring> out(text);
    {
        rpc::AllocatorJsonObjectWriter writer(out);
        writer.SetProtocolVersion(protocol);
        write(writer);
    }
    return text;
}

std::string Utf8(const std::wstring& text) {
    return EncodeString<Encoding::UTF8>(text.data(), text.size(), ExceptionThrowPolicy());
}

// The value read from a document, held so that it writes again.
struct Value {
    Record record;
    RecordSet set;
    RecordFormat format;
};

// Reads the value of the kind from the document.
void Read(Kind kind, const IObjectReader& document, Value& value) {
    switch (kind) {
        case kRecord:
            ReadValue(document, value.record, nullptr);
            break;
        case kRecordSet:
            ReadValue(document, value.set, nullptr);
            break;
        case kSchemaArray:
            detail::ReadRecordFormatArray(value.format, document);
            break;
        case kSchemaObject:
            detail::ReadRecordFormatObject(value.format, document);
            break;
    }
}

std::wstring Write(Kind kind, const Value& value, int protocol) {
    return WriteJson(
        [&](IObjectWriter& writer) {
            switch (kind) {
                case kRecord:
                    Serialization<Record>::Write(writer, value.record);
                    break;
                case kRecordSet:
                    Serialization<RecordSet>::Write(writer, value.set);
                    break;
                default:
                    // The schema alone is the member "s" of an object.
                    writer.BeginWriteObject();
                    Serialization<RecordFormat>::Write(writer, value.format);
                    writer.EndWriteObject();
                    break;
            }
        },
        protocol);
}

// A written schema is read from its member "s", in the form the writer chose.
void ReadWritten(Kind kind, const IObjectReader& document, Value& value) {
    if (kind != kSchemaArray && kind != kSchemaObject) return Read(kind, document, value);
    document.ApplyTo(StringView(L"s"), [&](const IObjectReader& schema) {
        Read(schema.Type() == IObjectReader::Array ? kSchemaArray : kSchemaObject, schema, value);
    });
}

// What a written text reads to, written again; a failure of either ends the run.
std::wstring ReadAndWrite(Kind kind, const std::wstring& written, int protocol) {
    Value copy;
    try {
        ReadWritten(kind, *Parse(Utf8(written), protocol), copy);
    } catch (const Exception&) {
        OVRA_FUZZ_CHECK(!"a written value does not read back");
    }
    try {
        return Write(kind, copy, protocol);
    } catch (const Exception&) {
        OVRA_FUZZ_CHECK(!"a value read back does not write");
    }
    return std::wstring();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int protocol = (data[0] & 7) % 7;
    const auto kind = static_cast<Kind>((data[0] >> 4) & 3);
    const std::string json(reinterpret_cast<const char*>(data + 1), size - 1);

    Value value;
    try {
        Read(kind, *Parse(json, protocol), value);
    } catch (const Exception&) {
        return 0;
    }
    std::wstring written;
    try {
        written = Write(kind, value, protocol);
    } catch (const Exception&) {
        return 0;  // a field type that has no value form
    }
    // The first write may drop what its protocol cannot say (a money precision below 4, the
    // digits of a money literal beyond what the JSON reader's double keeps); what it wrote
    // reads, writes and reads again to the same text.
    const std::wstring again = ReadAndWrite(kind, written, protocol);
    const std::wstring third = ReadAndWrite(kind, again, protocol);
    if (third != again) {
        std::fprintf(stderr, "written:\n%s\nwritten again:\n%s\n", Utf8(again).c_str(),
                     Utf8(third).c_str());
    }
    OVRA_FUZZ_CHECK(third == again);
    return 0;
}
