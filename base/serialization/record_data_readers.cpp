/*
 * Reads field values of records from an object tree along two paths. By name, ReadFieldValueByType
 * turns a member into an intermediate entry, chosen by the node's kind and the field's type, and
 * AssignLegacyFieldValue later stores that entry in a record, where precision, defaults and
 * companion fields are dealt with. By position, ReadRecordDataElement reads an element straight
 * into the field and moves the position on. Both paths pass the caller's format cache down to
 * nested records, so one cache has to serve the whole read.
 */
#include "base/serialization/record_data_readers.h"

#include "base/fields/ifield_access.h"
#include "base/serialization/date_time_serialization.h"
#include "base/serialization/dynamic_value_serialization.h"
#include "base/serialization/element_readers.h"
#include "base/serialization/field_serialization.h"
#include "base/serialization/navigation_serialization.h"
#include "base/serialization/object_id_serialization.h"
#include "base/serialization/object_parse_error.h"
#include "base/serialization/record_format_bits.h"
#include "base/serialization/record_reader.h"
#include "base/serialization/record_set_serialization.h"
#include "base/serialization/reservable_items.h"
#include "base/serialization/scalar_array_parser.h"
#include "base/values/base64.h"
#include "base/values/decimal_text.h"
#include "base/values/rpc_file.h"

