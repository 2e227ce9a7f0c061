// The text of a record format's columns, for error messages:
//
//   auto format = ovra::CreateRecFormat();
//   format->Add(ovra::StringView(L"a"), ovra::ftSTRING, 0);
//   format->Add(ovra::StringView(L"b"), ovra::ftINT64, 0);
//   ovra::FormatFieldList(*format);   // {  "a" : "Строка"  ,  "b" : "Число целое" }
//
// The type names are the written names of ovra::ConversionMap::TypeName ("Строка",
// "Логическое"...); a type without one raises its ovra::Exception "Неизвестная константа
// типа поля.".
#pragma once

#include <string>

#include "base/records/record_format.h"

namespace ovra {

// " { } " without fields, else "{" entries joined by " , " "}".
std::wstring FormatFieldList(const RecordFormat& format);
// ` "name" : "type" `; ValueIsOutOfRangeException "Индекс %1% выходит за пределы количества
// полей записи: %2%" for an index not below Count().
std::wstring FormatFieldEntry(const RecordFormat& format, unsigned long index);

}  // namespace ovra
