/*
 * Turns a list of column-sort entries into a record set that travels as one object, and back.
 * Writing fills a three-column set row by row and passes it to the record-set writer, numbering
 * its format with either a fresh FormatNumbering or the one of an enclosing write. Reading first
 * tells null, object and other values apart, then copies the rows into a new vector that replaces
 * the caller's.
 */
#include "base/serialization/sorting_list_serialization.h"

#include "base/fields/ifield_access.h"
#include "base/serialization/record_set_serialization.h"
#include "base/text/error_log.h"

namespace ovra {

namespace {

constexpr wchar_t kNotAnObject[] = L"Параметр \"Сортировка\" не является объектом!";

// The order of the columns matters to WriteSortingList, which fills them by index 0, 1, 2;
// LoadSortingList finds them by name.
std::shared_ptr<const RecordFormat> SortingFormat() {
    auto format = CreateRecFormat();
    format->Reserve(3);
    format->Add(std::wstring(L"n"), ftSTRING, 0);
    format->Add(std::wstring(L"o"), ftBOOL, 0);
    format->Add(std::wstring(L"l"), ftBOOL, 0);
    return format;
}

// A column that is absent or null reads as an empty name or a clear flag.
std::vector<dbi::ColumnSortParameters> LoadSortingList(const RecordSet& set) {
    std::vector<dbi::ColumnSortParameters> list;
    list.reserve(set.Size());
    for (unsigned long row = 0; row < set.Size(); ++row) {
        const Record& record = set.Row(row);
        dbi::ColumnSortParameters entry;
        if (const IField* name = record.TestFieldNotNull(StringView(L"n")))
            entry.name = name->ToString();
        if (const IField* o = record.TestFieldNotNull(StringView(L"o"))) entry.o = o->To<bool>();
        if (const IField* l = record.TestFieldNotNull(StringView(L"l"))) entry.l = l->To<bool>();
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace

namespace detail {

void WriteSortingList(IObjectWriter& writer, const std::vector<dbi::ColumnSortParameters>& list,
                      FormatNumbering& numbering) {
    // A custom writer for record sets, if the writer offers one, receives an empty pointer in
    // place of the null element. No format is built on this path, so the numbering is not touched.
    if (list.empty()) {
        if (auto* custom = writer.TryGetCustomWriter<std::shared_ptr<RecordSet>>())
            custom->WriteObject(std::shared_ptr<RecordSet>());
        else
            writer.WriteNullElem();
        return;
    }
    RecordSet set(SortingFormat(), std::wstring());
    for (const dbi::ColumnSortParameters& entry : list) {
        Record& row = set.AddRow();
        row[0ul].Set(StringView(entry.name));
        row[1ul].Set(entry.o != 0);
        row[2ul].Set(entry.l != 0);
    }
    WriteRecordSetObject(writer, set, numbering);
}

}  // namespace detail

void Serialization<std::vector<dbi::ColumnSortParameters>>::Write(
    IObjectWriter& writer, const std::vector<dbi::ColumnSortParameters>& list) {
    detail::FormatNumbering numbering;
    detail::WriteSortingList(writer, list, numbering);
}

void Serialization<std::vector<dbi::ColumnSortParameters>>::Read(
    const IObjectReader& reader, std::vector<dbi::ColumnSortParameters>& list) {
    std::shared_ptr<RecordSet> set;
    bl::ReadUsersSortingList(reader, set);
    // The assignment comes last, so a read that throws leaves the caller's list as it was; after
    // null the set is still empty and the list is cleared.
    list = set ? LoadSortingList(*set) : std::vector<dbi::ColumnSortParameters>();
}

bool bl::ReadUsersSortingList(const IObjectReader& reader, std::shared_ptr<RecordSet>& list) {
    if (reader.Type() == IObjectReader::Null) return false;
    if (reader.Type() != IObjectReader::Object) detail::ThrowInternalError(kNotAnObject);
    ReadValue(reader, list, nullptr);
    return true;
}

}  // namespace ovra
