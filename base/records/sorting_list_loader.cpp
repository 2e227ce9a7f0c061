/*
 * Turns each row into one sort entry, appended only after its three cells are read, so an error
 * keeps earlier rows' entries and adds none for its own.
 */
#include "base/records/sorting_list_loader.h"

#include "base/recordset/record_set.h"

namespace ovra::bl {

void LoadUsersSortingList(const RecordSet& set, std::vector<dbi::ColumnSortParameters>& list) {
    for (unsigned long row = 0; row < set.Size(); ++row) {
        dbi::ColumnSortParameters entry;
        entry.name = set.Get<std::wstring>(row, std::wstring(L"n"));
        entry.o = set.Get<bool>(row, std::wstring(L"o")) ? 1 : 0;
        entry.l = set.Get<bool>(row, std::wstring(L"l")) ? 1 : 0;
        list.push_back(std::move(entry));
    }
}

}  // namespace ovra::bl
