// Cells that hold a nested record (type 20) or record set (type 21).
#include "base/recordset/record_set.h"

namespace ovra {

const Record& RecordSet::NestedRec(unsigned long row, unsigned long column) const {
    return Get<const Record&>(row, column);
}

// MutableImpl comes first so that the caller gets a nested set belonging to this record set, not
// one still shared with a copy of it.
std::shared_ptr<RecordSet> RecordSet::Child(unsigned long row, unsigned long column) {
    MutableImpl();
    return MutableCell(row, column).Ref<std::shared_ptr<RecordSet>>();
}

std::shared_ptr<RecordSet> RecordSet::Child(unsigned long row, const std::wstring& column) {
    MutableImpl();
    const unsigned long position = ColumnByName(column);
    return Child(row, position);
}

// Constness stops at the outer set: the pointer leads to the cell's own set, and a caller can
// still change the nested rows through it.
std::shared_ptr<RecordSet> RecordSet::Child(unsigned long row, unsigned long column) const {
    return Cell(row, column).Ref<std::shared_ptr<RecordSet>>();
}

std::shared_ptr<RecordSet> RecordSet::Child(unsigned long row, const std::wstring& column) const {
    return Child(row, ColumnByName(column));
}

}  // namespace ovra
