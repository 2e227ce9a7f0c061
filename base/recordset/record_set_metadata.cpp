// The metadata items of a record set: named fields of its metadata record beside the rows.
#include "base/recordset/record_set_impl.h"
#include "base/recordset/record_set_text.h"

namespace ovra {
namespace {

[[noreturn]] void ThrowEmptyKey() { throw Exception(-1, L"Передан пустой ключ метаданных"); }

}  // namespace

// The three names share the metadata record with the caller's own items, so a SetMetadata call
// under one of them replaces what Path, Outcome or NavResult reads.
const std::wstring RecordSet::OUTCOME_KEY = L"__OUTCOME__";
const std::wstring RecordSet::PATH_KEY = L"__PATH__";
const std::wstring RecordSet::NAV_RESULT_KEY = L"__NAV_RESULT__";

// The item setters call this before AppendField: dropping the old item first keeps one field per
// key, lets the new one have another type and puts it last.
void RecordSet::CheckMetadata(const StringView& key) {
    if (key.empty()) ThrowEmptyKey();
    metadata_.RemoveIfPresent(key);
}

// An empty key and an unset one both throw with code -1. The reference points into the metadata
// record, so don't keep it across a later change of the metadata.
const IField& RecordSet::MetadataItem(const std::wstring& key) const {
    if (key.empty()) ThrowEmptyKey();
    const IField* item = metadata_.TestField(key);
    if (item == nullptr) {
        throw Exception(-1, L"Метаданные с ключом \"" + key + L"\" не заданы");
    }
    return *item;
}

void RecordSet::SetMetadata(const Record& metadata) {
    metadata_.Reset(metadata, true, nullptr, true, nullptr);
}

void RecordSet::SetMetadata(const IField& value) {
    const std::wstring key = value.Name();
    CheckMetadata(StringView(key));
    const FieldType type = value.Type();
    // Flags and enum fields are appended with a dictionary taken from the source field's format;
    // for the other types the name and type are enough.
    IField& item =
        type == ftFLAGS || type == ftENUM
            ? metadata_.AppendField(key, type, FieldDictionary(value.Format().Dictionary()), 0)
            : metadata_.AppendField(key, type, 0);
    item = value;
}

void RecordSet::SetMetadata(const std::wstring& key, const dbi::NavigationResult& result) {
    CheckMetadata(StringView(key));
    metadata_.AppendField(key, ftNAVIGATION_RESULT, 0).Set(result);
}

void RecordSet::SetMetadata(const std::wstring& key, const RecordSet& set) {
    CheckMetadata(StringView(key));
    metadata_.AppendField(key, ftRECORD_SET, 0).Set(set);
}

void RecordSet::SetRecordMetadata(const std::wstring& key, const std::shared_ptr<Record>& record) {
    CheckMetadata(StringView(key));
    metadata_.AppendField(key, ftRECORD, 0).Set(record);
}

std::shared_ptr<ICursor> RecordSet::Path() const {
    // Tested first because MetadataItem throws for an unset key, while having no path is an
    // ordinary state answered with null.
    if (metadata_.TestField(PATH_KEY) == nullptr) return nullptr;
    // The path is stored as a record set, so the caller gets a cursor made from that set, not the
    // one handed to SetPath.
    return MetadataItem(PATH_KEY).Ref<RecordSet>().Cursor();
}

void RecordSet::SetPath(const std::shared_ptr<ICursor>& path) {
    if (!path) {
        metadata_.RemoveIfPresent(StringView(PATH_KEY));
        return;
    }
    SetMetadata(PATH_KEY, RecordSet(path, std::wstring()));
}

std::shared_ptr<Record> RecordSet::Outcome() const {
    if (metadata_.TestField(OUTCOME_KEY) == nullptr) return nullptr;
    return MetadataItem(OUTCOME_KEY).Ref<std::shared_ptr<Record>>();
}

// Null removes the item instead of storing an empty pointer, so Outcome goes back to its unset
// answer; clearing twice is harmless.
void RecordSet::SetOutcome(const std::shared_ptr<Record>& outcome) {
    if (!outcome) {
        metadata_.RemoveIfPresent(StringView(OUTCOME_KEY));
        return;
    }
    SetRecordMetadata(OUTCOME_KEY, outcome);
}

dbi::NavigationResult RecordSet::NavResult() const {
    if (metadata_.TestField(NAV_RESULT_KEY) == nullptr) return dbi::NavigationResult();
    return MetadataItem(NAV_RESULT_KEY).To<dbi::NavigationResult>();
}

void RecordSet::SetNavResult(const dbi::NavigationResult& result) {
    SetMetadata(NAV_RESULT_KEY, result);
}

namespace detail {

// The separator goes before each row but the first, so no rows give "[]" and two give "[{...},
// {...}]".
std::wstring RecordSetText(const RecordSet& set) {
    std::wstring text = L"[";
    for (unsigned long row = 0; row < set.Size(); ++row) {
        if (row != 0) text += L", ";
        text += RecordText(set.Row(row));
    }
    return text + L"]";
}

}  // namespace detail

std::wstring RecordSet::ToString() const { return detail::RecordSetText(*this); }

}  // namespace ovra
