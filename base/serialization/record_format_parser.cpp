/*
 * Rebuilds a record's field formats from a serialized schema. The array form goes through
 * ParseFieldType, which takes scalars itself and hands objects to ReadTypeObject, while the object
 * form of old peers goes through ReadLegacyFieldDescription; both append to the target with Add.
 * ReadObjectFormat ties this together for a whole object: it looks the format up by number in the
 * shared cache, parses "s" when that finds nothing, stores a copy, and applies the key last. One
 * description can append several fields, so positions in the schema need not match positions in
 * the format.
 */
#include "base/serialization/record_format_parser.h"

#include <boost/optional/optional.hpp>

#include "base/fields/field.h"
#include "base/serialization/field_type_names.h"
#include "base/serialization/object_parse_error.h"
#include "base/serialization/record_format_bits.h"
#include "base/text/destringify.h"
#include "base/text/format.h"
#include "base/text/trace.h"

namespace ovra::detail {

namespace {

constexpr wchar_t kLocalizedSuffix[] = L" Локализованное";
// Has to agree with kSchemaOnceProtocol on the writing side: from this protocol a repeated format
// is sent as its number alone, and ignoring the number would leave such an object without a
// schema.
constexpr int kFormatIdProtocol = 6;
constexpr unsigned long kReservedFields = 10;

std::wstring ReadFormatText(const IObjectReader& reader) {
    std::wstring text;
    reader.Read(text);
    return text;
}

bool ReadBool(const IObjectReader& reader) {
    bool value = false;
    reader.Read(value);
    return value;
}

// Keeps an absent member apart from one that holds a default: no "p" yields an empty optional, so
// AddMoney leaves the precision alone, while "p": 0 yields 0 and is applied.
template <class T, class Read>
boost::optional<T> OptionalMember(const IObjectReader& object, const wchar_t* name, Read&& read) {
    boost::optional<T> value;
    if (object.HasMember(name))
        object.ApplyTo(StringView(name),
                       [&](const IObjectReader& member) { value = read(member); });
    return value;
}

// The writer names 16-, 32- and 64-bit integer arrays alike as "Число целое", which reads back as
// ftINT64 and so becomes ftINT64_ARRAY. An element type without an array counterpart, such as a
// nested record, throws.
FieldType ArrayTypeOf(FieldType element) {
    switch (element) {
        case ftBOOL:
            return ftBOOL_ARRAY;
        case ftINT64:
            return ftINT64_ARRAY;
        case ftDOUBLE:
            return ftDOUBLE_ARRAY;
        case ftMONEY:
            return ftMONEY_ARRAY;
        case ftSTRING:
            return ftSTRING_ARRAY;
        case ftDATE:
            return ftDATE_ARRAY;
        case ftTIME:
            return ftTIME_ARRAY;
        case ftDATE_TIME:
            return ftDATE_TIME_ARRAY;
        case ftUUID:
            return ftUUID_ARRAY;
        case ftTIME_INTERVAL:
            return ftTIME_INTERVAL_ARRAY;
        default:
            ThrowTracedObjectParseError(L"Неподдерживаемый тип сложного формата");
    }
}

// N (identifier), then N@ (node flag) when the peer has one, then N$ (has children).
void AddHierarchy(RecordFormat& target, const std::wstring& name, bool withNode) {
    // Bit 3 gives options 8 and bit 7 gives 128. A field "Узел" with a node becomes Узел, Узел@
    // and Узел$; without one it becomes Узел and Узел$, so the fields that follow shift by two or
    // by one.
    const int bit = withNode ? kHierarchyNodeBit : kHierarchyWithoutNodeBit;
    target.Add(name, ftOBJECT_ID, 1 << bit);
    if (withNode) target.Add(name + L"@", ftBOOL, 0);
    target.Add(name + L"$", ftBOOL, 0);
}

// "Иерархия" with "b" and an ignored "f".
void ReadHierarchyDescription(RecordFormat& target, const std::wstring& name,
                              const IObjectReader& type) {
    bool withNode = false;
    type.ApplyTo(StringView(L"b"), [&](const IObjectReader& b) { withNode = ReadBool(b); });
    AddHierarchy(target, name, withNode);
}

// Money and money arrays: "p" (precision) then "l" (exchanged as text), both optional.
void AddMoney(RecordFormat& target, const std::wstring& name, FieldType type,
              const IObjectReader& description) {
    const auto precision = OptionalMember<long>(description, L"p", [](const IObjectReader& p) {
        long value = 0;
        p.Read(value);
        return value;
    });
    const auto asText = OptionalMember<bool>(description, L"l", ReadBool);
    // Attributes are set on the reference Add returns, and only when they were sent, so the
    // precision Add chose stays otherwise. "l": true turns options 0 into 16384.
    IFldFormat& format = target.Add(name, type, 0);
    if (precision) format.SetPrecision(static_cast<int>(*precision));
    if (asText) format.SetOption(kMoneyAsTextBit, *asText);
}

// Only an explicit "tz": false sets the bit, 1 << 13 = 8192. A missing "tz" and "tz": true both
// give 0.
int ZoneOptions(const IObjectReader& description) {
    const auto withZone = OptionalMember<bool>(description, L"tz", ReadBool);
    return withZone && !*withZone ? 1 << kWithoutZoneBit : 0;
}

void ReadArrayDescription(RecordFormat& target, const std::wstring& name,
                          const IObjectReader& description) {
    if (!description.HasMember(L"t"))
        ThrowObjectParseError(L"Не указан тип массива (в формате отсутствует тэг \"t\")");
    std::wstring elementName;
    description.ApplyTo(StringView(L"t"),
                        [&](const IObjectReader& t) { elementName = ReadFormatText(t); });
    // Two different errors can come out here: TypeConstant raises its own for a name it does not
    // know, and ArrayTypeOf throws for a known type that has no array form.
    const FieldType arrayType = ArrayTypeOf(ConversionMap::TypeConstant(elementName));
    if (arrayType == ftMONEY_ARRAY)
        AddMoney(target, name, arrayType, description);
    else if (arrayType == ftDATE_TIME_ARRAY)
        target.Add(name, arrayType, ZoneOptions(description));
    else
        target.Add(name, arrayType, 0);
}

void ReadTypeObject(RecordFormat& target, const std::wstring& name, const IObjectReader& type) {
    std::wstring typeName;
    type.ApplyTo(StringView(L"n"), [&](const IObjectReader& n) { typeName = ReadFormatText(n); });
    // The two composite names are settled before TypeConstant is asked. It has no constant for
    // "Массив" and would throw, and a hierarchy expands to several fields, which the switch below
    // has no case for.
    if (typeName == L"Массив") return ReadArrayDescription(target, name, type);
    if (typeName == L"Иерархия") return ReadHierarchyDescription(target, name, type);
    const FieldType fieldType = ConversionMap::TypeConstant(typeName);
    switch (fieldType) {
        case ftMONEY:
            return AddMoney(target, name, ftMONEY, type);
        case ftFLAGS:
        case ftENUM:
            type.ApplyTo(StringView(L"s"), [&](const IObjectReader& dictionary) {
                ReadFieldDictionary(target, dictionary, name, fieldType);
            });
            return;
        case ftDATE_TIME:
            target.Add(name, ftDATE_TIME, ZoneOptions(type));
            return;
        case ftLINK: {
            std::wstring linked;
            type.ApplyTo(StringView(L"t"),
                         [&](const IObjectReader& t) { linked = ReadFormatText(t); });
            target.Add(name, ftLINK, linked, 0);
            return;
        }
        // Types without attributes are accepted only as a plain scalar, so {"n": "Строка"} is
        // refused although "Строка" alone is valid.
        default:
            ThrowObjectParseErrorFormat(L"Неожиданный тип формата поля %1%", typeName);
    }
}

bool EndsWithLocalized(StringView key) {
    // Subtracting one drops the terminating null. The length test in the return has to come first,
    // because key.size() - suffix is unsigned and would wrap for a shorter key.
    const std::size_t suffix = sizeof(kLocalizedSuffix) / sizeof(wchar_t) - 1;
    return key.size() >= suffix &&
           StringView(key.data() + key.size() - suffix, suffix) == StringView(kLocalizedSuffix);
}

void ReadLegacyComplexType(RecordFormat& target, const std::wstring& name, StringView key,
                           const IObjectReader& value) {
    if (key == StringView(L"Иерархия")) {
        bool withNode = false;
        // Old peers send [has node, null]; the first element alone decides which fields are added.
        value.ApplyTo(0ul, [&](const IObjectReader& b) { withNode = ReadBool(b); });
        AddHierarchy(target, name, withNode);
        return;
    }
    if (key == StringView(L"Массив")) {
        target.Add(name, ArrayTypeOf(ConversionMap::TypeConstant(ReadFormatText(value))), 0);
        return;
    }
    // The translated dictionary sits beside the plain one in the same object, so reading both
    // would add the field twice. The test must precede TypeConstant, which would otherwise be
    // given the whole key, suffix included.
    if (EndsWithLocalized(key)) return;
    const FieldType type = ConversionMap::TypeConstant(key);
    if (type == ftFLAGS || type == ftENUM) return ReadFieldDictionary(target, value, name, type);
    if (type == ftLINK) {
        target.Add(name, ftLINK, ReadFormatText(value), 0);
        return;
    }
    ThrowTracedObjectParseError(L"Неподдерживаемый тип сложного формата");
}

void ReadLegacyFieldDescription(RecordFormat& target, const std::wstring& name,
                                const IObjectReader& value) {
    if (value.Type() == IObjectReader::Scalar) {
        target.Add(name, ConversionMap::TypeConstant(ReadFormatText(value)), 0);
        return;
    }
    if (value.Type() != IObjectReader::Object)
        ThrowObjectParseError(L"Ошибка в описании формата записи");
    // Each member that is not skipped adds the field anew, so one description should hold a single
    // type; an empty object adds nothing.
    value.IterateObject([&](const StringView& key, const IObjectReader& member) {
        ReadLegacyComplexType(target, name, key, member);
    });
}

// A custom reader hands the number over directly and may leave it empty; otherwise a null "f"
// gives empty and other values are read as a long. On an empty result ReadObjectFormat neither
// searches nor fills the cache.
boost::optional<long> ReadFormatNumber(const IObjectReader& reader) {
    boost::optional<long> number;
    const std::unique_ptr<IObjectReader> member = reader[L"f"];
    if (auto* custom = member->TryGetCustomReader<boost::optional<long>>()) {
        custom->ReadObject(number);
    } else if (member->Type() != IObjectReader::Null) {
        long value = 0;
        member->Read(value);
        number = value;
    }
    return number;
}

}  // namespace

void ReadRecordFormatArray(RecordFormat& target, const IObjectReader& schema) {
    schema.IterateArray([&](const IObjectReader& description) {
        // The name is fetched by key before the type because the field is added under it, so the
        // order of "n" and "t" in the element does not matter. Other members, such as the "s" mark
        // the writer puts on hierarchy fields, are not looked at.
        std::wstring name;
        description.ApplyTo(StringView(L"n"), [&](const IObjectReader& n) { n.ReadString(name); });
        description.ApplyTo(StringView(L"t"),
                            [&](const IObjectReader& t) { ParseFieldType(target, name, t); });
    });
}

void ReadRecordFormatObject(RecordFormat& target, const IObjectReader& schema) {
    schema.IterateObject([&](const StringView& name, const IObjectReader& value) {
        ReadLegacyFieldDescription(target, name.to_string(), value);
    });
}

void ParseFieldType(RecordFormat& target, const std::wstring& name, const IObjectReader& type) {
    switch (type.Type()) {
        case IObjectReader::Scalar:
            target.Add(name, ConversionMap::TypeConstant(ReadFormatText(type)), 0);
            return;
        case IObjectReader::Object:
            ReadTypeObject(target, name, type);
            return;
        default:
            ThrowObjectParseErrorFormat(L"Неправильное описание формата поля %1%", name);
    }
}

void ReadFieldDictionary(RecordFormat& target, const IObjectReader& dictionary,
                         const std::wstring& name, FieldType type) {
    const int protocol = dictionary.ProtocolVersion();
    // Assumed from protocol 2 on and withdrawn by a "null" member or by the flags type. An
    // enumeration {"0": "Нет", "1": "Да"} at protocol 3 gets options 1; adding "null" makes them
    // 0.
    bool valueOnly = protocol > 1;
    FieldDictionary entries;
    std::vector<std::wstring> names;
    try {
        dictionary.IterateObject([&](const StringView& key, const IObjectReader& value) {
            // Must be tested before the key is converted to a number, or "null" would end in the
            // catch branch. It is a marker and does not become an entry.
            if (key == StringView(L"null")) {
                if (protocol > 1) valueOnly = false;
                return;
            }
            const int index = DeStringifyImpl<int>(key);
            std::wstring entry = ReadFormatText(value);
            for (const std::wstring& known : names) {
                if (known == entry)
                    ThrowObjectParseErrorFormat(
                        L"Описание поля флагов или перечисляемого поля не может содержать "
                        L"одноименные элементы ( %1% )",
                        entry);
            }
            names.push_back(entry);
            entries.Insert(index, entry);
        });
    } catch (const DeStringifyError&) {
        // Reached when a key is not an integer, such as "x". The duplicate-name error thrown
        // inside the loop is of another type and passes through unchanged.
        ThrowObjectParseError(
            L"Ошибка при разборе описания перечисляемого типа либо типа \"флаги\"");
    }
    // At protocol 1 the "null" marker is not consulted, so the field gets no options whatever its
    // type.
    if (protocol == 1) {
        target.Add(name, type, std::move(entries), 0);
        return;
    }
    if (type == ftFLAGS) valueOnly = false;
    IFldFormat& added =
        target.Add(name, type, std::move(entries), valueOnly ? static_cast<int>(foVALUE_ONLY) : 0);
    if (!added.IsValueOnly()) return;
    // The peer sent no default: new values of the field start as not set, not at an index.
    const std::unique_ptr<IField> unset = CreateField(added, nullptr, nullptr);
    unset->MarkValueNotSet();
    added.SetDefaultValue(*unset, true, nullptr);
}

void ReadKeyField(RecordFormat& target, const IObjectReader& key) {
    if (key.Type() != IObjectReader::Scalar) return;
    std::wstring name;
    key.ReadString(name);
    // TestName returns Count() for an unknown name, which is why the index is compared before it
    // is used.
    const unsigned long index = target.TestName(name);
    if (index == target.Count()) return;
    target[index].SetOptions(uint64_t{1} << kKeyBit);
}

std::shared_ptr<RecordFormat> FindFormatByNumber(const RecordFormatCache& cache, long number) {
    const auto found = cache.find(number);
    if (found == cache.end() || !found->second) return nullptr;
    // A copy, because ReadObjectFormat goes on to mark a key on the result; sharing the pointer
    // would carry that key into later objects with the same number. An entry holding a null
    // pointer counts as not found.
    return std::make_shared<RecordFormat>(*found->second);
}

std::shared_ptr<RecordFormat> NewObjectFormat(const wchar_t* name) {
    auto format = std::make_shared<RecordFormat>(name);
    format->Reserve(kReservedFields);
    return format;
}

std::shared_ptr<RecordFormat> ReadObjectFormat(const IObjectReader& object,
                                               RecordFormatCache& cache, const wchar_t* name) {
    boost::optional<long> number;
    std::shared_ptr<RecordFormat> format;
    // Below protocol 6 a number may be present but is ignored, since the writer then repeats the
    // schema in each object.
    if (object.ProtocolVersion() >= kFormatIdProtocol && object.HasMember(L"f")) {
        number = ReadFormatNumber(object);
        if (number) format = FindFormatByNumber(cache, *number);
    }
    if (!format) {
        format = NewObjectFormat(name);
        if (object.HasMember(L"s"))
            object.ApplyTo(StringView(L"s"), [&](const IObjectReader& schema) {
                ReadRecordFormatArray(*format, schema);
            });
        // Stored before "k" is applied and as a separate copy, so the cache holds the bare schema.
        // If one object sends "f": 2 with the key "Код" and the next sends "f": 2 without "k", the
        // second comes out with no key.
        if (number) cache.emplace(*number, std::make_shared<RecordFormat>(*format));
    }
    if (object.HasMember(L"k"))
        object.ApplyTo(StringView(L"k"),
                       [&](const IObjectReader& key) { ReadKeyField(*format, key); });
    return format;
}

void ThrowObjectParseErrorFormat(const wchar_t* pattern, const std::wstring& text) {
    ThrowObjectParseErrorWithArg(StringView(pattern), text);
}

void ThrowTracedObjectParseError(const wchar_t* message) {
    // Held in a named local because only a view of the text is passed on.
    const std::wstring traced = trace_utils::BuildTraceErrorMessage(StringView(message));
    ThrowObjectParseError(-1, StringView(traced));
}

}  // namespace ovra::detail