namespace ovra::detail {

namespace {

// A custom reader for T takes precedence over builtin. Either one fills the value passed in, so
// the caller chooses the starting state.
template <class T, class Builtin>
T ReadWithCustom(const IObjectReader& reader, T value, Builtin&& builtin) {
    if (auto* custom = reader.TryGetCustomReader<T>())
        custom->ReadObject(value);
    else
        builtin(value);
    return value;
}

// The extra arguments go unchanged to each element read; the Decimal array uses them to pass the
// field's format.
template <class T, class... Extra>
OptArray<T> ReadOptArrayValue(const IObjectReader& reader, Extra... extra) {
    OptArray<T> array;
    array.reserve(ReservableItems(reader));
    reader.IterateAll([&](boost::optional<StringView>, const IObjectReader& child) {
        ReadScalarArrayElement(array, child, extra...);
    });
    return array;
}

// The cases are numeric values of FieldType. The type must have passed IsArrayField, as in
// ReadArrayShaped, because the default branch reads whatever is left as time intervals.
LegacyFieldValue::Value ReadArrayValue(const IObjectReader& reader, const IFldFormat& format) {
    switch (static_cast<int>(format.Type())) {
        case 36:
            return ReadOptArrayValue<long>(reader);
        case 37:
            return ReadOptArrayValue<std::wstring>(reader);
        case 38:
            return ReadOptArrayValue<short>(reader);
        case 39:
            return ReadOptArrayValue<int>(reader);
        case 40:
            return ReadOptArrayValue<bool>(reader);
        case 41:
            return ReadOptArrayValue<Decimal>(reader, &format);
        case 42:
            return ReadOptArrayValue<boost::uuids::uuid>(reader);
        case 43:
            return ReadOptArrayValue<Date>(reader);
        case 44:
            return ReadOptArrayValue<Time>(reader);
        case 45:
            return ReadOptArrayValue<DateTime>(reader);
        case 46:
            return ReadOptArrayValue<float>(reader);
        case 47:
            return ReadOptArrayValue<double>(reader);
        default:
            return ReadOptArrayValue<TimeInterval>(reader);  // 58
    }
}

// Relies on the other array types lying together between these two enumerators; the time interval
// array lies outside that range and needs its own test.
bool IsArrayField(FieldType type) {
    return (type >= ftINT64_ARRAY && type <= ftDOUBLE_ARRAY) || type == ftTIME_INTERVAL_ARRAY;
}

// The object, scalar and array branches all come here for dynamic fields, so a custom reader of
// AnyValue is honoured whatever the shape of the node.
AnyValue ReadDynamic(const IObjectReader& reader) {
    return ReadWithCustom(reader, AnyValue(),
                          [&](AnyValue& v) { Serialization<AnyValue>::Read(reader, v); });
}

// A nested object carries its own schema (or the number of one met earlier in this read).
std::shared_ptr<Record> ReadNestedRecord(const IObjectReader& reader, RecordFormatCache& cache) {
    std::unique_ptr<Record> record;
    ReadRecordObject(reader, record, nullptr, cache);
    // A read that yields no record gives an empty Record instead of a null pointer, so the entry
    // always holds an object.
    return record ? std::shared_ptr<Record>(std::move(record)) : std::make_shared<Record>();
}

std::shared_ptr<RecordSet> ReadNestedRecordSet(const IObjectReader& reader,
                                               RecordFormatCache& cache) {
    boost::optional<RecordSet> set;
    ReadRecordSetObject(reader, set, nullptr, cache);
    return set ? std::make_shared<RecordSet>(std::move(*set)) : std::make_shared<RecordSet>();
}

// Types without a case here cannot be built from an object node and end in a parse error; name
// serves only for that message.
LegacyFieldValue::Value ReadObjectValue(const IObjectReader& reader, const IFldFormat& format,
                                        const StringView& name, RecordFormatCache& cache) {
    switch (format.Type()) {
        case ftANY_VALUE:
            return ReadDynamic(reader);
        case ftRECORD:
            return ReadNestedRecord(reader, cache);
        case ftRECORD_SET:
            return ReadNestedRecordSet(reader, cache);
        case ftNAVIGATION: {
            dbi::Navigation navigation;
            ReadNavigationValue(reader, navigation, cache);
            return navigation;
        }
        default:
            ThrowObjectParseErrorFormat(L"Значение поля \"%1%\" не может объектом",
                                        name.to_string());
    }
}

// The cases are numeric values of FieldType. The type returned decides how AssignLegacyFieldValue
// stores the value: numbers and booleans are set as they are, a stream is set as bytes, and text
// goes through AssignFieldText.
LegacyFieldValue::Value ReadScalarValue(const IObjectReader& reader, const IFldFormat& format) {
    switch (static_cast<int>(format.Type())) {
        case 56:
            return ReadDynamic(reader);
        case 3:
        case 4:
        case 5:
        case 6:
        case 14:
        case 23: {
            long value = 0;
            reader.Read(value);
            return value;
        }
        case 7:
        case 8: {
            double value = 0;
            reader.Read(value);
            return value;
        }
        case 1: {
            bool value = false;
            reader.Read(value);
            return value;
        }
        case 18: {
            // A stringstream cannot be copied, so the entry holds it by shared pointer;
            // AssignLegacyFieldValue takes the bytes out again.
            auto bytes = std::make_shared<std::stringstream>();
            reader.Read(static_cast<std::ostream&>(*bytes));
            return bytes;
        }
        // Time intervals and, below, date-times are parsed and then turned back into text. This
        // gives a custom reader its turn, and its result still reaches the field by the text path.
        case 57:
            return ReadWithCustom(reader, TimeInterval(),
                                  [&](TimeInterval& v) {
                                      std::wstring text;
                                      reader.Read(text);
                                      v = TimeInterval::FromString(text);
                                  })
                .ToString();
        case 17:
            return ReadWithCustom(reader, DateTime(),
                                  [&](DateTime& v) { Serialization<DateTime>::Read(reader, v); })
                .ToString();
        // Everything else stays text for now and is converted on assignment, when the field's type
        // and format are at hand. A money amount thus keeps its digits until AssignFieldText
        // rounds it.
        default: {
            std::wstring text;
            reader.ReadString(text);
            return text;
        }
    }
}

// Joins the items with commas, without quoting or escaping: 1, 2 and 3 give 1,2,3, and an empty
// array gives an empty text.
std::wstring JoinedItems(const IObjectReader& reader) {
    std::wstring text;
    bool first = true;
    reader.IterateArray([&](const IObjectReader& item) {
        std::wstring one;
        item.ReadString(one);
        if (!first) text.push_back(L',');
        first = false;
        text += one;
    });
    return text;
}

// Rebuilds the three-part array as text, since the entry is later assigned as a plain string:
// items 1,2 then 3,4 then 5 give [[1,2],[3,4],5].
std::wstring FlagsMaskText(const IObjectReader& reader) {
    std::wstring text = L"[[";
    reader.ApplyTo(0ul, [&](const IObjectReader& numbers) { text += JoinedItems(numbers); });
    text += L"],[";
    reader.ApplyTo(1ul, [&](const IObjectReader& states) { text += JoinedItems(states); });
    text += L"],";
    reader.ApplyTo(2ul, [&](const IObjectReader& splice) {
        std::wstring one;
        splice.ReadString(one);
        text += one;
    });
    return text + L"]";
}

// Receives every node that is not null, an object or a scalar. The special types are tested first,
// because the last line would turn them into braced text.
LegacyFieldValue::Value ReadArrayShaped(const IObjectReader& reader, const IFldFormat& format) {
    const FieldType type = format.Type();
    if (type == ftFLAGS_MASK) return FlagsMaskText(reader);
    if (type == ftOBJECT_ID) {
        // Either option bit marks an identifier that comes with hierarchy flags; without them the
        // array is a plain ObjectId.
        if (format.TestOption(kHierarchyNodeBit) || format.TestOption(kHierarchyWithoutNodeBit)) {
            HierarchyValue value;
            ReadHierarchyValue(reader, value);
            // Tells AssignLegacyFieldValue whether the record has a companion "@" field to fill.
            value.noNodeField = !format.TestOption(kHierarchyNodeBit);
            return value;
        }
        return ReadWithCustom(reader, ObjectId(),
                              [&](ObjectId& v) { Serialization<ObjectId>::Read(reader, v); });
    }
    if (IsArrayField(type)) return ReadArrayValue(reader, format);
    if (type == ftANY_VALUE) return ReadDynamic(reader);
    // The braced text reaches AssignFieldText later; a flags field, for one, is decoded from it
    // there.
    return BracesText(reader);
}

// A value-only field takes its format's default instead of null.
void AssignNull(IField& field) {
    if (field.IsNotNullable())
        field.Format().ApplyDefaultValue(field);
    else
        field.SetNull();
}

void AssignFieldText(IField& field, const std::wstring& text) {
    switch (field.Type()) {
        case ftMONEY:
            field.Set(StringView(text));
            // Set has to come first, as the rounding works in place on the parsed number. At
            // precision 2, 1.005 becomes 1.01 and -1.005 becomes -1.01.
            field.Ref<Decimal>().SetPrecision(field.Format().Precision(), drHALF_AWAY_FROM_ZERO);
            return;
        case ftFLAGS:
            field.Set(ScalarArrayUtilities::FlagsFromArrayText(text, field.Format()));
            return;
        case ftMONEY_ARRAY:
            field.Set(StringView(text));
            SetArrayDecimalPrecision(field.Ref<OptArray<Decimal>>(), field.Format().Precision());
            return;
        case ftRPC_FILE: {
            // The file arrives as Base64 text. The decoded bytes need a named variable, because
            // the view handed to FromBytes only points into them.
            const std::string bytes = Base64ToStr(text);
            RpcFile file;
            file.FromBytes(BinaryStringView(bytes.data(), bytes.size()));
            field.Set(std::move(file));
            return;
        }
        default:
            field.Set(StringView(text));
    }
}

void AssignOptionalBool(IField& field, const boost::optional<bool>& value) {
    if (value)
        field.Set(*value);
    else
        field.SetNull();
}

}  // namespace

void ReadHierarchyValue(const IObjectReader& reader, HierarchyValue& value) {
    // Protocol 1 puts the node flag first and the identifier second, with no flag for children.
    // The other versions start with the identifier.
    if (reader.ProtocolVersion() == 1) {
        reader.ApplyTo(0ul, [&](const IObjectReader& item) { ReadHierarchyNodeFlag(value, item); });
        reader.ApplyTo(1ul, [&](const IObjectReader& item) { ReadHierarchyId(value, item); });
        return;
    }
    reader.ApplyTo(0ul, [&](const IObjectReader& item) { ReadHierarchyId(value, item); });
    // Trailing items may be left out. Without item 1, item 2 is not looked for either, and the
    // flags keep what value already held.
    if (!reader.HasChildItem(1)) return;
    reader.ApplyTo(1ul, [&](const IObjectReader& item) { ReadHierarchyNodeFlag(value, item); });
    if (reader.HasChildItem(2))
        reader.ApplyTo(
            2ul, [&](const IObjectReader& item) { ReadHierarchyHasChildrenFlag(value, item); });
}

// Quotes every item and doubles the quotes inside it: the items a"b and c give {"a""b","c"}. Other
// characters, backslashes included, pass unchanged, and an empty array gives {}.
std::wstring BracesText(const IObjectReader& array) {
    std::vector<std::wstring> items;
    array.IterateArray([&](const IObjectReader& item) { ReadTextArrayElementOrNull(items, item); });
    std::wstring text = L"{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) text.push_back(L',');
        text.push_back(L'"');
        for (wchar_t c : items[i]) {
            if (c == L'"') text.push_back(L'"');
            text.push_back(c);
        }
        text.push_back(L'"');
    }
    return text + L"}";
}

