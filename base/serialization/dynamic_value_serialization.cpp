/*
 * Walks a dynamic value and an object tree in step, recursing through WriteNested and ReadNested.
 * The AnyValue serialiser dispatches on the kind and hands containers to a custom form or to the
 * generic loops; those loops call the nested helpers for each child, which can lead back to the
 * AnyValue serialiser. Each container level read here holds a ReadDepthGuard, which bounds the
 * recursion. AnyValue reads build a container in a local and assign it at the end, while the
 * container reads add straight to the caller's object.
 */
#include "base/serialization/dynamic_value_serialization.h"

#include <string>

#include "base/serialization/object_parse_error.h"
#include "base/serialization/read_depth_guard.h"
#include "base/serialization/unsigned_beyond_signed.h"
#include "base/text/error_log.h"
#include "base/text/translation.h"

namespace ovra {

namespace {

using detail::ReadDepthGuard;

// A member or item value: the custom form for AnyValue when offered.
void WriteNested(IObjectWriter& writer, const AnyValue& value) {
    // The AnyValue form is asked for here and not in the AnyValue serialiser, so a custom form may
    // call that serialiser for the same value without being chosen again.
    if (auto* custom = writer.TryGetCustomWriter<AnyValue>()) {
        custom->WriteObject(value);
    } else {
        Serialization<AnyValue>::Write(writer, value);
    }
}

AnyValue ReadNested(const IObjectReader& reader) {
    AnyValue value;
    if (auto* custom = reader.TryGetCustomReader<AnyValue>()) {
        custom->ReadObject(value);
    } else {
        Serialization<AnyValue>::Read(reader, value);
    }
    return value;
}

// Takes no depth guard itself: both callers hold one already, and a second would count each level
// twice.
void ReadMembers(const IObjectReader& reader, HashTable& table) {
    reader.IterateObject([&](const StringView& name, const IObjectReader& member) {
        // Append keeps an entry the table already has, so of two members with one name the first
        // wins; the second is still read, and can still fail.
        table.Append(name, ReadNested(member));
    });
}

void ReadItems(const IObjectReader& reader, MixedArray& array) {
    reader.IterateArray([&](const IObjectReader& item) { array.Append(ReadNested(item)); });
}

template <class T>
T ReadScalar(const IObjectReader& reader) {
    T value{};
    reader.Read(value);
    return value;
}

// A dynamic value holds signed 64-bit integers: one of 2^63 and above, which the unsigned
// writers write, is refused in the words of AnyValue::FromString rather than taken as another
// number.
long ReadInteger(const IObjectReader& reader) {
    try {
        return ReadScalar<long>(reader);
    } catch (const Exception&) {
        // Any other failure goes on unchanged. For 9223372036854775808, which is 2^63, the check
        // holds and control reaches the throw below.
        if (!detail::UnsignedBeyondSigned(reader)) throw;
    }
    detail::ThrowObjectParseError(L"Не удалось разобрать значение целочисленного литерала");
}

}  // namespace

void Serialization<AnyValue>::Write(IObjectWriter& writer, const AnyValue& value) {
    switch (value.GetType()) {
        case AnyValue::Null:
            writer.WriteNullElem();
            return;
        case AnyValue::Bool:
            writer.WriteElem(value.BoolRef());
            return;
        case AnyValue::Int:
            writer.WriteElem(value.IntRef());
            return;
        case AnyValue::Float:
            writer.WriteElem(value.FloatRef(), IObjectWriter::kDefaultDigits);
            return;
        case AnyValue::Text:
            writer.WriteElem(StringView(value.TextRef()));
            return;
        case AnyValue::Array:
            if (auto* custom = writer.TryGetCustomWriter<MixedArray>()) {
                custom->WriteObject(value.ArrayRef());
            } else {
                Serialization<MixedArray>::Write(writer, value.ArrayRef());
            }
            return;
        case AnyValue::Object:
            if (auto* custom = writer.TryGetCustomWriter<HashTable>()) {
                custom->WriteObject(value.ObjectRef());
            } else {
                Serialization<HashTable>::Write(writer, value.ObjectRef());
            }
            return;
    }
    // A value whose last assignment failed can have none of the kinds above; it gets here before
    // the writer was called.
    const std::wstring message = L"Непредусмотренный тип значения ассоциативного массива!";
    ErrorMsg(message);
    throw AnyValueWrongTypeException(-1, message, rk(INTERNAL_SERVER_ERROR_MSG));
}

void Serialization<AnyValue>::Read(const IObjectReader& reader, AnyValue& value) {
    switch (reader.Type()) {
        case IObjectReader::Object: {
            // Counts this level before a member is read and releases it on return or throw, so a
            // refused tree leaves the count as it was.
            ReadDepthGuard guard;
            HashTable table;
            if (auto* custom = reader.TryGetCustomReader<HashTable>()) {
                custom->ReadObject(table);
            } else {
                ReadMembers(reader, table);
            }
            // Assigned only once the whole table is read; a failure deeper down leaves the
            // caller's value as it was.
            value = std::move(table);
            return;
        }
        case IObjectReader::Array: {
            ReadDepthGuard guard;
            MixedArray array;
            if (auto* custom = reader.TryGetCustomReader<MixedArray>()) {
                custom->ReadObject(array);
            } else {
                ReadItems(reader, array);
            }
            value = std::move(array);
            return;
        }
        case IObjectReader::Scalar:
            switch (reader.ScalarType()) {
                case IObjectReader::Bool:
                    value = ReadScalar<bool>(reader);
                    return;
                case IObjectReader::Integer:
                    value = ReadInteger(reader);
                    return;
                case IObjectReader::Double:
                    value = ReadScalar<double>(reader);
                    return;
                case IObjectReader::String:
                    value = ReadScalar<std::wstring>(reader);
                    return;
                default: {
                    std::wstring text;
                    reader.ReadString(text);
                    value = std::move(text);
                    return;
                }
            }
        case IObjectReader::Null:
            value = nullptr;
            return;
    }
    // The value is not yet touched when a reader reports a kind outside the four above.
    throw HashTableBadStringException(
        L"Непредусмотренный тип значения ассоциативного массива. Ожидается null или скаляр в "
        L"качестве значения.");
}

void Serialization<HashTable>::Write(IObjectWriter& writer, const HashTable& table) {
    writer.BeginWriteObject();
    for (const auto& [name, value] : table) {
        writer.BeginWriteObjectElem(StringView(name));
        WriteNested(writer, value);
        writer.EndWriteObjectElem(StringView(name));
    }
    writer.EndWriteObject();
}

void Serialization<HashTable>::Read(const IObjectReader& reader, HashTable& table) {
    // This entry can be called without an AnyValue read above it, for instance from a custom form,
    // so it counts its own level.
    ReadDepthGuard guard;
    ReadMembers(reader, table);
}

void Serialization<MixedArray>::Write(IObjectWriter& writer, const MixedArray& array) {
    writer.BeginWriteArray();
    // Items carry no begin and end calls of their own, unlike members; the writer learns of an
    // item from the value written.
    for (unsigned long i = 0; i < array.Size(); ++i) WriteNested(writer, array[i]);
    writer.EndWriteArray();
}

void Serialization<MixedArray>::Read(const IObjectReader& reader, MixedArray& array) {
    ReadDepthGuard guard;
    ReadItems(reader, array);
}

}  // namespace ovra
