/*
 * Converts navigation parameters and navigation results to and from object trees. A simple result
 * is null, a scalar or an object with before and after flags; a multi-root one becomes a record
 * set with a row per root, whose "nav_result" cell holds that root's result as a dynamic value. A
 * navigation itself travels as a record or, for several roots, as a record set. Its Serialization
 * forms start their own format numbering or cache, while the detail functions take one from the
 * caller. Readers assign their target last, so a failure before that leaves it unchanged.
 */
#include "base/serialization/navigation_serialization.h"

#include "base/fields/ifield_access.h"
#include "base/records/paging_record.h"
#include "base/recordset/record_set.h"
#include "base/serialization/record_reader.h"
#include "base/serialization/record_serialization.h"
#include "base/serialization/record_set_serialization.h"
#include "base/serialization/record_writing.h"
#include "base/text/destringify.h"
#include "base/text/error_log.h"

namespace ovra {

namespace {

// A multi-root navigation travels as a record set: marked by "_type" from protocol 3, before
// that told from a record by its rows ("d" an array where a record's is an object).
bool IsRecordSetForm(const IObjectReader& reader) {
    // When the marker is present it decides alone, whatever the protocol; a kind other than
    // "recordset" means a record.
    if (reader.HasMember(L"_type")) {
        std::wstring kind;
        reader[L"_type"]->Read(kind);
        return kind == L"recordset";
    }
    // Without the marker, a reader at kArrayFormProtocol or later means a record, and so does an
    // object with no "d" to look at.
    if (reader.ProtocolVersion() >= detail::kArrayFormProtocol || !reader.HasMember(L"d"))
        return false;
    return reader[L"d"]->Type() == IObjectReader::Array;
}

bool ReadBoolMember(const IObjectReader& reader, const wchar_t* name) {
    bool value = false;
    reader[StringView(name)]->Read(value);
    return value;
}

// Raised in both directions: for a root's result that has no cell form, such as a nested
// multi-root one, and for a cell value of an unexpected kind.
constexpr wchar_t kBadNestedResult[] = L"Некорректный тип вложенного результата навигации";

// One root's result as the dynamic value of its "nav_result" cell.
AnyValue NestedResultValue(const dbi::NavigationResult& nested) {
    switch (nested.GetType()) {
        case dbi::NavigationResult::nrNONE:
            return AnyValue();
        case dbi::NavigationResult::nrIS_NEXT:
            return AnyValue(nested.GetIsNext());
        case dbi::NavigationResult::nrREC_COUNT:
            return AnyValue(nested.GetRecCount());
        case dbi::NavigationResult::nrHAVE_DATA: {
            HashTable table;
            table.Append(L"before", AnyValue(nested.HaveDataBefore()));
            table.Append(L"after", AnyValue(nested.HaveDataAfter()));
            return AnyValue(std::move(table));
        }
        default:
            detail::ThrowInternalError(kBadNestedResult);
    }
}

dbi::NavigationResult NestedResultOf(const AnyValue& value) {
    // The kind of the cell value alone picks the kind of result: a boolean is an is-next answer,
    // an integer such as 25 a record count, and an object the before and after flags.
    switch (value.GetType()) {
        case AnyValue::Bool:
            return dbi::NavigationResult(value.AsBool());
        case AnyValue::Int:
            return dbi::NavigationResult(static_cast<unsigned long>(value.AsInt()));
        case AnyValue::Object:
            return dbi::NavigationResult(value[std::wstring(L"before")].AsBool(),
                                         value[std::wstring(L"after")].AsBool());
        default:
            detail::ThrowInternalError(kBadNestedResult);
    }
}

// The roots set: "id" in the kind the roots' keys hold (a number, else text, else an object
// id), and a dynamic "nav_result" column.
template <class Key>
RecordSet RootsSet(const std::map<Key, dbi::NavigationResult>& roots, FieldType idType) {
    // The order of the two columns matters: the rows below are filled by index, 0 for the id and 1
    // for the result.
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"id"), idType, 0);
    format->Add(std::wstring(L"nav_result"), ftANY_VALUE, 0);
    RecordSet set(std::move(format), std::wstring());
    for (const auto& [key, nested] : roots) {
        Record& row = set.AddRow();
        // An ObjectId key is always stored, while an absent optional key leaves the cell unset;
        // ReadRoots in turn gives a null id cell an absent key.
        if constexpr (std::is_same_v<Key, ObjectId>)
            row[0ul].Set(key);
        else if constexpr (std::is_same_v<Key, boost::optional<long>>) {
            if (key) row[0ul].Set(*key);
        } else if (key)
            row[0ul].Set(StringView(*key));
        const AnyValue value = NestedResultValue(nested);
        if (value.GetType() != AnyValue::Null) row[1ul].Set(value);
    }
    return set;
}

