/*
 * Hands a field's object table to the caller through its dynamic value.
 */
#include "base/fields/field_reader.h"

#include "base/values/any_value.h"

namespace ovra {

void FieldReader<HashTable>::Read(HashTable& out, const IFieldView& field) {
    out = field.GetAnyValue().AsObject();
}

}  // namespace ovra
