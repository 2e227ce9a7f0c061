#include "base/serialization/reader_to_writer.h"

#include "base/values/rpc_file.h"

namespace ovra {

namespace {

void CopyScalar(const IObjectReader& reader, IObjectWriter& writer) {
    switch (reader.ScalarType()) {
        case IObjectReader::Bool: {
            bool value = false;
            reader.Read(value);
            writer.WriteElem(value);
            return;
        }
        case IObjectReader::Integer: {
            long value = 0;
            reader.Read(value);
            writer.WriteElem(value);
            return;
        }
        case IObjectReader::Double: {
            double value = 0;
            reader.Read(value);
            writer.WriteElem(value, IObjectWriter::kDefaultDigits);
            return;
        }
        case IObjectReader::String: {
            std::wstring value;
            reader.Read(value);
            writer.WriteElem(StringView(value));
            return;
        }
        case IObjectReader::File: {
            RpcFile value;
            reader.Read(value);
            writer.WriteElem(value);
            return;
        }
        default:
            throw Exception(
                L"Неизвестный тип скалярного содержимого в объекте класса IObjectReader.");
    }
}

}  // namespace

void Reader2Writer(const IObjectReader& reader, IObjectWriter& writer) {
    switch (reader.Type()) {
        case IObjectReader::Object:
            writer.BeginWriteObject();
            reader.IterateObject([&](const StringView& name, const IObjectReader& member) {
                writer.BeginWriteObjectElem(name);
                Reader2Writer(member, writer);
                writer.EndWriteObjectElem(name);
            });
            writer.EndWriteObject();
            return;
        case IObjectReader::Array:
            writer.BeginWriteArray();
            reader.IterateAll([&](boost::optional<StringView>, const IObjectReader& item) {
                Reader2Writer(item, writer);
            });
            writer.EndWriteArray();
            return;
        case IObjectReader::Scalar:
            CopyScalar(reader, writer);
            return;
        case IObjectReader::Null:
            writer.WriteNullElem();
            return;
        default:
            throw Exception(L"Непредусмотренный тип значения в объекте класса IObjectReader");
    }
}

}  // namespace ovra
