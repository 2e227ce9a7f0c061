#include "base/recordset/record_set_cursor.h"

namespace ovra {

CursorFromRecordSet::CursorFromRecordSet(std::shared_ptr<const RecordSet> set)
    : set_(set ? std::move(set) : std::make_shared<const RecordSet>()), current_(set_->Format()) {}

bool CursorFromRecordSet::ImplNext() {
    if (next_ >= set_->Size()) return false;
    // A record of its own for each step: a reference to the previous row stays valid until
    // this step replaces it.
    current_ = Record(set_->Format());
    ++next_;
    set_->Row(next_ - 1, current_);
    return true;
}

std::shared_ptr<ICursor> CursorFromRecordSet::ImplClone() const {
    return std::make_shared<CursorFromRecordSet>(set_);
}

}  // namespace ovra