// The roots convert between key kinds; the kind they hold is the one whose map rebuilds an
// equal result.
template <class Key>
bool RootsAre(const dbi::NavigationResult& result,
              std::map<Key, dbi::NavigationResult> (dbi::NavigationResult::*roots)() const,
              std::map<Key, dbi::NavigationResult>& found) {
    try {
        found = (result.*roots)();
    } catch (const Exception&) {
        return false;
    }
    // A conversion without an exception is not proof enough: the result rebuilt from the converted
    // keys must also equal the original. `found` stays filled even when this comparison fails.
    return dbi::NavigationResult(found) == result;
}

// Numbers are tried first, then object ids; text is the fallback and is taken without a check.
// Each try has its own map, so entries of a failed one do not reach the set.
RecordSet MultiRootSet(const dbi::NavigationResult& result) {
    std::map<boost::optional<long>, dbi::NavigationResult> numbers;
    if (RootsAre(result, &dbi::NavigationResult::RootsInt64, numbers))
        return RootsSet(numbers, ftINT64);
    std::map<ObjectId, dbi::NavigationResult> ids;
    if (RootsAre(result, &dbi::NavigationResult::RootsObjectId, ids))
        return RootsSet(ids, ftOBJECT_ID);
    return RootsSet(result.Roots(), ftSTRING);
}

void WriteMultiRoot(IObjectWriter& writer, const dbi::NavigationResult& result) {
    const RecordSet set = MultiRootSet(result);
    if (auto* custom = writer.TryGetCustomWriter<RecordSet>())
        custom->WriteObject(set);
    else
        Serialization<RecordSet>::Write(writer, set);
}

// Rebuilds the map that RootsSet laid out, with `id` and `nested` as column indexes. A set without
// rows gives a result over an empty map.
template <class Key>
dbi::NavigationResult ReadRoots(const RecordSet& set, unsigned long id, unsigned long nested) {
    std::map<Key, dbi::NavigationResult> roots;
    for (unsigned long row = 0; row < set.Size(); ++row) {
        const IField& cell = set.Cell(row, nested);
        if (cell.IsNull()) detail::ThrowInternalError(kBadNestedResult);
        const dbi::NavigationResult result = NestedResultOf(cell.Ref<AnyValue>());
        // A null id keeps this default key: an absent optional or a default ObjectId.
        Key key{};
        if (!set.IsNull(row, id)) {
            if constexpr (std::is_same_v<Key, ObjectId>)
                key = set.Cell(row, id).Ref<ObjectId>();
            else if constexpr (std::is_same_v<Key, boost::optional<long>>)
                key = set.Cell(row, id).ToLong();
            else
                key = set.Cell(row, id).ToString();
        }
        // emplace keeps the entry already there, so of two rows with id 5 the second is dropped.
        roots.emplace(std::move(key), result);
    }
    return dbi::NavigationResult(roots);
}

dbi::NavigationResult ReadMultiRoot(const IObjectReader& reader) {
    RecordSet set;
    ReadValue(reader, set, nullptr);
    const RecordFormat& format = *set.Format();
    // The columns are found by name, so their order in the incoming set does not matter.
    const unsigned long nested = format.IndexByName(StringView(L"nav_result"));
    const unsigned long id = format.IndexByName(StringView(L"id"));
    // The type of the "id" column picks the key kind. The three integer types are all read as
    // long, and a type not listed here is read as text.
    switch (format[id].Type()) {
        case ftINT16:
        case ftINT32:
        case ftINT64:
            return ReadRoots<boost::optional<long>>(set, id, nested);
        case ftOBJECT_ID:
            return ReadRoots<ObjectId>(set, id, nested);
        default:
            return ReadRoots<boost::optional<std::wstring>>(set, id, nested);
    }
}

}  // namespace

