// Building the value object of a field type in given storage: with a value, with the
// type's default content (null, not set or, for a not-nullable value, present), or as a copy
// of another value object of that type.
//
//   void* storage = ::operator new(ovra::FieldValueSize(ovra::ftINT64));
//   ovra::FieldData* value = ovra::detail::ConstructNullFieldValue(storage, ovra::ftINT64, false);
//
// The storage must hold FieldValueSize(type) bytes at the alignment of operator new. A type
// without a value object raises InvalidFieldTypeException "Неверный идентификатор типа
// поля!".
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/fields/field_data.h"
#include "base/fields/field_type.h"

namespace ovra {

// The bytes of the value object of a type; for a number without one, those of the integer
// value object.
std::size_t FieldValueSize(FieldType type);

// Whether the type has a value object.
bool HasFieldValue(FieldType type);

namespace detail {

// With `source` (pointing to a value of the held type, copied): a present value; type 0
// refuses a source. Without one: a not-nullable value holds the default (types 0, 20 and 21
// not set), a nullable one is ConstructNullFieldValue's.
FieldData* ConstructFieldValue(void* storage, FieldType type, bool not_nullable, bool read_only,
                               const void* source);
// The default content, null. Type 54 builds nothing and answers null.
FieldData* ConstructNullFieldValue(void* storage, FieldType type, bool read_only);
// The default content, not set.
FieldData* ConstructUnsetFieldValue(void* storage, FieldType type, bool not_nullable,
                                    bool read_only);
// A copy of another value object of the type, state word included; a null source raises
// UnexpectedNullArgumentException "Значение аргумента не должно быть NULL!".
FieldData* CopyFieldValue(void* storage, FieldType type, const FieldData* source);

}  // namespace detail
}  // namespace ovra
