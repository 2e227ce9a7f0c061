/*
 * Turns records, record formats and single fields into a writer's object tree, in forms chosen by
 * the writer's protocol version. A record becomes an object with its schema and its "d" data.
 * Values in "d" go through WriteFieldValue unless they fold into a hierarchy value; it sends
 * nested records, record sets, sorting lists and navigation to their own writers and the rest to
 * WriteScalarFieldValue, which ends in WriteValueByType. One FormatNumbering is made per top-level
 * record or field and passed down by reference, so nested records share its numbers.
 */
#include <boost/uuid/uuid.hpp>
#include <sstream>

#include "base/fields/ifield_access.h"
#include "base/records/blob_info.h"
#include "base/recordset/record_set.h"
#include "base/serialization/date_time_serialization.h"
#include "base/serialization/decimal_serialization.h"
#include "base/serialization/dynamic_value_serialization.h"
#include "base/serialization/field_serialization.h"
#include "base/serialization/flags_serialization.h"
#include "base/serialization/object_id_serialization.h"
#include "base/serialization/object_parse_error.h"
#include "base/serialization/plain_value_serialization.h"
#include "base/serialization/record_format_bits.h"
#include "base/serialization/record_serialization.h"
#include "base/serialization/record_writing.h"
#include "base/serialization/sorting_list_serialization.h"
#include "base/serialization/type_system_error.h"
#include "base/values/rpc_file.h"

