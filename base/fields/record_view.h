// ovra::IRecordView, the read-only view of a record as an indexed list of named fields;
// ovra::RecordReader, which reads one value from a view's first field; the two errors of
// views; and ovra::INamedCallback, the base of callbacks that carry a name.
//
//   void Read(const ovra::IRecordView& view) {
//       const ovra::IFieldView& code = view.At(L"Код");   // FieldNotFoundException if absent
//       long id;
//       ovra::RecordReader<long>::Read(id, view);          // view.At(0).GetValue<long>()
//   }
#pragma once

#include <boost/optional/optional.hpp>
#include <string>

#include "base/fields/ifield.h"
#include "base/text/exception.h"

namespace ovra {

class FieldNotFoundException : public Exception {
    OVRA_EXCEPTION_CLASS(FieldNotFoundException, Exception)
};

class IndexOutOfBoundsException : public Exception {
    OVRA_EXCEPTION_CLASS(IndexOutOfBoundsException, Exception)
};

class IRecordView {
public:
    virtual ~IRecordView() = default;

    // The field at `index`; IndexOutOfBoundsException "Индекс поля вышел за границу:
    // <index> >= <count>" (logged) when the index is not below the number of fields.
    const IFieldView& At(unsigned long index) const;
    // The field named `name`; FieldNotFoundException "Ошибка! Имя поля "<name>" не найдено в
    // результате запроса к БД!" (logged) when there is none.
    const IFieldView& At(const StringView& name) const;
    boost::optional<unsigned long> IndexOf(const StringView& name) const {
        return IndexOfImpl(name);
    }
    unsigned long FieldsCount() const { return FieldsCountImpl(); }

protected:
    // Called only with an index below FieldsCountImpl().
    virtual const IFieldView& AtImpl(unsigned long index) const = 0;
    // The first field whose name equals `name` (case matters); a linear search unless a
    // view knows better.
    virtual boost::optional<unsigned long> IndexOfImpl(const StringView& name) const;
    virtual unsigned long FieldsCountImpl() const = 0;
};

// Reads T from the view's first field, whatever its name; `out` is unchanged by a failure.
template <class T>
struct RecordReader {
    static void Read(T& out, const IRecordView& view) { out = view.At(0).GetValue<T>(); }
};

class INamedCallback {
public:
    virtual ~INamedCallback() = default;
    virtual void operator()() = 0;

    void SetName(const std::wstring& name) { name_ = name; }
    void SetName(StringView name) { name_ = std::wstring(name.data(), name.size()); }
    const std::wstring& Name() const { return name_; }

private:
    std::wstring name_;
};

}  // namespace ovra
