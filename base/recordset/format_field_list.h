// The text of a record format's columns, for error messages:
//
//   ovra::FormatFieldList(format);   // {  "a" : "Строка"  ,  "b" : "Число целое" }
//
// FieldTypeDisplayName gives the type names used there ("Строка", "Логическое"...); a type
// without a name raises ovra::Exception "Неизвестная константа типа поля.".
#pragma once

#include <string>

#include "base/fields/field_type.h"
#include "base/records/record_format.h"

namespace ovra {

const wchar_t* FieldTypeDisplayName(FieldType type);
// " { } " without fields, else "{" entries joined by " , " "}".
std::wstring FormatFieldList(const RecordFormat& format);
// ` "name" : "type" `; ValueIsOutOfRangeException "Индекс %1% выходит за пределы количества
// полей записи: %2%" for an index not below Count().
std::wstring FormatFieldEntry(const RecordFormat& format, unsigned long index);

}  // namespace ovra
