// ovra::IOneWayCursor, a forward-only walk over records, and ovra::ICursor, the cursor that
// also knows its size and can be cloned to keep a position. Record sets are cursors.
//
//   long Total(ovra::IOneWayCursor& cursor) {
//       long total = 0;
//       while (cursor.Next()) total += cursor.Data()[L"Сумма"].ToLong();
//       return total;
//   }
//
// GetCurrent (also Data) on a cursor that yields no records raises ovra::Exception (code -1,
// logged as an internal error) "Курсор не содержит данных!".
#pragma once

#include <memory>

#include "base/records/record.h"
#include "base/text/array_view.h"

namespace ovra {

class IOneWayCursor : public IEnumerator<Record> {
public:
    // The row the cursor stands on; valid until the next step.
    const Record& GetCurrent() const override;
    const Record& Data() const { return GetCurrent(); }
    // Steps to the next row; false past the last one.
    bool MoveNext() override { return ImplNext(); }
    bool Next() { return MoveNext(); }
    bool IsEmpty() const { return ImplIsEmpty(); }
    std::shared_ptr<const RecordFormat> Format() const { return ImplFormat(); }

protected:
    virtual bool ImplIsEmpty() const = 0;
    virtual bool ImplNext() = 0;
    virtual const Record& ImplData() const = 0;
    virtual std::shared_ptr<const RecordFormat> ImplFormat() const = 0;
};

class ICursor : public IOneWayCursor {
public:
    // The emptiness test of a rewindable cursor.
    virtual bool IsEmpty() const = 0;
    virtual unsigned long Size() const = 0;
    unsigned long CurrentAvailableRows() const { return Size(); }
    // An independent copy at the same position.
    std::shared_ptr<ICursor> Clone() const { return ImplClone(); }
    // For n other than 0, steps until past the last row. Always answers 0.
    unsigned long RewindUntil(unsigned long n);

protected:
    bool ImplIsEmpty() const override { return IsEmpty(); }
    virtual std::shared_ptr<ICursor> ImplClone() const = 0;
};

}  // namespace ovra
