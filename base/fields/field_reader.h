// ovra::FieldReader, the typed readers of a field's value into a caller's variable. The
// library provides the instance for ovra::HashTable.
//
//   ovra::HashTable Settings(const ovra::IFieldView& field) {   // record.At(L"Параметры")
//       ovra::HashTable settings;
//       ovra::FieldReader<ovra::HashTable>::Read(settings, field);
//       return settings;
//   }
#pragma once

#include "base/fields/ifield.h"
#include "base/values/hash_table.h"

namespace ovra {

template <class T>
struct FieldReader;

template <>
struct FieldReader<HashTable> {
    // Reads the field's dynamic value and gives `out` its object table, shared with the value.
    // A value that is not an object throws AnyValueWrongTypeException, as AnyValue::AsObject
    // does; a field without a value throws as IFieldView::GetAnyValue does. `out` is unchanged
    // by a failure.
    static void Read(HashTable& out, const IFieldView& field);
};

}  // namespace ovra
