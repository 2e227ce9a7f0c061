// ovra::CursorFromRecordSet, a cursor over a record set that it keeps alive: each step copies
// the next row into the current record.
//
//   long Total(const ovra::RecordSet& set) {
//       std::shared_ptr<ovra::ICursor> cursor = set.Cursor();
//       long total = 0;
//       while (cursor->Next()) total += cursor->Data()[L"Сумма"].ToLong();
//       return total;
//   }
#pragma once

#include <memory>

#include "base/recordset/record_set.h"

namespace ovra {

class CursorFromRecordSet : public ICursor {
public:
    // An empty pointer reads as a set without rows.
    explicit CursorFromRecordSet(std::shared_ptr<const RecordSet> set);

    bool IsEmpty() const override { return set_->Size() == 0; }
    bool ImplIsEmpty() const override { return IsEmpty(); }
    const RecordSet& InnerRecordSet() const { return *set_; }
    std::shared_ptr<const RecordFormat> ImplFormat() const override { return set_->Format(); }
    unsigned long Size() const override { return set_->Size(); }

protected:
    bool ImplNext() override;
    // Before the first step: a record of the set's format without values.
    const Record& ImplData() const override { return current_; }
    // Another cursor over the same snapshot, from the first row.
    std::shared_ptr<ICursor> ImplClone() const override;

private:
    std::shared_ptr<const RecordSet> set_;
    unsigned long next_ = 0;
    Record current_;
};

}  // namespace ovra
