// ovra::IOneWayCursor, a forward-only walk over records, and ovra::ICursor, the cursor that
// also knows its format and size and can be cloned to keep a position. Record sets are
// cursors.
//
//   while (cursor.Next()) Use(cursor.Data());
#pragma once

#include <memory>

#include "base/records/record.h"
#include "base/text/array_view.h"

namespace ovra {

class IOneWayCursor : public IEnumerator<Record> {
public:
    // The current row (a copy that shares the row's data).
    Record GetCurrent() const override { return ImplData(); }
    const Record& Data() const { return ImplData(); }
    // Steps to the next row; false past the last one.
    bool MoveNext() override { return ImplNext(); }
    bool Next() { return ImplNext(); }

protected:
    virtual bool ImplNext() = 0;
    virtual const Record& ImplData() const = 0;
};

class ICursor : public IOneWayCursor {
public:
    virtual bool IsEmpty() const = 0;
    virtual std::shared_ptr<const RecordFormat> ImplFormat() const = 0;
    virtual unsigned long Size() const = 0;
    unsigned long CurrentAvailableRows() const { return Size(); }
    // An independent copy at the same position.
    std::shared_ptr<ICursor> Clone() const { return ImplClone(); }
    // For n other than 0, steps until past the last row. Always answers 0.
    unsigned long RewindUntil(unsigned long n);

protected:
    virtual std::shared_ptr<ICursor> ImplClone() const = 0;
};

}  // namespace ovra
