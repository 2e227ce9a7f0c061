/*
 * Writes the schema side of record and record-set objects: field names and types, the key, and the
 * number by which later objects refer to a format already sent. WriteSchemaAndData fixes the order
 * of the members and calls back for schema and data, and WriteRecordFormatObject picks the array
 * or the object form by the writer's protocol. Both forms take a HierarchyHelper built beforehand
 * for the same writer and format, through which old peers see an identifier and its companion
 * booleans as one hierarchy field. The numbering is shared between the objects of one output and
 * must outlive their writing.
 */
#include <string>

#include "base/config/config.h"
#include "base/serialization/field_type_names.h"
#include "base/serialization/object_parse_error.h"
#include "base/serialization/record_format_bits.h"
#include "base/serialization/record_writing.h"
#include "base/serialization/type_system_error.h"
#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/translation.h"

namespace ovra::detail {

namespace {

// Below this protocol no "f" is written, and money types go out without precision or the as-text
// flag.
constexpr int kFormatNumberProtocol = 4;
constexpr wchar_t kLocalizationKey[] = L"Ядро.Сервер приложений.ЛокализацияСериализации";

void Member(IObjectWriter& writer, const wchar_t* name, const StringView& text) {
    writer.BeginWriteObjectElem(name);
    writer.WriteElem(text);
    writer.EndWriteObjectElem(name);
}

// Callers wrap text in StringView themselves: a bare wide literal would convert to bool, a
// standard conversion that wins over the user-defined one to StringView, and would be written as
// true.
void Member(IObjectWriter& writer, const wchar_t* name, bool value) {
    writer.BeginWriteObjectElem(name);
    writer.WriteElem(value);
    writer.EndWriteObjectElem(name);
}

void NullMember(IObjectWriter& writer, const wchar_t* name) {
    writer.BeginWriteObjectElem(name);
    writer.WriteNullElem();
    writer.EndWriteObjectElem(name);
}

bool Localized() { return Config::Instance().GetBool(kLocalizationKey, false); }

bool IsBooleanField(const RecordFormat& format, const std::wstring& name) {
    // TestName yields Count() for a missing name, so the bound check both answers "absent" and
    // guards the indexing.
    const unsigned long index = format.TestName(name);
    return index < format.Count() && format[index].Type() == ftBOOL;
}

bool IsIdentifierField(const RecordFormat& format, const std::wstring& name) {
    const unsigned long index = format.TestName(name);
    return index < format.Count() && format[index].Type() == ftOBJECT_ID;
}

// Several array types share one name, so the width does not travel: ftINT16_ARRAY goes out as
// "Число целое" and the parser rebuilds ftINT64_ARRAY. The result is null for other types and
// callers put it straight into a StringView, so call this for array types only.
const wchar_t* ArrayElementName(FieldType type) {
    switch (type) {
        case ftINT64_ARRAY:
        case ftINT16_ARRAY:
        case ftINT32_ARRAY:
            return L"Число целое";
        case ftSTRING_ARRAY:
            return L"Текст";
        case ftBOOL_ARRAY:
            return L"Логическое";
        case ftMONEY_ARRAY:
            return L"Деньги";
        case ftUUID_ARRAY:
            return L"UUID";
        case ftDATE_ARRAY:
            return L"Дата";
        case ftTIME_ARRAY:
            return L"Время";
        case ftDATE_TIME_ARRAY:
            return L"Дата и время";
        case ftFLOAT_ARRAY:
        case ftDOUBLE_ARRAY:
            return L"Число вещественное";
        case ftTIME_INTERVAL_ARRAY:
            return L"Временной интервал";
        default:
            return nullptr;
    }
}

// Peers below protocol 5 get no "tz"; for them the field is written as an ordinary date and time
// even when its bit is set.
bool WithoutZone(const IObjectWriter& writer, const IFldFormat& format) {
    return writer.ProtocolVersion() >= 5 && format.TestOption(kWithoutZoneBit);
}

void WriteMoneyAttributes(IObjectWriter& writer, const IFldFormat& format) {
    writer.BeginWriteObjectElem(L"p");
    writer.WriteElem(static_cast<long>(format.Precision()));
    writer.EndWriteObjectElem(L"p");
    // Sent only when set. The parser leaves the option clear when "l" is missing, so both sides
    // agree without an explicit false.
    if (format.TestOption(kMoneyAsTextBit)) Member(writer, L"l", true);
}

[[noreturn]] void ThrowUnsupportedCurrent() {
    ThrowTypeSystemError(L"Неподдерживаемый формат поля");
}

// The object form reports the condition as a parse error and the array form as a type-system
// error, so a caller serving both protocols has to expect either type.
[[noreturn]] void ThrowUnsupportedLegacy() {
    ThrowObjectParseError(L"Неподдерживаемый формат поля записи");
}

void WriteCurrentArrayType(IObjectWriter& writer, const IFldFormat& format) {
    writer.BeginWriteObject();
    Member(writer, L"n", StringView(L"Массив"));
    Member(writer, L"t", StringView(ArrayElementName(format.Type())));
    if (format.Type() == ftMONEY_ARRAY && writer.ProtocolVersion() >= kFormatNumberProtocol)
        WriteMoneyAttributes(writer, format);
    if (format.Type() == ftDATE_TIME_ARRAY && WithoutZone(writer, format))
        Member(writer, L"tz", false);
    writer.EndWriteObject();
}

// The translated dictionary follows under the key with "l" appended, so "s" gets a twin "sl". The
// plain one is written in either case, since it is the one ReadTypeObject reads.
void WriteDictionaryMembers(IObjectWriter& writer, const IFldFormat& format, const wchar_t* key,
                            bool localized) {
    writer.BeginWriteObjectElem(key);
    WriteFieldDictionary(writer, format, false);
    writer.EndWriteObjectElem(key);
    if (!localized) return;
    const std::wstring translatedKey = key + std::wstring(L"l");
    writer.BeginWriteObjectElem(translatedKey);
    WriteFieldDictionary(writer, format, true);
    writer.EndWriteObjectElem(translatedKey);
}

// A hierarchy field's type in the current form: {"n": "Иерархия", "b": has node, "f": null}.
void WriteHierarchyTypeObject(IObjectWriter& writer, bool withNode) {
    writer.BeginWriteObject();
    Member(writer, L"n", StringView(L"Иерархия"));
    Member(writer, L"b", withNode);
    NullMember(writer, L"f");
    writer.EndWriteObject();
}

// The same in the old peers' form: {"Иерархия": [has node, null]}.
void WriteHierarchyTypeLegacy(IObjectWriter& writer, bool withNode) {
    writer.BeginWriteObject();
    writer.BeginWriteObjectElem(L"Иерархия");
    writer.BeginWriteArray();
    writer.WriteElem(withNode);
    writer.WriteNullElem();
    writer.EndWriteArray();
    writer.EndWriteObjectElem(L"Иерархия");
    writer.EndWriteObject();
}

}  // namespace

bool HierarchyHelper::IsCompanion(unsigned long index) const {
    for (unsigned long companion : companions)
        if (companion == index) return true;
    return false;
}

HierarchyHelper BuildHierarchyHelper(const IObjectWriter& writer, const RecordFormat& format) {
    HierarchyHelper helper;
    // In the array form the companions are written as fields of their own, so the helper stays
    // empty and lookups in it find nothing.
    if (writer.ProtocolVersion() >= kArrayFormProtocol) return helper;
    for (unsigned long i = 0; i < format.Count(); ++i) {
        if (format[i].Type() != ftOBJECT_ID) continue;
        const std::wstring& name = format[i].Name();
        bool found = false;
        bool noNode = false;
        // The order of the suffixes decides the result, because the last match sets noNode. N with
        // N$ alone gives true; N with both N$ and N@ ends on N@ and gives false, as does N@ alone.
        // A field with the suffix that is not boolean is no companion.
        for (const wchar_t* suffix : {L"$", L"@"}) {
            const unsigned long companion = format.TestName(name + suffix);
            if (companion < format.Count() && format[companion].Type() == ftBOOL) {
                helper.companions.push_back(companion);
                noNode = suffix[0] == L'$';
                found = true;
            }
        }
        if (found) helper.fields[i] = noNode;
    }
    return helper;
}

// Returns whether the schema has to accompany the object: true with no number written below
// protocol 4, true with a number at 4 and 5, and from 6 on true only when the format has just
// received its number.
bool WriteFormatId(IObjectWriter& writer, FormatNumbering& numbering,
                   const std::shared_ptr<const RecordFormat>& format) {
    const int protocol = writer.ProtocolVersion();
    if (protocol < kFormatNumberProtocol) return true;
    long number = 0;
    bool fresh = false;
    const auto known = numbering.numbers.find(format.get());
    if (known != numbering.numbers.end()) {
        number = known->second;
    } else {
        bool matched = false;
        // The address is new, so formats are compared by content: a distinct but equal one takes
        // the number already given and does not count as fresh. The scan is not repeated for this
        // address, which is recorded below.
        for (const auto& [address, assigned] : numbering.numbers) {
            if (address->Equal(*format)) {
                number = assigned;
                matched = true;
                break;
            }
        }
        if (!matched) {
            // If next is 3, an unseen format is sent as 3 and next becomes 4.
            number = numbering.next++;
            fresh = true;
        }
        // The map keys are bare addresses that later calls dereference, so a format entered here
        // must stay alive as long as the numbering is used; its shared pointer is kept in formats
        // for that.
        numbering.numbers.emplace(format.get(), number);
        numbering.formats.push_back(format);
    }
    writer.BeginWriteObjectElem(L"f");
    writer.WriteElem(number);
    writer.EndWriteObjectElem(L"f");
    return protocol < kSchemaOnceProtocol || fresh;
}

void WriteKeyField(IObjectWriter& writer, const RecordFormat& format) {
    bool found = false;
    for (unsigned long i = 0; i < format.Count(); ++i) {
        const IFldFormat& field = format[i];
        if (!field.TestOption(kKeyBit)) continue;
        // Tested ahead of the type, so a second key field stops the write whatever its type; the
        // first "k" has already gone out by then.
        if (found)
            ThrowObjectParseError(
                -1, StringView(Format(L"Формат не может содержать второй первичный ключ (%1%)",
                                      field.Name())));
        const FieldType type = field.Type();
        // An ftOBJECT_ID field with the key bit is refused too, even though protocol 1 writes its
        // type as "Число целое".
        if (type != ftINT8 && type != ftINT16 && type != ftINT32 && type != ftINT64)
            ThrowObjectParseError(
                -1,
                StringView(Format(L"Поле \"%1%\" не может быть первичным ключом", field.Name())));
        Member(writer, L"k", StringView(field.Name()));
        found = true;
    }
}

void WriteFieldDictionary(IObjectWriter& writer, const IFldFormat& format, bool translated) {
    if (format.Type() != ftFLAGS && format.Type() != ftENUM)
        throw Exception(L"Данный тип формата не содержит словарь данных!");
    writer.BeginWriteObject();
    // The counterpart of ReadFieldDictionary: "null" tells the peer that the enumeration is not
    // value-only (option bit 0 is clear). Without it a peer on protocol 2 or later would set that
    // option on the field it rebuilds. Flags need no marker, because the reader clears the option
    // for them.
    if (writer.ProtocolVersion() >= 2 && format.Type() == ftENUM && !format.TestOption(0))
        NullMember(writer, L"null");
    // With no registered translator the translated dictionary is still written, holding the
    // untranslated names.
    const bool translate = translated && Translation::HasRegisteredTranslator();
    for (const auto& [index, name] : format.Dictionary()) {
        const std::wstring key = std::to_wstring(index);
        writer.BeginWriteObjectElem(key);
        writer.WriteElem(StringView(translate ? rk(name) : name));
        writer.EndWriteObjectElem(key);
    }
    writer.EndWriteObject();
}

void WriteFieldTypeObject(IObjectWriter& writer, const IFldFormat& format) {
    const FieldType type = format.Type();
    const StringView name = ConversionMap::TypeName(type);
    const int protocol = writer.ProtocolVersion();
    // The labels are numeric FieldType values: 12 and 14 are flags and enumeration, 36 is
    // ftINT64_ARRAY, 48 is ftOBJECT_ID. The types of the first group have no form here and throw
    // before any part of their description is written.
    switch (static_cast<int>(type)) {
        case 2:
        case 25:
        case 26:
        case 28:
        case 30:
        case 31:
        case 49:
        case 59:
            ThrowUnsupportedCurrent();
        case 9:
            // From protocol 4 the type becomes an object, for example {"n": name, "p": 2, "l":
            // true} for precision 2 exchanged as text; older peers get the name alone.
            if (protocol < kFormatNumberProtocol) return writer.WriteElem(name);
            writer.BeginWriteObject();
            Member(writer, L"n", name);
            WriteMoneyAttributes(writer, format);
            writer.EndWriteObject();
            return;
        case 11:
            // The parser reads both names as type 11 with no options, so the long-text bit travels
            // in the name only.
            return writer.WriteElem(
                StringView(format.TestOption(kLongTextBit) ? L"Текст" : L"Строка"));
        case 12:
        case 14:
            writer.BeginWriteObject();
            Member(writer, L"n", name);
            WriteDictionaryMembers(writer, format, L"s", Localized());
            writer.EndWriteObject();
            return;
        case 17:
            if (!WithoutZone(writer, format)) return writer.WriteElem(name);
            writer.BeginWriteObject();
            Member(writer, L"n", name);
            Member(writer, L"tz", false);
            writer.EndWriteObject();
            return;
        case 22:
            // Read back, the field does not stay type 22: ReadHierarchyDescription turns it into
            // an ftOBJECT_ID field followed by its companion booleans.
            return WriteHierarchyTypeObject(writer, !format.TestOption(kHierarchyWithoutNodeBit));
        case 23:
            writer.BeginWriteObject();
            Member(writer, L"n", name);
            Member(writer, L"t", StringView(format.LinkTarget()));
            writer.EndWriteObject();
            return;
        case 36:
        case 37:
        case 38:
        case 39:
        case 40:
        case 41:
        case 42:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
        case 58:
            return WriteCurrentArrayType(writer, format);
        case 48:
            // At protocol 1 the identifier poses as an integer, and the parser here would rebuild
            // it as ftINT64.
            return writer.WriteElem(StringView(protocol == 1 ? L"Число целое" : L"Идентификатор"));
        case 52:
            return writer.WriteElem(L"Выборка");
        case 53:
            return writer.WriteElem(L"Запись");
        default:
            return writer.WriteElem(name);
    }
}

// Composite types become an object keyed by the type name, where the array form uses "n" plus
// attributes. Precision and zone have no place in it, so money and date-time fields go out as bare
// names. Types 52 and 53, which the array form can name, throw here.
void WriteFieldTypeLegacy(IObjectWriter& writer, const IFldFormat& format) {
    const FieldType type = format.Type();
    const StringView name = ConversionMap::TypeName(type);
    switch (static_cast<int>(type)) {
        case 2:
        case 25:
        case 26:
        case 28:
        case 30:
        case 31:
        case 49:
        case 52:
        case 53:
        case 59:
            ThrowUnsupportedLegacy();
        case 11:
            return writer.WriteElem(
                StringView(format.TestOption(kLongTextBit) ? L"Текст" : L"Строка"));
        case 12:
        case 14: {
            const std::wstring key = name.to_string();
            writer.BeginWriteObject();
            writer.BeginWriteObjectElem(key);
            WriteFieldDictionary(writer, format, false);
            writer.EndWriteObjectElem(key);
            if (Config::Instance().IsSet(kLocalizationKey) && Localized()) {
                // Must stay identical to kLocalizedSuffix in the parser, leading space included:
                // the suffix is what makes the reader skip this member instead of adding the field
                // a second time.
                const std::wstring localized = key + L" Локализованное";
                writer.BeginWriteObjectElem(localized);
                WriteFieldDictionary(writer, format, true);
                writer.EndWriteObjectElem(localized);
            }
            writer.EndWriteObject();
            return;
        }
        case 22:
            return WriteHierarchyTypeLegacy(writer, !format.TestOption(kHierarchyWithoutNodeBit));
        case 23:
            writer.BeginWriteObject();
            Member(writer, L"Связь", StringView(format.LinkTarget()));
            writer.EndWriteObject();
            return;
        case 36:
        case 37:
        case 38:
        case 39:
        case 40:
        case 41:
        case 42:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
        case 58:
            writer.BeginWriteObject();
            Member(writer, L"Массив", StringView(ArrayElementName(type)));
            writer.EndWriteObject();
            return;
        case 48:
            return writer.WriteElem(
                StringView(writer.ProtocolVersion() == 1 ? L"Число целое" : L"Идентификатор"));
        default:
            return writer.WriteElem(name);
    }
}

// Writes "s" as an array of elements whatever the protocol. Below the array-form protocol a
// hierarchy is folded into one element through the helper; from it on, the identifier and its
// companions are separate elements, each marked with "s": "Иерархия".
void WriteProcResultFormat(IObjectWriter& writer, const RecordFormat& format,
                           const HierarchyHelper& helper) {
    writer.BeginWriteObjectElem(L"s");
    writer.BeginWriteArray();
    const bool current = writer.ProtocolVersion() >= kArrayFormProtocol;
    for (unsigned long i = 0; i < format.Count(); ++i) {
        if (!current && helper.IsCompanion(i)) continue;
        const IFldFormat& field = format[i];
        const std::wstring& name = field.Name();
        writer.BeginWriteObject();
        Member(writer, L"n", StringView(name));
        writer.BeginWriteObjectElem(L"t");
        const auto hierarchy = helper.fields.find(i);
        if (!current && hierarchy != helper.fields.end())
            WriteHierarchyTypeObject(writer, !hierarchy->second);
        else
            WriteFieldTypeObject(writer, field);
        writer.EndWriteObjectElem(L"t");
        if (current) {
            // back() on an empty name is undefined, so an empty name yields '\0', which matches
            // neither suffix.
            const wchar_t last = name.empty() ? L'\0' : name.back();
            const std::wstring base = name.empty() ? name : name.substr(0, name.size() - 1);
            // The suffix alone proves nothing: the field must be boolean and its base name an
            // identifier, so a boolean "Цена$" beside a money field "Цена" stays unmarked.
            if (field.Type() == ftBOOL && (last == L'@' || last == L'$') &&
                IsIdentifierField(format, base)) {
                Member(writer, L"s", StringView(L"Иерархия"));
                // N@ without N$ gets an N$ element right behind it: the current element is closed
                // and a second one opened, which the EndWriteObject after the branches closes. A
                // format of N and N@ thus goes out as three elements, one more than it has fields.
                if (last == L'@' && format.TestName(base + L"$") == format.Count()) {
                    writer.EndWriteObject();
                    writer.BeginWriteObject();
                    Member(writer, L"n", StringView(base + L"$"));
                    Member(writer, L"t", StringView(L"Логическое"));
                    Member(writer, L"s", StringView(L"Иерархия"));
                }
            } else if (field.Type() == ftOBJECT_ID && (IsBooleanField(format, name + L"@") ||
                                                       IsBooleanField(format, name + L"$"))) {
                Member(writer, L"s", StringView(L"Иерархия"));
            }
        }
        writer.EndWriteObject();
    }
    writer.EndWriteArray();
    writer.EndWriteObjectElem(L"s");
}

void WriteRecordFormatObject(IObjectWriter& writer, const RecordFormat& format,
                             const HierarchyHelper& helper) {
    if (writer.ProtocolVersion() >= kArrayFormProtocol)
        return WriteProcResultFormat(writer, format, helper);
    writer.BeginWriteObjectElem(L"s");
    writer.BeginWriteObject();
    for (unsigned long i = 0; i < format.Count(); ++i) {
        // Companions are left out because the parser creates them again from the identifier's
        // description: N, N@ and N$ go out as the single member N with {"Иерархия": [true, null]}.
        if (helper.IsCompanion(i)) continue;
        const std::wstring& name = format[i].Name();
        writer.BeginWriteObjectElem(name);
        const auto hierarchy = helper.fields.find(i);
        if (hierarchy != helper.fields.end())
            WriteHierarchyTypeLegacy(writer, !hierarchy->second);
        else
            WriteFieldTypeLegacy(writer, format[i]);
        writer.EndWriteObjectElem(name);
    }
    writer.EndWriteObject();
    writer.EndWriteObjectElem(L"s");
}

bool SchemaAfterData() {
    // The handle is looked up once, on the first call, and reused, while Get() runs on each call.
    // With the default of true the data goes ahead of the schema.
    static const Value<bool> after = Config::Instance().GetValue<bool>(
        L"Ядро.Сервер приложений.ОбратныйПорядокСериализацииЗаписей", true);
    return after.Get();
}

// Member order depends on protocol and setting. From protocol 6 it is f, data, k, s, or f, s,
// data, k with the setting off; at 4 and 5 it is data, k, s, f, or s, f, data, k. Below 4 the f
// drops out, and from 6 on the s does when the format was sent before.
void WriteSchemaAndData(IObjectWriter& writer, FormatNumbering& numbering,
                        const std::shared_ptr<const RecordFormat>& format,
                        const std::function<void()>& writeSchema,
                        const std::function<void()>& writeData) {
    const int protocol = writer.ProtocolVersion();
    // From protocol 6 the number is assigned before the data is written, so a nested object with
    // an equal format finds it known and sends the number alone. A reader therefore has to take in
    // the outer schema before the nested objects, even where the schema stands after the data.
    const bool needSchema =
        protocol >= kSchemaOnceProtocol ? WriteFormatId(writer, numbering, format) : true;
    const bool after = SchemaAfterData();
    auto schema = [&] {
        if (needSchema) writeSchema();
        // The result is not needed: before protocol 6 WriteFormatId returns true in each case, and
        // the schema has just been written.
        if (protocol < kSchemaOnceProtocol) WriteFormatId(writer, numbering, format);
    };
    if (!after) schema();
    writeData();
    WriteKeyField(writer, *format);
    if (after) schema();
}

}  // namespace ovra::detail
