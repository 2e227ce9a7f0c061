// The metadata items of a record set: named fields of its metadata record beside the rows.
#include "base/recordset/record_set_impl.h"
#include "base/recordset/record_set_text.h"

namespace ovra {
namespace {

[[noreturn]] void ThrowEmptyKey() { throw Exception(-1, L"Передан пустой ключ метаданных"); }

}  // namespace

const std::wstring RecordSet::OUTCOME_KEY = L"__OUTCOME__";
const std::wstring RecordSet::PATH_KEY = L"__PATH__";
const std::wstring RecordSet::NAV_RESULT_KEY = L"__NAV_RESULT__";

void RecordSet::CheckMetadata(const StringView& key) {
    if (key.empty()) ThrowEmptyKey();
    metadata_.RemoveIfPresent(key);
}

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

dbi::NavigationResult RecordSet::NavResult() const {
    if (metadata_.TestField(NAV_RESULT_KEY) == nullptr) return dbi::NavigationResult();
    return MetadataItem(NAV_RESULT_KEY).To<dbi::NavigationResult>();
}

void RecordSet::SetNavResult(const dbi::NavigationResult& result) {
    SetMetadata(NAV_RESULT_KEY, result);
}

namespace detail {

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