// Any type other than record and record set is taken for a navigation, so the caller must check
// the type first, as ReadRecordDataElement does.
void ReadNestedValue(IField& field, RecordFormatCache& cache, const IObjectReader& object) {
    if (field.Type() == ftRECORD) return field.Set(ReadNestedRecord(object, cache));
    if (field.Type() == ftRECORD_SET) return field.Set(ReadNestedRecordSet(object, cache));
    dbi::Navigation navigation;
    ReadNavigationValue(object, navigation, cache);
    field.Set(navigation);
}

void ReadFieldValueByType(const RecordFormat& format, RecordFormatCache& cache,
                          std::vector<LegacyFieldValue>& values, const StringView& name,
                          const IObjectReader& member) {
    const int kind = member.Type();
    const IFldFormat& field = format[format.IndexByName(name)];
    // The entry takes its name from the format, not from the member, and starts as null, so a null
    // node needs no further work.
    LegacyFieldValue entry{field.Name(), LegacyNull()};
    switch (kind) {
        case IObjectReader::Null:
            break;
        case IObjectReader::Object:
            entry.value = ReadObjectValue(member, field, name, cache);
            break;
        case IObjectReader::Scalar:
            entry.value = ReadScalarValue(member, field);
            break;
        // Anything but null, object and scalar is handled as an array.
        default:
            entry.value = ReadArrayShaped(member, field);
    }
    // Added only after the value has been read, so a member that throws leaves no entry.
    // Duplicates are not checked: a name met twice gives two entries.
    values.push_back(std::move(entry));
}