namespace ovra {

namespace detail {

namespace {

constexpr wchar_t kHierarchyProtocolError[] =
    L"Тип 'Иерархия' поддерживается только на версии протокола <= 2 ";

void WriteOptionalBool(IObjectWriter& writer, const boost::optional<bool>& value) {
    if (value)
        writer.WriteElem(*value);
    else
        writer.WriteNullElem();
}

void WriteOptionalLong(IObjectWriter& writer, const boost::optional<long>& value) {
    if (value)
        writer.WriteElem(*value);
    else
        writer.WriteNullElem();
}

// A decimal as text where a peer's floating-point parse could lose digits or refuse the number.
void WriteDecimal(IObjectWriter& writer, const Decimal& value, const IFldFormat* format) {
    const std::wstring text = value.ToString();
    // With a format of precision 4, a writer at protocol 4 is asked for text; precision 3 gets it
    // only if kMoneyAsTextBit is set. Without a format, or below protocol 4, the flag stays false.
    const bool asText = format && writer.ProtocolVersion() >= 4 &&
                        (format->Precision() > 3 || format->TestOption(kMoneyAsTextBit));
    WriteDecimalText(writer, text, asText);
}

std::wstring DateTimeText(const IObjectWriter& writer, const DateTime& value,
                          const IFldFormat* format) {
    // The zone is dropped only if all three conditions hold: at protocol 4 a field with
    // kWithoutZoneBit still goes out with its zone.
    if (format && writer.ProtocolVersion() >= 5 && format->TestOption(kWithoutZoneBit))
        return value.ToString();
    return value.ToStringWithTimezone();
}

// Elements are optionals, and an unset one is written as a null element instead of being skipped,
// so later elements keep their positions. `writeOne` must write exactly one element and is not
// called for an unset one.
template <class T, class WriteOne>
void WriteArray(IObjectWriter& writer, const OptArray<T>& array, WriteOne&& writeOne) {
    writer.BeginWriteArray();
    for (const auto& element : array) {
        if (element)
            writeOne(*element);
        else
            writer.WriteNullElem();
    }
    writer.EndWriteArray();
}

void WriteWideText(IObjectWriter& writer, const std::wstring& text) {
    writer.WriteElem(StringView(text));
}

// A writer's own form of T takes precedence over `builtin`, which then does not run. Elements of
// time arrays do not come through here: WriteValueByType gives them to Serialization directly.
template <class T, class Builtin>
void WriteWithCustom(IObjectWriter& writer, const T& value, Builtin&& builtin) {
    if (auto* custom = writer.TryGetCustomWriter<T>())
        custom->WriteObject(value);
    else
        builtin();
}

// A field without a value still gives a full array of nulls: one per dictionary entry with a flags
// format, else TriFlags::kCount of them. The flags are read only when hasValue is true.
void WriteFlags(IObjectWriter& writer, const IField& field, const IFldFormat* format) {
    const bool hasValue = field.ContainsValue();
    writer.BeginWriteArray();
    if (format && format->Type() == ftFLAGS) {
        for (const auto& entry : format->Dictionary()) {
            if (!hasValue) {
                writer.WriteNullElem();
                continue;
            }
            // The dictionary key is the flag's number, not its place in the array: keys 0, 3 and 5
            // give three elements, taken from flags 0, 3 and 5.
            const boost::logic::tribool flag =
                field.Ref<TriFlags>()[static_cast<unsigned long>(entry.first)];
            if (boost::logic::indeterminate(flag))
                writer.WriteNullElem();
            else
                writer.WriteElem(static_cast<bool>(flag));
        }
    } else {
        for (unsigned long i = 0; i < TriFlags::kCount; ++i) {
            if (!hasValue) {
                writer.WriteNullElem();
                continue;
            }
            const boost::logic::tribool flag = field.Ref<TriFlags>()[i];
            // An indeterminate tribool fails both tests, since its negation is indeterminate too,
            // and so ends as "null".
            writer.WriteElem(StringView(flag ? L"true" : !flag ? L"false" : L"null"));
        }
    }
    writer.EndWriteArray();
}

// Expects a field that contains a value; WriteScalarFieldValue takes out flags and missing values
// first. The format may be null and matters only to decimals and date-times, alone or in arrays.
void WriteValueByType(IObjectWriter& writer, const IField& field, FieldType type,
                      const IFldFormat* format) {
    const int protocol = writer.ProtocolVersion();
    switch (static_cast<int>(type)) {
        case 1:
            return writer.WriteElem(field.To<bool>());
        case 3:
        case 4:
        case 5:
        case 6:
        case 14:
        case 23:
            return writer.WriteElem(field.ToLong());
        case 7:
            return writer.WriteElem(static_cast<float>(field.ToDouble()),
                                    IObjectWriter::kDefaultDigits);
        case 8:
            return writer.WriteElem(field.ToDouble(), IObjectWriter::kDefaultDigits);
        case 9:
            return WriteDecimal(writer, field.Ref<Decimal>(), format);
        case 11:
            return WriteWideText(writer, field.Ref<std::wstring>());
        case 35:
            return WriteWideText(writer, static_cast<const std::wstring&>(field.Ref<XmlInfo>()));
        case 13:
            return Serialization<FlagsMask>::Write(writer, field.Ref<FlagsMask>());
        case 15:
            return Serialization<Date>::Write(writer, field.Ref<Date>());
        case 16:
            return WriteWithCustom(writer, field.Ref<Time>(),
                                   [&] { Serialization<Time>::Write(writer, field.Ref<Time>()); });
        case 17:
            return WriteWideText(writer, DateTimeText(writer, field.Ref<DateTime>(), format));
        case 18: {
            Binary bytes;
            bytes.ReadFrom(field.BinaryData(), field.BinarySize());
            return Serialization<Binary>::Write(writer, bytes);
        }
        case 19:
            // Only the size of the blob is written, not its content; an unset size gives a null
            // element.
            return WriteOptionalLong(writer, field.Ref<BlobInfo>().size);
        case 34:
            return Serialization<boost::uuids::uuid>::Write(writer,
                                                            field.Ref<boost::uuids::uuid>());
        case 36:
        case 38:
        case 39:
            return WriteArray(writer, field.ToLongArray(), [&](long v) { writer.WriteElem(v); });
        case 37:
            return WriteArray(writer, field.Ref<OptArray<std::wstring>>(),
                              [&](const std::wstring& v) { WriteWideText(writer, v); });
        case 40:
            return WriteArray(writer, field.Ref<OptArray<bool>>(),
                              [&](bool v) { writer.WriteElem(v); });
        case 41:
            return WriteArray(writer, field.Ref<OptArray<Decimal>>(),
                              [&](const Decimal& v) { WriteDecimal(writer, v, format); });
        case 42:
            return WriteArray(writer, field.Ref<OptArray<boost::uuids::uuid>>(),
                              [&](const boost::uuids::uuid& v) {
                                  Serialization<boost::uuids::uuid>::Write(writer, v);
                              });
        case 43:
            return WriteArray(writer, field.Ref<OptArray<Date>>(),
                              [&](const Date& v) { Serialization<Date>::Write(writer, v); });
        case 44:
            return WriteArray(writer, field.Ref<OptArray<Time>>(),
                              [&](const Time& v) { Serialization<Time>::Write(writer, v); });
        case 45:
            return WriteArray(writer, field.Ref<OptArray<DateTime>>(), [&](const DateTime& v) {
                WriteWideText(writer, DateTimeText(writer, v, format));
            });
        case 46:
        case 47:
            return WriteArray(writer, field.ToDoubleArray(), [&](double v) {
                if (type == ftFLOAT_ARRAY)
                    writer.WriteElem(static_cast<float>(v), IObjectWriter::kDefaultDigits);
                else
                    writer.WriteElem(v, IObjectWriter::kDefaultDigits);
            });
        case 48:
            return Serialization<ObjectId>::Write(writer, field.Ref<ObjectId>());
        case 51: {
            const RpcFile& file = field.Ref<RpcFile>();
            if (protocol >= kSchemaOnceProtocol) return writer.WriteElem(file);
            // Older protocols get the file's bytes as an input stream, which must stay alive until
            // WriteElem returns.
            std::stringstream bytes(file.ToBytes());
            return writer.WriteElem(static_cast<const std::istream&>(bytes));
        }
        case 56:
            return WriteWithCustom(writer, field.Ref<AnyValue>(), [&] {
                Serialization<AnyValue>::Write(writer, field.Ref<AnyValue>());
            });
        case 57:
            return WriteWithCustom(writer, field.Ref<TimeInterval>(), [&] {
                Serialization<TimeInterval>::Write(writer, field.Ref<TimeInterval>());
            });
        case 58:
            return WriteArray(
                writer, field.Ref<OptArray<TimeInterval>>(),
                [&](const TimeInterval& v) { Serialization<TimeInterval>::Write(writer, v); });
        default:
            // A value without a form would leave its row one element short; refuse it.
            ThrowTypeSystemError(L"Неподдерживаемый формат поля");
    }
}

// Below kArrayFormProtocol "d" is an object of named values; from it on, an array without names,
// in field order. The record's format goes along with each value so that WriteScalarFieldValue can
// look at the neighbouring columns.
void WriteDataMember(IObjectWriter& writer, const Record& record, FormatNumbering& numbering,
                     const HierarchyHelper& helper) {
    const bool legacy = writer.ProtocolVersion() < kArrayFormProtocol;
    const RecordFormat& format = *record.Format();
    writer.BeginWriteObjectElem(L"d");
    if (legacy)
        writer.BeginWriteObject();
    else
        writer.BeginWriteArray();
    for (unsigned long i = 0; i < record.Count(); ++i) {
        const IField& field = record[i];
        if (!legacy) {
            WriteFieldValue(writer, field, numbering, &format);
            continue;
        }
        // A companion's value goes out inside the array of its identifier field.
        if (helper.IsCompanion(i)) continue;
        const std::wstring& name = field.Name();
        writer.BeginWriteObjectElem(name);
        if (auto hierarchy = MakeHierarchyValue(helper, record, i))
            WriteHierarchyValue(writer, *hierarchy);
        else
            WriteFieldValue(writer, field, numbering, &format);
        writer.EndWriteObjectElem(name);
    }
    if (legacy)
        writer.EndWriteObject();
    else
        writer.EndWriteArray();
    writer.EndWriteObjectElem(L"d");
}

}  // namespace

// Gathers the identifier field at `index` and its companions, such as "Parent" with "Parent@" and
// "Parent$", into one value. Gives none for a field that is not in `helper.fields`; the caller
// then writes it as an ordinary value.
boost::optional<HierarchyValue> MakeHierarchyValue(const HierarchyHelper& helper,
                                                   const Record& record, unsigned long index) {
    const auto found = helper.fields.find(index);
    if (found == helper.fields.end()) return boost::none;
    const IField& field = record[index];
    HierarchyValue value;
    if (field.IsNotNull()) value.id = field.Ref<ObjectId>();
    value.noNodeField = found->second;
    const std::wstring& name = field.Name();
    if (!value.noNodeField) {
        // Indexed by name without a test, since the helper's map has already said that this column
        // exists. It says nothing about "$", so that column is probed with TestField.
        const IField& node = record[name + L"@"];
        if (node.IsNotNull()) value.node = node.To<bool>();
    }
    if (const IField* children = record.TestField(name + L"$"))
        if (children->IsNotNull()) value.hasChildren = children->To<bool>();
    return value;
}

// Protocol 2 writes three elements: the identifier, the node state and whether there are children.
// Protocol 1 writes two, the node state first and then the identifier's number. Any other version
// is refused before the array is opened.
void WriteHierarchyValue(IObjectWriter& writer, const HierarchyValue& value) {
    const int protocol = writer.ProtocolVersion();
    if (protocol != 1 && protocol != 2) ThrowObjectParseError(kHierarchyProtocolError);
    writer.BeginWriteArray();
    if (protocol == 2) Serialization<ObjectId>::Write(writer, value.id);
    // An identifier without an "@" column is written as true, whereas a column that exists but is
    // null gives a null element.
    if (value.noNodeField)
        writer.WriteElem(true);
    else
        WriteOptionalBool(writer, value.node);
    if (protocol == 1)
        WriteOptionalLong(writer, value.id.Number());
    else
        WriteOptionalBool(writer, value.hasChildren);
    writer.EndWriteArray();
}

void WriteRecordObject(IObjectWriter& writer, const Record& record, FormatNumbering& numbering) {
    const std::shared_ptr<const RecordFormat> format = record.Format();
    writer.BeginWriteObject();
    // Built once and used by both callbacks, so that schema and data fold the same companions; its
    // indexes hold only for this format.
    const HierarchyHelper helper = BuildHierarchyHelper(writer, *format);
    WriteSchemaAndData(
        writer, numbering, format, [&] { WriteRecordFormatObject(writer, *format, helper); },
        [&] { WriteDataMember(writer, record, numbering, helper); });
    if (writer.ProtocolVersion() >= kArrayFormProtocol) {
        writer.BeginWriteObjectElem(L"_type");
        writer.WriteElem(L"record");
        writer.EndWriteObjectElem(L"_type");
    }
    writer.EndWriteObject();
}

// Null is tested before the type, so a null record, record set, sorting list or navigation takes
// the scalar path and never reaches its own writer. The nested writers get the same `numbering`.
void WriteFieldValue(IObjectWriter& writer, const IField& field, FormatNumbering& numbering,
                     const RecordFormat* recordFormat) {
    const FieldType type = field.Type();
    const IFldFormat* format = field.HasFormat() ? &field.Format() : nullptr;
    if (field.IsNull()) return WriteScalarFieldValue(writer, field, type, format, recordFormat);
    if (type == ftSORTING_LIST)
        return WriteSortingList(writer, field.Ref<std::vector<dbi::ColumnSortParameters>>(),
                                numbering);
    if (type == ftRECORD) return WriteRecordObject(writer, field.Ref<Record>(), numbering);
    if (type == ftRECORD_SET)
        return WriteRecordSetObject(writer, field.Ref<RecordSet>(), numbering);
    if (type == ftNAVIGATION)
        return WriteNavigationValue(writer, field.Ref<dbi::Navigation>(), numbering);
    WriteScalarFieldValue(writer, field, type, format, recordFormat);
}

// The checks run from special to general. Identifiers and flags have array forms even without a
// value, so both must come before the test that writes a bare null; WriteValueByType is reached
// only with a value to read.
void WriteScalarFieldValue(IObjectWriter& writer, const IField& field, FieldType type,
                           const IFldFormat* fieldFormat, const RecordFormat* recordFormat) {
    if (type == ftOBJECT_ID && !field.ContainsValue()) {
        writer.BeginWriteArray();
        writer.WriteNullElem();
        writer.EndWriteArray();
        return;
    }
    // With "Parent@" as the field, `base` is "Parent". If the record format has "Parent" as an
    // identifier and no "Parent$", two elements are written: the value and a null. The test for an
    // empty name keeps back() and size() - 1 valid.
    if (type == ftBOOL && fieldFormat && recordFormat && !fieldFormat->Name().empty() &&
        fieldFormat->Name().back() == L'@') {
        const std::wstring& name = fieldFormat->Name();
        const std::wstring base = name.substr(0, name.size() - 1);
        const unsigned long index = recordFormat->TestName(base);
        // TestName gives Count() for a name that is not there, so the first comparison guards the
        // indexing and the last one means that "$" is absent.
        if (index < recordFormat->Count() && (*recordFormat)[index].Type() == ftOBJECT_ID &&
            recordFormat->TestName(base + L"$") == recordFormat->Count()) {
            if (field.IsNull())
                writer.WriteNullElem();
            else
                writer.WriteElem(field.To<bool>());
            writer.WriteNullElem();  // the "$" column the peer expects after it
            return;
        }
    }
    if (type == ftFLAGS) return WriteFlags(writer, field, fieldFormat);
    if (!field.ContainsValue()) return writer.WriteNullElem();
    WriteValueByType(writer, field, type, fieldFormat);
}

}  // namespace detail

void Serialization<Record>::Write(IObjectWriter& writer, const Record& record) {
    detail::FormatNumbering numbering;
    detail::WriteRecordObject(writer, record, numbering);
}

void Serialization<RecordFormat>::Write(IObjectWriter& writer, const RecordFormat& format) {
    const detail::HierarchyHelper helper = detail::BuildHierarchyHelper(writer, format);
    detail::WriteRecordFormatObject(writer, format, helper);
}

// With no record format the neighbouring columns are unknown, so the "@" case of
// WriteScalarFieldValue does not apply and a boolean gives one element.
void Serialization<IField>::Write(IObjectWriter& writer, const IField& field) {
    detail::FormatNumbering numbering;
    detail::WriteFieldValue(writer, field, numbering, nullptr);
}

}  // namespace ovra