void Serialization<dbi::NavigationResult>::Write(IObjectWriter& writer,
                                                 const dbi::NavigationResult& result) {
    switch (result.GetType()) {
        case dbi::NavigationResult::nrIS_NEXT:
            return writer.WriteElem(result.GetIsNext());
        case dbi::NavigationResult::nrREC_COUNT:
            return writer.WriteElem(static_cast<unsigned long>(result.GetRecCount()));
        case dbi::NavigationResult::nrHAVE_DATA:
            writer.BeginWriteObject();
            writer.BeginWriteObjectElem(L"before");
            writer.WriteElem(result.HaveDataBefore());
            writer.EndWriteObjectElem(L"before");
            writer.BeginWriteObjectElem(L"after");
            writer.WriteElem(result.HaveDataAfter());
            writer.EndWriteObjectElem(L"after");
            writer.EndWriteObject();
            return;
        case dbi::NavigationResult::nrMULTI_ROOT:
            return WriteMultiRoot(writer, result);
        default:
            return writer.WriteNullElem();
    }
}

void Serialization<dbi::NavigationResult>::Read(const IObjectReader& reader,
                                                dbi::NavigationResult& result) {
    switch (reader.Type()) {
        case IObjectReader::Scalar: {
            std::wstring text;
            // Reading the scalar as text lets one branch serve booleans and counts: "true" gives
            // an is-next result and "25" the count 25.
            reader.ReadString(text);
            if (text == L"true")
                result = dbi::NavigationResult(true);
            else if (text == L"false")
                result = dbi::NavigationResult(false);
            else
                result =
                    dbi::NavigationResult(DeStringify<unsigned long>::FromString(StringView(text)));
            return;
        }
        case IObjectReader::Object:
            // The member "s" tells a multi-root record set from the plain object with "before" and
            // "after", so it is looked for first.
            if (reader.HasMember(L"s")) {
                result = ReadMultiRoot(reader);
                return;
            }
            result = dbi::NavigationResult(ReadBoolMember(reader, L"before"),
                                           ReadBoolMember(reader, L"after"));
            return;
        default:
            detail::ThrowInternalError(
                L"Неожиданный тип объекта сериализации при чтении результата навигации");
    }
}

void Serialization<dbi::Navigation>::Write(IObjectWriter& writer,
                                           const dbi::Navigation& navigation) {
    detail::FormatNumbering numbering;
    detail::WriteNavigationValue(writer, navigation, numbering);
}

namespace detail {

void WriteNavigationValue(IObjectWriter& writer, const dbi::Navigation& navigation,
                          FormatNumbering& numbering) {
    // The null check comes first, so neither parameter builder below is called for a null
    // navigation.
    if (navigation.IsNull()) return writer.WriteNullElem();
    if (navigation.Type() == dbi::ntMULTI_ROOT)
        return WriteRecordSetObject(writer, bl::CreateMultiNavigationParam(navigation), numbering);
    WriteRecordObject(writer, bl::CreateNavigationParam(navigation), numbering);
}

}  // namespace detail

void Serialization<dbi::Navigation>::Read(const IObjectReader& reader,
                                          dbi::Navigation& navigation) {
    RecordFormatCache cache;
    detail::ReadNavigationValue(reader, navigation, cache);
}

namespace detail {

void ReadNavigationValue(const IObjectReader& reader, dbi::Navigation& navigation,
                         RecordFormatCache& cache) {
    if (reader.Type() == IObjectReader::Null) {
        navigation = dbi::Navigation();
        return;
    }
    if (reader.Type() != IObjectReader::Object)
        ThrowInternalError(L"Параметр \"Навигация\" не является объектом!");
    if (IsRecordSetForm(reader)) {
        // If the reader yields no set, the navigation is still a multi-root one, built over an
        // empty RecordSet.
        boost::optional<RecordSet> roots;
        ReadRecordSetObject(reader, roots, nullptr, cache);
        navigation = dbi::Navigation(dbi::NavigationMultiRootTag{}, roots ? *roots : RecordSet());
        return;
    }
    // A pointer left empty by the reader is replaced by an empty Record, so GetNavigationParam
    // gets a record in either case.
    std::unique_ptr<Record> record;
    ReadRecordObject(reader, record, nullptr, cache);
    navigation = bl::GetNavigationParam(record ? *record : Record());
}

}  // namespace detail
}  // namespace ovra