// Consumes the entry: its value may be moved into the field, so an entry can be assigned only
// once.
void AssignLegacyFieldValue(Record& record, LegacyFieldValue& entry) {
    IField& field = record[entry.name];
    std::visit(
        [&](auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, LegacyNull>) {
                AssignNull(field);
            } else if constexpr (std::is_same_v<T, std::wstring>) {
                AssignFieldText(field, value);
            } else if constexpr (std::is_same_v<T, std::shared_ptr<std::stringstream>>) {
                // str() returns a copy; naming it keeps the pointer valid while Set runs.
                const std::string bytes = value->str();
                field.Set(bytes.data(), bytes.size());
            } else if constexpr (std::is_same_v<T, HierarchyValue>) {
                // One entry can fill three fields: for the name Parent the identifier goes to
                // Parent, the node flag to Parent@ and the children flag to Parent$. A flag
                // without a value sets its field to null, and Parent@ is looked up only if the
                // format announced it.
                field.Set(value.id);
                if (!value.noNodeField) AssignOptionalBool(record[entry.name + L"@"], value.node);
                AssignOptionalBool(record[entry.name + L"$"], value.hasChildren);
            } else {
                // The entry is spent: arrays the field can take over are moved into it.
                field.Set(std::move(value));
            }
        },
        entry.value);
}

void ReadRecordDataElement(Record& record, unsigned long& position, RecordFormatCache& cache,
                           const IObjectReader& element) {
    IField& field = record[position];
    const FieldType type = field.Type();
    // Nested values need the format cache, which neither a custom reader nor
    // Serialization<IField>::Read is given, so they are handled before those. A field of these
    // types whose element is not an object, such as null, takes the general path below.
    if ((type == ftRECORD || type == ftRECORD_SET || type == ftNAVIGATION) &&
        element.Type() == IObjectReader::Object) {
        try {
            ReadNestedValue(field, cache, element);
        } catch (const Exception& e) {
            // Hands over this field's name with the error, so that a failure inside a nested value
            // can be tied to the field that holds it.
            RethrowFieldParseError(field.Name(), e);
        }
        ++position;
        return;
    }
    if (auto* custom = element.TryGetCustomReader<IField>())
        custom->ReadObject(field);
    else
        Serialization<IField>::Read(element, field);
    // Moved on only after the read: if either reader throws, position still points at the failing
    // field.
    ++position;
}

}  // namespace ovra::detail
