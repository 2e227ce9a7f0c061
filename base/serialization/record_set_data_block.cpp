/*
 * Turns the rows array of a record-set object into records of the set held by a DataBlock.
 * ReadDataBlock passes each item to ReadDataRow, which leaves the values to ReadRecordDataElement.
 * ReadDataRowDirect hands them to ReadDataRowValue, which picks a conversion by the kind of the
 * value first and by the field's type in the format second. That path shares one running index by
 * reference, because an old hierarchy array fills more than one column.
 */
#include "base/serialization/record_set_data_block.h"

#include "base/fields/ifield_access.h"
#include "base/serialization/field_serialization.h"
#include "base/serialization/field_type_names.h"
#include "base/serialization/object_parse_error.h"
#include "base/serialization/record_data_readers.h"
#include "base/serialization/record_format_bits.h"
#include "base/text/error_log.h"

namespace ovra::detail {

namespace {

// The error text in ReadHierarchyColumns spells this number out, so the two must change together.
constexpr int kHierarchyProtocolLimit = 2;

// Type codes whose fields take a whole array through Serialization<IField>::Read. Both 36 and 47
// belong to the range; 48 is left out because ReadDataRowValue decides about it separately.
bool IsArrayValueType(int type) {
    return type == 12 || type == 13 || (type >= 36 && type <= 47) || type == 56 || type == 58;
}

// Runs one conversion of this reader; its ovra::Exception comes back naming the field.
template <class Convert>
void NamingField(const IField& field, Convert&& convert) {
    try {
        // Only Exception gets the field's name; other types, such as std::bad_alloc, pass through
        // as they are.
        convert();
    } catch (const Exception& e) {
        RethrowFieldParseError(field.Name(), e);
    }
}

// A missing flag overwrites the column with null, which keeps "not sent" distinct from false.
void StoreOptionalBool(IField& field, const boost::optional<bool>& flag) {
    if (flag)
        field.Set(*flag);
    else
        field.SetNull();
}

// An old peer's hierarchy array: the identifier here, its flags in the companion columns that
// follow it in the format.
void ReadHierarchyColumns(Record& row, unsigned long& index, const IFldFormat& format,
                          const IObjectReader& value) {
    IField& field = row[index];
    const bool withNode = format.TestOption(kHierarchyNodeBit);
    // The identifier's field is bound before index moves, so a failure in a companion column is
    // reported under the identifier's name too.
    NamingField(field, [&] {
        // Tested before parsing, so a refused array leaves the identifier and its flags unwritten.
        if (value.ProtocolVersion() > kHierarchyProtocolLimit)
            ThrowObjectParseError(
                L"Тип 'Иерархия' поддерживается только на версии протокола <= 2 ");
        HierarchyValue hierarchy;
        ReadHierarchyValue(value, hierarchy);
        field.Set(hierarchy.id);
        // From index 4, an array with the node option puts its flags into 5 and 6; without it
        // hasChildren goes into 5. index stops on the last column filled, and ReadDataRowValue
        // steps past it.
        if (withNode) StoreOptionalBool(row[++index], hierarchy.node);
        StoreOptionalBool(row[++index], hierarchy.hasChildren);
    });
}

void ReadBlockScalarValue(IField& field, int type, const IObjectReader& value) {
    switch (type) {
        case 1: {
            bool flag = false;
            NamingField(field, [&] {
                value.Read(flag);
                field.Set(flag);
            });
            return;
        }
        case 3:
        case 4:
        case 5:
        case 6:
        case 14:
        case 23: {
            long number = 0;
            NamingField(field, [&] {
                value.Read(number);
                field.Set(number);
            });
            return;
        }
        case 17:
        case 18:
        case 51:
        case 56:
        case 57:
            // Read by their own forms, which name the field on failure themselves.
            return Serialization<IField>::Read(value, field);
        // A plain value can't stand for these nested types. Type 53 has no case here, so its
        // scalar goes to the default as text, although its object form is nested like 20 and 21.
        case 20:
        case 21:
            NamingField(field, [&] { ThrowFieldMustBeObject(field.Name(), field.Type()); });
            return;
        default:
            // The field parses its own text form, so a number sent for money keeps its digits.
            NamingField(field, [&] {
                std::wstring text;
                value.ReadString(text);
                field.Set(StringView(text));
            });
    }
}

void ReadBlockObjectValue(IField& field, int type, const IObjectReader& value,
                          RecordFormatCache& cache) {
    switch (type) {
        case 20:
        case 21:
        case 53:
            // The block's cache goes along so that nested objects share one table of numbered
            // formats with the outer set.
            NamingField(field, [&] { ReadNestedValue(field, cache, value); });
            return;
        case 51:
        case 56:
            if (auto* custom = value.TryGetCustomReader<IField>())
                custom->ReadObject(field);
            else
                Serialization<IField>::Read(value, field);
            return;
        default:
            return;  // an object where a plain value belongs is skipped; the field keeps its value
    }
}

}  // namespace

void ThrowFieldMustBeObject(const std::wstring& fieldName, FieldType type) {
    ThrowInternalErrorFormat(L"Поле \"%1%\" типа \"%2%\" должно быть объектом.", fieldName,
                             ConversionMap::TypeName(type).to_string());
}

void ReadDataBlock(DataBlock& block, const IObjectReader& data) {
    if (data.Type() != IObjectReader::Array)
        ThrowObjectParseError(L"Блок данных должен быть массивом");
    data.IterateArray([&](const IObjectReader& row) { ReadDataRow(block, row); });
}

void ReadDataRow(DataBlock& block, const IObjectReader& row) {
    Record& record = block.set.AddRow();
    if (row.Type() != IObjectReader::Array)
        ThrowObjectParseError(L"Запись выборки должна быть массивом");
    // Declared outside the lambda so that one counter serves the whole row; the next row starts
    // again at 0.
    unsigned long position = 0;
    row.IterateAll([&](boost::optional<StringView>, const IObjectReader& element) {
        ReadRecordDataElement(record, position, block.cache, element);
    });
}

void ReadDataRowDirect(DataBlock& block, const IObjectReader& row) {
    if (row.Type() != IObjectReader::Array)
        ThrowTracedObjectParseError(L"Запись выборки должна быть массивом");
    Record& record = block.set.AddRow();
    // A short row is accepted: two values for five plain fields leave the last three as AddRow
    // made them.
    unsigned long index = 0;
    row.IterateAll([&](boost::optional<StringView>, const IObjectReader& value) {
        ReadDataRowValue(block, record, index, value);
    });
}

void ReadDataRowValue(DataBlock& block, Record& row, unsigned long& index,
                      const IObjectReader& value) {
    // Both lookups precede the test of the value's kind, so even a null past the last field is
    // refused.
    IField& field = row[index];
    const IFldFormat& format = (*block.format)[index];
    const int type = static_cast<int>(format.Type());
    switch (value.Type()) {
        case IObjectReader::Null:
            Serialization<IField>::Read(value, field);
            break;
        case IObjectReader::Scalar:
            ReadBlockScalarValue(field, type, value);
            break;
        case IObjectReader::Object:
            ReadBlockObjectValue(field, type, value, block.cache);
            break;
        case IObjectReader::Array:
            // Must come before the plain test for 48: only a field with one of these options
            // spreads its array over companion columns, while other hierarchy fields keep it
            // whole.
            if (type == 48 && (format.TestOption(kHierarchyNodeBit) ||
                               format.TestOption(kHierarchyWithoutNodeBit)))
                ReadHierarchyColumns(row, index, format, value);
            else if (type == 48 || IsArrayValueType(type))
                Serialization<IField>::Read(value, field);
            else
                NamingField(field, [&] {
                    ThrowObjectParseErrorFormat(L"Значение поля %1% не может быть массивом",
                                                field.Name());
                });
            break;
        default:
            break;
    }
    // Runs for skipped values as well, so the next value still meets its own field. After a
    // hierarchy whose flags went into 5 and 6, it moves on to 7.
    ++index;
}

}  // namespace ovra::detail
