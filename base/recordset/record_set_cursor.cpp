#include "base/recordset/record_set_cursor.h"

namespace ovra {

CursorFromRecordSet::CursorFromRecordSet(std::shared_ptr<const RecordSet> set)
    : set_(set ? std::move(set) : std::make_shared<const RecordSet>()), current_(set_->Format()) {}

bool CursorFromRecordSet::ImplNext() {
    if (next_ >= set_->Size()) return false;
    current_ = set_->Row(next_);
    ++next_;
    return true;
}

std::shared_ptr<ICursor> CursorFromRecordSet::ImplClone() const {
    return std::make_shared<CursorFromRecordSet>(*this);
}

}  // namespace ovra
