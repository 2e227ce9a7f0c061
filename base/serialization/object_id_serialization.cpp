/*
 * Writes an object id as a bare number for protocol 1 and as an array of number and optional name
 * for other versions, and reads it back by the same rule. Both directions choose the form from the
 * protocol version, never from the data, so the two sides must agree on it. Read collects the
 * parts first and assigns the target last, so a refused value leaves it unchanged.
 */
#include "base/serialization/object_id_serialization.h"

#include "base/serialization/object_parse_error.h"

namespace ovra {

namespace {

constexpr int kBareIdentifierProtocol = 1;

// A missing number is still written as null, which keeps the name at index 1: an id named "doc"
// without a number becomes [null,"doc"].
void WriteNumber(IObjectWriter& writer, const boost::optional<long>& number) {
    if (number)
        writer.WriteElem(*number);
    else
        writer.WriteNullElem();
}

bool IsScalarOrNull(const IObjectReader& reader) {
    return reader.Type() == IObjectReader::Scalar || reader.Type() == IObjectReader::Null;
}

// The custom form is asked before the null check, so it decides itself how null is read. Otherwise
// null gives an empty number, distinct from 0.
boost::optional<long> ReadObjectIdNumber(const IObjectReader& reader) {
    boost::optional<long> number;
    if (auto* custom = reader.TryGetCustomReader<boost::optional<long>>()) {
        custom->ReadObject(number);
        return number;
    }
    if (reader.Type() == IObjectReader::Null) return number;
    long value = 0;
    reader.Read(value);
    return value;
}

}  // namespace

void Serialization<ObjectId>::Write(IObjectWriter& writer, const ObjectId& id) {
    if (writer.ProtocolVersion() == kBareIdentifierProtocol) {
        WriteNumber(writer, id.Number());
        return;
    }
    writer.BeginWriteArray();
    WriteNumber(writer, id.Number());
    if (!id.Name().empty()) writer.WriteElem(StringView(id.Name()));
    writer.EndWriteArray();
}

void Serialization<ObjectId>::Read(const IObjectReader& reader, ObjectId& id) {
    if (reader.ProtocolVersion() == kBareIdentifierProtocol) {
        if (!IsScalarOrNull(reader))
            detail::ThrowObjectParseError(
                L"Невозможно прочитать идентификатор объекта, так как читатель не того типа");
        id = ObjectId(id.Name(), ReadObjectIdNumber(reader));
        return;
    }
    if (reader.Type() != IObjectReader::Array)
        detail::ThrowObjectParseError(
            L"Невозможно прочитать идентификатор объекта, так как читатель имеет тип отличный "
            L"от массива");
    boost::optional<long> number;
    reader.ApplyTo(0ul, [&](const IObjectReader& item) {
        if (!IsScalarOrNull(item))
            detail::ThrowObjectParseError(
                L"Невозможно прочитать идентификатор объекта, так как произошла ошибка при "
                L"разборе массива читателя");
        number = ReadObjectIdNumber(item);
    });
    // Starts from the target's name: reading [7] into an id named "doc" gives "doc" with number 7.
    std::wstring name = id.Name();
    if (reader.HasChildItem(1))
        reader.ApplyTo(1ul, [&](const IObjectReader& item) { item.Read(name); });
    id = ObjectId(name, number);
}

}  // namespace ovra
